#include "LocalReskinning.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "Skinning.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WeightChecks.h"

#include <QDoubleSpinBox>
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A tube of the size of a part on screen: 21 rings of 12 from z = 0 to z = 400 (rings 20 apart),
// radius 20, its two bones meeting at z = 200. The ramp weights agree with the nearest bones
// everywhere; `wrongBand` gives the rings from z = 100 to z = 180 wholly to the far bone instead.
struct ScreenTube {
    TubeFixture tube;
    Shape3d& shape() { return *tube.shape; }
};

const int kSides = 12;

ScreenTube screenTube(bool wrongBand)
{
    ScreenTube result { makeCappedTube(SkinState::SkinnedFinished, 21, kSides, 400.0, 20.0) };
    Shape3d& shape = result.shape();
    if (wrongBand) {
        for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
            const double z = shape.mesh.point(vh)[2];
            if (z < 99.0 || z > 181.0)
                continue;
            SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, vh);
            weights[result.tube.bones[0]] = 0.0;
            weights[result.tube.bones[1]] = 1.0;
        }
        shape.skinningWeightsChanged();
    }
    return result;
}

// The vertices of ring r (at z = 20 r).
std::list<int> ring(int r)
{
    std::list<int> vertices;
    for (int k = 0; k < kSides; ++k)
        vertices.push_back(r * kSides + k);
    return vertices;
}

double markerOf(const Shape3d& shape, int vertex)
{
    return shape.mesh.property(shape.positionWeightHandle, TriMesh::VertexHandle(vertex));
}

bool isMarker(double w)
{
    return w == 200.0 || w == 300.0 || w == 400.0 || w == 500.0;
}

class LocalReskinningTest : public ::testing::Test
{
protected:
    void setFactor(double factor) { settings.form().reskinningRegSpinBox->setValue(factor); }

    ScopedSettingsForm settings;
};

} // namespace

TEST_F(LocalReskinningTest, OnlyTheRegionChangesAndTheRestKeepsItsWeightsBitForBit)
{
    ScreenTube fixture = screenTube(true);
    Shape3d& shape = fixture.shape();
    const std::vector<SkinningWeights> before = allWeights(shape);

    SkinningSolver solver(&shape);
    solver.growLocalRegion(ring(5));
    ASSERT_FALSE(solver.vertices.isEmpty());
    ASSERT_FALSE(solver.borderVertices.isEmpty());

    bool changed = false;
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
        const int v = vh.idx();
        const SkinningWeights& now = shape.mesh.property(shape.skinningWeightsHandle, vh);
        if (solver.vertices.contains(v)) {
            changed = changed || now != before[size_t(v)];
            EXPECT_FALSE(solver.borderVertices.contains(v)) << v;
        } else {
            // The border ring too: its rows only pull the region towards it.
            EXPECT_EQ(now, before[size_t(v)]) << v;
        }
    }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(hasValidWeights(shape));
    // The band that followed the wrong bone follows the near one again.
    for (int v : ring(7))
        EXPECT_GT(shape.skinningWeight(v, fixture.tube.bones[0]), 0.5) << v;
}

TEST_F(LocalReskinningTest, MarkersShowHowEachVertexJoinedTheRegion)
{
    struct Row {
        const char* name;
        double factor;
        bool wrongBand;
        // The seeds' marker, and whether some vertex was grown (300) or reached by distance (400).
        double seedMarker;
        bool grown;
        bool reached;
    };
    const Row rows[] = {
        { "a small budget: every seed and grown vertex is short of budget", 0.1, true, 200.0, false, false },
        { "a large budget reaches further by distance", 10.0, false, 500.0, false, true },
        { "disagreeing weights grow the region", 10.0, true, 500.0, true, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setFactor(row.factor);
        ScreenTube fixture = screenTube(row.wrongBand);
        Shape3d& shape = fixture.shape();
        std::vector<double> original;
        for (TriMesh::VertexHandle vh : shape.mesh.all_vertices())
            original.push_back(markerOf(shape, vh.idx()));

        SkinningSolver solver(&shape);
        solver.growLocalRegion(ring(5));
        for (int v : ring(5))
            EXPECT_EQ(markerOf(shape, v), row.seedMarker) << v;
        bool grown = false;
        bool reached = false;
        for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
            const int v = vh.idx();
            const double marker = markerOf(shape, v);
            grown = grown || marker == 300.0;
            reached = reached || marker == 400.0;
            if (isMarker(marker))
                EXPECT_TRUE(solver.vertices.contains(v)) << v;
            else
                EXPECT_EQ(marker, original[size_t(v)]) << v;
        }
        EXPECT_EQ(grown, row.grown);
        EXPECT_EQ(reached, row.reached);
        // A grown vertex lies in the band of wrong weights.
        for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
            if (markerOf(shape, vh.idx()) == 300.0) {
                const double z = shape.mesh.point(vh)[2];
                EXPECT_TRUE(z > 99.0 && z < 181.0) << vh.idx();
            }
        }
    }
}

