#include "GridMeshAdaptor.h"
#include "MeshStroke.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

using OpenMesh::Vec3d;

// The shape of an opening: an ellipse of `points` vertices with the given radius, aspect ratio
// (first axis over second) and rotation in its plane.
struct Ring {
    const char* name;
    int points;
    double radius;
    double aspect;
    double rotation;
};

// A tube of rings along `axis`, ring k at origin + k * step * axis, each ring an ellipse in the
// plane of (u, v) (with u x v = axis), joined by triangles facing outwards. Returns the rings'
// vertex indices.
std::vector<std::vector<int>> buildTube(Shape3d& shape, const Ring& ring, int ringCount, const Vec3d& origin,
    const Vec3d& axis, double step, const Vec3d& u, const Vec3d& v)
{
    std::vector<std::vector<int>> rings;
    for (int k = 0; k < ringCount; ++k) {
        std::vector<int> indices;
        for (int i = 0; i < ring.points; ++i) {
            const double a = 2.0 * M_PI * i / ring.points;
            const double x = ring.radius * ring.aspect * std::cos(a);
            const double y = ring.radius * std::sin(a);
            const double c = std::cos(ring.rotation), s = std::sin(ring.rotation);
            const Vec3d p = origin + axis * (k * step) + u * (x * c - y * s) + v * (x * s + y * c);
            const TriMesh::VertexHandle vh = shape.addVertex(p);
            shape.mesh.property(shape.positionWeightHandle, vh) = 1.0;
            indices.push_back(vh.idx());
        }
        rings.push_back(indices);
    }
    for (int k = 0; k + 1 < ringCount; ++k) {
        for (int i = 0; i < ring.points; ++i) {
            const int j = (i + 1) % ring.points;
            const TriMesh::VertexHandle a(rings[k][i]), b(rings[k][j]), c(rings[k + 1][j]),
                d(rings[k + 1][i]);
            EXPECT_TRUE(shape.mesh.add_face(a, b, c).is_valid());
            EXPECT_TRUE(shape.mesh.add_face(a, c, d).is_valid());
        }
    }
    return rings;
}

// A record of everything a failed patch must leave as it was.
struct Snapshot {
    size_t vertices, edges, faces;
    std::vector<Vec3d> points;
    std::multiset<std::array<int, 3>> liveFaces;

    explicit Snapshot(const TriMesh& mesh)
        : vertices(mesh.n_vertices())
        , edges(mesh.n_edges())
        , faces(mesh.n_faces())
        , liveFaces(facesOf(mesh))
    {
        for (auto vh : mesh.all_vertices())
            points.push_back(mesh.point(vh));
    }

    static std::multiset<std::array<int, 3>> facesOf(const TriMesh& mesh)
    {
        std::multiset<std::array<int, 3>> result;
        for (auto fh : mesh.faces()) {
            std::array<int, 3> v;
            int k = 0;
            for (auto vh : mesh.fv_range(fh))
                v[k++] = vh.idx();
            std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
            result.insert(v);
        }
        return result;
    }

    // Same elements, same points (NaN included), same faces.
    void expectSameAs(const TriMesh& mesh) const
    {
        EXPECT_EQ(mesh.n_vertices(), vertices);
        EXPECT_EQ(mesh.n_edges(), edges);
        EXPECT_EQ(mesh.n_faces(), faces);
        EXPECT_EQ(facesOf(mesh), liveFaces);
        for (size_t i = 0; i < std::min(points.size(), mesh.n_vertices()); ++i) {
            const Vec3d& p = mesh.point(TriMesh::VertexHandle(static_cast<int>(i)));
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(p[c] == points[i][c] || (std::isnan(p[c]) && std::isnan(points[i][c])));
        }
    }
};

int boundaryHalfedges(const TriMesh& mesh)
{
    int count = 0;
    for (auto h : mesh.halfedges())
        count += mesh.is_boundary(h) ? 1 : 0;
    return count;
}

