/*
 * Checks the axis that each branch of a sketched outline gets: its samples, the two side points
 * and normal at each sample, its length, the distances to junctions and the connector and collapse
 * flags. Each test runs the whole analysis on fixture outlines and then examines the branches,
 * which refer back to the faces, classes and prune marks of their shape. The shape must therefore
 * outlive the branches under test. Options are changed through the settings form before the
 * analysis they are meant to affect.
 */
#include "BranchGraph.h"
#include "OutlineFixtures.h"
#include "SettingsFixture.h"
#include "SketchedShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

// Dividing by three relies on the mesh holding only triangles.
OpenMesh::Vec3d centroid(const TriMesh& mesh, int face)
{
    OpenMesh::Vec3d sum(0, 0, 0);
    for (TriMesh::VertexHandle v : mesh.fv_range(TriMesh::FaceHandle(face)))
        sum += mesh.point(v);
    return sum / 3.0;
}

class SketchBranchTest : public ::testing::Test
{
protected:
    // Triangulates, prunes, extracts and builds every branch's axis.
    std::unique_ptr<SketchedShape> analysed(const std::vector<qglviewer::Vec>& outline)
    {
        // These steps depend on each other: pruning works on the triangle classes, branches are
        // extracted from the pruned mesh, and an axis is built from a branch's faces. The checks
        // are EXPECT rather than ASSERT because a fatal assertion needs a function returning void.
        // An outline pruned to a single junction has no branches to extract, so the fixtures here
        // must not be of that kind.
        std::unique_ptr<SketchedShape> shape(new SketchedShape(nullptr, outline));
        EXPECT_TRUE(shape->triangulatePolygon());
        EXPECT_TRUE(shape->pruneTriangulation());
        EXPECT_FALSE(shape->singleJunction);
        shape->extractBranches();
        for (SketchBranch& branch : shape->branches)
            branch.buildAxis();
        return shape;
    }

    struct Fixture {
        std::string name;
        std::vector<qglviewer::Vec> outline;
    };
    const std::vector<Fixture> fixtures = {
        { "ellipse", OutlineFixtures::ellipse() },
        { "rectangle", OutlineFixtures::rectangle() },
        { "star", OutlineFixtures::threeArmedStar() },
        { "clockwise star", OutlineFixtures::reversed(OutlineFixtures::threeArmedStar()) },
        { "humanoid", OutlineFixtures::humanoid() },
        { "quadruped", OutlineFixtures::quadruped() },
    };

    ScopedSettingsForm settings;
};

TEST_F(SketchBranchTest, AxisRunsFromTheStartFaceWithOneCrossSectionPerSample)
{
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        std::unique_ptr<SketchedShape> shape = analysed(fixture.outline);
        ASSERT_FALSE(shape->branches.empty());
        for (const SketchBranch& branch : shape->branches) {
            const size_t n = branch.axis.size();
            ASSERT_GE(n, 1u);
            EXPECT_EQ(branch.sideA.size(), n);
            EXPECT_EQ(branch.sideB.size(), n);
            EXPECT_EQ(branch.junctionDistances.size(), n);
            EXPECT_EQ(branch.sectionNormals.size(), n);
            const OpenMesh::Vec3d start = centroid(*shape->mesh, branch.faces.front());
            const OpenMesh::Vec3d end = centroid(*shape->mesh, branch.faces.back());
            // A single sample is both front and back, so it could not satisfy both strict
            // comparisons.
            if (n >= 2) {
                EXPECT_LT((branch.axis.front() - start).norm(), (branch.axis.front() - end).norm());
                EXPECT_LT((branch.axis.back() - end).norm(), (branch.axis.back() - start).norm());
            }
            double length = 0.0;
            for (size_t k = 1; k < n; ++k)
                length += (branch.axis[k] - branch.axis[k - 1]).norm();
            EXPECT_NEAR(branch.axisLength, length, 1e-9 * (1.0 + length));
            // The rule is tested one way only: fewer than six samples make a connector, but a
            // longer branch is not required to be a limb.
            if (n < 6) {
                EXPECT_TRUE(branch.connector);
            }
        }
    }
}

