#include "CutFixtures.h"
#include "CutLoop.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{

using OpenMesh::Vec3d;
using namespace CutFixtures;

// The tube of the tracing tests: along z from 0 to 4, radius 0.5, rings of 12 at z = 0, 1, .., 4.
TubeFixture tracingTube()
{
    return makeCappedTube(SkinState::SkinnedFinished, 5, 12, 4.0, 0.5);
}

// The edges that the stroke crosses in the top view, each crossing snapped to the nearer end of
// the edge's halfedge 2e (the head at the middle): the mean crossing point per vertex.
std::map<int, Vec3d> meanCrossings(const TriMesh& mesh, const std::vector<Vec3d>& stroke)
{
    std::map<int, std::pair<Vec3d, int>> sums;
    for (TriMesh::EdgeHandle e : mesh.edges()) {
        const TriMesh::HalfedgeHandle h = mesh.halfedge_handle(e, 0);
        const Vec3d a = mesh.point(mesh.from_vertex_handle(h));
        const Vec3d b = mesh.point(mesh.to_vertex_handle(h));
        for (size_t k = 0; k + 1 < stroke.size(); ++k) {
            float t = 0.0f;
            if (!segmentCrossing2d(topView(a), topView(b), stroke[k], stroke[k + 1], &t))
                continue;
            const int nearer = t < 0.5f ? mesh.from_vertex_handle(h).idx() : mesh.to_vertex_handle(h).idx();
            auto& sum = sums.emplace(nearer, std::make_pair(Vec3d(0.0, 0.0, 0.0), 0)).first->second;
            sum.first += a + double(t) * (b - a);
            sum.second += 1;
            break;
        }
    }
    std::map<int, Vec3d> means;
    for (const auto& entry : sums)
        means[entry.first] = entry.second.first / double(entry.second.second);
    return means;
}

bool facesTheViewer(const TriMesh& mesh, TriMesh::FaceHandle face)
{
    return mesh.calc_face_normal(face)[1] > 0.0;
}

} // namespace

TEST(SegmentCrossing2d, CrossesWithinBothSegmentsUnlessAlmostParallel)
{
    // p runs from (0, 0) to (1, 0); q crosses it at x = 0.5 with dq = (2 s, h): den = h.
    auto q = [](double s, double h) {
        return std::make_pair(Vec3d(0.5 - s, -h / 2.0, 0.0), Vec3d(0.5 + s, h / 2.0, 0.0));
    };
    struct Row {
        const char* name;
        Vec3d q0, q1;
        bool crosses;
        float t;
    };
    const Row rows[] = {
        { "crossing", Vec3d(0.25, -1.0, 0.0), Vec3d(0.25, 1.0, 0.0), true, 0.25f },
        { "touching the start of p", Vec3d(0.0, 0.0, 0.0), Vec3d(0.0, 1.0, 0.0), true, 0.0f },
        { "touching the end of p with its end", Vec3d(1.0, 1.0, 0.0), Vec3d(1.0, 0.0, 0.0), true, 1.0f },
        { "beyond the end of p", Vec3d(1.5, -1.0, 0.0), Vec3d(1.5, 1.0, 0.0), false, 0.0f },
        { "short of p", Vec3d(0.5, 0.5, 0.0), Vec3d(0.5, 2.0, 0.0), false, 0.0f },
        { "parallel", Vec3d(0.0, 1.0, 0.0), Vec3d(1.0, 1.0, 0.0), false, 0.0f },
        { "collinear and overlapping", Vec3d(0.5, 0.0, 0.0), Vec3d(2.0, 0.0, 0.0), false, 0.0f },
        { "|den| just above 1e-7", q(4.0, 1.2e-7).first, q(4.0, 1.2e-7).second, true, 0.5f },
        { "|den| just below 1e-7", q(4.0, 0.8e-7).first, q(4.0, 0.8e-7).second, false, 0.0f },
        { "depth ignored", Vec3d(0.75, -1.0, 5.0), Vec3d(0.75, 1.0, -3.0), true, 0.75f },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float t = -1.0f;
        EXPECT_EQ(row.crosses, segmentCrossing2d(Vec3d(0, 0, 0), Vec3d(1, 0, 0), row.q0, row.q1, &t));
        if (row.crosses)
            EXPECT_FLOAT_EQ(row.t, t);
        else
            EXPECT_EQ(-1.0f, t);
    }
}

