/*
 * Outlines are triangulated and the result is judged by properties that hold for any correct
 * answer, such as triangle count, winding and covered area, so no triangle lists are stored.
 * Further tests run an outline again, unchanged or renumbered, and compare the triangles. The last
 * test feeds outlines that must be refused and checks that triangulateOutline fails with an empty
 * result while outlineDefect gives the reason in words. Triangles are index triples into the given
 * points, so they mean something only together with the outline they came from.
 */
#include "OutlineFixtures.h"
#include "OutlineTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <string>

namespace
{

typedef std::vector<std::array<double, 2>> Points;

Points toPoints(const std::vector<qglviewer::Vec>& outline)
{
    // Only x and y are kept, as the triangulation works in the plane.
    Points points;
    for (const qglviewer::Vec& p : outline)
        points.push_back({ p.x, p.y });
    return points;
}

double signedArea(const Points& p, int a, int b, int c)
{
    // Half the cross product of the two edges from a: positive when a, b, c run counter-clockwise.
    // For (0, 0), (10, 0), (0, 10) it is 50, and with two corners swapped -50.
    return ((p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) - (p[c][0] - p[a][0]) * (p[b][1] - p[a][1])) / 2.0;
}

double polygonArea(const Points& p)
{
    // The shoelace sum over all edges, including the one from the last point back to the first. It
    // is negative for a clockwise outline, so callers that want a size take the absolute value.
    double area = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return area / 2.0;
}

// A lemniscate: the outline crosses itself in the middle, between two samples.
Points figureEight()
{
    Points points;
    for (int i = 0; i < 40; ++i) {
        // The shift of 0.3 keeps the samples off the crossing. The curve passes the middle at half
        // a turn, between samples 19 and 20, and at a full turn, between samples 39 and 0, which
        // are the edges that the refusal text names.
        const double t = 2.0 * 3.14159265358979 * (i + 0.3) / 40.0;
        points.push_back({ 100.0 * std::sin(t), 60.0 * std::sin(t) * std::cos(t) });
    }
    return points;
}

struct OutlineCase {
    std::string name;
    Points points;
};

TEST(OutlineTriangulation, CoversTheInsideWithOrderedCounterClockwiseTriangles)
{
    const std::vector<OutlineCase> cases = {
        { "square", { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } },
        { "clockwise square", { { 0, 10 }, { 10, 10 }, { 10, 0 }, { 0, 0 } } },
        { "concave L", { { 0, 0 }, { 60, 0 }, { 60, 20 }, { 20, 20 }, { 20, 60 }, { 0, 60 } } },
        { "collinear corners on a side",
            { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 }, { 30, 10 }, { 0, 10 } } },
        { "ellipse", toPoints(OutlineFixtures::ellipse()) },
        { "star", toPoints(OutlineFixtures::threeArmedStar()) },
        { "clockwise humanoid", toPoints(OutlineFixtures::reversed(OutlineFixtures::humanoid())) },
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::array<int, 3>> triangles;
        ASSERT_TRUE(triangulateOutline(c.points, triangles));
        EXPECT_EQ(outlineDefect(c.points), "");
        const int n = static_cast<int>(c.points.size());
        // A simple polygon of n corners splits into n - 2 triangles when no point is added.
        // Corners in the middle of a straight side count as well: the outline with six points
        // gives four triangles.
        ASSERT_EQ(static_cast<int>(triangles.size()), n - 2);
        double covered = 0.0;
        std::set<int> corners;
        for (size_t t = 0; t < triangles.size(); ++t) {
            const auto& tri = triangles[t];
            // Starting with the smallest index leaves one way to write a counter-clockwise
            // triangle. With the strictly rising order of the triangles checked below, none can
            // occur twice and the list has one fixed form.
            EXPECT_LT(tri[0], tri[1]);
            EXPECT_LT(tri[0], tri[2]);
            if (t > 0) {
                EXPECT_LT(triangles[t - 1], tri);
            }
            for (int v : tri) {
                ASSERT_GE(v, 0);
                ASSERT_LT(v, n);
                corners.insert(v);
            }
            // The triangles must be counter-clockwise even where the outline runs clockwise.
            const double area = signedArea(c.points, tri[0], tri[1], tri[2]);
            EXPECT_GT(area, 0.0);
            covered += area;
        }
        EXPECT_EQ(static_cast<int>(corners.size()), n) << "every point is a corner, none is added";
        // The areas are compared without sign because some of the outlines are clockwise. The
        // tolerance is relative, since the outlines differ widely in size.
        EXPECT_NEAR(covered, std::fabs(polygonArea(c.points)), 1e-6 * std::fabs(polygonArea(c.points)));
    }
}