TEST_F(SketchBranchTest, JunctionDistancesMeasureAlongTheAxisFromTheNearerJunctionEnd)
{
    // Ends at a junction whose other two sides were pruned away (the quadruped's blunt leg and head
    // tips) are free ends, measured from no junction.
    int prunedEnds = 0;
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        std::unique_ptr<SketchedShape> shape = analysed(fixture.outline);
        for (const SketchBranch& branch : shape->branches) {
            const size_t n = branch.axis.size();
            // Class 3 alone is not enough. A junction with mark 2 has lost its other two sides, so
            // it counts as a free end and gives no distance.
            auto atJunction
                = [&](int face) { return shape->triangleClass(face) == 3 && shape->pruneMark(face) == 0; };
            const bool fromStart = atJunction(branch.faces.front());
            const bool fromEnd = atJunction(branch.faces.back());
            prunedEnds += shape->pruneMark(branch.faces.front()) == 2 ? 1 : 0;
            prunedEnds += shape->pruneMark(branch.faces.back()) == 2 ? 1 : 0;
            // Running arc length from the first sample, so the distance to the far end is along[n
            // - 1] - along[k].
            std::vector<double> along(n, 0.0);
            for (size_t k = 1; k < n; ++k)
                along[k] = along[k - 1] + (branch.axis[k] - branch.axis[k - 1]).norm();
            for (size_t k = 0; k < n; ++k) {
                // Stays at this value when neither end is a junction. With junctions at both ends
                // of an axis 50 long, the sample at 20 expects min(20, 30) = 20.
                double expected = 10000.0;
                if (fromStart)
                    expected = std::min(expected, along[k]);
                if (fromEnd)
                    expected = std::min(expected, along[n - 1] - along[k]);
                EXPECT_NEAR(branch.junctionDistances[k], expected, 1e-6) << "sample " << k;
            }
        }
    }
    // Guards the test itself: without a pruned end among the fixtures, the mark 2 case would pass
    // unexercised.
    EXPECT_GT(prunedEnds, 0);
}

TEST_F(SketchBranchTest, RectangleAxisRunsDownTheMiddleWithItsHalfWidth)
{
    for (bool chords : { true, false }) {
        SCOPED_TRACE(chords ? "chord sections" : "triangulation sides");
        settings.form().chordSectionsCheckBox->setChecked(chords);
        std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::rectangle(200.0, 50.0));
        ASSERT_EQ(shape->branches.size(), 1u);
        const SketchBranch& branch = shape->branches[0];
        EXPECT_FALSE(branch.connector);
        EXPECT_GT(branch.axisLength, 150.0);
        const size_t n = branch.axis.size();
        // Holds the sign of the first chord inside the window. Chords of +50 and +50 multiply to a
        // positive number, while a later -50 would give a negative one and show that the sides had
        // swapped. If it is still zero after the loop, no sample fell inside the window and the
        // checks above never ran.
        double side = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const OpenMesh::Vec3d& p = branch.axis[i];
            // Away from the ends the rectangle is 50 high round y = 300.
            if (p[0] < 330.0 || p[0] > 470.0)
                continue;
            EXPECT_NEAR(p[1], 300.0, 1.5);
            const OpenMesh::Vec3d chord = branch.sideB[i] - branch.sideA[i];
            EXPECT_NEAR(chord.norm() / 2.0, 25.0, 3.0);
            // sideA stays on one side of the axis.
            const double s = chord[1];
            if (side == 0.0)
                side = s;
            EXPECT_GT(s * side, 0.0);
        }
        EXPECT_NE(side, 0.0);
    }
}

TEST_F(SketchBranchTest, ChordSectionsRecentreEachChordAndTurnItSmoothly)
{
    // The unmodified sections serve as the baseline that the chord sections are compared with,
    // sample by sample. That works only because the same outline gives the same branches in the
    // same order, which the size checks below confirm.
    settings.form().chordSectionsCheckBox->setChecked(false);
    std::unique_ptr<SketchedShape> raw = analysed(OutlineFixtures::humanoid());
    for (const SketchBranch& branch : raw->branches) {
        EXPECT_TRUE(branch.sectionNormals.empty());
        // The sides are outline points as the triangulation joins them.
        for (const OpenMesh::Vec3d& p : branch.sideA) {
            // Exact comparison is intended: the side points must be the outline's own coordinates,
            // not interpolated ones.
            bool onOutline = false;
            for (const qglviewer::Vec& q : raw->polygon)
                onOutline = onOutline || (p == OpenMesh::Vec3d(q.x, q.y, 0.0));
            EXPECT_TRUE(onOutline);
        }
    }

    settings.form().chordSectionsCheckBox->setChecked(true);
    for (double weight : { 0.0, 0.1, 1.0 }) {
        SCOPED_TRACE(weight);
        settings.form().chordWeightSpinBox->setValue(weight);
        std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::humanoid());
        ASSERT_EQ(shape->branches.size(), raw->branches.size());
        for (size_t j = 0; j < shape->branches.size(); ++j) {
            const SketchBranch& branch = shape->branches[j];
            const SketchBranch& before = raw->branches[j];
            const size_t n = branch.axis.size();
            ASSERT_EQ(before.axis.size(), n);
            std::vector<double> turns;
            for (size_t i = 0; i < n; ++i) {
                const OpenMesh::Vec3d chord = branch.sideB[i] - branch.sideA[i];
                const OpenMesh::Vec3d original = before.sideB[i] - before.sideA[i];
                // Chords may turn and shift but not stretch. The section normal is perpendicular
                // to the chord and half as long, so a chord of 50 has a normal of length 25.
                EXPECT_NEAR(chord.norm(), original.norm(), 1e-9);
                EXPECT_NEAR(OpenMesh::dot(branch.sectionNormals[i], chord), 0.0, 1e-9);
                EXPECT_NEAR(branch.sectionNormals[i].norm(), chord.norm() / 2.0, 1e-9);
                // Branches with fewer than five samples are held only to the length and normal
                // checks above, not to recentring or smooth turning.
                if (n < 5)
                    continue;
                EXPECT_LT(((branch.sideA[i] + branch.sideB[i]) / 2.0 - branch.axis[i]).norm(), 1e-9);
                // Weight 1 is the other limit: each chord keeps its original direction.
                if (weight == 1.0) {
                    EXPECT_NEAR((chord.normalized() - original.normalized()).norm(), 0.0, 1e-9);
                }
                if (i > 0) {
                    const OpenMesh::Vec3d previous = branch.sideB[i - 1] - branch.sideA[i - 1];
                    // Cross product over dot product gives the signed angle between neighbouring
                    // chords: from (1, 0) to (0, 1) it is atan2(1, 0), a quarter turn
                    // counterclockwise.
                    turns.push_back(std::atan2(
                        previous[0] * chord[1] - previous[1] * chord[0], OpenMesh::dot(previous, chord)));
                }
            }
            // Weight 0 turns the chords evenly from the first direction to the last.
            if (weight == 0.0) {
                // For short branches the list is empty, so the loop body, and with it
                // turns.front(), is not reached.
                for (double turn : turns)
                    EXPECT_NEAR(turn, turns.front(), 1e-9);
            }
        }
    }
}

