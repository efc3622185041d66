/*
 * Turns hand-made axes into straight pieces and then into a chain of Bezier pieces, and checks the
 * tangents, radii and pointers that result. Neighbouring pieces refer to the same joint entries,
 * so a change made through one piece is seen by the next; the handle test depends on this. Another
 * test builds a lone piece from local variables to look at its two outline curves. The last one
 * runs the analysis on a star outline and compares the straight and curved chains piece by piece.
 */
#include "BezierCylinder.h"
#include "LinearCylinder.h"
#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "RadDragger.h"
#include "SettingsFixture.h"
#include "SketchedShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;

// A branch with straight pieces between the given samples of its axis.
struct StraightChain {
    SketchedShape shape { nullptr };
    // Points at the element inside shape.branches, so it is good only while shape lives.
    SketchBranch* branch;
    // Needs one more sample than radius pairs, since piece j runs from sample j to sample j + 1:
    // three pairs take four samples.
    StraightChain(const std::vector<Vec>& samples, const std::vector<std::pair<double, double>>& radii)
    {
        shape.branches.emplace_back(&shape);
        branch = &shape.branches.back();
        // The axis must have its final size before a piece is made, because the pieces are handed
        // the addresses of its elements and a growing vector may move them.
        branch->axis = samples;
        for (size_t j = 0; j < radii.size(); ++j)
            branch->linearCylinders.push_back(new LinearCylinder(
                radii[j].first, radii[j].second, &branch->axis[j], &branch->axis[j + 1], Vec(0, 1, 0)));
        // The curved chain is derived from the straight pieces and their radii, so this comes
        // after the loop.
        branch->buildBezierChain();
    }
    // j must be below the number of pieces: advancing past the end is undefined, and the
    // static_cast does no check of its own.
    BezierCylinder* piece(size_t j) const
    {
        auto it = branch->bezierCylinders.begin();
        std::advance(it, j);
        return static_cast<BezierCylinder*>(*it);
    }
};

TEST(BezierChain, PiecesJoinWithSharedTangentsAndMeanRadii)
{
    StraightChain chain(
        { { 0, 0, 0 }, { 30, 0, 0 }, { 60, 30, 0 }, { 60, 70, 0 } }, { { 10, 12 }, { 14, 16 }, { 18, 20 } });
    SketchBranch& branch = *chain.branch;
    // Three pieces have four joints, hence four directions and four radii. These are ASSERTs
    // because the code below steps through the containers without checking for their end.
    ASSERT_EQ(branch.bezierCylinders.size(), 3u);
    ASSERT_EQ(branch.bezierDirections.size(), 4u);
    ASSERT_EQ(branch.bezierRadii.size(), 4u);
    // The outer joints keep the end radii 10 and 20. An inner joint takes the mean of the two
    // radii that meet there: (12 + 14) / 2 = 13 and (16 + 18) / 2 = 17.
    EXPECT_EQ(std::vector<double>(branch.bezierRadii.begin(), branch.bezierRadii.end()),
        std::vector<double>({ 10, 13, 17, 20 }));
    // At the outer joints the tangent follows the end piece's own chord. At an inner joint it runs
    // from the sample before to the sample after: (60, 30) - (0, 0) at the second sample, (60, 70)
    // - (30, 0) = (30, 70) at the third.
    const std::vector<Vec> expectedDirections
        = { Vec(1, 0, 0), Vec(60, 30, 0).normalized(), Vec(30, 70, 0).normalized(), Vec(0, 1, 0) };
    auto direction = branch.bezierDirections.begin();
    for (const Vec& expected : expectedDirections)
        EXPECT_NEAR((*direction++ - expected).norm(), 0.0, 1e-12);

    for (size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        BezierCylinder* piece = chain.piece(j);
        BezierCylinderAxis* axis = piece->bezierAxis();
        EXPECT_EQ(axis->p0, &branch.axis[j]);
        EXPECT_EQ(axis->p1, &branch.axis[j + 1]);
        // The handle length is a third of the piece's own chord, so it differs along the chain: 30
        // / 3 = 10 for the first piece, 40 / 3 for the last.
        const double chord = (branch.axis[j + 1] - branch.axis[j]).norm();
        EXPECT_NEAR(axis->controlPoints.len0, chord / 3.0, 1e-12);
        EXPECT_NEAR(axis->controlPoints.len1, chord / 3.0, 1e-12);
        if (j + 1 < 3) {
            // The next piece starts with this piece's end radius and tangent, the same entries.
            BezierCylinder* next = chain.piece(j + 1);
            EXPECT_EQ(piece->r1, next->r0);
            EXPECT_EQ(axis->controlPoints.dir1, next->bezierAxis()->controlPoints.dir0);
            EXPECT_EQ(axis->p1, next->bezierAxis()->p0);
        }
    }
    // The straight pieces keep their own radii.
    EXPECT_EQ(*static_cast<LinearCylinder*>(branch.linearCylinders.front())->r1, 12.0);
}

