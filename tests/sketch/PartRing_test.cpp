#include "GeometryHelpers.h"
#include "PartChecks.h"
#include "PartMeshBuilder.h"
#include "PartRing.h"
#include "PseudoRandom.h"
#include "Shape3d.h"
#include "SketchBranch.h"
#include "SketchedShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;
const double pi = 3.14159265358979323846;

// A builder over an empty outline, for the primitives alone; the test owns the shape.
struct BuilderFixture {
    explicit BuilderFixture(const PartBuildSettings& settings = PartBuildSettings())
        : builder(&sketch, settings)
        , shape(builder.shape())
    {
        // Not 0: the first number after seed 0 is 0, which would hide a missing random start.
        seedRandom(1);
    }
    TriMesh& mesh() { return shape->mesh; }
    Vec point(int v) { return mesh().point(TriMesh::VertexHandle(v)); }
    double weight(int v) { return mesh().property(shape->positionWeightHandle, TriMesh::VertexHandle(v)); }
    int vertexSegment(int v) { return mesh().property(shape->vertexSegmentHandle, TriMesh::VertexHandle(v)); }
    Vec straight(int v) { return mesh().property(shape->straightPositionHandle, TriMesh::VertexHandle(v)); }
    int addPoint(const Vec& p) { return PartSurface(shape.get()).addVertex(p); }
    // The surface check reads normals: those of vertices a grid patch made are not set yet.
    ::testing::AssertionResult closed()
    {
        mesh().update_normals();
        return isClosedOrientedSurface(mesh());
    }

    SketchedShape sketch { nullptr };
    PartMeshBuilder builder;
    std::unique_ptr<Shape3d> shape;
};

// The faces of the mesh as vertex triples, each rotated to start at its smallest index, so that
// a face can be looked up whatever corner the mesh stores first.
std::set<std::array<int, 3>> faceSet(const TriMesh& mesh)
{
    std::set<std::array<int, 3>> faces;
    for (TriMesh::FaceHandle f : mesh.faces()) {
        std::array<int, 3> t;
        int k = 0;
        for (TriMesh::ConstFaceVertexIter v = mesh.cfv_iter(f); v.is_valid(); ++v)
            t[k++] = v->idx();
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        faces.insert(t);
    }
    return faces;
}

std::array<int, 3> face(int a, int b, int c)
{
    std::array<int, 3> t { a, b, c };
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// The angle a ring vertex sits at, from its place on the ellipse of centre c, cross section r and
// out-of-plane semi-axis b: p = c + cos t |r| dir + (0, 0, -sin t b), in [0, 2 pi).
double ringAngle(const Vec& p, const Vec& c, const Vec& r, double b)
{
    const double a = r.norm();
    const Vec u = r / a;
    const Vec dir(u[1], -u[0], 0.0);
    const double t = std::atan2(-(p - c)[2] / b, OpenMesh::dot(p - c, dir) / a);
    return t < 0.0 ? t + 2.0 * pi : t;
}

double angleGap(double x, double y)
{
    const double d = std::fmod(std::fabs(x - y), 2.0 * pi);
    return std::min(d, 2.0 * pi - d);
}

// Adds a ring of n vertices round centre c with cross section r (flag 1: random start).
PartRing ringAt(BuilderFixture& f, int n, const Vec& c, const Vec& r, int flag = 1, int segment = 0)
{
    PartRing ring;
    f.builder.makeRing(n, ring, c, r, segment, 5.0, 0.0, flag);
    return ring;
}

} // namespace