// The patch closed its loop: every loop edge now has faces on both sides; every vertex has at
// most one gap in its fan (a new vertex none); every face has three distinct vertices; every
// face made by the patch carries the segment id; new vertices have positional weight 0 and
// finite points.
void expectClosedPatch(const Shape3d& shape, const std::vector<int>& loop, size_t verticesBefore,
    size_t facesBefore, int segmentID)
{
    const TriMesh& mesh = shape.mesh;
    for (size_t k = 0; k < loop.size(); ++k) {
        const auto h = mesh.find_halfedge(
            TriMesh::VertexHandle(loop[k]), TriMesh::VertexHandle(loop[(k + 1) % loop.size()]));
        ASSERT_TRUE(h.is_valid());
        EXPECT_FALSE(mesh.is_boundary(mesh.edge_handle(h))) << "loop edge " << k << " is still open";
    }
    for (auto vh : mesh.vertices()) {
        int gaps = 0;
        for (auto h : mesh.voh_range(vh))
            gaps += mesh.is_boundary(h) ? 1 : 0;
        EXPECT_LE(gaps, 1) << "vertex " << vh.idx();
        if (static_cast<size_t>(vh.idx()) >= verticesBefore) {
            EXPECT_EQ(gaps, 0) << "new vertex " << vh.idx();
            EXPECT_EQ(mesh.property(shape.positionWeightHandle, vh), 0.0);
            const Vec3d& p = mesh.point(vh);
            EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        }
    }
    for (auto fh : mesh.faces()) {
        std::set<int> corners;
        for (auto vh : mesh.fv_range(fh))
            corners.insert(vh.idx());
        EXPECT_EQ(corners.size(), 3u);
        if (static_cast<size_t>(fh.idx()) >= facesBefore) {
            EXPECT_EQ(mesh.property(shape.segmentIDHandle, fh), segmentID);
        }
    }
    EXPECT_GT(mesh.n_faces(), facesBefore);
}

// New vertices of one side, in order.
std::vector<int> newVerticesOf(const TriMesh& mesh, size_t verticesBefore)
{
    std::vector<int> result;
    for (size_t v = verticesBefore; v < mesh.n_vertices(); ++v)
        result.push_back(static_cast<int>(v));
    return result;
}