TEST(BezierChain, SingleAndCollinearPiecesGiveStraightAxes)
{
    {
        SCOPED_TRACE("one piece");
        StraightChain chain({ { 0, 0, 0 }, { 40, 30, 0 } }, { { 7, 9 } });
        ASSERT_EQ(chain.branch->bezierCylinders.size(), 1u);
        const BezierControlPts& controls = chain.piece(0)->bezierAxis()->controlPoints;
        // The chord (40, 30) has length 50, which gives (0.8, 0.6). Without an inner joint both
        // ends take this direction.
        EXPECT_NEAR((*controls.dir0 - Vec(0.8, 0.6, 0)).norm(), 0.0, 1e-12);
        EXPECT_NEAR((*controls.dir1 - Vec(0.8, 0.6, 0)).norm(), 0.0, 1e-12);
        EXPECT_EQ(*chain.piece(0)->r0, 7.0);
        EXPECT_EQ(*chain.piece(0)->r1, 9.0);
        // Both control points on the chord, at a third and two thirds.
        EXPECT_NEAR((controls.c0() - Vec(40, 30, 0) / 3.0).norm(), 0.0, 1e-12);
        EXPECT_NEAR((controls.c1() - Vec(40, 30, 0) * 2.0 / 3.0).norm(), 0.0, 1e-12);
    }
    {
        SCOPED_TRACE("three collinear pieces");
        // The chords are 10, 25 and 15 long, so the tangents must come out along x whatever the
        // spacing of the samples.
        StraightChain chain(
            { { 0, 0, 0 }, { 10, 0, 0 }, { 35, 0, 0 }, { 50, 0, 0 } }, { { 5, 5 }, { 5, 5 }, { 5, 5 } });
        for (const Vec& direction : chain.branch->bezierDirections)
            EXPECT_NEAR((direction - Vec(1, 0, 0)).norm(), 0.0, 1e-12);
    }
}

TEST(BezierChain, RadiusHandleAtAJointWidensBothPieces)
{
    StraightChain chain({ { 0, 0, 0 }, { 50, 0, 0 }, { 100, 0, 0 } }, { { 10, 10 }, { 10, 10 } });
    BezierCylinder* first = chain.piece(0);
    BezierCylinder* second = chain.piece(1);
    // The shared joint's upper handle lies at (50, 10); grab it on the first piece.
    double maxDist = 5.0;
    // The grab point is 1 away from the handle, well within the limit of 5. The limit is passed as
    // a variable, not as a literal.
    PointDragger* dragger = first->pick(50, 11, maxDist);
    ASSERT_NE(dragger, nullptr);
    // Compares addresses: the dragger edits the very number that the second piece reads as its
    // start radius, so no copying between the pieces is needed.
    EXPECT_EQ(static_cast<RadDragger*>(dragger)->radius, second->r0);
    // The radius grows by the distance moved, not up to the mouse position: grabbed at 11 and
    // moved to 15 adds 4, which makes 10 into 14.
    dragger->move(50, 15);
    dragger->release();
    EXPECT_EQ(*first->r1, 14.0);
    EXPECT_EQ(*second->r0, 14.0);
    // The far end of the first piece has its own radius entry and stays as it was.
    EXPECT_EQ(*first->r0, 10.0);
}

