#include "IntersectionLoops.h"

#include "MergeFixtures.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "SolidChecks.h"
#include "WindingNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace
{

const double kPi = 3.14159265358979323846;

struct Scene {
    std::unique_ptr<PlacedPart> a;
    std::unique_ptr<PlacedPart> b;
};

std::unique_ptr<Shape3d> tube(double radius, int sides, double length = 4.0, int rings = 41)
{
    return std::move(makeCappedTube(SkinState::SkinnedFinished, rings, sides, length, radius).shape);
}

// Turns a part about its own z axis by `spin` radians, after its rotation.
void spinPart(PlacedPart& part, double spin)
{
    part.frame.setRotation(
        part.frame.rotation() * qglviewer::Quaternion(qglviewer::Vec(0.0, 0.0, 1.0), spin));
}

// A thin tube whose end is pushed sideways into a thicker one, halfway along it: one crossing curve.
Scene crossingTubes(double spin = 0.0)
{
    Scene scene;
    scene.a = std::make_unique<PlacedPart>(tube(0.5, 24), qglviewer::Vec(0.0, 0.0, 0.0));
    // Its axis along +y, its end cap at y = -0.2, inside the thick tube.
    scene.b = std::make_unique<PlacedPart>(
        tube(0.3, 16), qglviewer::Vec(0.0, -0.2, 2.0), qglviewer::Vec(1.0, 0.0, 0.0), -kPi / 2.0);
    spinPart(*scene.b, spin);
    return scene;
}

// A tube along z from `from` to from + 4, and a sphere of radius 1 about the origin.
Scene tubeAndSphere(double from, double x = 0.0, double spin = 0.0)
{
    Scene scene;
    scene.a = std::make_unique<PlacedPart>(tube(0.3, 16), qglviewer::Vec(x, 0.0, from));
    spinPart(*scene.a, spin);
    scene.b = std::make_unique<PlacedPart>(
        makeFineSphere(SkinState::SkinnedFinished), qglviewer::Vec(0.0, 0.0, 0.0));
    return scene;
}

// A record's point is the mean of the crossings of the edges around its vertex; on a curved
// surface they lie on different faces, and their mean a little off the surface.
const double kOffSurface = 5e-3;

// The loop is one of the traced part's closed vertex chains on the other part's surface, with
// that part's inside on its left.
void expectLoopOnSurface(const PlacedPart& traced, const PlacedPart& other, const IntersectionLoop& loop)
{
    const TriMesh& mesh = traced.shape->mesh;
    ASSERT_GE(loop.size(), 3u);
    std::set<int> vertices;
    for (const LoopPoint& record : loop)
        EXPECT_TRUE(vertices.insert(record.vertex).second) << "vertex " << record.vertex << " twice";
    auto inside = [&](TriMesh::VertexHandle v) {
        return windingNumber(other.shape->mesh, traced.into(other, mesh.point(v))) > 0.5;
    };
    // The corner of the face beside a loop edge that is not on the loop.
    auto apex
        = [&](TriMesh::HalfedgeHandle h) { return mesh.to_vertex_handle(mesh.next_halfedge_handle(h)); };
    int sides = 0;
    int insideLeft = 0;
    int outsideRight = 0;
    for (size_t g = 0; g < loop.size(); ++g) {
        const LoopPoint& record = loop[g];
        const LoopPoint& next = loop[(g + 1) % loop.size()];
        const TriMesh::HalfedgeHandle h
            = mesh.find_halfedge(TriMesh::VertexHandle(record.vertex), TriMesh::VertexHandle(next.vertex));
        ASSERT_TRUE(h.is_valid()) << "records " << g << " and " << g + 1 << " share no edge";
        EXPECT_LT(distanceToSurface(other.shape->mesh, traced.into(other, record.point)), kOffSurface)
            << "record " << g;
        const TriMesh::VertexHandle left = apex(h);
        const TriMesh::VertexHandle right = apex(mesh.opposite_halfedge_handle(h));
        if (vertices.count(left.idx()) || vertices.count(right.idx()))
            continue;
        ++sides;
        insideLeft += inside(left);
        outsideRight += !inside(right);
    }
    EXPECT_GE(insideLeft, 0.9 * sides);
    EXPECT_GE(outsideRight, 0.9 * sides);
}

// The mean of a loop's points, in world coordinates.
OpenMesh::Vec3d loopCentre(const PlacedPart& part, const IntersectionLoop& loop)
{
    OpenMesh::Vec3d sum(0.0, 0.0, 0.0);
    for (const LoopPoint& record : loop)
        sum += record.point;
    const qglviewer::Vec world
        = part.frame.inverseCoordinatesOf(qglviewer::Vec(sum[0], sum[1], sum[2]) / double(loop.size()));
    return OpenMesh::Vec3d(world.x, world.y, world.z);
}

struct LoopCase {
    const char* name;
    std::function<Scene()> build;
    size_t pairs;
};

class IntersectionLoopsTest : public testing::TestWithParam<LoopCase>
{
};

bool sameLoops(const std::list<IntersectionLoop>& x, const std::list<IntersectionLoop>& y)
{
    if (x.size() != y.size())
        return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->size() != j->size())
            return false;
        for (size_t k = 0; k < i->size(); ++k) {
            if ((*i)[k].vertex != (*j)[k].vertex || ((*i)[k].point - (*j)[k].point).norm() > 1e-9)
                return false;
        }
    }
    return true;
}