TEST(OutlineTriangulation, SameOutlineGivesSameTriangles)
{
    const Points points = toPoints(OutlineFixtures::humanoid());
    std::vector<std::array<int, 3>> first, second;
    ASSERT_TRUE(triangulateOutline(points, first));
    ASSERT_TRUE(triangulateOutline(points, second));
    // The vectors are compared as they are, so the order of the triangles and of their corners has
    // to repeat too.
    EXPECT_EQ(first, second);
}

// Each triangle as the set of its outline points, for outlines numbered differently.
std::set<std::array<int, 3>> cornerSets(
    const std::vector<std::array<int, 3>>& triangles, const std::vector<int>& pointOf)
{
    std::set<std::array<int, 3>> sets;
    for (const std::array<int, 3>& t : triangles) {
        // Translates the indices back to the original numbering, then sorts them, since
        // renumbering changes which corner comes first and a reversed outline changes the order
        // round the triangle. With an outline started at point 1, triangle (0, 1, 2) becomes
        // points 1, 2, 3.
        std::array<int, 3> corners = { pointOf[t[0]], pointOf[t[1]], pointOf[t[2]] };
        std::sort(corners.begin(), corners.end());
        sets.insert(corners);
    }
    return sets;
}

// The points are not inserted in outline order, so the order must not matter, even where many
// points lie on one circle and several triangulations are equally Delaunay.
TEST(OutlineTriangulation, TrianglesDoNotDependOnWhereTheOutlineStartsOrWhichWayItRuns)
{
    Points polygon;
    for (int i = 0; i < 24; ++i)
        polygon.push_back(
            { 50.0 * std::cos(i * 3.14159265358979 / 12.0), 50.0 * std::sin(i * 3.14159265358979 / 12.0) });
    // Whole numbers 5 apart on a rectangle: every pair of points facing each other across it
    // lies on a circle with every other such pair.
    Points grid;
    // Each of the four loops stops before the next corner, so no corner is listed twice, which
    // would be refused as a repeated point. That makes 8 + 3 + 8 + 3 = 22 points,
    // counter-clockwise from (0, 0).
    for (int x = 0; x < 40; x += 5)
        grid.push_back({ double(x), 0.0 });
    for (int y = 0; y < 15; y += 5)
        grid.push_back({ 40.0, double(y) });
    for (int x = 40; x > 0; x -= 5)
        grid.push_back({ double(x), 15.0 });
    for (int y = 15; y > 0; y -= 5)
        grid.push_back({ 0.0, double(y) });
    const std::vector<OutlineCase> cases = {
        { "regular 24-gon", polygon },
        { "rectangle of whole numbers", grid },
        { "humanoid", toPoints(OutlineFixtures::humanoid()) },
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.points.size());
        // The reference run uses the points in their own order, so its indices translate to
        // themselves.
        std::vector<int> identity(static_cast<size_t>(n));
        std::iota(identity.begin(), identity.end(), 0);
        std::vector<std::array<int, 3>> triangles;
        ASSERT_TRUE(triangulateOutline(c.points, triangles));
        const std::set<std::array<int, 3>> expected = cornerSets(triangles, identity);
        for (int start : { 1, n / 3, n - 1 }) {
            for (bool reverse : { false, true }) {
                SCOPED_TRACE("start " + std::to_string(start) + (reverse ? ", reversed" : ""));
                Points moved;
                std::vector<int> pointOf;
                for (int k = 0; k < n; ++k) {
                    // In C++ the remainder of a negative number is not positive, hence the added n
                    // and the second remainder. With n = 22, start 1 and k = 3 in reverse, 1 - 3 =
                    // -2 becomes 20.
                    const int i = ((reverse ? start - k : start + k) % n + n) % n;
                    moved.push_back(c.points[static_cast<size_t>(i)]);
                    pointOf.push_back(i);
                }
                ASSERT_TRUE(triangulateOutline(moved, triangles));
                EXPECT_EQ(cornerSets(triangles, pointOf), expected);
            }
        }
    }
}

