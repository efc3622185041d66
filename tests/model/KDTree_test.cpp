/*
 * Checks a kd tree over a mesh's vertices, from the arithmetic of its boxes up to the visibility
 * queries. Most cases fill a TriMesh, pass it to builtModel, then inspect the nodes or call
 * visibleTest, which tells whether a segment is free and otherwise gives a crossing and its side.
 * Side 1 stands for entering the surface against its normal, 0 for leaving with it, -1 for no
 * crossing. The tests that check the side set it to 5 beforehand, a value no answer uses, so a
 * call that leaves it unwritten fails.
 */
#include "GeometryHelpers.h"
#include "KDTree.h"
#include "Model.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// A mesh of `count` vertices without faces, spread along a line that bends a little.
void makePoints(TriMesh& mesh, int count)
{
    // With 51 points x spans 50, y only 0.6 and z only 0.02, so x is clearly the longest extent
    // and the expected split axis.
    for (int i = 0; i < count; ++i)
        mesh.add_vertex(OpenMesh::Vec3d(i, 0.1 * (i % 7), 0.01 * (i % 3)));
}

// The model over `mesh`, built, with its console lines kept out of the test output.
std::unique_ptr<Ovel::Model> builtModel(TriMesh& mesh)
{
    std::unique_ptr<Ovel::Model> model(new Ovel::Model(&mesh));
    model->update();
    // googletest allows one stdout capture at a time, so this must not be called while a capture
    // is running. The tests that read the printed lines therefore build their model by hand.
    testing::internal::CaptureStdout();
    model->buildTree();
    testing::internal::GetCapturedStdout();
    return model;
}

// Every node's range, split and children, below `node`; counts the leaves' entries.
void expectSplitInvariant(const KDTree* node, size_t& leafEntries)
{
    // A node's range is half open, from begin up to but not including end, and indexes this shared
    // array.
    const std::vector<ModelVertex>& entries = *node->entries;
    const unsigned int size = node->box.end - node->box.begin;
    if (node->isLeaf()) {
        EXPECT_LE(size, 50u);
        EXPECT_EQ(nullptr, node->left);
        EXPECT_EQ(nullptr, node->right);
        leafEntries += size;
        return;
    }
    EXPECT_GT(size, 50u);
    // A failed ASSERT returns from this call only, which is enough to keep the lines below from
    // dereferencing a missing child; the callers higher up go on.
    ASSERT_NE(nullptr, node->left);
    ASSERT_NE(nullptr, node->right);
    // Halving rounds down, so the right child gets the odd entry: 51 entries from 0 split into 0
    // to 24 and 25 to 50.
    const unsigned int middle = node->box.begin + size / 2;
    EXPECT_EQ(node->box.begin, node->left->box.begin);
    EXPECT_EQ(middle, node->left->box.end);
    EXPECT_EQ(middle, node->right->box.begin);
    EXPECT_EQ(node->box.end, node->right->box.end);
    EXPECT_EQ(node, node->left->parent);
    EXPECT_EQ(node, node->right->parent);
    // Equality is allowed on both sides, because entries that share the split coordinate may fall
    // to either half.
    for (unsigned int i = node->box.begin; i < middle; ++i)
        EXPECT_LE(entries[i].point[node->axis], node->split);
    for (unsigned int i = middle; i < node->box.end; ++i)
        EXPECT_GE(entries[i].point[node->axis], node->split);
    expectSplitInvariant(node->left, leafEntries);
    expectSplitInvariant(node->right, leafEntries);
}

TEST(KDBox, LongestAxisPrefersXOnlyWhenStrictlyLongest)
{
    struct Row {
        OpenMesh::Vec3d extent;
        int axis;
    };
    // The ties fix the rule: x loses every tie it is in, and y wins over z, so extents 2, 2, 1
    // give axis 1, while 2, 1, 2 give axis 2 and a box without extent gives 1.
    const Row rows[] = { { { 2, 2, 1 }, 1 }, { { 1, 2, 2 }, 1 }, { { 2, 1, 2 }, 2 }, { { 3, 1, 1 }, 0 },
        { { 1, 1, 1 }, 1 }, { { 0, 0, 1 }, 2 }, { { 0, 0, 0 }, 1 } };
    for (const Row& row : rows) {
        KDBox box;
        // The corner lies off the origin so that the extent has to be max minus min. For the
        // extent 3, 1, 1 the largest coordinate of max is y at 6, yet the answer must be 0.
        box.min = OpenMesh::Vec3d(-1, 5, 2);
        box.max = box.min + row.extent;
        EXPECT_EQ(row.axis, box.longestAxis()) << row.extent;
    }
}

