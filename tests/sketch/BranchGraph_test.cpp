/*
 * Checks the walks that go round the junction faces of a pruned triangulation and list the limbs
 * they meet as closed loops. A junction has three pairs, each naming a branch and which end of it
 * lies there. nextPair steps from one pair to the one that follows, passing through connectors,
 * and nextLoop strings such steps together and marks what it took with the caller's id until
 * resetVisits. The branches must be extracted and their axes built before a walk. After the
 * fixture outlines, the pairs and flags are changed by hand to show that walks still come to an
 * end.
 */
#include "BranchGraph.h"
#include "OutlineFixtures.h"
#include "SettingsFixture.h"
#include "SketchedShape.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Entries in walking order: an index into shape.branches, then the end of that branch, 0 for its
// first face and 1 for its last.
typedef std::vector<std::pair<int, int>> Loop;

class BranchGraphTest : public ::testing::Test
{
protected:
    // Triangulates, prunes, extracts and builds every axis (which sets the connector flags).
    void analyse(SketchedShape& shape)
    {
        // ASSERT macros return without a value, so this helper has to stay void.
        ASSERT_TRUE(shape.triangulatePolygon());
        ASSERT_TRUE(shape.pruneTriangulation());
        ASSERT_FALSE(shape.singleJunction);
        shape.extractBranches();
        // The walks read the connector flags to decide which branches to pass through and which to
        // list, so no loop may be taken before this is done.
        for (SketchBranch& branch : shape.branches)
            branch.buildAxis();
        ASSERT_NE(shape.branchGraph, nullptr);
    }

    // Takes every loop with ids 0, 1, 2, ...; gives up after `limit` calls.
    std::vector<Loop> allLoops(BranchGraph& graph, int limit = 100)
    {
        std::vector<Loop> loops;
        Loop loop;
        // The limit turns an endless supply of loops into a wrong count instead of a hang. The one
        // Loop object is refilled by each call and copied on push_back.
        for (int id = 0; id < limit && graph.nextLoop(&loop, id); ++id)
            loops.push_back(loop);
        return loops;
    }

    ScopedSettingsForm settings;
};

TEST_F(BranchGraphTest, SingleLimbHasNoJunctionAndNoLoop)
{
    SketchedShape shape(nullptr, OutlineFixtures::ellipse());
    analyse(shape);
    BranchGraph& graph = *shape.branchGraph;
    EXPECT_EQ(graph.junctionCount, 0);
    Loop loop;
    EXPECT_FALSE(graph.nextLoop(&loop, 0));
    // The face table covers the whole mesh even when the graph has no junctions.
    ASSERT_EQ(graph.faceBranch.size(), shape.mesh->n_faces());
}

