#include "SettingsFixture.h"
#include "StrokePaths.h"
#include "ShapeStroke.h"
#include "SketchViewer.h"
#include "SketchedShape.h"

#include <QGLViewer/vec.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using qglviewer::Vec;
using namespace StrokePaths;

namespace
{

const double kPi = 3.14159265358979323846;

// `count` points on a circle about (200, 150), from angle 0 to `turn` full turns.
std::vector<Vec> arc(double radius, double turn, int count, bool lastOnEnd = true)
{
    std::vector<Vec> points;
    const int divisions = lastOnEnd ? count - 1 : count;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * kPi * turn * i / std::max(divisions, 1);
        points.push_back(Vec(200 + radius * std::cos(a), 150 + radius * std::sin(a), 0));
    }
    return points;
}

// Pairs of non-adjacent edges of the closed polygon that cross.
int outlineCrossings(const std::vector<Vec>& points)
{
    const size_t n = points.size();
    int crossings = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            if (segmentsCross(points[i], points[(i + 1) % n], points[j], points[(j + 1) % n]))
                ++crossings;
        }
    return crossings;
}

// Edge lengths of the closed polygon, the closing edge last.
std::vector<double> edgeLengths(const std::vector<Vec>& points)
{
    std::vector<double> lengths;
    for (size_t i = 0; i < points.size(); ++i)
        lengths.push_back((points[(i + 1) % points.size()] - points[i]).norm());
    return lengths;
}

class FakeSketchViewer : public SketchViewer
{
public:
    FitterChoice fitterChoice() const override { return FitterChoice::Linear; }
    bool simplifyToNum() const override { return false; }
};

class ShapeStrokeTest : public ::testing::Test
{
protected:
    void setSettings(double stepSize, int fairing)
    {
        settings.form().sketchStepSizeSpinBox->setValue(stepSize);
        settings.form().fairingSpinBox->setValue(fairing);
    }

    ScopedSettingsForm settings;
    FakeSketchViewer viewer;
};

TEST_F(ShapeStrokeTest, ClosingCrossesFollowsTheClosingSegment)
{
    struct Row {
        std::string name;
        std::vector<Vec> path; // empty: never drawn
        bool crosses;
    };
    const std::vector<Row> rows = {
        { "never drawn", {}, true },
        { "one point", { Vec(10, 10, 0) }, false },
        { "open arc",
            mousePath(
                [](double u) { return Vec(100 * std::cos(1.7 * kPi * u), 100 * std::sin(1.7 * kPi * u), 0); },
                200),
            false },
        { "U", mousePath([](double u) { return Vec(200 * u, 100 * (2 * u - 1) * (2 * u - 1), 0); }, 200),
            false },
        // The closing segment from the top right back to the start cuts the middle stroke.
        { "Z",
            mousePath(
                [](double u) {
                    if (u < 1.0 / 3)
                        return Vec(300 * u, 0, 0);
                    if (u < 2.0 / 3)
                        return Vec(100 - 300 * (u - 1.0 / 3), 300 * (u - 1.0 / 3), 0);
                    return Vec(300 * (u - 2.0 / 3), 100, 0);
                },
                300),
            true },
    };
    setSettings(5.0, 16);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeStroke stroke(&viewer);
        if (!row.path.empty())
            draw(stroke, row.path);
        EXPECT_EQ(stroke.closingCrosses, row.crosses);
        if (stroke.pointCount() > 1) {
            EXPECT_EQ(stroke.segmentCrosses(stroke.pointCount() - 1, 0), row.crosses);
        }
        // Clearing empties the stroke but keeps the last test's answer.
        stroke.clear();
        EXPECT_EQ(stroke.closingCrosses, row.crosses);
        EXPECT_EQ(stroke.pointCount(), 0);
    }
}