TEST(CutLoopTracing, AStrokeAcrossTheTubeGoesRoundItAlongMeshEdges)
{
    struct Row {
        const char* name;
        std::vector<Vec3d> stroke;
        // Whether no crossing lies near the middle of its edge, so that the crossings can be
        // snapped again here without rounding deciding.
        bool checkMeans;
    };
    const Row rows[] = {
        { "left to right", straightStroke(topPixel(-1.0, 1.3), topPixel(1.0, 1.3), 20), true },
        { "right to left", straightStroke(topPixel(1.0, 2.7), topPixel(-1.0, 2.7), 20), true },
        { "oblique", straightStroke(topPixel(-1.0, 1.1), topPixel(1.2, 2.3), 9), false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeFixture tube = tracingTube();
        const TriMesh& mesh = tube.shape->mesh;
        ProjectedVertices screen(mesh, topViewProjection());
        CutLoopTracer tracer(mesh, screen, row.stroke);

        const CutCrossing first = tracer.findFirstCrossing(0);
        ASSERT_GE(first.halfedge, 0);
        // Nearest the viewer: no edge crossed by the first stroke segment that crosses any lies
        // nearer, and a face of the edge is turned towards the viewer.
        const TriMesh::HalfedgeHandle h(first.halfedge);
        auto depthOf = [&](TriMesh::HalfedgeHandle g) {
            return std::min(topView(mesh.point(mesh.from_vertex_handle(g)))[2],
                topView(mesh.point(mesh.to_vertex_handle(g)))[2]);
        };
        bool segmentFound = false;
        for (size_t k = 0; k + 1 < row.stroke.size() && !segmentFound; ++k) {
            for (TriMesh::EdgeHandle e : mesh.edges()) {
                const TriMesh::HalfedgeHandle g = mesh.halfedge_handle(e, 0);
                float t = 0.0f;
                if (!segmentCrossing2d(topView(mesh.point(mesh.from_vertex_handle(g))),
                        topView(mesh.point(mesh.to_vertex_handle(g))), row.stroke[k], row.stroke[k + 1], &t))
                    continue;
                segmentFound = true;
                EXPECT_LE(depthOf(h), depthOf(g));
            }
        }
        EXPECT_TRUE(segmentFound);
        EXPECT_TRUE(
            facesTheViewer(mesh, mesh.face_handle(h)) || facesTheViewer(mesh, mesh.opposite_face_handle(h)));

        MeshStroke loop(&tube.shape->mesh);
        ASSERT_TRUE(tracer.trace(0, loop));
        const int n = loop.tokens.size();
        ASSERT_GE(n, 12);
        std::set<int> vertices;
        for (int i = 0; i < n; ++i) {
            const int v = loop.tokens[i].vertex;
            EXPECT_TRUE(vertices.insert(v).second) << "vertex " << v << " twice";
            EXPECT_TRUE(mesh.find_halfedge(TriMesh::VertexHandle(v),
                                TriMesh::VertexHandle(loop.tokens[(i + 1) % n].vertex))
                            .is_valid())
                << "tokens " << i << " and " << (i + 1) % n << " share no edge";
        }
        EXPECT_TRUE(isCuttableLoop(mesh, loop));
        if (!row.checkMeans)
            continue;
        const std::map<int, Vec3d> means = meanCrossings(mesh, row.stroke);
        EXPECT_EQ(means.size(), size_t(n));
        for (const MeshStrokeToken& token : loop.tokens) {
            ASSERT_EQ(means.count(token.vertex), 1u) << token.vertex;
            EXPECT_LT((token.position - means.at(token.vertex)).norm(), 1e-6) << token.vertex;
        }
    }
}

TEST(CutLoopTracing, AStrokeThatEndsOverThePartMakesNoLoop)
{
    TubeFixture tube = tracingTube();
    ProjectedVertices screen(tube.shape->mesh, topViewProjection());
    const std::vector<Vec3d> stroke = straightStroke(topPixel(-1.0, 1.3), topPixel(0.0, 1.3), 10);
    CutLoopTracer tracer(tube.shape->mesh, screen, stroke);
    MeshStroke loop(&tube.shape->mesh);
    EXPECT_FALSE(tracer.trace(0, loop));
    EXPECT_LE(loop.tokens.size(), 1);

    // Nor does one that crosses nothing from its first segment on.
    const std::vector<Vec3d> beside = straightStroke(topPixel(-2.0, 1.3), topPixel(-1.0, 1.3), 4);
    CutLoopTracer away(tube.shape->mesh, screen, beside);
    EXPECT_EQ(away.findFirstCrossing(0).halfedge, -1);
}

TEST(CutLoopTracing, ACrossingAtTheMiddleOfAnEdgeSnapsToItsHead)
{
    TubeFixture tube = tracingTube();
    const TriMesh& mesh = tube.shape->mesh;
    ProjectedVertices screen(mesh, topViewProjection());
    // Halfway between the rings at z = 1 and z = 2: every crossing is at t = 0.5 exactly.
    const std::vector<Vec3d> stroke = straightStroke(topPixel(-1.0, 1.5), topPixel(1.0, 1.5), 20);
    CutLoopTracer tracer(mesh, screen, stroke);
    const CutCrossing first = tracer.findFirstCrossing(0);
    ASSERT_GE(first.halfedge, 0);
    EXPECT_EQ(first.nearerVertex, halfedgeVertex(mesh, first.halfedge, true));
    EXPECT_NE(first.nearerVertex, halfedgeVertex(mesh, first.halfedge, false));
    const TriMesh::HalfedgeHandle h(first.halfedge);
    EXPECT_LT(
        (first.point - (mesh.point(mesh.from_vertex_handle(h)) + mesh.point(mesh.to_vertex_handle(h))) / 2.0)
            .norm(),
        1e-12);
}

TEST(CutLoopTracing, ALoopRoundOneVertexIsNoCuttableLoop)
{
    // Cutting off the corner of the tube's outline next to the ring vertex at (0.5, 0, 4): every
    // crossing snaps to that vertex, so the loop closes on one token.
    TubeFixture tube = tracingTube();
    ProjectedVertices screen(tube.shape->mesh, topViewProjection());
    const Vec3d corner = topPixel(0.5, 4.0);
    const std::vector<Vec3d> stroke { corner + Vec3d(-4.0, 3.0, 0.0), corner + Vec3d(3.0, -4.0, 0.0) };
    CutLoopTracer tracer(tube.shape->mesh, screen, stroke);
    MeshStroke loop(&tube.shape->mesh);
    ASSERT_TRUE(tracer.trace(0, loop));
    EXPECT_LT(loop.tokens.size(), 3);
    EXPECT_FALSE(isCuttableLoop(tube.shape->mesh, loop));
}