TEST(PartRing, MakeRingLaysItsVerticesOnTheEllipseWithTheirProperties)
{
    struct Row {
        const char* name;
        int n;
        Vec r;
        double aperb;
        double weight;
        double straight;
        int flag;
        int expectedCount;
    };
    const Row rows[] = {
        { "too few vertices become three", 1, Vec(0.0, 12.0, 0.0), 1.0, 2.0, 0.0, 0, 3 },
        { "flag 0 starts at angle 0", 8, Vec(10.0, 0.0, 0.0), 1.0, 0.5, 3.0, 0, 8 },
        { "flag 1: random start, positive skin entries", 9, Vec(3.0, 4.0, 0.0), 1.0, 1.0, 7.5, 1, 9 },
        { "flag -1: a segment boundary, negative entries", 7, Vec(-6.0, 8.0, 0.0), 1.0, 4.0, 2.0, -1, 7 },
        { "a/b 2 halves the thickness", 12, Vec(0.0, -20.0, 0.0), 2.0, 1.0, 0.0, 1, 12 },
        { "a weight above 5 is held at 5", 6, Vec(5.0, 0.0, 0.0), 0.5, 80.0, 1.0, 1, 6 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PartBuildSettings settings;
        settings.aperb = row.aperb;
        BuilderFixture f(settings);
        const Vec c(100.0, 50.0, 0.0);
        const int segment = 4;
        PartRing ring;
        f.builder.makeRing(row.n, ring, c, row.r, segment, row.weight, row.straight, row.flag);
        ASSERT_EQ(ring.size(), row.expectedCount);
        EXPECT_EQ(row.flag == 0, ring.startFraction == 0.0);
        EXPECT_GE(ring.startFraction, 0.0);
        EXPECT_LE(ring.startFraction, 1.0);

        const double a = row.r.norm();
        const double b = a / row.aperb;
        const double delta = 2.0 * pi / row.expectedCount;
        for (int k = 0; k < ring.size(); ++k) {
            const int v = ring.ringVertices[static_cast<size_t>(k)];
            const Vec d = f.point(v) - c;
            // In the plane across the cross section, on the ellipse, at its own angle.
            EXPECT_NEAR(OpenMesh::dot(d, row.r / a), 0.0, 1e-9);
            const Vec dir(row.r[1] / a, -row.r[0] / a, 0.0);
            const double x = OpenMesh::dot(d, dir) / a;
            const double z = d[2] / b;
            EXPECT_NEAR(x * x + z * z, 1.0, 1e-9);
            const double theta = ringAngle(f.point(v), c, row.r, b);
            EXPECT_LT(angleGap(theta, (ring.startFraction + k) * delta), 1e-9) << "vertex " << k;
            EXPECT_DOUBLE_EQ(f.weight(v), std::min(row.weight, 5.0));
            EXPECT_EQ(f.vertexSegment(v), segment + 100);
            const Vec s = f.straight(v);
            EXPECT_NEAR(s[0], std::cos(theta) * a, 1e-9);
            EXPECT_NEAR(s[1], std::sin(theta) * b, 1e-9);
            EXPECT_DOUBLE_EQ(s[2], row.straight);
        }
        const std::vector<RadialSkinEntry>& entries = f.builder.radialSkinEntries();
        if (row.flag == 0) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(static_cast<int>(entries.size()), ring.size());
        auto entry = entries.begin();
        for (int v : ring.ringVertices) {
            EXPECT_EQ(entry->vertexIndex, v);
            EXPECT_EQ(entry->segmentId, segment);
            EXPECT_NEAR(entry->signedDistance, row.flag * (f.point(v) - c).norm(), 1e-9);
            ++entry;
        }
    }
}

TEST(PartRing, AddRingChoosesTheCountFromTheRadiusAndRecordsTheRib)
{
    // The weight rises with the distance from a junction over 50 units (the radius for a wider
    // ring) to 5, but never falls below what keeps a ring of its size from shrinking.
    struct Row {
        const char* name;
        double radius;
        int flag;
        int minCount;
        int expectedCount; // 0: refused
        double junctionDistance;
        double minWeight;
        double maxWeight;
    };
    const Row rows[] = {
        { "flag 0, radius 15: four times ceil(pi / 2)", 15.0, 0, 0, 8, 100.0, 2.0, 2.0 },
        { "flag 1, radius 15: ceil(2 pi)", 15.0, 1, 0, 7, 100.0, 2.0, 2.0 },
        { "flag 0, radius 20: a multiple of four, at a junction held a little", 20.0, 0, 0, 12, 0.0, 0.2,
            0.4 },
        { "flag 0, a tiny radius still has its quarter points", 0.5, 0, 0, 4, 10000.0, 5.0, 5.0 },
        { "flag -1 counts as flag 1", 15.0, -1, 0, 7, 400.0, 5.0, 5.0 },
        { "below the minimum count: refused", 15.0, 1, 8, 0, 100.0, 0.0, 0.0 },
        { "a wide ring blends over its radius, not 50", 60.0, 1, 0, 26, 30.0, 0.5, 0.5 },
        { "a thin ring at a junction is held almost fully", 3.0, 1, 0, 3, 0.0, 3.0, 5.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BuilderFixture f;
        SketchBranch branch(&f.sketch);
        branch.axis = { Vec(0.0, 0.0, 0.0), Vec(10.0, 0.0, 0.0), Vec(20.0, 10.0, 0.0), Vec(30.0, 10.0, 0.0) };
        branch.junctionDistances = { 0.0, 10.0, row.junctionDistance, 30.0 };
        const Vec r(0.0, row.radius, 0.0);
        PartRing ring;
        const bool made = f.builder.addRing(branch, ring, 2, r, 1, 0.0, row.flag, row.minCount);
        EXPECT_EQ(made, row.expectedCount > 0);
        EXPECT_EQ(ring.size(), row.expectedCount);
        EXPECT_EQ(static_cast<int>(f.mesh().n_vertices()), row.expectedCount);
        if (!made) {
            EXPECT_TRUE(f.sketch.ribOrigins.empty());
            continue;
        }
        for (int v : ring.ringVertices) {
            EXPECT_NEAR((f.point(v) - branch.axis[2]).norm(), row.radius, 1e-9);
            EXPECT_GE(f.weight(v), row.minWeight - 1e-12);
            EXPECT_LE(f.weight(v), row.maxWeight + 1e-12);
        }
        ASSERT_EQ(f.sketch.ribOrigins.size(), 1u);
        EXPECT_EQ(f.sketch.ribOrigins.front(), branch.axis[2]);
        EXPECT_EQ(f.sketch.ribVectors.front(), perpendicular2d(r));
        // Across the local axis direction (from sample 1 to sample 3), as long as the radius.
        const Vec original = f.sketch.originalRibVectors.front();
        EXPECT_NEAR(original.norm(), row.radius, 1e-9);
        EXPECT_NEAR(OpenMesh::dot(original, branch.axis[3] - branch.axis[1]), 0.0, 1e-9);
    }
}

TEST(PartRing, StitchingTwoRingsMakesOneBandOfOutwardFaces)
{
    struct Row {
        const char* name;
        int previous;
        int current;
        size_t expectedFaces;
    };
    const Row rows[] = {
        { "8 to 8", 8, 8, 16 },
        { "5 to 9", 5, 9, 14 },
        { "9 to 5", 9, 5, 14 },
        { "a tip to 8: a fan", 1, 8, 8 },
        { "8 to a tip: a fan", 8, 1, 8 },
        { "a tip to a tip: nothing", 1, 1, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BuilderFixture f;
        PartSurface surface(f.shape.get());
        RingPair rings;
        int current = 0;
        // The walk runs along +x and the cross sections point along it.
        auto fill = [&](int n, double x) {
            if (n == 1)
                rings[current].ringVertices.push_back(f.addPoint(Vec(x, 0.0, 0.0)));
            else
                rings[current] = ringAt(f, n, Vec(x, 0.0, 0.0), Vec(10.0, 0.0, 0.0));
        };
        fill(row.previous, 0.0);
        stitchRings(surface, rings, current, 3);
        EXPECT_EQ(current, 1);
        EXPECT_EQ(f.mesh().n_faces(), 0u);
        fill(row.current, 10.0);
        const std::vector<int> previous = rings[0].ringVertices;
        const std::vector<int> now = rings[1].ringVertices;
        stitchRings(surface, rings, current, 3);
        EXPECT_EQ(current, 0);
        EXPECT_TRUE(rings[0].empty());
        EXPECT_EQ(rings[1].ringVertices, now);
        EXPECT_EQ(f.mesh().n_faces(), row.expectedFaces);
        EXPECT_EQ(surface.refusedFaces(), 0);
        for (TriMesh::FaceHandle face : f.mesh().faces()) {
            EXPECT_EQ(f.mesh().property(f.shape->segmentIDHandle, face), 3);
            // Outwards: away from the axis.
            Vec centre(0.0, 0.0, 0.0);
            for (TriMesh::ConstFaceVertexIter v = f.mesh().cfv_iter(face); v.is_valid(); ++v)
                centre += f.mesh().point(*v) / 3.0;
            const Vec radial(0.0, centre[1], centre[2]);
            EXPECT_GT(OpenMesh::dot(f.mesh().calc_face_normal(face), radial), 0.0);
        }
        // Every edge of the two rings borders exactly one new face.
        for (const std::vector<int>* ring : { &previous, &now }) {
            const size_t n = ring->size();
            for (size_t i = 0; n > 1 && i < n; ++i) {
                const TriMesh::HalfedgeHandle h = f.mesh().find_halfedge(
                    TriMesh::VertexHandle((*ring)[i]), TriMesh::VertexHandle((*ring)[(i + 1) % n]));
                ASSERT_TRUE(h.is_valid()) << "ring edge " << i;
                EXPECT_TRUE(f.mesh().is_boundary(f.mesh().edge_handle(h)));
            }
        }
    }
}

TEST(PartRing, StitchingWithNothingToStitchOnlyMovesOn)
{
    BuilderFixture f;
    PartSurface surface(f.shape.get());
    RingPair rings;
    int current = 1;
    rings[1] = ringAt(f, 6, Vec(0.0, 0.0, 0.0), Vec(5.0, 0.0, 0.0));
    stitchRings(surface, rings, current, 0);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(f.mesh().n_faces(), 0u);
    // An empty current ring leaves everything as it was.
    stitchRings(surface, rings, current, 0);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(rings[1].size(), 6);
    EXPECT_EQ(f.mesh().n_faces(), 0u);
}

TEST(PartRing, RingsOfMixedSizesBetweenTwoTipsCloseIntoOneSurface)
{
    for (int flag : { 0, 1 }) {
        SCOPED_TRACE(flag ? "random start angles" : "start angle 0");
        BuilderFixture f;
        PartSurface surface(f.shape.get());
        RingPair rings;
        int current = 0;
        rings[0].ringVertices.push_back(f.addPoint(Vec(-10.0, 0.0, 0.0)));
        current = 1;
        const int sizes[] = { 5, 9, 7, 12, 3, 8, 8, 4 };
        double x = 0.0;
        for (int n : sizes) {
            rings[current] = ringAt(f, n, Vec(x, 0.0, 0.0), Vec(10.0 + n, 0.0, 0.0), flag);
            f.builder.stitchRingPair(rings, current, 0, false);
            x += 12.0;
        }
        rings[current].ringVertices.push_back(f.addPoint(Vec(x, 0.0, 0.0)));
        f.builder.stitchRingPair(rings, current, 0, false);
        EXPECT_TRUE(f.closed());
        EXPECT_EQ(surface.refusedFaces(), 0);
    }
}

TEST(PartRing, AnApexNextToALargeRingGetsAConeOfShrinkingRings)
{
    // A ring of radius 45 (19 vertices at spacing 15) with its apex 45 beyond its centre: the apex
    // lies ceil(45 sqrt 2) = 64 from the ring, so k = 4 and three rings of weight 5 close the end.
    struct Row {
        const char* name;
        bool apexFirst;
    };
    for (const Row& row : { Row { "apex after the ring", false }, Row { "apex before the ring", true } }) {
        SCOPED_TRACE(row.name);
        BuilderFixture f;
        PartSurface surface(f.shape.get());
        RingPair rings;
        int current = 0;
        // The walk runs along +x; the apex is at one end, a closing tip at the other.
        const double side = row.apexFirst ? -1.0 : 1.0;
        const Vec apex(45.0 * side, 0.0, 0.0);
        const Vec farTip(-60.0 * side, 0.0, 0.0);
        auto tip = [&](const Vec& p) { rings[current].ringVertices.push_back(f.addPoint(p)); };
        tip(row.apexFirst ? apex : farTip);
        current = 1;
        rings[current] = ringAt(f, 19, Vec(0.0, 0.0, 0.0), Vec(45.0, 0.0, 0.0));
        const std::vector<int> base = rings[current].ringVertices;
        const size_t before = f.mesh().n_vertices();
        f.builder.stitchRingPair(rings, current, 2, row.apexFirst);
        tip(row.apexFirst ? farTip : apex);
        f.builder.stitchRingPair(rings, current, 2, !row.apexFirst);
        EXPECT_TRUE(f.closed());

        // Three intermediate rings of 15, 10 and 5 vertices (radii 33.75, 22.5, 11.25).
        const size_t added = f.mesh().n_vertices() - before - 1;
        EXPECT_EQ(added, 30u);
        std::vector<double> radii;
        for (size_t v = before; v < f.mesh().n_vertices(); ++v) {
            const Vec p = f.point(static_cast<int>(v));
            if (p == apex || p == farTip)
                continue;
            EXPECT_DOUBLE_EQ(f.weight(static_cast<int>(v)), 5.0);
            EXPECT_EQ(f.vertexSegment(static_cast<int>(v)), f.vertexSegment(base[0]));
            radii.push_back(std::hypot(p[1], p[2]));
        }
        std::set<long> distinct;
        for (double radius : radii)
            distinct.insert(std::lround(radius * 100.0));
        EXPECT_EQ(distinct, (std::set<long> { 1125, 2250, 3375 }));
        // Made from the apex outwards when the apex comes first, from the ring inwards otherwise.
        ASSERT_FALSE(radii.empty());
        EXPECT_EQ(radii.front() < radii.back(), row.apexFirst);
    }
}

TEST(PartRing, ApexesThatNeedNoConeGetAPlainFan)
{
    struct Row {
        const char* name;
        int n;
        Vec apex;
        bool cone;
    };
    const Row rows[] = {
        { "a ring of 10 is too small for a cone", 10, Vec(45.0, 0.0, 0.0), true },
        { "no cone asked for", 19, Vec(45.0, 0.0, 0.0), false },
        { "an apex in the ring's plane has no height", 19, Vec(0.0, 0.0, 0.0), true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BuilderFixture f;
        RingPair rings;
        int current = 0;
        rings[0] = ringAt(f, row.n, Vec(0.0, 0.0, 0.0), Vec(45.0, 0.0, 0.0));
        current = 1;
        const int apex = f.addPoint(row.apex);
        rings[1].ringVertices.push_back(apex);
        const size_t vertices = f.mesh().n_vertices();
        f.builder.stitchRingPair(rings, current, 0, row.cone);
        EXPECT_EQ(f.mesh().n_vertices(), vertices);
        EXPECT_EQ(f.mesh().n_faces(), static_cast<size_t>(row.n));
        // A tip closed by a fan where a cone was asked for holds its place as the cone would.
        EXPECT_EQ(f.weight(apex), row.cone ? 5.0 : 0.0);
        for (TriMesh::VertexHandle v : f.mesh().vertices())
            EXPECT_TRUE(std::isfinite(f.mesh().point(v)[0]));
    }
}

TEST(PartRing, SplitQuadTakesTheShorterDiagonal)
{
    struct Row {
        const char* name;
        std::array<Vec, 4> corners; // a, b, c, d
        std::array<int, 4> quad; // indices into the corners, or repeats for a collapsed side
        std::set<std::array<int, 3>> expected; // in corner indices
    };
    // A unit square a (0,0), b (1,0), c (1,1), d (0,1); stretched along a-c or b-d.
    const std::array<Vec, 4> square { Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0) };
    const std::array<Vec, 4> longAC { Vec(0, 0, 0), Vec(1, 0, 0), Vec(3, 3, 0), Vec(0, 1, 0) };
    const std::array<Vec, 4> longBD { Vec(0, 0, 0), Vec(3, -2, 0), Vec(1, 1, 0), Vec(-2, 3, 0) };
    const Row rows[] = {
        { "a-c strictly shorter", longBD, { 0, 1, 2, 3 }, { face(0, 1, 2), face(2, 3, 0) } },
        { "b-d shorter", longAC, { 0, 1, 2, 3 }, { face(0, 1, 3), face(2, 3, 1) } },
        { "equal diagonals: b-d", square, { 0, 1, 2, 3 }, { face(0, 1, 3), face(2, 3, 1) } },
        { "a = b: one triangle", square, { 0, 0, 2, 3 }, { face(2, 3, 0) } },
        { "c = d: one triangle", square, { 0, 1, 2, 2 }, { face(0, 1, 2) } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BuilderFixture f;
        std::array<int, 4> v;
        for (int k = 0; k < 4; ++k)
            v[static_cast<size_t>(k)] = f.addPoint(row.corners[static_cast<size_t>(k)]);
        f.builder.addSplitQuad(v[static_cast<size_t>(row.quad[0])], v[static_cast<size_t>(row.quad[1])],
            v[static_cast<size_t>(row.quad[2])], v[static_cast<size_t>(row.quad[3])], 5);
        std::set<std::array<int, 3>> expected;
        for (const std::array<int, 3>& t : row.expected)
            expected.insert(face(
                v[static_cast<size_t>(t[0])], v[static_cast<size_t>(t[1])], v[static_cast<size_t>(t[2])]));
        EXPECT_EQ(faceSet(f.mesh()), expected);
    }
}

TEST(PartRing, MakeStripPutsOneVertexPerStepBetweenItsEnds)
{
    struct Row {
        int k;
        size_t expected;
    };
    for (const Row& row : { Row { 0, 2 }, Row { 1, 2 }, Row { 2, 3 }, Row { 4, 5 } }) {
        SCOPED_TRACE("k = " + std::to_string(row.k));
        BuilderFixture f;
        const int from = f.addPoint(Vec(0.0, 0.0, 0.0));
        const int to = f.addPoint(Vec(8.0, 4.0, 0.0));
        StripPair strips;
        int current = 1;
        f.builder.makeStrip(strips, current, from, to, row.k);
        EXPECT_EQ(current, 0);
        const std::vector<int>& strip = strips[0];
        ASSERT_EQ(strip.size(), row.expected);
        EXPECT_EQ(strip.front(), from);
        EXPECT_EQ(strip.back(), to);
        EXPECT_EQ(f.mesh().n_vertices(), row.expected);
        for (size_t l = 1; l + 1 < strip.size(); ++l) {
            EXPECT_NEAR((f.point(strip[l]) - Vec(8.0, 4.0, 0.0) * (double(l) / row.k)).norm(), 0.0, 1e-12);
            EXPECT_EQ(f.weight(strip[l]), 0.0);
        }
    }
}

TEST(PartRing, StitchedStripsMakeOneManifoldSheet)
{
    // Strips of varying lengths across a band; each pair of neighbouring strips is joined.
    BuilderFixture f;
    StripPair strips;
    int current = 1;
    const int lengths[] = { 1, 4, 2, 6, 6, 3 };
    for (size_t s = 0; s < 6; ++s) {
        const int from = f.addPoint(Vec(10.0 * s, 0.0, 0.0));
        const int to = f.addPoint(Vec(10.0 * s, 30.0, 0.0));
        f.builder.makeStrip(strips, current, from, to, lengths[s]);
        if (s > 0)
            f.builder.stitchStrips(strips, current, 1);
    }
    // A sheet: a disc with one boundary loop, every vertex on it (V - E + F = 1).
    const TriMesh& mesh = f.mesh();
    EXPECT_EQ(static_cast<long>(mesh.n_vertices()) - static_cast<long>(mesh.n_edges())
            + static_cast<long>(mesh.n_faces()),
        1);
    for (TriMesh::VertexHandle v : mesh.vertices()) {
        EXPECT_TRUE(mesh.is_manifold(v));
        EXPECT_FALSE(mesh.is_isolated(v));
    }
    for (TriMesh::FaceHandle face : mesh.faces()) {
        EXPECT_GT(mesh.calc_face_normal(face)[2], 0.0) << "faces of one sheet turn one way";
    }
}

namespace
{

// Three limbs round a junction at the origin, at 90, 210 and 330 degrees (counter-clockwise), each
// a closed tube from a tip to an end ring at `inner` from the centre. Limbs 0 and 2 walk towards
// the junction (their end ring is their last), limb 1 walks away from it (its first).
struct ThreeLimbs {
    ThreeLimbs(BuilderFixture& f, const std::array<int, 3>& ringSizes, double inner)
    {
        PartSurface surface(f.shape.get());
        for (int limb = 0; limb < 3; ++limb) {
            const double angle = pi / 2.0 + limb * 2.0 * pi / 3.0;
            const Vec out(std::cos(angle), std::sin(angle), 0.0);
            const bool inwards = limb != 1;
            const Vec along = inwards ? -out : out;
            SketchBranch branch(&f.sketch);
            const int end = inwards ? 1 : 0;
            const double radius = 10.0 + 2.0 * limb;
            std::vector<double> places { inner + 90.0, inner + 60.0, inner + 30.0, inner };
            if (!inwards)
                std::reverse(places.begin(), places.end());
            RingPair rings;
            int current = 0;
            auto tip = [&](double distance) {
                rings[current].ringVertices.push_back(f.addPoint(out * distance));
                f.builder.stitchRingPair(rings, current, limb, true);
            };
            if (inwards)
                tip(inner + 110.0);
            for (double place : places) {
                const bool endRing = place == inner;
                const int n = endRing ? ringSizes[static_cast<size_t>(limb)] : 9;
                rings[current] = ringAt(f, n, out * place, along * radius, endRing ? 0 : 1, limb);
                if (endRing)
                    branch.endVertexLists[end] = rings[current].ringVertices;
                f.builder.stitchRingPair(rings, current, limb, true);
            }
            if (!inwards)
                tip(inner + 110.0);
            pairs.push_back({ limb, end });
            f.sketch.branches.push_back(std::move(branch));
        }
    }
    std::vector<std::pair<int, int>> pairs;
};

} // namespace

TEST(PartRing, AJunctionWalkAndItsFillCloseTheLimbsIntoOnePart)
{
    struct Row {
        const char* name;
        std::array<int, 3> ringSizes;
        double inner;
    };
    const Row rows[] = {
        { "rings of 8, close together: fan fill", { 8, 8, 8 }, 12.0 },
        { "rings of 8, further apart", { 8, 8, 8 }, 40.0 },
        { "rings of different sizes", { 8, 12, 16 }, 30.0 },
        { "large rings far apart", { 16, 20, 16 }, 60.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BuilderFixture f;
        ThreeLimbs limbs(f, row.ringSizes, row.inner);
        JunctionBoundary boundary;
        f.builder.walkJunction(limbs.pairs, boundary, 3);
        // The rings are mirror images through the sketch plane: so are the two loops.
        ASSERT_EQ(boundary.negativeLoop.size(), boundary.positiveLoop.size());
        for (size_t k = 0; k < boundary.negativeLoop.size(); ++k) {
            const Vec n = f.point(boundary.negativeLoop[k]);
            const Vec p = f.point(boundary.positiveLoop[k]);
            EXPECT_NEAR((n - Vec(p[0], p[1], -p[2])).norm(), 0.0, 1e-9);
            EXPECT_LE(n[2], 1e-9);
            EXPECT_GE(p[2], -1e-9);
        }
        // Each loop passes through the top (+b) or bottom (-b) quarter point of every end ring.
        for (const std::pair<int, int>& pair : limbs.pairs) {
            const std::vector<int>& ring
                = f.sketch.branches[static_cast<size_t>(pair.first)].endVertexLists[pair.second];
            const size_t n = ring.size();
            EXPECT_EQ(
                std::count(boundary.positiveLoop.begin(), boundary.positiveLoop.end(), ring[3 * n / 4]), 1);
            EXPECT_EQ(std::count(boundary.negativeLoop.begin(), boundary.negativeLoop.end(), ring[n / 4]), 1);
        }
        f.builder.fillJunction(boundary, 3);
        EXPECT_TRUE(f.closed());
        EXPECT_EQ(f.builder.refusedFaces(), 0);
    }
}

TEST(PartRing, AroundThreeRingsOfEightEveryStepMakesFiveStrips)
{
    // Half a ring of 8 is 4 steps: 5 strips per limb pair, 4 stitched between them. With the end
    // rings 12 from the centre, neighbouring rings are closer than two spacings, so every strip
    // has at most one inner vertex: loops of three entries, closed by fans.
    BuilderFixture f;
    ThreeLimbs limbs(f, { 8, 8, 8 }, 12.0);
    const size_t facesBefore = f.mesh().n_faces();
    JunctionBoundary boundary;
    f.builder.walkJunction(limbs.pairs, boundary, 3);
    EXPECT_EQ(boundary.positiveLoop.size(), boundary.negativeLoop.size());
    // Every strip quad is split in two: 4 stitches of at least one quad each, per limb pair.
    EXPECT_GE(f.mesh().n_faces() - facesBefore, 3u * 4u * 2u);
    f.builder.fillJunction(boundary, 3);
    EXPECT_TRUE(f.closed());
}

TEST(PartRing, JunctionLoopsTheLatticeCannotTakeTogetherGetTwoFans)
{
    // An open band between a ring of `first` vertices (behind) and one of `second` (ahead): its
    // two openings play the junction's negative and positive loops.
    struct Row {
        const char* name;
        int first;
        int second;
    };
    const Row rows[] = {
        { "loops of 6: too short for a lattice", 6, 6 },
        { "loops of 8 and 10: different lengths", 8, 10 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BuilderFixture f;
        PartSurface surface(f.shape.get());
        RingPair rings;
        int current = 0;
        rings[0] = ringAt(f, row.first, Vec(0.0, 0.0, 0.0), Vec(10.0, 0.0, 0.0));
        stitchRings(surface, rings, current, 0);
        rings[1] = ringAt(f, row.second, Vec(10.0, 0.0, 0.0), Vec(10.0, 0.0, 0.0));
        JunctionBoundary boundary { rings[0].ringVertices, rings[1].ringVertices };
        stitchRings(surface, rings, current, 0);
        const size_t vertices = f.mesh().n_vertices();
        f.builder.fillJunction(boundary, 7);
        ASSERT_EQ(f.mesh().n_vertices(), vertices + 2);
        // Both centres start at the centroid of the negative loop, weight 0.
        const int cN = static_cast<int>(vertices);
        const int cP = cN + 1;
        EXPECT_EQ(f.point(cN), f.point(cP));
        EXPECT_NEAR(f.point(cN)[0], 0.0, 1e-9);
        EXPECT_EQ(f.weight(cN), 0.0);
        EXPECT_EQ(f.weight(cP), 0.0);
        EXPECT_EQ(f.mesh().valence(TriMesh::VertexHandle(cN)), static_cast<unsigned>(row.first));
        EXPECT_EQ(f.mesh().valence(TriMesh::VertexHandle(cP)), static_cast<unsigned>(row.second));
        EXPECT_TRUE(f.closed());
        for (TriMesh::FaceHandle face : f.mesh().faces())
            EXPECT_EQ(f.mesh().property(f.shape->segmentIDHandle, face),
                face.idx() < row.first + row.second ? 0 : 7);
    }
}