TEST_F(ShapeStrokeTest, CloseOutlineRefusesTooShortOrSelfCrossingStrokes)
{
    struct Row {
        std::string name;
        int fairing;
        std::vector<Vec> points;
        bool accepted;
    };
    // A spiral of one and a half turns: its end lies inside the first turn.
    std::vector<Vec> spiral;
    for (int i = 0; i < 60; ++i) {
        const double a = 3 * kPi * i / 59.0;
        const double r = 100 - 40 * i / 59.0;
        spiral.push_back(Vec(r * std::cos(a), r * std::sin(a), 0));
    }
    const std::vector<Row> rows = {
        { "empty", 0, {}, false },
        { "as many points as the fairing count", 16, arc(50, 0.8, 16), false },
        { "one more than the fairing count", 16, arc(50, 0.8, 17), true },
        { "one point, no fairing", 0, { Vec(3, 4, 0) }, true },
        // Z: the closing edge from the top right to the start cuts the diagonal.
        { "closing segment crosses", 0, { Vec(0, 0, 0), Vec(100, 0, 0), Vec(0, 100, 0), Vec(100, 100, 0) },
            false },
        { "closing segment crosses a spiral", 16, spiral, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings(5.0, row.fairing);
        ShapeStroke stroke(&viewer);
        stroke.points = row.points;
        stroke.step = 0.25f;
        EXPECT_EQ(stroke.closeOutline(), row.accepted);
        if (row.accepted) {
            EXPECT_GE(stroke.pointCount(), int(row.points.size()));
            EXPECT_FLOAT_EQ(stroke.step, 1.0f / float(stroke.pointCount() + 1));
        } else {
            EXPECT_EQ(stroke.points, row.points);
            EXPECT_EQ(stroke.step, 0.25f);
        }
    }
}

TEST_F(ShapeStrokeTest, CircleOfMouseSamplesClosesIntoAnEvenOutline)
{
    // 200 mouse samples round a circle, stopping some way short of the start as a hand does.
    std::vector<Vec> path;
    for (int i = 0; i < 200; ++i) {
        const double a = 0.92 * 2 * kPi * i / 199.0;
        path.push_back(Vec(400 + 120 * std::cos(a), 300 + 120 * std::sin(a), 0));
    }
    for (int fairing : { 0, 16 }) {
        SCOPED_TRACE("fairing " + std::to_string(fairing));
        setSettings(5.0, fairing);
        ShapeStroke stroke(&viewer);
        draw(stroke, path);
        const int drawnCount = stroke.pointCount();
        const double openGap = (stroke.point(drawnCount - 1) - stroke.point(0)).norm();
        ASSERT_GT(openGap, 2 * 5.0) << "the fixture must leave a gap to fill";
        EXPECT_FALSE(stroke.closingCrosses);

        ASSERT_TRUE(stroke.closeOutline());
        EXPECT_GT(stroke.pointCount(), drawnCount);
        EXPECT_FLOAT_EQ(stroke.step, 1.0f / float(stroke.pointCount() + 1));
        ASSERT_TRUE(allFinite(stroke.points));
        EXPECT_EQ(outlineCrossings(stroke.points), 0);

        // No point is repeated, and the filled gap is spaced like the rest of the outline.
        const std::vector<double> lengths = edgeLengths(stroke.points);
        double total = 0;
        for (double length : lengths)
            total += length;
        const double mean = total / lengths.size();
        for (size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_GT(lengths[i], 0.3 * mean) << "edge " << i;
            EXPECT_LT(lengths[i], 2.0 * mean) << "edge " << i;
        }
        // The outline still is the drawn circle.
        for (int i = 0; i < stroke.pointCount(); ++i)
            EXPECT_NEAR((stroke.point(i) - Vec(400, 300, 0)).norm(), 120.0, 6.0) << "point " << i;
    }
}

TEST_F(ShapeStrokeTest, GapFillingAndSeamSmoothing)
{
    struct Row {
        std::string name;
        std::vector<Vec> points;
        bool fills; // points are appended
        double longestEdge; // no edge of the closed outline is longer
        // Smoothing passes: the last passes + 1 and the first passes points move. 0: the seam is
        // straight and evenly spaced, where averaging moves nothing.
        int passes;
    };
    // A unit square drawn at a spacing of 0.05 from (0, 0) round to (0, 0.2): a gap of exactly
    // 0.2 that would take three points at this spacing.
    std::vector<Vec> square;
    for (int i = 0; i < 20; ++i)
        square.push_back(Vec(0.05 * i, 0, 0));
    for (int i = 0; i < 20; ++i)
        square.push_back(Vec(1, 0.05 * i, 0));
    for (int i = 0; i < 20; ++i)
        square.push_back(Vec(1 - 0.05 * i, 1, 0));
    for (int i = 0; i <= 16; ++i)
        square.push_back(Vec(0, 1 - 0.05 * i, 0));
    // A ring of 40 points whose last point sits 5 from the first, and a three-quarter ring
    // whose gap spans many spacings.
    std::vector<Vec> ring = arc(50, 1.0, 40, false);
    ring.back() = ring.front() + Vec(0.0, 5.0, 0.0);
    const double ringSpacing = 2 * kPi * 50 / 40;
    const std::vector<Row> rows = {
        { "gap of exactly 0.2", square, false, 0.2 + 1e-9, 0 },
        { "gap under two mean spacings", ring, false, 2.5 * ringSpacing, 3 },
        { "wide gap", arc(50, 0.75, 40), true, 2.5 * ringSpacing, 8 },
    };
    setSettings(5.0, 16);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeStroke stroke(&viewer);
        stroke.points = row.points;
        ASSERT_TRUE(stroke.closeOutline());
        const int n = int(row.points.size());
        if (row.fills) {
            EXPECT_GT(stroke.pointCount(), n);
        } else {
            EXPECT_EQ(stroke.pointCount(), n);
        }
        ASSERT_TRUE(allFinite(stroke.points));
        // The seam is smoothed, and only there: each pass reaches one point further on both
        // sides, and the points just beyond the last pass are untouched.
        if (const int r = row.passes) {
            EXPECT_NE(stroke.point(r - 1), row.points[r - 1]);
            EXPECT_EQ(stroke.point(r), row.points[r]);
            EXPECT_NE(stroke.point(n - r - 1), row.points[n - r - 1]);
            EXPECT_EQ(stroke.point(n - r - 2), row.points[n - r - 2]);
        }
        EXPECT_NE(stroke.point(n - 1), row.points[n - 1]);
        for (int i = 0; i < stroke.pointCount(); ++i)
            EXPECT_FALSE(samePoint(stroke.point(i), stroke.point((i + 1) % stroke.pointCount())))
                << "points " << i << " and the next";
        const std::vector<double> lengths = edgeLengths(stroke.points);
        EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), row.longestEdge);
    }
}