TEST(KDBox, FitOfAnEmptyRangeLeavesTheBoxAlone)
{
    const std::vector<ModelVertex> entries = { { OpenMesh::Vec3d(1, 2, 3), 0, nullptr } };
    KDBox box;
    box.fit(entries, 1, 1);
    EXPECT_EQ(OpenMesh::Vec3d(0, 0, 0), box.min);
    EXPECT_EQ(OpenMesh::Vec3d(0, 0, 0), box.max);
    // A filled range replaces the old bounds instead of growing them: min becomes 1, 2, 3 and does
    // not stay at the zeros the box started with.
    box.fit(entries, 0, 1);
    EXPECT_EQ(OpenMesh::Vec3d(1, 2, 3), box.min);
    EXPECT_EQ(OpenMesh::Vec3d(1, 2, 3), box.max);
}

TEST(KDTreeBuild, FiftyEntriesMakeALeafAndFiftyOneASplit)
{
    for (int count : { 50, 51 }) {
        TriMesh mesh;
        makePoints(mesh, count);
        std::unique_ptr<Ovel::Model> model = builtModel(mesh);
        ASSERT_NE(nullptr, model->root);
        if (count == 50) {
            EXPECT_TRUE(model->root->isLeaf());
            // A leaf has no split, which its axis shows as -1.
            EXPECT_EQ(-1, model->root->axis);
            continue;
        }
        ASSERT_FALSE(model->root->isLeaf());
        EXPECT_EQ(0, model->root->axis); // the points spread along x
        EXPECT_EQ(25u, model->root->left->box.end - model->root->left->box.begin);
        EXPECT_EQ(26u, model->root->right->box.end - model->root->right->box.begin);
    }
}

TEST(KDTreeBuild, EveryNodeSplitsItsRangeAtTheMedian)
{
    TriMesh mesh;
    // The fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    for (int i = 0; i < 3000; ++i) {
        // A few repeated coordinates, so that the split value occurs on both sides.
        const double x = std::round(coordinate(random) / 10.0) * 10.0;
        mesh.add_vertex(OpenMesh::Vec3d(x, coordinate(random), 0.3 * coordinate(random)));
    }
    std::unique_ptr<Ovel::Model> model = builtModel(mesh);
    ASSERT_NE(nullptr, model->root);
    // Must start at zero, since the recursion adds each leaf's size to it; a range lost or counted
    // twice would show in the total.
    size_t leafEntries = 0;
    expectSplitInvariant(model->root, leafEntries);
    EXPECT_EQ(mesh.n_vertices(), leafEntries);
    // Every vertex is still there once: the build only reorders.
    std::vector<int> seen(mesh.n_vertices(), 0);
    for (const ModelVertex& entry : model->entries)
        ++seen[static_cast<size_t>(entry.vertex)];
    for (int count : seen)
        EXPECT_EQ(1, count);
}

TEST(KDTreeBuild, PrintsTheStartAndTheTimingOnLinesOfTheirOwn)
{
    TriMesh mesh;
    makePoints(mesh, 120);
    Ovel::Model model(&mesh);
    model.update();
    testing::internal::CaptureStdout();
    model.buildTree();
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0u, output.find("building the kd tree\ndone in "));
    // The text " ms\n" is four characters long, so its last occurrence must end the output. The
    // assertion above has already shown that the output is longer than that, so the subtraction
    // cannot wrap around.
    EXPECT_EQ(output.size() - 4, output.rfind(" ms\n"));
}

TEST(KDTreeBuild, NonFinitePointIsRefusedAndEverySegmentIsThenVisible)
{
    TriMesh mesh;
    makeIcosphere(mesh, 10.0, 1);
    // One bad coordinate in one vertex is enough to refuse the whole tree; the message names the
    // vertex by its index.
    mesh.point(TriMesh::VertexHandle(3))[1] = std::numeric_limits<double>::quiet_NaN();
    Ovel::Model model(&mesh);
    model.update();
    testing::internal::CaptureStdout();
    model.buildTree();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("vertex 3 is not at a finite point\n")) << output;
    EXPECT_EQ(nullptr, model.root);
    OpenMesh::Vec3d hit(7, 7, 7);
    int side = 5;
    EXPECT_TRUE(model.visibleTest(OpenMesh::Vec3d(0, 0, 0), OpenMesh::Vec3d(30, 0, 0), &hit, &side));
    EXPECT_EQ(-1, side);
}

TEST(KDTreeQuery, EmptyMeshSeesEverything)
{
    TriMesh mesh;
    std::unique_ptr<Ovel::Model> model = builtModel(mesh);
    // Unlike a refused mesh, an empty one does get a root: a leaf over an empty range.
    ASSERT_NE(nullptr, model->root);
    EXPECT_TRUE(model->root->isLeaf());
    OpenMesh::Vec3d hit;
    int side = 5;
    EXPECT_TRUE(model->visibleTest(OpenMesh::Vec3d(0, 0, 0), OpenMesh::Vec3d(1, 2, 3), &hit, &side));
    EXPECT_EQ(-1, side);
}