TEST_F(SketchBranchTest, ShortLinksBetweenJunctionsAreConnectorsThatCollapse)
{
    // With rho 0 nothing is pruned, and the star's round tips and middle keep chains of
    // neighbouring junctions.
    settings.form().rhoSpinBox->setValue(0.0);
    std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::threeArmedStar());
    int twoFaceLinks = 0;
    for (const SketchBranch& branch : shape->branches) {
        if (branch.faces.size() != 2)
            continue;
        EXPECT_EQ(branch.axis.size(), 1u);
        EXPECT_TRUE(branch.connector);
        // Collapse is required only when both ends are junctions. A two-face branch that ends in a
        // terminal is still a connector, but nothing is asserted about its collapse.
        if (shape->triangleClasses[branch.faces.front()] == 3
            && shape->triangleClasses[branch.faces.back()] == 3) {
            ++twoFaceLinks;
            EXPECT_TRUE(branch.collapse);
        }
    }
    EXPECT_GT(twoFaceLinks, 0);
    // Whatever small links remain unpruned, exactly the three arms must come out as limbs, and a
    // limb must not be marked for collapse.
    int limbs = 0;
    for (const SketchBranch& branch : shape->branches) {
        limbs += branch.connector ? 0 : 1;
        if (!branch.connector) {
            EXPECT_FALSE(branch.collapse);
        }
    }
    EXPECT_EQ(limbs, 3);
}

TEST_F(SketchBranchTest, BranchFromACutJunctionReachesIntoTheCutAwayBlob)
{
    settings.form().rhoSpinBox->setValue(2.0);
    std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::star(140, 30, 30));
    ASSERT_EQ(shape->branches.size(), 1u);
    const SketchBranch& branch = shape->branches[0];
    // The branch may run either way, so the cut junction is looked up at both ends.
    const bool startsCut = shape->pruneMark(branch.faces.front()) == 2;
    const int cutFace = startsCut ? branch.faces.front() : branch.faces.back();
    ASSERT_EQ(shape->pruneMark(cutFace), 2);
    // More samples than chords: the cap adds samples beyond the junction's edge, towards the
    // middle of the cut-away outline, which lies below the junction.
    EXPECT_GT(branch.axis.size(), branch.faces.size() - 1);
    const OpenMesh::Vec3d capEnd = startsCut ? branch.axis.front() : branch.axis.back();
    EXPECT_LT(capEnd[1], centroid(*shape->mesh, cutFace)[1]);
}

TEST_F(SketchBranchTest, CopiesAndMovesKeepTheRecord)
{
    std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::rectangle());
    const SketchBranch& original = shape->branches[0];
    SketchBranch copy(original);
    EXPECT_EQ(copy.faces, original.faces);
    EXPECT_EQ(copy.axis, original.axis);
    EXPECT_EQ(copy.shape, original.shape);
    // Taken before the move, while the copy still owns the buffer; a vector's move constructor
    // hands over that same buffer. Afterwards the moved record is compared with the original,
    // since the copy has been emptied.
    const OpenMesh::Vec3d* samples = copy.axis.data();
    SketchBranch moved(std::move(copy));
    EXPECT_EQ(moved.axis.data(), samples) << "pointers into the axis survive a move";
    EXPECT_EQ(moved.connector, original.connector);
}

} // namespace
