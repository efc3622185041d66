/*
 * Tests the geometric helpers one group at a time: planar crossings, orientation and reflection,
 * distances, segments against triangles, cotangent weights, relative frames, Catmull-Rom curves
 * and midpoints of shared mesh edges. Most groups run a table of named rows, so a failure tells
 * which case broke. Expected values are worked out by hand or by a second route, such as the angle
 * for a cotangent. Output arguments are often filled with a marker beforehand, to show that a miss
 * or a failure leaves them alone.
 */
#include "GeometryHelpers.h"

#include <QGLViewer/quaternion.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using OpenMesh::Vec3d;
using qglviewer::Vec;

namespace
{

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.14159265358979323846;

// The tolerance applies to each coordinate and not to the distance. With 0.0 it demands equality,
// which is how the tests show that an output was not written.
void expectNear(const Vec3d& actual, const Vec3d& expected, double tolerance, const std::string& label)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << label << " coordinate " << i;
}

void expectNear(const Vec& actual, const Vec& expected, double tolerance, const std::string& label)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << label << " coordinate " << i;
}

// Cotangent of the angle at `apex`, measured independently of the helpers (through the angle).
double bruteCotangent(const Vec3d& p, const Vec3d& apex, const Vec3d& q)
{
    // In OpenMesh % is the cross product and | the dot product. The arctangent of the two stays
    // accurate for angles near 0 and 180 degrees, where an arccosine of the dot product loses
    // digits.
    const Vec3d u = (p - apex).normalized();
    const Vec3d v = (q - apex).normalized();
    const double angle = std::atan2((u % v).norm(), u | v);
    return 1.0 / std::tan(angle);
}