TEST(KDTreeQuery, SphereIsEnteredAgainstItsNormalAndLeftWithIt)
{
    TriMesh mesh;
    const double radius = 10.0;
    makeIcosphere(mesh, radius, 2);
    std::unique_ptr<Ovel::Model> model = builtModel(mesh);
    // The faces lie between the inscribed sphere of the finest faces and the sphere itself.
    const double inner = 0.95 * radius;
    struct Row {
        const char* name;
        OpenMesh::Vec3d from;
        OpenMesh::Vec3d to;
        bool visible;
        int side;
    };
    const OpenMesh::Vec3d outside(23.0, 4.0, -3.0);
    const OpenMesh::Vec3d inside(1.0, -0.5, 0.7);
    const Row rows[] = {
        { "in", outside, inside, false, 1 },
        { "out", inside, outside, false, 0 },
        { "miss", OpenMesh::Vec3d(30, 30, 0), OpenMesh::Vec3d(30, -30, 5), true, -1 },
        { "inside only", inside, OpenMesh::Vec3d(-2, 1, 0.5), true, -1 },
    };
    for (const Row& row : rows) {
        // A far-off value that no crossing could produce, to show that hit is left alone when the
        // segment is free.
        const OpenMesh::Vec3d untouched(1e3, 2e3, 3e3);
        OpenMesh::Vec3d hit = untouched;
        int side = 5;
        EXPECT_EQ(row.visible, model->visibleTest(row.from, row.to, &hit, &side)) << row.name;
        EXPECT_EQ(row.side, side) << row.name;
        if (row.visible) {
            EXPECT_EQ(untouched, hit) << row.name;
            continue;
        }
        EXPECT_GE(hit.norm(), inner) << row.name;
        EXPECT_LE(hit.norm(), radius + 1e-9) << row.name;
        // On the segment.
        EXPECT_NEAR(
            0.0, ((hit - row.from) % (row.to - row.from)).norm(), 1e-9 * (row.to - row.from).sqrnorm())
            << row.name;
    }
}

TEST(KDTreeQuery, EveryCrossingReportedIsAFaceCrossingOfTheSegment)
{
    TriMesh mesh;
    makeIcosphere(mesh, 10.0, 3);
    // A dent, so that some segments cross the surface more than twice.
    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        // The reference writes into the mesh: points above z = 6 are mirrored at that plane, so
        // the top at 10 comes down to 2. This has to happen before the model is built.
        OpenMesh::Vec3d& p = mesh.point(vh);
        if (p[2] > 6.0)
            p[2] = 12.0 - p[2];
    }
    std::unique_ptr<Ovel::Model> model = builtModel(mesh);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-15.0, 15.0);
    int crossings = 0;
    for (int s = 0; s < 1000; ++s) {
        const OpenMesh::Vec3d from(coordinate(random), coordinate(random), coordinate(random));
        const OpenMesh::Vec3d to(coordinate(random), coordinate(random), coordinate(random));
        // Every face crossing of the whole segment, as brute force finds them.
        std::vector<OpenMesh::Vec3d> truth;
        for (TriMesh::FaceHandle fh : mesh.faces()) {
            double t = 0.0;
            if (segmentIntersectsFace(from, to, mesh, fh.idx(), &t))
                truth.push_back(from + (to - from) * t);
        }
        OpenMesh::Vec3d hit;
        int side = 5;
        const bool visible = model->visibleTest(from, to, &hit, &side);
        if (visible) {
            EXPECT_EQ(-1, side);
            continue;
        }
        ++crossings;
        EXPECT_TRUE(side == 0 || side == 1);
        // Starts at infinity so that a reported crossing fails when no face is crossed at all. The
        // hit may match any of the true crossings, not necessarily the first along the segment.
        double nearest = std::numeric_limits<double>::infinity();
        for (const OpenMesh::Vec3d& p : truth)
            nearest = std::min(nearest, (p - hit).norm());
        EXPECT_LT(nearest, 1e-9) << "segment " << s << " reported a crossing no face confirms";
    }
    // The sphere is crossed by most random segments of this size.
    EXPECT_GT(crossings, 300);
}

TEST(Shape3dModel, UpdateModelCreatesTheModelAndFollowsTheMesh)
{
    Shape3d shape;
    makeIcosphere(shape.mesh, 10.0, 1);
    testing::internal::CaptureStdout();
    shape.updateModel();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, shape.model);
    const Ovel::Model* first = shape.model.get();
    OpenMesh::Vec3d hit;
    const OpenMesh::Vec3d from(0, 0, 0);
    // The end at x = 15 lies outside the sphere of radius 10 but inside the one of radius 20 made
    // below, which turns the answer round.
    const OpenMesh::Vec3d to(15, 0, 0);
    EXPECT_FALSE(shape.model->visibleTest(from, to, &hit));

    // Blown up past the segment's end: the refreshed model no longer sees a crossing.
    for (TriMesh::VertexHandle vh : shape.mesh.vertices())
        shape.mesh.point(vh) *= 2.0;
    testing::internal::CaptureStdout();
    shape.updateModel();
    testing::internal::GetCapturedStdout();
    // The second update has to refresh the existing model in place, so pointers to it stay valid.
    EXPECT_EQ(first, shape.model.get());
    EXPECT_TRUE(shape.model->visibleTest(from, to, &hit));
}

} // namespace
