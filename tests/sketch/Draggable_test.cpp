/*
 * Each test plays a mouse gesture on the sketch handles: pick gets a mouse position and a search
 * limit, the dragger it returns gets one or more moves to new mouse positions, and release ends
 * the gesture. The handles edit the caller's own radii, points and tangents through pointers, so
 * the checks read those values after a move. The closing tests cover several draggables together,
 * first a search through a list of them, then the shared list drawnDraggables when a branch
 * deletes its pieces.
 */
#include "BezierCylinder.h"
#include "Draggable.h"
#include "LinearCylinder.h"
#include "PtDragger.h"
#include "RadDragger.h"
#include "SketchedShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;

// A horizontal piece from (0, 0) to (100, 0): its radius handles lie straight above and below
// each end point (the handle normal is (0, 1, 0)).
struct HorizontalPiece {
    // The cylinder is given the addresses of p0 and p1 and reads them later as well, so a piece
    // has to stay where it was built and its points have to outlive the cylinder.
    Vec p0 { 0, 0, 0 };
    Vec p1 { 100, 0, 0 };
    std::unique_ptr<LinearCylinder> cylinder;
    HorizontalPiece(double r0, double r1)
        : cylinder(new LinearCylinder(r0, r1, &p0, &p1, Vec(0, 1, 0)))
    {
    }
};

