/*
 * Checks a polyline of positions, each tied to a mesh vertex index, against values worked out by
 * hand. The tests append tokens, set the closed flag, and then query lengths, distances, nearest
 * tokens and the centroid. The flag decides whether the segment from the last token back to the
 * first takes part. The centroid is a stored result, so it follows the tokens only when it is
 * computed again.
 */
#include "MeshStroke.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{

using OpenMesh::Vec3d;

// Index and vertex differ on purpose: token 3 carries vertex 13, so a test can tell which of the
// two it was given.
MeshStroke unitSquare(bool closed)
{
    MeshStroke stroke(nullptr);
    const Vec3d corners[] = { Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(1, 1, 0), Vec3d(0, 1, 0) };
    for (int k = 0; k < 4; ++k)
        stroke.append(MeshStrokeToken(corners[k], 10 + k));
    stroke.closed = closed;
    return stroke;
}

TEST(MeshStroke, NewStrokeIsEmptyAndOpen)
{
    TriMesh mesh;
    MeshStroke stroke(&mesh);
    EXPECT_EQ(stroke.mesh, &mesh);
    EXPECT_FALSE(stroke.closed);
    EXPECT_EQ(stroke.numSegments(), 0);
    // An empty stroke still answers 0, which is no valid index there, so callers must check for
    // tokens before using it.
    EXPECT_EQ(stroke.closestToken(Vec3d(1, 2, 3)), 0);
    // Without segments the distance is a huge finite number, about 1.8e19, rather than zero or
    // infinity.
    EXPECT_FLOAT_EQ(stroke.distanceTo(Vec3d(0, 0, 0)), std::sqrt(FLT_MAX));
    EXPECT_EQ(stroke.meanSegmentLength(), 0.0);
    EXPECT_EQ(stroke.computeCentroid(), Vec3d(0, 0, 0));

    stroke.append(MeshStrokeToken(Vec3d(2, 0, 0), 4));
    EXPECT_EQ(stroke.numSegments(), 0);
    EXPECT_EQ(MeshStrokeToken().vertex, -1);
}

TEST(MeshStroke, MeanSegmentLengthCountsTheClosingSegmentWhenClosed)
{
    EXPECT_DOUBLE_EQ(unitSquare(true).meanSegmentLength(), 1.0);
    EXPECT_DOUBLE_EQ(unitSquare(false).meanSegmentLength(), 1.0);
    EXPECT_EQ(unitSquare(false).numSegments(), 3);

    // A right triangle 3-4-5: the closing segment changes the mean.
    MeshStroke triangle(nullptr);
    triangle.append(MeshStrokeToken(Vec3d(0, 0, 0), 0));
    triangle.append(MeshStrokeToken(Vec3d(3, 0, 0), 1));
    triangle.append(MeshStrokeToken(Vec3d(3, 4, 0), 2));
    // Open, the mean is (3 + 4) / 2 = 3.5; closed, it is (3 + 4 + 5) / 3 = 4.
    EXPECT_DOUBLE_EQ(triangle.meanSegmentLength(), 3.5);
    triangle.closed = true;
    EXPECT_DOUBLE_EQ(triangle.meanSegmentLength(), 4.0);
}

TEST(MeshStroke, DistanceToTheNearestSegment)
{
    struct Case {
        const char* name;
        bool closed;
        Vec3d point;
        float distance;
    };
    // The point (-0.25, 0.5) separates the two forms. Closed, the left side is 0.25 away; open,
    // the nearest points are the corners (0, 0) and (0, 1), at sqrt(0.0625 + 0.25).
    const Case cases[] = {
        { "below the first segment", true, Vec3d(0.5, -0.25, 0), 0.25f },
        { "beside the closing segment", true, Vec3d(-0.25, 0.5, 0), 0.25f },
        { "beside the missing closing segment", false, Vec3d(-0.25, 0.5, 0),
            static_cast<float>(std::sqrt(0.3125)) },
        { "on a corner", true, Vec3d(1, 1, 0), 0.0f },
        { "inside near the top", true, Vec3d(0.5, 0.9, 0), 0.1f },
        { "out of the plane", false, Vec3d(0.5, 0, 2), 2.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(unitSquare(c.closed).distanceTo(c.point), c.distance, 1e-6);
    }
}

TEST(MeshStroke, SegmentOffsetPointsFromTheNearestPoint)
{
    struct Case {
        const char* name;
        Vec3d p, a, b, offset;
    };
    // The offset is p minus the nearest point, clamped to the ends: for p = (3, 1, 0) that point
    // is b = (2, 0, 0), giving (1, 1, 0). A segment without length acts as a single point, so no
    // division by zero may leak into the result.
    const Case cases[] = {
        { "beyond b", Vec3d(3, 1, 0), Vec3d(0, 0, 0), Vec3d(2, 0, 0), Vec3d(1, 1, 0) },
        { "before a", Vec3d(-1, -1, 0), Vec3d(0, 0, 0), Vec3d(2, 0, 0), Vec3d(-1, -1, 0) },
        { "on the segment", Vec3d(0.5, 0, 0), Vec3d(0, 0, 0), Vec3d(2, 0, 0), Vec3d(0, 0, 0) },
        { "abreast of the middle", Vec3d(1, 0, 3), Vec3d(0, 0, 0), Vec3d(2, 0, 0), Vec3d(0, 0, 3) },
        { "a segment without length", Vec3d(1, 1, 1), Vec3d(0, 0, 0), Vec3d(0, 0, 0), Vec3d(1, 1, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3d offset = segmentOffset(c.p, c.a, c.b);
        EXPECT_NEAR((offset - c.offset).norm(), 0.0, 1e-12);
    }
}

TEST(MeshStroke, ClosestTokenTakesTheLowerIndexOnTies)
{
    const MeshStroke square = unitSquare(true);
    EXPECT_EQ(square.closestToken(Vec3d(0.9, 1.2, 0)), 2);
    // Equally far from corners 0 and 1, and then from all four.
    EXPECT_EQ(square.closestToken(Vec3d(0.5, -1, 0)), 0);
    EXPECT_EQ(square.closestToken(Vec3d(0.5, 0.5, 0)), 0);
    EXPECT_EQ(square.tokens[square.closestToken(Vec3d(0, 1.1, 0))].vertex, 13);
}

TEST(MeshStroke, CentroidIsKeptUntilRecomputed)
{
    MeshStroke stroke = unitSquare(true);
    EXPECT_EQ(stroke.computeCentroid(), Vec3d(0.5, 0.5, 0));
    stroke.append(MeshStrokeToken(Vec3d(5.5, 3, 0), 14));
    EXPECT_EQ(stroke.centroid, Vec3d(0.5, 0.5, 0));
    // The five positions sum to (7.5, 5, 0), and a fifth of that is (1.5, 1, 0).
    EXPECT_EQ(stroke.computeCentroid(), Vec3d(1.5, 1, 0));
    EXPECT_EQ(stroke.centroid, Vec3d(1.5, 1, 0));
}

} // namespace