TEST_P(IntersectionLoopsTest, EveryCurveGivesOneClosedLoopOnEachPart)
{
    Scene scene = GetParam().build();
    updateModelsQuietly(*scene.a, *scene.b);
    // The KD models may miss a crossing (a face none of whose corners is in the tree's leaf where
    // the crossing lies); the search through every face then stands in, and when both succeed
    // they agree.
    std::list<IntersectionLoop> byModelA;
    std::list<IntersectionLoop> byModelB;
    const bool byModel = findIntersectionLoops(scene.a->part(), scene.b->part(), byModelA, byModelB);
    std::list<IntersectionLoop> loopsA;
    std::list<IntersectionLoop> loopsB;
    ASSERT_TRUE(findIntersectionLoopsNoKD(scene.a->part(), scene.b->part(), loopsA, loopsB));
    if (byModel) {
        EXPECT_TRUE(sameLoops(byModelA, loopsA));
        EXPECT_TRUE(sameLoops(byModelB, loopsB));
    }
    ASSERT_EQ(loopsA.size(), GetParam().pairs);
    ASSERT_EQ(loopsB.size(), GetParam().pairs);
    std::set<int> verticesA;
    std::set<int> verticesB;
    for (auto la = loopsA.begin(), lb = loopsB.begin(); la != loopsA.end(); ++la, ++lb) {
        {
            SCOPED_TRACE("loop of A");
            expectLoopOnSurface(*scene.a, *scene.b, *la);
        }
        {
            SCOPED_TRACE("loop of B");
            expectLoopOnSurface(*scene.b, *scene.a, *lb);
        }
        // The two loops of a pair follow one curve.
        EXPECT_LT((loopCentre(*scene.a, *la) - loopCentre(*scene.b, *lb)).norm(), 0.05);
        for (const LoopPoint& record : *la)
            EXPECT_TRUE(verticesA.insert(record.vertex).second);
        for (const LoopPoint& record : *lb)
            EXPECT_TRUE(verticesB.insert(record.vertex).second);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, IntersectionLoopsTest,
    testing::Values(LoopCase { "CrossingTubes", [] { return crossingTubes(); }, 1 },
        LoopCase { "TubeEnteringSphere", [] { return tubeAndSphere(-0.5); }, 1 },
        LoopCase { "TubeThroughSphere", [] { return tubeAndSphere(-2.0); }, 2 },
        LoopCase { "TubeThroughSphereOffAxis", [] { return tubeAndSphere(-2.0, 0.45); }, 2 }),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(IntersectionLoops, TwoCurvesComeInTheOrderOfTheEdgeScan)
{
    // The tube's edges are numbered from its lower end up: the lower curve is met first.
    Scene scene = tubeAndSphere(-2.0);
    updateModelsQuietly(*scene.a, *scene.b);
    std::list<IntersectionLoop> loopsA;
    std::list<IntersectionLoop> loopsB;
    ASSERT_TRUE(findIntersectionLoops(scene.a->part(), scene.b->part(), loopsA, loopsB));
    ASSERT_EQ(loopsA.size(), 2u);
    EXPECT_LT(loopCentre(*scene.a, loopsA.front())[2], -0.9);
    EXPECT_GT(loopCentre(*scene.a, loopsA.back())[2], 0.9);
    EXPECT_LT(loopCentre(*scene.b, loopsB.front())[2], -0.9);
    EXPECT_GT(loopCentre(*scene.b, loopsB.back())[2], 0.9);
}

TEST(IntersectionLoops, PartsApartHaveNone)
{
    Scene scene = tubeAndSphere(-2.0, 3.0);
    updateModelsQuietly(*scene.a, *scene.b);
    std::list<IntersectionLoop> loopsA;
    std::list<IntersectionLoop> loopsB;
    EXPECT_FALSE(findIntersectionLoops(scene.a->part(), scene.b->part(), loopsA, loopsB));
    EXPECT_FALSE(findIntersectionLoopsNoKD(scene.a->part(), scene.b->part(), loopsA, loopsB));
    EXPECT_TRUE(loopsA.empty());
    EXPECT_TRUE(loopsB.empty());
    EXPECT_TRUE(scene.a->tracedHalfedges.empty());
}

TEST(IntersectionLoops, ACurveGrazingAVertexStillCloses)
{
    // A vertex of the tube placed a hair's breadth off the sphere's surface, on either side, or
    // right on it: several crossed edges then share it, and its neighbours are taken early.
    for (const double offset : { 1e-7, -1e-7, 1e-12, 0.0 }) {
        SCOPED_TRACE(offset);
        Scene probe = tubeAndSphere(0.0);
        // Where the line of the tube's vertex 0 (x = 0.3, y = 0) meets the sphere's faces.
        OpenMesh::Vec3d hit;
        ASSERT_TRUE(segmentCrossesAnyFace(
            probe.b->shape->mesh, OpenMesh::Vec3d(0.3, 0.0, 0.0), OpenMesh::Vec3d(0.3, 0.0, 2.0), &hit));
        // Ring 10 of the tube sits at z = 1 in its own coordinates.
        Scene scene = tubeAndSphere(hit[2] - 1.0 + offset);
        updateModelsQuietly(*scene.a, *scene.b);
        std::list<IntersectionLoop> loopsA;
        std::list<IntersectionLoop> loopsB;
        ASSERT_TRUE(findIntersectionLoops(scene.a->part(), scene.b->part(), loopsA, loopsB));
        ASSERT_EQ(loopsA.size(), 1u);
        expectLoopOnSurface(*scene.a, *scene.b, loopsA.front());
        expectLoopOnSurface(*scene.b, *scene.a, loopsB.front());
    }
}

TEST(IntersectionLoops, SegmentTestsReportTheSideOfTheFace)
{
    const std::unique_ptr<Shape3d> sphere = makeFineSphere(SkinState::NotSkinned);
    OpenMesh::Vec3d hit;
    int side = -1;
    ASSERT_TRUE(segmentCrossesAnyFace(
        sphere->mesh, OpenMesh::Vec3d(0.0, 0.0, 2.0), OpenMesh::Vec3d(0.0, 0.0, 0.5), &hit, &side));
    EXPECT_EQ(side, 1);
    EXPECT_NEAR(hit[2], 1.0, 1e-9);
    ASSERT_TRUE(segmentCrossesAnyFace(
        sphere->mesh, OpenMesh::Vec3d(0.0, 0.0, 0.5), OpenMesh::Vec3d(0.0, 0.0, 2.0), &hit, &side));
    EXPECT_EQ(side, 0);
    EXPECT_FALSE(segmentCrossesAnyFace(
        sphere->mesh, OpenMesh::Vec3d(0.0, 0.0, 0.2), OpenMesh::Vec3d(0.0, 0.0, 0.5), &hit, &side));

    // Only the faces beside the crossed edges count.
    const TriMesh& mesh = sphere->mesh;
    const int halfedge = mesh.halfedge_handle(TriMesh::FaceHandle(0)).idx();
    const std::vector<LoopCrossing> crossings = { LoopCrossing { halfedge, 0.5 } };
    OpenMesh::Vec3d centre(0.0, 0.0, 0.0);
    for (TriMesh::VertexHandle vh : mesh.fv_range(TriMesh::FaceHandle(0)))
        centre += mesh.point(vh) / 3.0;
    EXPECT_TRUE(segmentCrossesLoopFaces(0.5 * centre, 2.0 * centre, mesh, crossings, &hit, &side));
    EXPECT_EQ(side, 0);
    EXPECT_LT((hit - centre).norm(), 1e-9);
    EXPECT_FALSE(segmentCrossesLoopFaces(-0.5 * centre, -2.0 * centre, mesh, crossings, &hit, &side));
}

TEST(IntersectionLoops, OtherEndVertexNamesTheFarEnd)
{
    const TubeFixture fixture = makeCappedTube();
    const TriMesh& mesh = fixture.shape->mesh;
    const TriMesh::HalfedgeHandle h(0);
    const int from = mesh.from_vertex_handle(h).idx();
    const int to = mesh.to_vertex_handle(h).idx();
    EXPECT_EQ(otherEndVertex(mesh, 0, from), to);
    EXPECT_EQ(otherEndVertex(mesh, 0, to), from);
    EXPECT_EQ(otherEndVertex(mesh, 1, from), to);
}

} // namespace