TEST(Draggable, RadiusHandlesAreHitOnlyStrictlyWithinTheLimitNearestFirst)
{
    struct Case {
        std::string name;
        int x, y;
        double limit;
        bool hit;
        double expectedDistance;
        bool movesR0;
        double outward; // the y of the handle's outward direction
    };
    // Distances are measured to the handle, not to the end point: from (98, -20) to the handle at
    // (100, -10) it is sqrt(4 + 100). The mouse at (0, 30) is exactly 20 from (0, 10), which is no
    // hit. On a miss the last two values of a row are not read.
    const std::vector<Case> cases = {
        { "near the first handle", 0, 12, 20.0, true, 2.0, true, 1.0 },
        { "near the second handle", 1, -9, 20.0, true, std::sqrt(2.0), true, -1.0 },
        { "near the far end's lower handle", 98, -20, 20.0, true, std::sqrt(4.0 + 100.0), false, -1.0 },
        { "between two handles: the first wins", 0, 0, 20.0, true, 10.0, true, 1.0 },
        { "exactly at the limit", 0, 30, 20.0, false, 20.0, false, 0.0 },
        { "beyond the limit", 50, 50, 20.0, false, 20.0, false, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HorizontalPiece piece(10.0, 10.0);
        // A copy, because pick lowers the limit to the distance of the handle it hits and leaves
        // it as it was on a miss.
        double maxDist = c.limit;
        PointDragger* dragger = piece.cylinder->pick(c.x, c.y, maxDist);
        EXPECT_NEAR(maxDist, c.expectedDistance, 1e-12);
        ASSERT_EQ(dragger != nullptr, c.hit);
        if (!dragger)
            continue;
        // The dragger starts from the mouse position, not from the handle, so a grab slightly off
        // the handle makes no jump. Picked at (0, 12) and moved to (3, 17), r0 goes from 10 to 15,
        // not to 17, and the 3 pixels along the axis change nothing.
        EXPECT_EQ(dragger->lastX, c.x);
        EXPECT_EQ(dragger->lastY, c.y);
        // Dragging 5 pixels outwards widens that end by 5.
        dragger->move(c.x + 3, c.y + static_cast<int>(5 * c.outward));
        EXPECT_DOUBLE_EQ(*piece.cylinder->r0, c.movesR0 ? 15.0 : 10.0);
        EXPECT_DOUBLE_EQ(*piece.cylinder->r1, c.movesR0 ? 10.0 : 15.0);
        dragger->release();
    }
}

TEST(Draggable, OneRadiusPieceWidensAtBothEndsAndMayTurnNegative)
{
    Vec p0(0, 0, 0), p1(100, 0, 0);
    LinearCylinder piece(10.0, &p0, &p1, Vec(0, 1, 0));
    // The pointers are compared, not the values: both ends share one radius, so a drag at p1 also
    // shows through r0.
    EXPECT_EQ(piece.r0, piece.r1);
    double maxDist = 20.0;
    PointDragger* dragger = piece.pick(100, 10, maxDist);
    ASSERT_NE(dragger, nullptr);
    dragger->move(100, 14);
    EXPECT_DOUBLE_EQ(*piece.r0, 14.0);
    // Across the axis: the radius goes negative and its handle lies on the other side.
    dragger->move(100, -6);
    EXPECT_DOUBLE_EQ(*piece.r1, -6.0);
    dragger->release();
    // The tight limit proves that the handle really moved: with a radius of -6 one of the handles
    // at p0 is at (0, -6), exactly under the mouse, whereas at the first radius of 10 the nearest
    // was 4 away.
    maxDist = 1.0;
    dragger = piece.pick(0, -6, maxDist);
    ASSERT_NE(dragger, nullptr);
    EXPECT_EQ(maxDist, 0.0);
    dragger->release();
}

TEST(Draggable, AxisEndsMoveTheSamplesTheyPointTo)
{
    std::vector<Vec> samples = { { 0, 0, 0 }, { 50, 0, 0 }, { 100, 0, 0 } };
    // Only the first and last samples are handed over, so the axis has no way to reach the middle
    // one by these pointers.
    LinearCylinderAxis axis(&samples[0], &samples[2]);
    double maxDist = 20.0;
    PointDragger* dragger = axis.pick(97, 2, maxDist);
    ASSERT_NE(dragger, nullptr);
    // Two moves in a row must add up without counting any part twice. From the pick at (97, 2) to
    // (110, -10) the mouse travels (13, -12), which takes the sample from (100, 0) to (113, -12)
    // and keeps the grab offset.
    dragger->move(107, -8);
    dragger->move(110, -10);
    EXPECT_EQ(samples[2], Vec(113, -12, 0));
    EXPECT_EQ(samples[0], Vec(0, 0, 0));
    dragger->release();

    double pan[3] = { 1, 2, 0 };
    // The dragger works on a plain array too and is built here without a pick. The mouse goes 5
    // right and 3 down in value, so (1, 2) becomes (6, -1) and the third coordinate stays.
    PtDragger<double[3]> panner(&pan, 10, 10);
    panner.move(15, 7);
    EXPECT_EQ(pan[0], 6.0);
    EXPECT_EQ(pan[1], -1.0);
    EXPECT_EQ(pan[2], 0.0);
}

TEST(Draggable, BezierControlPointFollowsTheMouseAndKeepsAUnitTangent)
{
    Vec p0(0, 0, 0), p1(90, 0, 0), dir0(1, 0, 0), dir1(1, 0, 0);
    double r0 = 10, r1 = 10;
    // Each control point lies 30 from its end point along the tangent. Both tangents point along
    // the curve, so the first is added, 0 + 30, and the second subtracted, 90 - 30.
    BezierCylinder piece(&p0, &p1, &r0, &r1, &dir0, &dir1, 30.0, 30.0);
    BezierControlPts& controls = piece.bezierAxis()->controlPoints;
    EXPECT_EQ(controls.c0(), Vec(30, 0, 0));
    EXPECT_EQ(controls.c1(), Vec(60, 0, 0));

    for (bool second : { false, true }) {
        SCOPED_TRACE(second ? "second control point" : "first control point");
        const Vec start = second ? controls.c1() : controls.c0();
        double maxDist = 5.0;
        PointDragger* dragger
            = controls.pick(static_cast<int>(start[0]), static_cast<int>(start[1]), maxDist);
        ASSERT_NE(dragger, nullptr);
        // The first control point ends at (34, 12) and the second at (64, 12). A direction of
        // length 1 is kept apart from the distance, so the point is only equal up to rounding.
        dragger->move(static_cast<int>(start[0]) + 4, static_cast<int>(start[1]) + 12);
        const Vec moved = second ? controls.c1() : controls.c0();
        EXPECT_NEAR((moved - (start + Vec(4, 12, 0))).norm(), 0.0, 1e-9);
        EXPECT_NEAR((second ? dir1 : dir0).norm(), 1.0, 1e-12);
        dragger->release();
    }
    EXPECT_EQ(p0, Vec(0, 0, 0));
    EXPECT_EQ(p1, Vec(90, 0, 0));

    // Onto its end point: no length, and the tangent stays a unit vector.
    const Vec c0 = controls.c0();
    double maxDist = 5.0;
    PointDragger* dragger = controls.pick(static_cast<int>(c0[0]), static_cast<int>(c0[1]), maxDist);
    ASSERT_NE(dragger, nullptr);
    // lastX and lastY still hold the picked position, so the target is (0, 0), where p0 lies.
    // Dividing a zero offset by its own length would turn the tangent into NaN.
    dragger->move(dragger->lastX - static_cast<int>(c0[0]), dragger->lastY - static_cast<int>(c0[1]));
    EXPECT_NEAR(controls.len0, 0.0, 1e-12);
    EXPECT_NEAR(dir0.norm(), 1.0, 1e-12);
    EXPECT_FALSE(std::isnan(dir0[0]));
    dragger->release();
}

TEST(Draggable, BezierRadiusHandlesLieAcrossTheEndTangents)
{
    Vec p0(0, 0, 0), p1(0, 90, 0), dir0(0, 1, 0), dir1(0, 1, 0);
    double r0 = 10, r1 = 20;
    BezierCylinder piece(&p0, &p1, &r0, &r1, &dir0, &dir1, 30.0, 30.0);
    // The tangent (0, 1) turned a quarter turn is (-1, 0).
    double maxDist = 20.0;
    // The handles of p1 lie at (-20, 90) and (20, 90), so the first is hit from a distance of 1.
    // Moving 4 further left widens r1 from 20 to 24.
    PointDragger* dragger = piece.pick(-21, 90, maxDist);
    ASSERT_NE(dragger, nullptr);
    dragger->move(-25, 90);
    EXPECT_DOUBLE_EQ(r1, 24.0);
    EXPECT_DOUBLE_EQ(r0, 10.0);
    dragger->release();
}

TEST(Draggable, NearestHandleOfAllListedDraggablesWins)
{
    HorizontalPiece first(10.0, 10.0);
    HorizontalPiece second(10.0, 10.0);
    // Moving the points after construction moves the handles with them: the second piece now has
    // its handles at y = 16 and y = -4, the first at y = 10 and y = -10.
    second.p0 = Vec(0, 6, 0);
    second.p1 = Vec(100, 6, 0);
    std::list<Draggable*> listed = { first.cylinder.get(), second.cylinder.get() };

    struct Case {
        std::string name;
        int x, y;
        double* expected; // the radius the chosen dragger changes, or null
    };
    // At (0, 13) the handles at y = 10 and y = 16 are both 3 away, so the order of the list
    // decides. At (100, -11) the first piece is 1 away and the second 7.
    const std::vector<Case> cases = {
        { "second piece's handle is nearer", 0, 16, second.cylinder->r0 },
        { "first piece's handle is nearer", 100, -11, first.cylinder->r1 },
        { "equal distance: the first listed", 0, 13, first.cylinder->r0 },
        { "nothing within 20 pixels", 50, 60, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointDragger* dragger = pickNearestDraggable(listed, c.x, c.y, 20.0);
        ASSERT_EQ(dragger != nullptr, c.expected != nullptr);
        if (!dragger)
            continue;
        // The cast holds because only linear cylinders are listed, and their own handles change
        // radii. Comparing addresses tells which end of which piece was chosen, even though all
        // radii are 10.
        EXPECT_EQ(static_cast<RadDragger*>(dragger)->radius, c.expected);
        dragger->release();
    }
}

TEST(Draggable, DeletedHandlesLeaveTheDrawnList)
{
    // The list is shared by the whole program, so the test starts from an empty one and leaves an
    // empty one.
    drawnDraggables.clear();
    SketchedShape shape(nullptr);
    shape.branches.emplace_back(&shape);
    SketchBranch& branch = shape.branches.back();
    branch.axis = { { 0, 0, 0 }, { 50, 0, 0 }, { 100, 0, 0 } };
    branch.bezierDirections = { { 1, 0, 0 }, { 1, 0, 0 } };
    branch.bezierRadii = { 10, 10 };
    // The pieces point into the branch's vectors, which must not grow or shrink from here on, as
    // that could move their elements.
    LinearCylinder* linear = new LinearCylinder(10.0, &branch.axis[0], &branch.axis[2], Vec(0, 1, 0));
    BezierCylinder* bezier = new BezierCylinder(&branch.axis[0], &branch.axis[2], &branch.bezierRadii.front(),
        &branch.bezierRadii.back(), &branch.bezierDirections.front(), &branch.bezierDirections.back(), 30,
        30);
    branch.linearCylinders.push_back(linear);
    branch.bezierCylinders.push_back(bezier);
    HorizontalPiece other(5.0, 5.0);
    // As a repaint registers them: some more than once, another shape's piece among them.
    drawnDraggables = { linear, linear->linearAxis(), other.cylinder.get(), bezier, bezier->bezierAxis(),
        &bezier->bezierAxis()->controlPoints, linear };

    // An entry left behind would point to a deleted object. This concerns both entries of the
    // linear piece and also the axes and control points that belong to the pieces, while the other
    // shape's entry has to survive.
    branch.deleteCylinders();
    EXPECT_TRUE(branch.linearCylinders.empty());
    EXPECT_TRUE(branch.bezierCylinders.empty());
    EXPECT_EQ(drawnDraggables, std::list<Draggable*>({ other.cylinder.get() }));
    // The remaining entry points to a local piece that is destroyed at the end of this test.
    drawnDraggables.clear();
}

} // namespace
