/*
 * Checks smoothSequence, which overwrites a sequence with the solution of a linear smoothing
 * problem, and smoothPolyline, which must give the same answer coordinate by coordinate. Results
 * are compared with the defining equations and with the two limits of alpha, not with stored
 * numbers. Each test starts from the same constant zigzag and works on copies, because the
 * functions change their argument in place.
 */
#include "PolylineSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

const std::vector<double> zigzag = { 0.0, 4.0, -3.0, 5.0, 1.0, -2.0, 6.0, 3.0 };

TEST(PolylineSmoothing, SolvesTheSmoothingEquationsWithTheEndsFixed)
{
    for (double alpha : { 0.0, 0.1, 0.5, 0.9, 1.0 }) {
        SCOPED_TRACE(alpha);
        std::vector<double> x = zigzag;
        smoothSequence(x, alpha);
        // Alpha weighs the original value and the two neighbours share the rest: alpha 0.5 gives c
        // = 0.25, while alpha 1 gives c = 0 and keeps the value.
        const double c = (1.0 - alpha) / 2.0;
        EXPECT_EQ(x.front(), zigzag.front());
        EXPECT_EQ(x.back(), zigzag.back());
        for (size_t i = 1; i + 1 < x.size(); ++i)
            EXPECT_NEAR(x[i], alpha * zigzag[i] + c * (x[i - 1] + x[i + 1]), 1e-12);
    }
}

TEST(PolylineSmoothing, LimitsKeepTheValuesOrStraightenThem)
{
    std::vector<double> kept = zigzag;
    smoothSequence(kept, 1.0);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_NEAR(kept[i], zigzag[i], 1e-12);

    std::vector<double> straight = zigzag;
    smoothSequence(straight, 0.0);
    const double last = static_cast<double>(zigzag.size() - 1);
    for (size_t i = 0; i < straight.size(); ++i)
        EXPECT_NEAR(straight[i], zigzag.front() + (zigzag.back() - zigzag.front()) * i / last, 1e-12);

    // With fewer than three values there is no interior value to move, so even alpha 0 must change
    // nothing.
    for (std::vector<double> few :
        { std::vector<double> {}, std::vector<double> { 3.0 }, std::vector<double> { 3.0, 7.0 } }) {
        const std::vector<double> before = few;
        smoothSequence(few, 0.0);
        EXPECT_EQ(few, before);
    }
}

TEST(PolylineSmoothing, PointsAreSmoothedPerCoordinate)
{
    std::vector<OpenMesh::Vec3d> points;
    std::vector<double> xs, ys;
    for (size_t i = 0; i < zigzag.size(); ++i) {
        points.emplace_back(static_cast<double>(i) * 10.0, zigzag[i], 2.0);
        xs.push_back(points.back()[0]);
        ys.push_back(points.back()[1]);
    }
    smoothPolyline(points, 0.5);
    smoothSequence(xs, 0.5);
    smoothSequence(ys, 0.5);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i][0], xs[i], 1e-12);
        EXPECT_NEAR(points[i][1], ys[i], 1e-12);
        EXPECT_NEAR(points[i][2], 2.0, 1e-12);
    }
}

} // namespace