TEST_F(BranchGraphTest, StarLoopGoesRoundItsThreeBranchesCounterClockwise)
{
    SketchedShape shape(nullptr, OutlineFixtures::threeArmedStar());
    analyse(shape);
    BranchGraph& graph = *shape.branchGraph;
    ASSERT_EQ(graph.junctionCount, 1);
    // junctions holds face indices and junctionIndex maps such an index back to its position, so
    // the two must agree.
    const int junction = graph.junctions[0];
    EXPECT_EQ(graph.junctionIndex.at(junction), 0);

    // The pairs follow the junction's halfedges, each naming the branch across that edge and the
    // end of it that lies at the junction.
    const TriMesh& mesh = *shape.mesh;
    int m = 0;
    // m advances together with the halfedges, so this pins the order of the pairs as well as their
    // content. Reordering the pairs would change the direction in which loops run.
    for (TriMesh::HalfedgeHandle h : mesh.fh_range(TriMesh::FaceHandle(junction))) {
        const int neighbour = mesh.face_handle(mesh.opposite_halfedge_handle(h)).idx();
        const std::pair<int, int> pair = graph.junctionPairs[0][m++];
        const SketchBranch& branch = shape.branches[pair.first];
        EXPECT_EQ(pair.second == 0 ? branch.faces.front() : branch.faces.back(), junction);
        // The face next to the junction is the second from the matching end: with 9 faces, index 1
        // for end 0 and index 7 for end 1.
        const size_t beside = pair.second == 0 ? 1 : branch.faces.size() - 2;
        EXPECT_EQ(branch.faces[beside], neighbour);
    }

    const std::vector<Loop> loops = allLoops(graph);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(loops[0].size(), 3u);
    std::set<int> seen;
    for (const auto& entry : loops[0])
        seen.insert(entry.first);
    // Three entries and three different branches, so no branch is listed twice.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(graph.loopIds, std::vector<int>({ 0 }));
    // Each entry is the pair after the previous one round the junction.
    for (size_t i = 0; i < 3; ++i) {
        int b = -1, e = -1;
        ASSERT_TRUE(graph.nextPair(loops[0][i].first, loops[0][i].second, &b, &e, -1));
        // The modulo joins the last entry back to the first, which makes this a check that the
        // loop is closed.
        EXPECT_EQ(std::make_pair(b, e), loops[0][(i + 1) % 3]);
    }
    // Counter-clockwise (as the outline's coordinates turn): from each branch's middle to the
    // next one's, the turn round the junction is positive.
    auto faceCentroid = [&](int face) {
        // Dividing by 3 is enough because the faces are triangles.
        OpenMesh::Vec3d sum(0, 0, 0);
        for (TriMesh::VertexHandle v : mesh.fv_range(TriMesh::FaceHandle(face)))
            sum += mesh.point(v);
        return sum / 3.0;
    };
    for (size_t i = 0; i < 3; ++i) {
        auto direction = [&](const std::pair<int, int>& entry) {
            const SketchBranch& branch = shape.branches[entry.first];
            // The junction face itself is one end of the branch, so the middle face is used to get
            // a point out in the arm.
            return faceCentroid(branch.faces[branch.faces.size() / 2]) - faceCentroid(junction);
        };
        const OpenMesh::Vec3d from = direction(loops[0][i]);
        const OpenMesh::Vec3d to = direction(loops[0][(i + 1) % 3]);
        // The z component of the cross product is positive for a counter-clockwise turn of less
        // than half a circle, as between neighbouring arms of the star.
        EXPECT_GT(from[0] * to[1] - from[1] * to[0], 0.0);
    }
    // Once taken, the loop is not offered again until the visits are reset.
    Loop loop;
    EXPECT_FALSE(graph.nextLoop(&loop, 5));
    graph.resetVisits();
    EXPECT_TRUE(graph.nextLoop(&loop, 7));
    EXPECT_EQ(loop.size(), 3u);
}

TEST_F(BranchGraphTest, JunctionsJoinedByConnectorsMakeOneLoopWithoutTheConnectors)
{
    SketchedShape shape(nullptr, OutlineFixtures::humanoid());
    analyse(shape);
    BranchGraph& graph = *shape.branchGraph;
    ASSERT_GT(graph.junctionCount, 1);
    const std::vector<Loop> loops = allLoops(graph);
    // Every loop lists only limbs; every limb touching a junction of the graph is in a loop.
    std::set<int> listed;
    // Set insertion reports false for a branch that is already there, which also catches one that
    // appears in two different loops.
    for (const Loop& loop : loops)
        for (const auto& entry : loop) {
            EXPECT_FALSE(shape.branches[entry.first].connector);
            EXPECT_TRUE(listed.insert(entry.first).second) << "branch listed twice";
        }
    // Worked out from the faces alone, without the pairs or the walk, so that the comparison below
    // is an independent one.
    std::set<int> limbsAtJunctions;
    for (int j = 0; j < static_cast<int>(shape.branches.size()); ++j) {
        const SketchBranch& branch = shape.branches[j];
        if (branch.connector)
            continue;
        // count is used for the lookup because operator[] would add missing faces to the map and
        // so alter the graph under test.
        if (graph.junctionIndex.count(branch.faces.front()) || graph.junctionIndex.count(branch.faces.back()))
            limbsAtJunctions.insert(j);
    }
    EXPECT_EQ(listed, limbsAtJunctions);
    // Head, two arms and two legs round one body.
    EXPECT_EQ(listed.size(), 5u);
    EXPECT_EQ(loops.size(), 1u);
    // A value still at -1 would belong to a group that no walk has taken.
    for (int id : graph.loopIds)
        EXPECT_NE(id, -1);
}