// Every weight map of the given vertices is empty or holds only bones of the shape's own
// skeleton with weights above 1e-8 that sum to 1.
void expectWeightMaps(const Shape3d& shape, const std::vector<int>& vertices)
{
    int weighted = 0;
    for (int v : vertices) {
        const SkinningWeights& weights
            = shape.mesh.property(shape.skinningWeightsHandle, TriMesh::VertexHandle(v));
        if (weights.empty())
            continue;
        ++weighted;
        double sum = 0.0;
        for (const auto& entry : weights) {
            EXPECT_TRUE(shape.skeleton.bones.count(entry.first));
            EXPECT_GT(entry.second, 0.0);
            sum += entry.second;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    EXPECT_EQ(weighted, static_cast<int>(vertices.size()));
}

const Vec3d X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// Openings of every kind the tools make: the smallest loops, circles of several sizes and
// point counts, ellipses of several aspect ratios and rotations.
const Ring openings[] = {
    { "regular hexagon", 6, 1.0, 1.0, 0.0 },
    { "regular octagon", 8, 2.0, 1.0, 0.4 },
    { "small circle", 12, 0.05, 1.0, 0.0 },
    { "circle of 24", 24, 3.0, 1.0, 0.1 },
    { "circle of 40", 40, 10.0, 1.0, 0.0 },
    { "large circle of 60", 60, 400.0, 1.0, 0.7 },
    { "ellipse 1.5", 20, 2.0, 1.5, 0.0 },
    { "ellipse 2 turned", 30, 2.0, 2.0, 0.6 },
    { "ellipse 3", 36, 1.0, 3.0, 1.2 },
    { "ellipse 4 turned", 48, 1.0, 4.0, 2.5 },
    { "ellipse 6", 40, 1.0, 6.0, 0.3 },
};

TEST(GridFillCap, ClosesTheLimbEndOrLeavesItAlone)
{
    int closed = 0;
    for (const Ring& ring : openings) {
        SCOPED_TRACE(ring.name);
        Shape3d shape;
        const auto rings = buildTube(shape, ring, 3, Vec3d(0, 0, 0), X, 1.0, Y, Z);
        const Snapshot before(shape.mesh);
        testing::internal::CaptureStdout();
        const bool added = gridFillCap(&shape, rings[0], 7);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        if (!added) {
            before.expectSameAs(shape.mesh);
            continue;
        }
        ++closed;
        expectClosedPatch(shape, rings[0], before.vertices, before.faces, 7);
        // Only the far end is open now: a disc, V - E + F = 1.
        EXPECT_EQ(boundaryHalfedges(shape.mesh), ring.points);
        EXPECT_EQ(static_cast<int>(shape.mesh.n_vertices()) - static_cast<int>(shape.mesh.n_edges())
                + static_cast<int>(shape.mesh.n_faces()),
            1);
    }
    // The round openings are the common case and must not fall back.
    EXPECT_GE(closed, 8);
}

TEST(GridFillCap, ClosesEveryRingSizeOfAPartsLimbEnds)
{
    // The rings the part builder makes: 6 to 64 vertices (a limb end's ring has about 2 pi r /
    // spacing of them), any start angle, round or flattened by the a/b setting, at a fine and a
    // coarse ring spacing.
    for (int points = 6; points <= 64; ++points) {
        for (double spacing : { 3.0, 40.0 }) {
            for (double aspect : { 1.0, 2.0 }) {
                for (double start : { 0.0, 0.37, 1.1 }) {
                    SCOPED_TRACE(testing::Message() << points << " vertices, spacing " << spacing << ", a/b "
                                                    << aspect << ", start angle " << start);
                    const Ring ring { "limb end", points, spacing * points / (2.0 * M_PI), aspect, start };
                    Shape3d shape;
                    const auto rings = buildTube(shape, ring, 3, Vec3d(0, 0, 0), X, spacing, Y, Z);
                    const size_t vertices = shape.mesh.n_vertices();
                    const size_t faces = shape.mesh.n_faces();
                    ASSERT_TRUE(gridFillCap(&shape, rings[0], 4));
                    expectClosedPatch(shape, rings[0], vertices, faces, 4);
                }
            }
        }
    }
}

TEST(GridFillCap, HexagonGetsOneCentreVertex)
{
    Shape3d shape;
    const auto rings = buildTube(shape, openings[0], 2, Vec3d(0, 0, 0), X, 1.0, Y, Z);
    const size_t vertices = shape.mesh.n_vertices();
    const size_t faces = shape.mesh.n_faces();
    ASSERT_TRUE(gridFillCap(&shape, rings[0], 3));
    EXPECT_EQ(shape.mesh.n_vertices(), vertices + 1);
    EXPECT_EQ(shape.mesh.n_faces(), faces + 6);
    EXPECT_EQ(shape.mesh.valence(TriMesh::VertexHandle(static_cast<int>(vertices))), 6u);
}

TEST(GridFillJunction, ClosesBothHolesWithMembranes)
{
    int closed = 0;
    for (const Ring& ring : openings) {
        SCOPED_TRACE(ring.name);
        Shape3d shape;
        // A drum: two rings of the same outline, one below and one above the sketch plane.
        const double h = 0.2 * ring.radius;
        auto rings = buildTube(shape, ring, 2, Vec3d(5, -3, -h), Z, 2 * h, X, Y);
        const Snapshot before(shape.mesh);
        testing::internal::CaptureStdout();
        const bool added = gridFillJunction(&shape, rings[0], rings[1], 11);
        const std::string output = testing::internal::GetCapturedStdout();
        if (!added) {
            before.expectSameAs(shape.mesh);
            continue;
        }
        ++closed;
        EXPECT_EQ(output, "snapStroke() returned true\n");
        expectClosedPatch(shape, rings[0], before.vertices, before.faces, 11);
        expectClosedPatch(shape, rings[1], before.vertices, before.faces, 11);
        EXPECT_EQ(boundaryHalfedges(shape.mesh), 0);
        EXPECT_EQ(static_cast<int>(shape.mesh.n_vertices()) - static_cast<int>(shape.mesh.n_edges())
                + static_cast<int>(shape.mesh.n_faces()),
            2);
        // New vertices come in pairs (below, above); each lies over the hole, bulging away
        // from the drum on its own side.
        const std::vector<int> created = newVerticesOf(shape.mesh, before.vertices);
        ASSERT_EQ(created.size() % 2, 0u);
        const double reach = ring.radius * ring.aspect;
        for (size_t k = 0; k < created.size(); ++k) {
            const Vec3d p = shape.mesh.point(TriMesh::VertexHandle(created[k]));
            EXPECT_LT((Vec3d(p[0], p[1], 0) - Vec3d(5, -3, 0)).norm(), reach);
            if (k % 2 == 0)
                EXPECT_LT(p[2], -h + 1e-9 * ring.radius);
            else
                EXPECT_GT(p[2], h - 1e-9 * ring.radius);
        }
    }
    EXPECT_GE(closed, 8);
}

TEST(GridFillJunction, SixtyPointHolesOfASkinnedPart)
{
    Shape3d shape;
    const Ring ring { "circle of 60", 60, 10.0, 1.0, 0.0 };
    auto rings = buildTube(shape, ring, 2, Vec3d(0, 0, -2), Z, 4.0, X, Y);
    auto* j0 = new TorSkeletonJoint(&shape.skeleton, Vec3d(-10, 0, 0), 2, 0);
    auto* j1 = new TorSkeletonJoint(&shape.skeleton, Vec3d(0, 0, 0), 3, 1);
    auto* j2 = new TorSkeletonJoint(&shape.skeleton, Vec3d(10, 0, 0), 2, 2);
    auto* b0 = new TorSkeletonBone(&shape.skeleton, j0, j1, 0);
    auto* b1 = new TorSkeletonBone(&shape.skeleton, j1, j2, 1);
    for (int k = 0; k < 60; ++k) {
        const double share = 0.5 + 0.5 * std::cos(2.0 * M_PI * k / 60);
        for (int side = 0; side < 2; ++side) {
            SkinningWeights& w
                = shape.mesh.property(shape.skinningWeightsHandle, TriMesh::VertexHandle(rings[side][k]));
            w[b0] = share;
            w[b1] = 1.0 - share;
        }
    }
    shape.mesh.property(shape.isSkinnedHandle) = true;
    const size_t vertices = shape.mesh.n_vertices();
    const size_t faces = shape.mesh.n_faces();

    testing::internal::CaptureStdout();
    const bool added = gridFillJunction(&shape, rings[0], rings[1], 4);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(added);
    EXPECT_EQ(output, "snapStroke() returned true\n");
    expectClosedPatch(shape, rings[0], vertices, faces, 4);
    expectClosedPatch(shape, rings[1], vertices, faces, 4);
    const std::vector<int> created = newVerticesOf(shape.mesh, vertices);
    ASSERT_FALSE(created.empty());
    expectWeightMaps(shape, created);
}

TEST(GridFillCap, EitherLoopDirectionCloses)
{
    const Ring ring { "circle of 24", 24, 3.0, 1.0, 0.0 };
    for (bool reversed : { false, true }) {
        SCOPED_TRACE(reversed ? "reversed" : "in ring order");
        Shape3d shape;
        const auto rings = buildTube(shape, ring, 2, Vec3d(0, 0, 0), X, 1.0, Y, Z);
        std::vector<int> loop = rings[0];
        if (reversed)
            std::reverse(loop.begin(), loop.end());
        const size_t vertices = shape.mesh.n_vertices();
        const size_t faces = shape.mesh.n_faces();
        ASSERT_TRUE(gridFillCap(&shape, loop, 5));
        // The patch takes its orientation from the faces round the opening, whichever way the
        // loop runs.
        expectClosedPatch(shape, loop, vertices, faces, 5);
    }
}

// A tube along x split at x = 0 into the cut shape (x <= 0) and the new shape (x >= 0), each
// with its own ring at x = 0; the cut loop is laid flat as the ring's (y, z).
struct CutFixture {
    Shape3d cutShape;
    Shape3d newShape;
    std::vector<int> cutLoop;
    std::vector<int> newLoop;

    explicit CutFixture(const Ring& ring)
    {
        cutLoop = buildTube(cutShape, ring, 3, Vec3d(-2, 0, 0), X, 1.0, Y, Z)[2];
        newLoop = buildTube(newShape, ring, 3, Vec3d(0, 0, 0), X, 1.0, Y, Z)[0];
    }

    MeshStroke stroke()
    {
        MeshStroke result(&cutShape.mesh);
        for (int v : cutLoop) {
            const Vec3d& p = cutShape.mesh.point(TriMesh::VertexHandle(v));
            result.append(MeshStrokeToken(Vec3d(p[1], p[2], 0), v));
        }
        result.closed = true;
        return result;
    }

    void skin()
    {
        for (Shape3d* shape : { &cutShape, &newShape }) {
            auto* a = new TorSkeletonJoint(&shape->skeleton, Vec3d(-2, 0, 0), 0, 0);
            auto* b = new TorSkeletonJoint(&shape->skeleton, Vec3d(0, 0, 0), 1, 1);
            auto* c = new TorSkeletonJoint(&shape->skeleton, Vec3d(0, 2, 0), 0, 2);
            auto* first = new TorSkeletonBone(&shape->skeleton, a, b, 0);
            auto* second = new TorSkeletonBone(&shape->skeleton, b, c, 1);
            for (auto vh : shape->mesh.vertices()) {
                const double share = std::min(1.0, std::max(0.0, 0.5 + 0.1 * shape->mesh.point(vh)[1]));
                SkinningWeights& w = shape->mesh.property(shape->skinningWeightsHandle, vh);
                w[first] = share;
                w[second] = 1.0 - share;
            }
            shape->mesh.property(shape->isSkinnedHandle) = true;
        }
    }
};

// A ring of edges that have faces on both sides is no opening: a patch there would give its
// edges a third face.
TEST(GridPatch, LoopThatIsNotAnOpeningIsRefused)
{
    const Ring ring { "circle of 24", 24, 3.0, 1.0, 0.0 };
    {
        Shape3d shape;
        const auto rings = buildTube(shape, ring, 3, Vec3d(0, 0, 0), X, 1.0, Y, Z);
        const Snapshot before(shape.mesh);
        EXPECT_FALSE(gridFillCap(&shape, rings[1], 5));
        before.expectSameAs(shape.mesh);
    }
    {
        Shape3d shape;
        auto rings = buildTube(shape, ring, 3, Vec3d(0, 0, -1), Z, 1.0, X, Y);
        const Snapshot before(shape.mesh);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(gridFillJunction(&shape, rings[0], rings[1], 5));
        testing::internal::GetCapturedStdout();
        before.expectSameAs(shape.mesh);
    }
    {
        CutFixture fixture(ring);
        const auto middle = buildTube(fixture.newShape, ring, 3, Vec3d(5, 0, 0), X, 1.0, Y, Z)[1];
        MeshStroke stroke = fixture.stroke();
        const Snapshot cutBefore(fixture.cutShape.mesh);
        const Snapshot newBefore(fixture.newShape.mesh);
        std::vector<int> newLoop = middle;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(gridFillCut(stroke, &fixture.cutShape, &fixture.newShape, &newLoop, true));
        testing::internal::GetCapturedStdout();
        cutBefore.expectSameAs(fixture.cutShape.mesh);
        newBefore.expectSameAs(fixture.newShape.mesh);
    }
}

TEST(GridFillCut, ClosesBothOpenings)
{
    for (bool together : { false, true }) {
        for (bool skinned : { false, true }) {
            int closed = 0;
            for (const Ring& ring : openings) {
                SCOPED_TRACE(testing::Message() << ring.name << (together ? ", together" : ", side by side")
                                                << (skinned ? ", skinned" : ""));
                CutFixture fixture(ring);
                if (skinned)
                    fixture.skin();
                MeshStroke stroke = fixture.stroke();
                const Snapshot cutBefore(fixture.cutShape.mesh);
                const Snapshot newBefore(fixture.newShape.mesh);
                testing::internal::CaptureStdout();
                const bool added
                    = gridFillCut(stroke, &fixture.cutShape, &fixture.newShape, &fixture.newLoop, together);
                const std::string output = testing::internal::GetCapturedStdout();
                if (!added) {
                    cutBefore.expectSameAs(fixture.cutShape.mesh);
                    newBefore.expectSameAs(fixture.newShape.mesh);
                    continue;
                }
                ++closed;
                EXPECT_EQ(output, "--snapStroke() returned true\n");
                expectClosedPatch(
                    fixture.cutShape, fixture.cutLoop, cutBefore.vertices, cutBefore.faces, 120);
                expectClosedPatch(
                    fixture.newShape, fixture.newLoop, newBefore.vertices, newBefore.faces, 120);
                const auto createdA = newVerticesOf(fixture.cutShape.mesh, cutBefore.vertices);
                const auto createdB = newVerticesOf(fixture.newShape.mesh, newBefore.vertices);
                ASSERT_EQ(createdA.size(), createdB.size());
                const double tolerance = 1e-9 * ring.radius * ring.aspect;
                for (size_t k = 0; k < createdA.size(); ++k) {
                    const Vec3d a = fixture.cutShape.mesh.point(TriMesh::VertexHandle(createdA[k]));
                    const Vec3d b = fixture.newShape.mesh.point(TriMesh::VertexHandle(createdB[k]));
                    if (together) {
                        // One harmonic membrane spanned by the flat seam: both sides in its plane,
                        // at the same place.
                        EXPECT_NEAR(a[0], 0.0, tolerance + 1e-12);
                        EXPECT_LT((a - b).norm(), tolerance + 1e-12);
                    } else {
                        // Each side continues its own tube smoothly: it bulges outwards.
                        EXPECT_GT(a[0], -tolerance);
                        EXPECT_LT(b[0], tolerance);
                    }
                }
                if (skinned) {
                    expectWeightMaps(fixture.cutShape, createdA);
                    expectWeightMaps(fixture.newShape, createdB);
                }
            }
            EXPECT_GE(closed, 8);
        }
    }
}

// Loops that cannot be laid flat or do not describe an opening: each entry point answers false
// and changes nothing.
TEST(GridPatch, DegenerateLoopsFailCleanly)
{
    struct Case {
        const char* name;
        // Changes the drum (two rings of twelve) before the fill.
        void (*spoil)(Shape3d& shape, std::vector<int>& first, std::vector<int>& second);
        // The cap reads the first loop only.
        bool spoilsFirstLoop = true;
    };
    const Case cases[] = {
        { "five points",
            [](Shape3d&, std::vector<int>& first, std::vector<int>& second) {
                first.resize(5);
                second.resize(5);
            } },
        { "collapsed ring",
            [](Shape3d& shape, std::vector<int>& first, std::vector<int>& second) {
                for (std::vector<int>* loop : { &first, &second })
                    for (int v : *loop)
                        shape.mesh.point(TriMesh::VertexHandle(v)) = Vec3d(1, 1, 1);
            } },
        { "collinear ring",
            [](Shape3d& shape, std::vector<int>& first, std::vector<int>& second) {
                for (std::vector<int>* loop : { &first, &second })
                    for (size_t k = 0; k < loop->size(); ++k)
                        shape.mesh.point(TriMesh::VertexHandle((*loop)[k]))
                            = Vec3d(0.5 * k, 0.5 * k, 0.5 * k);
            } },
        { "a point that is not a number",
            [](Shape3d& shape, std::vector<int>& first, std::vector<int>& second) {
                const double nan = std::numeric_limits<double>::quiet_NaN();
                shape.mesh.point(TriMesh::VertexHandle(first[4])) = Vec3d(nan, 0, 0);
                shape.mesh.point(TriMesh::VertexHandle(second[4])) = Vec3d(0, nan, 0);
            } },
        { "an index out of range",
            [](Shape3d&, std::vector<int>& first, std::vector<int>& second) {
                first[3] = 1000;
                second[3] = -1;
            } },
        { "a repeated vertex",
            [](Shape3d&, std::vector<int>& first, std::vector<int>& second) {
                first[3] = first[2];
                second[3] = second[2];
            } },
        { "loops of different lengths",
            [](Shape3d&, std::vector<int>&, std::vector<int>& second) { second.pop_back(); }, false },
    };
    const Ring ring { "circle of 12", 12, 2.0, 1.0, 0.0 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int entry = c.spoilsFirstLoop ? 0 : 1; entry < 3; ++entry) {
            Shape3d shape;
            auto rings = buildTube(shape, ring, 2, Vec3d(0, 0, -1), Z, 2.0, X, Y);
            std::vector<int> first = rings[0];
            std::vector<int> second = rings[1];
            c.spoil(shape, first, second);
            const Snapshot before(shape.mesh);
            testing::internal::CaptureStdout();
            bool added = true;
            if (entry == 0) {
                added = gridFillCap(&shape, first, 1);
            } else if (entry == 1) {
                added = gridFillJunction(&shape, first, second, 1);
            } else {
                Shape3d other;
                const auto otherRings = buildTube(other, ring, 2, Vec3d(0, 0, -1), Z, 2.0, X, Y);
                MeshStroke stroke(&shape.mesh);
                for (int v : first) {
                    const bool valid = v >= 0 && v < static_cast<int>(shape.mesh.n_vertices());
                    const Vec3d p = valid ? shape.mesh.point(TriMesh::VertexHandle(v)) : Vec3d(0, 0, 0);
                    stroke.append(MeshStrokeToken(Vec3d(p[0], p[1], 0), v));
                }
                stroke.closed = true;
                std::vector<int> newLoop = otherRings[0];
                newLoop.resize(second.size());
                added = gridFillCut(stroke, &shape, &other, &newLoop, entry == 2);
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "entry point " << entry;
            EXPECT_FALSE(added) << "entry point " << entry;
            before.expectSameAs(shape.mesh);
        }
    }
}

// A placement solve that fails (here: a neighbour of the hole at a point that is not a number)
// takes the written patch out again and says why.
TEST(GridPatch, FailedSolveLeavesTheMeshAsItWas)
{
    const Ring ring { "circle of 24", 24, 3.0, 1.0, 0.0 };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    Shape3d drum;
    auto rings = buildTube(drum, ring, 3, Vec3d(0, 0, -1), Z, 1.0, X, Y);
    drum.mesh.point(TriMesh::VertexHandle(rings[1][5])) = Vec3d(nan, nan, nan);
    const Snapshot drumBefore(drum.mesh);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gridFillJunction(&drum, rings[0], rings[2], 2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "snapStroke() returned true\nGrid patch failed: the system holds a value that is not a finite "
        "number\n");
    drumBefore.expectSameAs(drum.mesh);

    // The cut shape of a real cut still holds the faces it gave away, deleted and not yet
    // collected: its indices must not move, and the failed patch must leave only garbage.
    CutFixture fixture(ring);
    fixture.cutShape.mesh.delete_face(TriMesh::FaceHandle(0), false);
    const auto neighbour = fixture.newShape.mesh.vv_begin(TriMesh::VertexHandle(fixture.newLoop[3]));
    for (auto vv = neighbour; vv.is_valid(); ++vv) {
        if (std::find(fixture.newLoop.begin(), fixture.newLoop.end(), vv->idx()) == fixture.newLoop.end())
            fixture.newShape.mesh.point(*vv) = Vec3d(nan, 0, 0);
    }
    MeshStroke stroke = fixture.stroke();
    const Snapshot cutBefore(fixture.cutShape.mesh);
    const Snapshot newBefore(fixture.newShape.mesh);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gridFillCut(stroke, &fixture.cutShape, &fixture.newShape, &fixture.newLoop, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "--snapStroke() returned true\nGrid patch failed: the system holds a value that is not a finite "
        "number\n");
    newBefore.expectSameAs(fixture.newShape.mesh);
    EXPECT_EQ(Snapshot::facesOf(fixture.cutShape.mesh), cutBefore.liveFaces);
    for (size_t v = 0; v < cutBefore.vertices; ++v)
        EXPECT_EQ(
            fixture.cutShape.mesh.point(TriMesh::VertexHandle(static_cast<int>(v))), cutBefore.points[v]);
    for (size_t v = cutBefore.vertices; v < fixture.cutShape.mesh.n_vertices(); ++v)
        EXPECT_TRUE(fixture.cutShape.mesh.status(TriMesh::VertexHandle(static_cast<int>(v))).deleted());
}

} // namespace