TEST(BezierChain, SideCurvesFollowTheBendAndFallBackToTheEndNormals)
{
    struct Case {
        std::string name;
        Vec p0, p1, dir0, dir1;
        bool endNormalsInside; // the inner control points are offset along the end normals
    };
    // The end normals decide the case. In the quarter bend they are the line x = 0 through p0 and
    // the line y = 60 through p1, which cross at (0, 60); in the first case both are vertical and
    // never meet.
    const std::vector<Case> cases = {
        { "parallel end normals", { 0, 0, 0 }, { 90, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, true },
        { "a quarter bend", { 0, 0, 0 }, { 60, 60, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, false },
        // The end normals cross on p1 itself: no direction there.
        { "normals crossing on an end point", { 0, 0, 0 }, { 0, 60, 0 }, { 1, 0, 0 },
            { Vec(1, 1, 0).normalized() }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The piece works through pointers to these copies, so they are declared before it and
        // outlive it.
        Vec p0 = c.p0, p1 = c.p1, dir0 = c.dir0, dir1 = c.dir1;
        double r0 = 10, r1 = 10;
        // The same handle length as in a built chain: for the quarter bend the chord is 84.85, the
        // handle 28.28 and c0 = (28.28, 0).
        const double third = (p1 - p0).norm() / 3.0;
        BezierCylinder piece(&p0, &p1, &r0, &r1, &dir0, &dir1, third, third);
        Vec left[4], right[4];
        piece.sideCurves(left, right);
        const BezierControlPts& controls = piece.bezierAxis()->controlPoints;
        // The directions turned a quarter counter-clockwise, (1, 0) to (0, 1), so adding them
        // leads to the left side and subtracting them to the right.
        const Vec w0(-dir0[1], dir0[0], 0), w1(-dir1[1], dir1[0], 0);
        EXPECT_NEAR((left[0] - (p0 + 10 * w0)).norm(), 0.0, 1e-9);
        EXPECT_NEAR((right[3] - (p1 - 10 * w1)).norm(), 0.0, 1e-9);
        // When the normals cross on p1 the distance from there to the crossing is zero, and a
        // ratio over it would show up here as an infinite or undefined coordinate.
        for (const Vec& p : { left[1], left[2], right[1], right[2] })
            EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
        if (c.endNormalsInside) {
            EXPECT_NEAR((left[1] - (controls.c0() + 10 * w0)).norm(), 0.0, 1e-9);
            EXPECT_NEAR((right[2] - (controls.c1() - 10 * w1)).norm(), 0.0, 1e-9);
        } else {
            // Inner side points on the lines from the normals' crossing X = (0, 60) through c0, c1.
            const Vec X(0, 60, 0);
            // A zero cross product means that the side point, the control point and X lie on one
            // line. The distance checked below is 10 * 66.33 / 60 = 11.06 here, a little more than
            // the end radius.
            for (const Vec& side : { left[1], right[1] })
                EXPECT_NEAR(OpenMesh::cross(side - X, controls.c0() - X).norm(), 0.0, 1e-6);
            for (const Vec& side : { left[2], right[2] })
                EXPECT_NEAR(OpenMesh::cross(side - X, controls.c1() - X).norm(), 0.0, 1e-6);
            // Offset so that they lie as far across as the ends: r0 |X - c0| / (w0 . (X - p0)).
            EXPECT_NEAR((left[1] - controls.c0()).norm(), 10.0 * (X - controls.c0()).norm() / 60.0, 1e-9);
        }
    }
}

TEST(BezierChain, FittedBranchesCarryAMatchingChain)
{
    ScopedSettingsForm settings;
    // The analysis prints its counts; capturing keeps them out of the test log.
    testing::internal::CaptureStdout();
    const std::unique_ptr<SketchedShape> analysed = analysedOutline(OutlineFixtures::threeArmedStar(), 3);
    testing::internal::GetCapturedStdout();
    SketchedShape& shape = *analysed;
    for (SketchBranch& branch : shape.branches) {
        ASSERT_EQ(branch.bezierCylinders.size(), branch.linearCylinders.size());
        // A branch may have no straight pieces, as connectors do, and then there is nothing to
        // compare.
        if (branch.linearCylinders.empty())
            continue;
        EXPECT_EQ(branch.bezierDirections.size(), branch.linearCylinders.size() + 1);
        // Both containers are walked in step. The equal sizes asserted above keep this iterator
        // within range.
        auto straight = branch.linearCylinders.begin();
        for (Cylinder* cylinder : branch.bezierCylinders) {
            LinearCylinderAxis* line = static_cast<LinearCylinder*>(*straight++)->linearAxis();
            BezierCylinderAxis* curve = static_cast<BezierCylinder*>(cylinder)->bezierAxis();
            // The addresses must match, not just the coordinates: both chains run over the same
            // axis samples.
            EXPECT_EQ(curve->p0, line->p0);
            EXPECT_EQ(curve->p1, line->p1);
            EXPECT_NEAR(curve->controlPoints.dir0->norm(), 1.0, 1e-12);
        }
    }
}

} // namespace