TEST_F(BranchGraphTest, WalksEndOnAnInconsistentGraph)
{
    {
        SCOPED_TRACE("a connector that ends at a terminal is a plain branch of the ring");
        SketchedShape shape(nullptr, OutlineFixtures::threeArmedStar());
        analyse(shape);
        // An arm of the star has a junction at one end only, so there is nothing to pass through
        // to even with the flag set. The walk has to list it like a limb.
        for (SketchBranch& branch : shape.branches)
            branch.connector = true;
        Loop loop;
        ASSERT_TRUE(shape.branchGraph->nextLoop(&loop, 0));
        EXPECT_EQ(loop.size(), 3u);
    }
    {
        SCOPED_TRACE("a pair naming a branch that does not reach the junction");
        SketchedShape shape(nullptr, OutlineFixtures::threeArmedStar());
        analyse(shape);
        BranchGraph& graph = *shape.branchGraph;
        // The star has only three branches, so 99 is outside shape.branches and must be rejected
        // before it is used as an index.
        graph.junctionPairs[0][1].first = 99;
        int b = 0, e = 0;
        EXPECT_FALSE(graph.nextPair(99, 0, &b, &e, 0));
        // Starts with an entry in it, so that the check for an empty loop proves that a failed
        // walk clears what the caller passed in.
        Loop loop { { 1, 1 } };
        graph.resetVisits();
        EXPECT_TRUE(graph.nextLoop(&loop, 0)) << "a failed walk does not end the walks";
        EXPECT_TRUE(loop.empty());
        EXPECT_EQ(graph.loopIds[0], 0) << "the failed group is taken";
        EXPECT_FALSE(graph.nextLoop(&loop, 1)) << "a failed group is not offered again";
    }
    {
        SCOPED_TRACE("an end that is not a junction of the graph");
        SketchedShape shape(nullptr, OutlineFixtures::ellipse());
        analyse(shape);
        int b = -1, e = -1;
        // The only branch ends at terminals on both sides, so neither end has an entry in
        // junctionIndex.
        EXPECT_FALSE(shape.branchGraph->nextPair(0, 0, &b, &e, 0));
        EXPECT_FALSE(shape.branchGraph->nextPair(0, 1, &b, &e, 0));
        EXPECT_TRUE(shape.branchGraph->junctionIndex.empty()) << "lookups must not insert";
    }
    {
        SCOPED_TRACE("pairs that lead from a connector back into itself");
        SketchedShape shape(nullptr, OutlineFixtures::humanoid());
        analyse(shape);
        BranchGraph& graph = *shape.branchGraph;
        // Looks for a connector with a junction at both ends; a later match replaces an earlier
        // one, and -1 means that there is none.
        int connector = -1;
        for (int j = 0; j < static_cast<int>(shape.branches.size()); ++j) {
            const SketchBranch& branch = shape.branches[j];
            if (branch.connector && graph.junctionIndex.count(branch.faces.front())
                && graph.junctionIndex.count(branch.faces.back()))
                connector = j;
        }
        ASSERT_GE(connector, 0);
        const SketchBranch& branch = shape.branches[connector];
        // At both of its junctions every pair names the connector, so each step leads through it
        // to the other junction and back.
        graph.junctionPairs[graph.junctionIndex.at(branch.faces.front())].assign(3, { connector, 0 });
        // This junction lies at the connector's last face, hence end 1 here and end 0 at the other
        // junction.
        graph.junctionPairs[graph.junctionIndex.at(branch.faces.back())].assign(3, { connector, 1 });
        int b = -1, e = -1;
        // No limb can be reached from here, so the step has to give up instead of going to and fro
        // for ever.
        EXPECT_FALSE(graph.nextPair(connector, 0, &b, &e, 0));
        Loop loop;
        int calls = 0;
        graph.resetVisits();
        // calls serves as the loop id too. A walk may fail and still return true, but it must use
        // up a group each time, so the calls run out well before 100.
        while (calls < 100 && graph.nextLoop(&loop, calls))
            ++calls;
        EXPECT_LT(calls, 100);
    }
}

} // namespace