TEST_F(ShapeStrokeTest, ShortOutlinesCloseWithoutRunningOffTheirEnds)
{
    // With no fairing an outline may be shorter than the seam smoothing's window.
    setSettings(5.0, 0);
    for (int count = 1; count <= 10; ++count) {
        for (double turn : { 0.1, 0.5, 0.9 }) {
            SCOPED_TRACE(std::to_string(count) + " points, " + std::to_string(turn) + " turn");
            ShapeStroke stroke(&viewer);
            stroke.points = arc(40, turn, count);
            ASSERT_TRUE(stroke.closeOutline());
            ASSERT_GE(stroke.pointCount(), count);
            ASSERT_TRUE(allFinite(stroke.points));
            // Averages of neighbours never leave the circle's disc.
            for (int i = 0; i < stroke.pointCount(); ++i)
                EXPECT_LE((stroke.point(i) - Vec(200, 150, 0)).norm(), 40.0 + 1e-9) << "point " << i;
        }
    }
}

TEST_F(ShapeStrokeTest, SketchedShapeGetsACopyOfTheOutline)
{
    setSettings(5.0, 16);
    ShapeStroke stroke(&viewer);
    stroke.points = arc(50, 0.9, 30);
    ASSERT_TRUE(stroke.closeOutline());
    const std::vector<Vec> closed = stroke.points;
    std::unique_ptr<SketchedShape> shape(stroke.createSketchedShape());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->viewer, &viewer);
    EXPECT_EQ(shape->polygon, closed);
    EXPECT_FALSE(shape->valid);
    stroke.clear();
    EXPECT_EQ(shape->polygon, closed);
}

} // namespace