TEST(OutlineTriangulation, RefusesOutlinesItCannotTriangulateAsTheyAreAndSaysWhy)
{
    struct RefusedCase {
        std::string name;
        Points points;
        std::string defect;
    };
    // Every ordered comparison with NaN is false, so such a point could slip through tests of
    // position; it is expected to be reported as not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The texts count points from 0 and name an edge by its two ends. In the touching case point 4
    // at (50, 0) lies on the edge from (0, 0) to (100, 0); in the overlapping case the edge from
    // (50, 0) to (30, 0) lies within that same edge. The collinear points also run back along
    // themselves, yet the expected reason is the missing area, so it matters which defect is
    // reported first.
    const std::vector<RefusedCase> cases = {
        { "too few points", { { 0, 0 }, { 10, 0 } }, "it has 2 points, fewer than three" },
        { "figure eight", figureEight(), "it crosses itself between points 19-20 and 39-0" },
        { "crossing bow tie", { { 0, 0 }, { 100, 100 }, { 100, 0 }, { 0, 100 } },
            "it crosses itself between points 0-1 and 2-3" },
        { "repeated point", { { 0, 0 }, { 10, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } },
            "points 1 and 2 are the same point (10, 0)" },
        { "repeated distant point",
            { { 0, 0 }, { 50, 0 }, { 50, 50 }, { 100, 50 }, { 100, 100 }, { 50, 100 }, { 50, 50 },
                { 0, 50 } },
            "points 2 and 6 are the same point (50, 50)" },
        { "corner touching an edge",
            { { 0, 0 }, { 100, 0 }, { 100, 40 }, { 60, 40 }, { 50, 0 }, { 40, 40 }, { 0, 40 } },
            "it touches itself at point 4" },
        { "overlapping edges",
            { { 0, 0 }, { 100, 0 }, { 100, 10 }, { 50, 10 }, { 50, 0 }, { 30, 0 }, { 30, -10 }, { 0, -10 } },
            "it runs along itself between points 0-1 and 4-5" },
        { "spike", { { 0, 0 }, { 100, 0 }, { 100, 50 }, { 100, 20 }, { 0, 50 } },
            "it turns straight back on itself at point 2" },
        { "collinear points", { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 }, { 40, 0 } },
            "it encloses no area: all its points lie on one line" },
        { "not a number", { { 0, 0 }, { 10, 0 }, { nan, 10 }, { 0, 10 } }, "point 2 is not a finite point" },
        { "infinite", { { 0, 0 }, { std::numeric_limits<double>::infinity(), 0 }, { 10, 10 }, { 0, 10 } },
            "point 1 is not a finite point" },
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a triangle in it, so that the check for an empty result shows that a refusal
        // clears what the caller passed in.
        std::vector<std::array<int, 3>> triangles { { 0, 1, 2 } };
        EXPECT_FALSE(triangulateOutline(c.points, triangles));
        EXPECT_TRUE(triangles.empty());
        // The whole text is compared, so a change of wording in outlineDefect has to be made in
        // the table as well.
        EXPECT_EQ(outlineDefect(c.points), c.defect);
    }
}

} // namespace