TEST_F(LocalReskinningTest, TheHighlightedBonesAreTheBonesSolved)
{
    struct Row {
        const char* name;
        bool wrongBand;
        size_t bones;
    };
    // Seeds on the first bone's half: with agreeing weights only that bone is solved; the band of
    // wrong weights brings the second one in.
    const Row rows[] = { { "agreeing weights", false, 1 }, { "disagreeing weights", true, 2 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenTube fixture = screenTube(row.wrongBand);
        Shape3d& shape = fixture.shape();
        shape.highlightedBones.insert(fixture.tube.bones[1]);
        SkinningSolver solver(&shape);
        solver.growLocalRegion(ring(5));
        EXPECT_EQ(solver.bones.size(), int(row.bones));
        EXPECT_TRUE(solver.bones.contains(fixture.tube.bones[0]));
        EXPECT_EQ(shape.highlightedBones, solver.bones);
    }
}

TEST_F(LocalReskinningTest, PrintsItsThreeTimingsInOrder)
{
    ScreenTube fixture = screenTube(true);
    testing::internal::CaptureStdout();
    localReskinning(&fixture.shape(), ring(5));
    std::istringstream printed(testing::internal::GetCapturedStdout());
    const std::regex timings[]
        = { std::regex(" DFS finished in : \\d+ ms"), std::regex(" DFS and Dijkstra finished in : \\d+ ms"),
              std::regex("Complete local reskinning done in : \\d+ ms") };
    size_t next = 0;
    for (std::string line; std::getline(printed, line);) {
        if (next < std::size(timings) && std::regex_match(line, timings[next]))
            ++next;
    }
    EXPECT_EQ(next, std::size(timings));
}

TEST_F(LocalReskinningTest, SeedsThatAreNotVerticesOrNoSeedsChangeNoWeight)
{
    const std::list<int> rows[] = { {}, { -1, 100000 } };
    for (const std::list<int>& seeds : rows) {
        ScreenTube fixture = screenTube(true);
        Shape3d& shape = fixture.shape();
        const std::vector<SkinningWeights> before = allWeights(shape);
        shape.highlightedBones.insert(fixture.tube.bones[1]);
        localReskinning(&shape, seeds);
        EXPECT_EQ(allWeights(shape), before);
        EXPECT_TRUE(shape.highlightedBones.isEmpty());
    }
}

TEST_F(LocalReskinningTest, AVertexDisagreesWhenANearestBoneIsNotAmongItsDominantOnes)
{
    struct Row {
        const char* name;
        // The weights of the first and the second bone at a vertex of ring 5, whose nearest bone
        // is the first; a negative value leaves the bone out of the map.
        double first;
        double second;
        bool disagrees;
        // The bones the solver takes up: the dominant ones when it agrees, the nearest when not.
        size_t bonesTaken;
    };
    const Row rows[] = {
        { "the nearest bone weighs most", 0.7, 0.3, false, 1 },
        { "an even share counts for both", 0.5, 0.5, false, 2 },
        { "another bone weighs most", 0.3, 0.7, true, 1 },
        { "a negligible weight on the nearest bone", 0.005, 0.995, true, 1 },
        { "an empty map", -1.0, -1.0, true, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenTube fixture = screenTube(false);
        Shape3d& shape = fixture.shape();
        const int v = ring(5).front();
        SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, TriMesh::VertexHandle(v));
        weights.clear();
        if (row.first >= 0.0)
            weights[fixture.tube.bones[0]] = row.first;
        if (row.second >= 0.0)
            weights[fixture.tube.bones[1]] = row.second;
        SkinningSolver solver(&shape);
        EXPECT_EQ(solver.prepareVertex(v), row.disagrees);
        EXPECT_TRUE(solver.vertices.contains(v));
        EXPECT_EQ(solver.bones.size(), int(row.bonesTaken));
        EXPECT_TRUE(
            solver.bones.contains(fixture.tube.bones[row.disagrees || row.first >= row.second ? 0 : 1]));
    }
}