// A closed fan around vertex 0: the ring points in order, one triangle (centre, ring[i], ring[i+1])
// per consecutive pair. Returns the mesh with the centre at index 0.
TriMesh fan(const Vec3d& centre, const std::vector<Vec3d>& ring, bool closed = true)
{
    TriMesh mesh;
    std::vector<TriMesh::VertexHandle> v;
    v.push_back(mesh.add_vertex(centre));
    for (const Vec3d& p : ring)
        v.push_back(mesh.add_vertex(p));
    const size_t n = ring.size();
    // A closed fan wraps round with the modulo to join the last ring point to the first. An open
    // one stops a triangle earlier: 4 ring points give 3 triangles, and the centre then lies on
    // the border.
    for (size_t i = 0; i < (closed ? n : n - 1); ++i) {
        const TriMesh::FaceHandle f = mesh.add_face(v[0], v[1 + i], v[1 + (i + 1) % n]);
        // OpenMesh returns an invalid handle when a face would make the mesh non-manifold, so a
        // badly ordered ring is reported here.
        EXPECT_TRUE(f.is_valid());
    }
    return mesh;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// 2D crossing

TEST(SegmentIntersection2d, CrossingTable)
{
    struct Row {
        const char* name;
        Vec p0, p1, q0, q1;
        bool hit;
        Vec point; // on p0-p1, checked only for hits
    };
    // Touching counts as crossing, at a shared end as well as in the interior. Parallel,
    // overlapping and zero-length segments do not cross, nor does anything with a NaN. In the z
    // row the crossing is halfway along p, whose z runs from 0 to 4, hence 2; the heights of q
    // play no part. In the row beyond q's end, the lines meet at 1.25 times the length of q.
    const Row rows[] = {
        { "plain cross", { 0, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 2, 0, 0 }, true, { 1, 1, 0 } },
        { "cross off-centre", { 0, 0, 0 }, { 4, 0, 0 }, { 3, -1, 0 }, { 3, 3, 0 }, true, { 3, 0, 0 } },
        { "meet at shared end", { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, true, { 1, 0, 0 } },
        { "touch p's interior with q's end", { 0, 0, 0 }, { 2, 0, 0 }, { 1, 0, 0 }, { 1, 5, 0 }, true,
            { 1, 0, 0 } },
        { "z ignored for the test, interpolated on p", { 0, 0, 0 }, { 2, 2, 4 }, { 0, 2, -7 }, { 2, 0, 9 },
            true, { 1, 1, 2 } },
        { "lines cross beyond q's end", { 0, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 0.9, 1.3, 0 }, false, {} },
        { "lines cross beyond p's end", { 0, 0, 0 }, { 0.5, 0.5, 0 }, { 0, 2, 0 }, { 2, 0, 0 }, false, {} },
        { "parallel", { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, false, {} },
        { "collinear overlapping", { 0, 0, 0 }, { 2, 0, 0 }, { 1, 0, 0 }, { 3, 0, 0 }, false, {} },
        { "zero-length p", { 1, 1, 0 }, { 1, 1, 0 }, { 0, 2, 0 }, { 2, 0, 0 }, false, {} },
        { "NaN in p", { 0, 0, 0 }, { kNaN, 2, 0 }, { 0, 2, 0 }, { 2, 0, 0 }, false, {} },
        { "NaN in q", { 0, 0, 0 }, { 2, 2, 0 }, { 0, kNaN, 0 }, { 2, 0, 0 }, false, {} },
    };
    for (const Row& row : rows) {
        // An unlikely value to start from, so that a write to the output on a miss would show.
        const Vec untouched(-42, -42, -42);
        Vec out = untouched;
        EXPECT_EQ(segmentIntersection2d(row.p0, row.p1, row.q0, row.q1, &out), row.hit) << row.name;
        if (row.hit)
            expectNear(out, row.point, 1e-5, row.name);
        else
            expectNear(out, untouched, 0.0, std::string(row.name) + " (out untouched)");
    }
}

TEST(SegmentIntersection2d, SymmetricInItsTwoSegments)
{
    // The crossing decision must not depend on which segment comes first.
    const Vec pts[] = { { 0.3, 0.1, 0 }, { 5.2, 4.9, 0 }, { 0.0, 5.0, 0 }, { 4.7, -0.2, 0 }, { 2.5, 2.5, 0 },
        { 9, 9, 0 } };
    // All 6^4 = 1296 ordered choices are tried, so zero-length segments, shared ends and a segment
    // against itself are among them. The verdicts are compared, not the points.
    for (const Vec& a : pts)
        for (const Vec& b : pts)
            for (const Vec& c : pts)
                for (const Vec& d : pts) {
                    Vec out1, out2;
                    EXPECT_EQ(
                        segmentIntersection2d(a, b, c, d, &out1), segmentIntersection2d(c, d, a, b, &out2));
                }
}

TEST(SegmentAvoidsOutline, ChordsOfASquare)
{
    // Four points stand for four edges: the outline closes itself from (0, 4) back to (0, 0).
    const std::vector<Vec> square = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } };
    struct Row {
        const char* name;
        Vec3d a, b;
        bool avoids;
    };
    // The question is whether the segment meets an edge, not whether it lies inside, so a segment
    // wholly outside avoids the outline too. The one that leaves through the closing edge meets x
    // = 0 at y = 1.5. A touched corner counts as met, and heights are ignored.
    const Row rows[] = {
        { "inside", { 1, 1, 0 }, { 3, 2, 0 }, true },
        { "inside at another height", { 1, 1, 50 }, { 3, 2, -50 }, true },
        { "leaves through an edge", { 1, 1, 0 }, { 5, 1, 0 }, false },
        { "leaves through the closing edge only", { 1, 1, 0 }, { -1, 2, 0 }, false },
        { "touches a corner", { 1, 1, 0 }, { 4, 4, 0 }, false },
        { "outside entirely", { 5, 5, 0 }, { 6, 7, 0 }, true },
    };
    for (const Row& row : rows)
        EXPECT_EQ(segmentAvoidsOutline(row.a, row.b, square), row.avoids) << row.name;
}

TEST(SegmentAvoidsOutline, OutlineWithoutEdgesIsAvoided)
{
    EXPECT_TRUE(segmentAvoidsOutline(Vec3d(0, 0, 0), Vec3d(1, 1, 0), {}));
    // A single point has no edge with any length, so it is avoided although the segment runs
    // straight through it.
    EXPECT_TRUE(segmentAvoidsOutline(Vec3d(0, 0, 0), Vec3d(1, 1, 0), { Vec(0.5, 0.5, 0) }));
}

// ---------------------------------------------------------------------------------------------
// Orientation, perpendiculars, reflections

TEST(SignedArea2d, SignFollowsTurnAndIgnoresZ)
{
    struct Row {
        const char* name;
        Vec3d a, b, c;
        double area;
    };
    // Counter-clockwise is positive. In the last row the legs are 4 along x and 3 along y, so the
    // area is 4 * 3 / 2 = 6, whatever the heights.
    const Row rows[] = {
        { "counter-clockwise unit triangle", { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, 0.5 },
        { "clockwise", { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, -0.5 },
        { "collinear", { 0, 0, 0 }, { 1, 1, 0 }, { 3, 3, 0 }, 0.0 },
        { "z does not count", { 1, 1, 7 }, { 5, 1, -3 }, { 1, 4, 100 }, 6.0 },
    };
    for (const Row& row : rows)
        EXPECT_NEAR(signedArea2d(row.a, row.b, row.c), row.area, 1e-6) << row.name;
}

TEST(Perpendicular2d, QuarterTurnCounterClockwise)
{
    // For (3, -2, 5) the turned vector is (2, 3, 5): perpendicular in the plane, of the same
    // planar length, with z carried over. The positive area then settles the direction, since a
    // clockwise turn would pass the first three checks as well.
    for (const Vec3d& v : { Vec3d(1, 0, 0), Vec3d(3, -2, 5), Vec3d(-0.5, 0.25, 0) }) {
        const Vec3d w = perpendicular2d(v);
        EXPECT_NEAR(w[0] * v[0] + w[1] * v[1], 0.0, 1e-12);
        EXPECT_NEAR(w[0] * w[0] + w[1] * w[1], v[0] * v[0] + v[1] * v[1], 1e-12);
        EXPECT_EQ(w[2], v[2]);
        EXPECT_GT(signedArea2d(Vec3d(0, 0, 0), v, w), 0.0f);
    }
}

TEST(Reflection, AcrossLines)
{
    struct Row {
        const char* name;
        Vec3d p, a, b, mirror;
    };
    // In space the mirror is the line itself and not a plane, which makes the reflection a half
    // turn: about the z axis (1, 2, 3) goes to (-1, -2, 3). When both points of the line coincide
    // there is no direction to reflect across, and the point comes back unchanged.
    const Row rows[] = {
        { "across the x axis", { 2, 3, 0 }, { 0, 0, 0 }, { 5, 0, 0 }, { 2, -3, 0 } },
        { "across the diagonal, direction length irrelevant", { 1, 0, 0 }, { 0, 0, 0 }, { 10, 10, 0 },
            { 0, 1, 0 } },
        { "line not through the origin", { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 0, 2, 0 } },
        { "point on the line stays", { 3, 1, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 3, 1, 0 } },
        { "3D: mirror about an axis", { 1, 2, 3 }, { 0, 0, 0 }, { 0, 0, 2 }, { -1, -2, 3 } },
        { "degenerate line keeps the point", { 1, 2, 3 }, { 4, 4, 4 }, { 4, 4, 4 }, { 1, 2, 3 } },
    };
    for (const Row& row : rows) {
        const Vec3d m = reflectPoint(row.p, row.a, row.b);
        expectNear(m, row.mirror, 1e-12, row.name);
        // Reflecting twice must restore the point, for the degenerate line too.
        expectNear(reflectPoint(m, row.a, row.b), row.p, 1e-12, std::string(row.name) + " (twice)");
    }
}

// ---------------------------------------------------------------------------------------------
// Distances and closest points

TEST(SegmentDistances, DistancesAndClosestPoints)
{
    struct Row {
        const char* name;
        Vec3d p, a, b;
        double segmentDistance;
        double lineDistance;
        Vec3d closest;
    };
    const double s5 = std::sqrt(5.0);
    // The two distances part where the foot of the perpendicular falls outside the segment. From
    // (4, 1) the line is 1 away, but the nearest point of the segment is its end (2, 0), at sqrt(2
    // * 2 + 1 * 1). A segment of no length has no line either, and both distances become the one
    // to its point, here 5 for (3, 4).
    const Row rows[] = {
        { "abreast of the middle", { 1, 2, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, 2, 2, { 1, 0, 0 } },
        { "beyond b", { 4, 1, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, s5, 1, { 2, 0, 0 } },
        { "before a", { -1, -2, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, s5, 2, { 0, 0, 0 } },
        { "exactly abreast of a", { 0, 3, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, 3, 3, { 0, 0, 0 } },
        { "exactly abreast of b", { 2, -3, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, 3, 3, { 2, 0, 0 } },
        { "on the segment", { 0.5, 0, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, 0, 0, { 0.5, 0, 0 } },
        { "3D, slanted segment", { 0, 0, 5 }, { -1, -1, 0 }, { 1, 1, 0 }, 5, 5, { 0, 0, 0 } },
        { "zero-length segment", { 3, 4, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, 5, 5, { 0, 0, 0 } },
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(pointSegmentDistance(row.p, row.a, row.b), row.segmentDistance, 1e-12) << row.name;
        EXPECT_NEAR(pointLineDistance(row.p, row.a, row.b), row.lineDistance, 1e-12) << row.name;
        const Vec3d c = closestPointOnSegment(row.p, row.a, row.b);
        expectNear(c, row.closest, 1e-12, row.name);
        // The closest point is at the segment distance.
        EXPECT_NEAR((row.p - c).norm(), row.segmentDistance, 1e-12) << row.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Segment against triangle

TEST(SegmentTriangleIntersection, HitsAndMisses)
{
    const Vec3d A(0, 0, 0), B(2, 0, 0), C(0, 2, 0);
    struct Row {
        const char* name;
        Vec3d p0, p1;
        bool hit;
        double t; // checked only for hits
    };
    // t is the fraction of the way from p0 to p1: from z = -1 to z = 3 the plane z = 0 is reached
    // after 1 of 4, so 0.25. Edges, corners and the segment's own end belong to the triangle's
    // hits. A segment within the plane or parallel to it is a miss, even when it runs across the
    // triangle.
    const Row rows[] = {
        { "through the interior", { 0.5, 0.5, -1 }, { 0.5, 0.5, 3 }, true, 0.25 },
        { "slanted through the interior", { 0, 0, 1 }, { 1, 1, -1 }, true, 0.5 },
        { "beside the triangle", { 1.5, 1.5, -1 }, { 1.5, 1.5, 1 }, false, 0 },
        { "touches an edge", { 1, 0, -1 }, { 1, 0, 1 }, true, 0.5 },
        { "touches the hypotenuse", { 1, 1, -1 }, { 1, 1, 1 }, true, 0.5 },
        { "through a corner", { 2, 0, -2 }, { 2, 0, 2 }, true, 0.5 },
        { "ends on the triangle", { 0.5, 0.5, 2 }, { 0.5, 0.5, 0 }, true, 1.0 },
        { "stops short of the plane", { 0.5, 0.5, 2 }, { 0.5, 0.5, 0.1 }, false, 0 },
        { "starts beyond the plane", { 0.5, 0.5, -0.1 }, { 0.5, 0.5, -2 }, false, 0 },
        { "lies in the plane across the triangle", { -1, 0.5, 0 }, { 3, 0.5, 0 }, false, 0 },
        { "parallel above", { -1, 0.5, 1 }, { 3, 0.5, 1 }, false, 0 },
        // |d . N| = 8e-10: below the absolute threshold although the segment does pass through.
        { "nearly in the plane", { -1, 0.5, -1e-10 }, { 3, 0.5, 1e-10 }, false, 0 },
        { "NaN end", { 0.5, 0.5, -1 }, { 0.5, kNaN, 1 }, false, 0 },
    };
    for (const Row& row : rows) {
        // This start value lies outside 0..1, so a miss that wrote to t would be noticed.
        double t = -42;
        EXPECT_EQ(segmentTriangleIntersection(row.p0, row.p1, A, B, C, &t), row.hit) << row.name;
        if (row.hit)
            EXPECT_NEAR(t, row.t, 1e-12) << row.name;
        else
            EXPECT_EQ(t, -42) << row.name << " (t untouched)";
        // The winding of the triangle does not matter, and t may be omitted.
        EXPECT_EQ(segmentTriangleIntersection(row.p0, row.p1, A, C, B, nullptr), row.hit)
            << row.name << " (reversed)";
    }
}

TEST(SegmentTriangleIntersection, DegenerateTriangleIsMissed)
{
    // Three corners on a line, or all in one place, have a zero normal. The segments do pass
    // through those points, yet no plane exists to cross and the answer is a miss without a
    // division by zero.
    double t = -1;
    EXPECT_FALSE(segmentTriangleIntersection(
        Vec3d(0.5, 0, -1), Vec3d(0.5, 0, 1), Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(2, 0, 0), &t));
    EXPECT_FALSE(segmentTriangleIntersection(
        Vec3d(0, 0, -1), Vec3d(0, 0, 1), Vec3d(0, 0, 0), Vec3d(0, 0, 0), Vec3d(0, 0, 0), &t));
}

TEST(SegmentIntersectsFace, AgreesWithTheTriangleItIsMadeOf)
{
    TriMesh mesh = fan(Vec3d(0, 0, 0), { Vec3d(2, 0, 0), Vec3d(0, 2, 1), Vec3d(-2, -1, 0) });
    for (const TriMesh::FaceHandle f : mesh.faces()) {
        std::vector<Vec3d> corners;
        for (const TriMesh::VertexHandle v : mesh.fv_range(f))
            corners.push_back(mesh.point(v));
        const Vec3d centroid = (corners[0] + corners[1] + corners[2]) / 3.0;
        const Vec3d up(0.1, 0.2, 3);
        double t = -1;
        // The segment reaches from one length of up below the centroid to three above it, so it
        // meets the face after 1 of 4 parts.
        EXPECT_TRUE(segmentIntersectsFace(centroid - up, centroid + 3 * up, mesh, f.idx(), &t));
        EXPECT_NEAR(t, 0.25, 1e-9);
        // Mirrors the centroid through a corner: the point is still in the plane of the face but
        // beyond that corner, so the miss is decided by the triangle's outline and not by its
        // plane.
        const Vec3d outside = corners[0] + (corners[0] - centroid);
        EXPECT_FALSE(segmentIntersectsFace(outside - up, outside + up, mesh, f.idx(), &t));
    }
}

// ---------------------------------------------------------------------------------------------
// Cotangent weights

TEST(Cotangents, AgreeWithTheAngle)
{
    // The range takes in 90 degrees, where the cotangent is 0, and obtuse angles, where it is
    // negative. The arms are 2.5 and 0.7 long, so a result that depended on their lengths would
    // fail.
    for (double degrees : { 15.0, 30.0, 45.0, 60.0, 90.0, 120.0, 170.0 }) {
        const double angle = degrees * kPi / 180.0;
        const Vec3d apex(1, -2, 3);
        const Vec3d p = apex + Vec3d(2.5, 0, 0);
        const Vec3d q = apex + 0.7 * Vec3d(std::cos(angle), 0, std::sin(angle));
        EXPECT_NEAR(cotangentAt(p, apex, q), 1.0 / std::tan(angle), 1e-12) << degrees;
    }
    // The weight of edge p-q adds the cotangents at both opposite corners.
    const Vec3d p(0, 0, 0), q(2, 0, 0), a(0.5, 1, 0), b(1.5, -0.3, 0.4);
    // The weight is the plain sum, without the factor of one half that some formulas carry. With b
    // out of the plane, the two triangles need not be coplanar.
    EXPECT_NEAR(cotangentWeight(p, a, q, b), bruteCotangent(p, a, q) + bruteCotangent(p, b, q), 1e-12);
}

TEST(OneRingCotangentWeights, RegularHexagonGivesOneNinthEach)
{
    std::vector<Vec3d> ring;
    for (int i = 0; i < 6; ++i)
        ring.push_back(Vec3d(std::cos(i * kPi / 3), std::sin(i * kPi / 3), 0));
    const TriMesh mesh = fan(Vec3d(0, 0, 0), ring);
    std::vector<double> weights = { 7, 7, 7, 7, 7, 7, 7, 7, 7 }; // stale content is replaced
    EXPECT_EQ(oneRingCotangentWeights(mesh, 0, weights), 6);
    ASSERT_EQ(weights.size(), 6u);
    // The six triangles are equilateral with side 1. An edge has two opposite angles of 60
    // degrees, so its cotangents add to 2 / sqrt(3). Twice the total area is 6 * sqrt(3) / 2 = 3
    // sqrt(3), and the weight divides by twice that: (2 / sqrt(3)) / (6 sqrt(3)) = 1 / 9.
    for (double w : weights)
        EXPECT_NEAR(w, 1.0 / 9.0, 1e-12);
}

TEST(OneRingCotangentWeights, IrregularRingPairsEachWeightWithItsOutgoingHalfedge)
{
    // Uneven angles and radii, out of plane, so that every weight differs and a shift of one
    // place would be seen.
    const Vec3d centre(0.1, -0.2, 0.3);
    const std::vector<Vec3d> ring = { Vec3d(1.0, 0.1, 0.0), Vec3d(0.6, 1.3, 0.4), Vec3d(-0.5, 0.9, -0.2),
        Vec3d(-1.4, -0.3, 0.1), Vec3d(-0.2, -1.1, 0.5), Vec3d(0.9, -0.8, -0.3) };
    const TriMesh mesh = fan(centre, ring);
    const TriMesh::VertexHandle v(0);

    // The neighbours in the order of the vertex's outgoing halfedges, as a solve walks them.
    std::vector<Vec3d> neighbours;
    for (const TriMesh::HalfedgeHandle h : mesh.voh_range(v))
        neighbours.push_back(mesh.point(mesh.to_vertex_handle(h)));
    const size_t k = neighbours.size();
    ASSERT_EQ(k, ring.size());
    // The walk starts at the halfedge that the mesh stores for the vertex. This fixes which
    // neighbour the first weight belongs to.
    EXPECT_EQ(*mesh.voh_range(v).begin(), mesh.halfedge_handle(v));

    double twiceArea = 0;
    // Lengths of cross products are summed, so it does not matter in which direction the walk goes
    // round.
    for (size_t j = 0; j < k; ++j)
        twiceArea += ((neighbours[j] - centre) % (neighbours[(j + 1) % k] - centre)).norm();

    std::vector<double> weights;
    ASSERT_EQ(oneRingCotangentWeights(mesh, v.idx(), weights), int(k));
    ASSERT_EQ(weights.size(), k);
    for (size_t j = 0; j < k; ++j) {
        const Vec3d& n = neighbours[j];
        // The corners opposite the edge from the centre to n are the neighbours before and after
        // n. Adding k before subtracting 1 keeps the unsigned index from wrapping below zero at j
        // = 0.
        const double expected = (bruteCotangent(centre, neighbours[(j + k - 1) % k], n)
                                    + bruteCotangent(centre, neighbours[(j + 1) % k], n))
            / (2 * twiceArea);
        EXPECT_NEAR(weights[j], expected, 1e-12) << "neighbour " << j;
    }
}

TEST(OneRingCotangentWeights, IsolatedVertexHasNoRing)
{
    TriMesh mesh;
    mesh.add_vertex(Vec3d(1, 2, 3));
    std::vector<double> weights = { 1, 2 };
    // No neighbours means a return value of 0 and an emptied list; the two old weights must not
    // survive for a caller to use.
    EXPECT_EQ(oneRingCotangentWeights(mesh, 0, weights), 0);
    EXPECT_TRUE(weights.empty());
}

TEST(OneRingCotangentWeights, BorderVertexRingIsClosedAcrossTheGap)
{
    // Three triangles of a square fan around the centre; the fourth is missing.
    const std::vector<Vec3d> ring = { Vec3d(1, 0, 0), Vec3d(0, 1, 0), Vec3d(-1, 0, 0), Vec3d(0, -1, 0) };
    const TriMesh mesh = fan(Vec3d(0, 0, 0), ring, false);
    std::vector<double> weights;
    // The count follows the neighbours, not the faces: three triangles still have four edges at
    // the centre.
    ASSERT_EQ(oneRingCotangentWeights(mesh, 0, weights), 4);
    // Right angles at the centre and 45 degrees at the ring: every edge sees two cot 45 = 1 on a
    // ring taken as closed, and twice the area of the four triangles is 4.
    for (double w : weights)
        EXPECT_NEAR(w, 2.0 / 8.0, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Frames

TEST(RelativeFrame, TakesReferenceCoordinatesIntoTheFrame)
{
    const qglviewer::Quaternion turnZ(qglviewer::Vec(0, 0, 1), kPi / 2);
    const qglviewer::Quaternion tilt(qglviewer::Vec(1, 1, 0), 0.7);
    // A second, turned and shifted frame for f to sit in.
    qglviewer::Frame parent(Vec(10, 0, -3), qglviewer::Quaternion(qglviewer::Vec(0, 1, 0), 1.1));

    struct Row {
        const char* name;
        Vec fPosition;
        qglviewer::Quaternion fOrientation;
        Vec refPosition;
        qglviewer::Quaternion refOrientation;
        bool fInParent;
    };
    const Row rows[] = {
        { "both at the world", { 0, 0, 0 }, {}, { 0, 0, 0 }, {}, false },
        { "translations only", { 1, 2, 3 }, {}, { -4, 0, 2 }, {}, false },
        { "rotated reference", { 1, 2, 3 }, {}, { 0, 0, 0 }, turnZ, false },
        { "both rotated and moved", { 1, -2, 0.5 }, tilt, { 3, 3, -1 }, turnZ, false },
        { "frame inside another frame", { 1, -2, 0.5 }, tilt, { 3, 3, -1 }, turnZ, true },
    };
    const Vec probes[] = { { 0, 0, 0 }, { 1, 0, 0 }, { -2.5, 4, 7 } };
    for (const Row& row : rows) {
        qglviewer::Frame f(row.fPosition, row.fOrientation);
        // Once f has a parent, its position and orientation are read relative to that parent, so
        // its place in the world changes. The row shows that relativeFrame works from the place in
        // the world and not from the local values.
        if (row.fInParent)
            f.setReferenceFrame(&parent);
        const qglviewer::Frame reference(row.refPosition, row.refOrientation);

        const qglviewer::Frame rel = relativeFrame(f, reference);
        // The result stands on its own; it must not stay tied to the parent of f.
        EXPECT_EQ(rel.referenceFrame(), nullptr) << row.name;
        const qglviewer::Quaternion q = rel.orientation();
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12) << row.name;
        for (const Vec& world : probes) {
            // A point given in the reference's coordinates lands where f itself sees it.
            const Vec inReference = reference.coordinatesOf(world);
            // With translations only, the world origin is (4, 0, -2) seen from the reference at
            // (-4, 0, 2), and (-1, -2, -3) seen from f at (1, 2, 3). The relative frame has to
            // take the first to the second, which puts it at (5, 2, 1).
            expectNear(rel.coordinatesOf(inReference), f.coordinatesOf(world), 1e-9, row.name);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Catmull-Rom

TEST(CatmullRom, PassesThroughTheInnerPointsWithTheRightTangent)
{
    struct Row {
        const char* name;
        Vec p0, p1, p2, p3;
    };
    const Row rows[] = {
        { "evenly spaced on a line", { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 } },
        { "a bend", { 0, 0, 0 }, { 1, 1, 0 }, { 3, 1, 0 }, { 4, -2, 0 } },
        { "3D, uneven", { -1.5, 2, 7 }, { 0.3, 0.1, 0.2 }, { 8, -4, 1 }, { 9, 9, 9 } },
        { "repeated ends, as at a stroke's start", { 5, 5, 0 }, { 5, 5, 0 }, { 6, 7, 0 }, { 8, 8, 0 } },
    };
    for (const Row& row : rows) {
        // At both ends the match is exact, with no tolerance, so consecutive pieces of a curve
        // join without a gap.
        expectNear(catmullRom(0.0f, row.p0, row.p1, row.p2, row.p3), row.p1, 0.0, row.name);
        expectNear(catmullRom(1.0f, row.p0, row.p1, row.p2, row.p3), row.p2, 0.0, row.name);
        // Uniform Catmull-Rom: the tangent at an inner point is half the chord of its neighbours.
        const float h = 1e-2f;
        // A central difference, which at the two ends steps outside the range to t = -0.01 and t =
        // 1.01. It therefore needs catmullRom to carry on the curve there and not clamp t.
        auto tangentAt = [&](float t) {
            return (catmullRom(t + h, row.p0, row.p1, row.p2, row.p3)
                       - catmullRom(t - h, row.p0, row.p1, row.p2, row.p3))
                / (2 * h);
        };
        // For the bend the chord from p0 to p2 is (3, 1, 0), so the curve leaves p1 with the
        // tangent (1.5, 0.5, 0). The tolerance leaves room for the error of the finite step.
        expectNear(tangentAt(0), (row.p2 - row.p0) / 2, 1e-2, std::string(row.name) + " start tangent");
        expectNear(tangentAt(1), (row.p3 - row.p1) / 2, 1e-2, std::string(row.name) + " end tangent");
        // The weights sum to one: moving all four points moves the curve with them.
        const Vec shift(3, -1, 2);
        expectNear(catmullRom(0.4f, row.p0 + shift, row.p1 + shift, row.p2 + shift, row.p3 + shift),
            catmullRom(0.4f, row.p0, row.p1, row.p2, row.p3) + shift, 1e-5, row.name);
    }
    // Evenly spaced collinear points are traced at even speed.
    expectNear(catmullRom(0.5f, Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 0, 0), Vec(3, 0, 0)), Vec(1.5, 0, 0), 1e-6,
        "midpoint");
}

// ---------------------------------------------------------------------------------------------
// Edge midpoints

class EdgeMidpoint : public ::testing::Test
{
protected:
    // A strip of three triangles; vertex 2 is lifted so the quad is not flat:
    //   3---2
    //   | \ | \        faces: 0 = (0,1,3), 1 = (1,2,3), 2 = (1,4,2)
    //   0---1---4
    void SetUp() override
    {
        const Vec3d points[] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0.5 }, { 0, 1, 0 }, { 2, 0, 0 } };
        for (const Vec3d& p : points)
            v.push_back(mesh.add_vertex(p));
        // The corners of all three faces run in the same sense, so neighbouring faces hold their
        // shared edge in opposite directions. OpenMesh needs this to accept them, and the order of
        // the two ends in the tests follows from it.
        faces.push_back(mesh.add_face(v[0], v[1], v[3]).idx());
        faces.push_back(mesh.add_face(v[1], v[2], v[3]).idx());
        faces.push_back(mesh.add_face(v[1], v[4], v[2]).idx());
        // A refused face has the index -1. The fatal check stops the test body from running on an
        // incomplete strip.
        for (int f : faces)
            ASSERT_GE(f, 0);
    }

    TriMesh mesh;
    std::vector<TriMesh::VertexHandle> v;
    // Mesh indices of the three faces in the order of the drawing, which the tables use to refer
    // to them.
    std::vector<int> faces;
};

TEST_F(EdgeMidpoint, SharedEdgesOfTheStrip)
{
    struct Row {
        const char* name;
        int faceA, faceB;
        int endA, endB; // vertex indices
    };
    // Face 0 runs along the diagonal from vertex 1 to vertex 3, so as first face it yields endA =
    // 3 and endB = 1. Face 1 runs the other way, and exchanging the faces exchanges the ends.
    const Row rows[] = {
        { "diagonal from the first face", 0, 1, 3, 1 },
        { "diagonal from the second face", 1, 0, 1, 3 },
        { "vertical edge", 1, 2, 2, 1 },
        { "vertical edge, other side", 2, 1, 1, 2 },
    };
    for (const Row& row : rows) {
        Vec3d endA, endB;
        bool found = false;
        const Vec3d mid = edgeMidpoint(mesh, faces[row.faceA], faces[row.faceB], &endA, &endB, &found);
        EXPECT_TRUE(found) << row.name;
        expectNear(endA, mesh.point(v[row.endA]), 0.0, row.name);
        expectNear(endB, mesh.point(v[row.endB]), 0.0, row.name);
        // For the vertical edge the ends (1, 0, 0) and (1, 1, 0.5) give (1, 0.5, 0.25), so the
        // lifted corner counts.
        expectNear(mid, (mesh.point(v[row.endA]) + mesh.point(v[row.endB])) / 2, 1e-15, row.name);

        // endA is the end of faceA's own halfedge on the shared edge.
        const TriMesh::HalfedgeHandle h = mesh.find_halfedge(v[row.endB], v[row.endA]);
        ASSERT_TRUE(h.is_valid()) << row.name;
        EXPECT_EQ(mesh.face_handle(h).idx(), faces[row.faceA]) << row.name;
        // The same midpoint reached through the halfedge must be equal to the last digit.
        expectNear(halfedgeMidpoint(mesh, h.idx()), mid, 0.0, row.name);
    }
}

TEST_F(EdgeMidpoint, FacesWithoutASharedEdgeReportFailure)
{
    struct Row {
        const char* name;
        int faceA, faceB; // face indices; -1 is no face
    };
    // A border halfedge in OpenMesh has the face index -1. A search that merely compared indices
    // would take a border edge of face 0 for an edge shared with the absent face -1. Faces 0 and 2
    // have vertex 1 in common, which is not enough.
    const Row rows[] = {
        { "faces meeting only at a vertex", faces[0], faces[2] },
        { "the same, the other way", faces[2], faces[0] },
        { "a face with itself", faces[1], faces[1] },
        { "no second face: a border edge must not match", faces[0], -1 },
    };
    for (const Row& row : rows) {
        const Vec3d untouched(-7, -7, -7);
        Vec3d endA = untouched, endB = untouched;
        // Starts as true, so the call has to clear it; a flag left alone would fail the check. The
        // returned point is not looked at, since without a shared edge found is what counts.
        bool found = true;
        edgeMidpoint(mesh, row.faceA, row.faceB, &endA, &endB, &found);
        EXPECT_FALSE(found) << row.name;
        expectNear(endA, untouched, 0.0, std::string(row.name) + " endA");
        expectNear(endB, untouched, 0.0, std::string(row.name) + " endB");
    }
}
