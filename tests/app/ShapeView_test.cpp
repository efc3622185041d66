/*
 * Checks how a part is placed over its sketch, picked with the mouse, turned, scaled, copied and
 * destroyed, using viewers that never appear on screen. Tests that depend on the camera first
 * apply one of the shared set-ups to a new viewer and only then make the ShapeView, since its
 * placement comes from that camera. Positions are followed from the shape's coordinates through
 * final_frame and frame into the world, and from there to pixels. The picking functions are first
 * tried on plain pixel points and then through a ShapeView, where the same limits of 50 and 500
 * pixels show again.
 */
#include "ScreenPicking.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WorldFixtures.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QGLViewer/qglviewer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace
{

using qglviewer::Camera;
using qglviewer::Quaternion;
using qglviewer::Vec;

// A viewer that is never shown: its camera alone places and picks the parts.
struct CameraSetup {
    const char* name;
    Camera::Type type;
    int width;
    int height;
};

// Must run before a view is made with the viewer, because the part is placed through the camera as
// it stands at that moment.
void setUpCamera(QGLViewer& viewer, const CameraSetup& setup)
{
    Camera& camera = *viewer.camera();
    camera.setScreenWidthAndHeight(setup.width, setup.height);
    camera.setSceneRadius(800.0);
    camera.setSceneCenter(Vec(0.0, 0.0, 0.0));
    camera.setType(setup.type);
    // An oblique camera, so that no axis of the placement lines up with the world's.
    camera.setPosition(Vec(400.0, -300.0, 900.0));
    camera.setUpVector(Vec(0.2, 1.0, 0.1));
    // Comes last because the direction is worked out from the position already set, and the up
    // vector set above decides the roll about that direction.
    camera.lookAt(Vec(30.0, 20.0, -10.0));
}

// Tests also pick entries by index: 0 for an orthographic and 2 for a perspective camera, both 800
// x 600. New entries belong at the end, as the pixel positions in those tests depend on the camera
// chosen.
const CameraSetup kCameras[] = {
    { "orthographic 800 x 600", Camera::ORTHOGRAPHIC, 800, 600 },
    { "orthographic 1200 x 900", Camera::ORTHOGRAPHIC, 1200, 900 },
    { "perspective 800 x 600", Camera::PERSPECTIVE, 800, 600 },
    { "perspective 1200 x 900", Camera::PERSPECTIVE, 1200, 900 },
};

// Leaves out z, which is depth after projection and has no counterpart in a sketched outline.
double screenDistance(const Vec& a, const OpenMesh::Vec3d& b)
{
    return std::hypot(a.x - b[0], a.y - b[1]);
}

} // namespace

TEST(ShapeViewPlacement, APartShowsOverItsSketchPixelsAndRecentringKeepsItThere)
{
    for (const CameraSetup& setup : kCameras) {
        SCOPED_TRACE(setup.name);
        QGLViewer viewer;
        setUpCamera(viewer, setup);
        // The rectangle covers x from 250 to 450 and y from 275 to 325, so it fits inside both
        // screen sizes.
        PillowPart pillow = makePillowPart(QRectF(250.0, 275.0, 200.0, 50.0));
        ShapeView view(pillow.shape.release(), &viewer);

        for (size_t i = 0; i < pillow.outline.size(); ++i) {
            // Relies on the mesh's first vertices being the outline points in the same order, so
            // vertex i belongs over outline point i.
            const OpenMesh::Vec3d& p = view.shape->mesh.point(TriMesh::VertexHandle(int(i)));
            EXPECT_LT(screenDistance(onScreen(view, viewer, p), pillow.outline[i]), 0.5) << i;
        }
        // The frame sits at the middle of the part.
        view.shape->mesh.updateBoundingBox();
        // The middle of the box in the shape's own coordinates. The box is not kept up to date by
        // itself, hence the update just before.
        const OpenMesh::Vec3d centre
            = (view.shape->mesh.boundingBoxMin + view.shape->mesh.boundingBoxMax) / 2.0;
        // inverseCoordinatesOf goes from the shape's coordinates out to the world through both
        // frames, so this compares two world positions.
        EXPECT_LT((view.final_frame.inverseCoordinatesOf(Vec(centre[0], centre[1], centre[2]))
                      - view.frame.position())
                      .norm(),
            1e-6);

        // A piece that moved inside the shape's coordinates (as a cut leaves it) stays where it is
        // on screen while its frame moves to its new middle.
        for (TriMesh::VertexHandle vh : view.shape->mesh.vertices())
            view.shape->mesh.point(vh) += OpenMesh::Vec3d(35.0, -12.0, 7.0);
        // Recorded after the vertices were shifted and before the recentring, so only what
        // recentre() does can make a difference.
        std::vector<Vec> before;
        for (TriMesh::VertexHandle vh : view.shape->mesh.vertices())
            before.push_back(onScreen(view, viewer, view.shape->mesh.point(vh)));
        view.recentre();
        int i = 0;
        for (TriMesh::VertexHandle vh : view.shape->mesh.vertices()) {
            const Vec after = onScreen(view, viewer, view.shape->mesh.point(vh));
            EXPECT_LT((after - before[size_t(i++)]).norm(), 1e-6);
        }
        // The inner frame has to shift the new middle to the outer frame's origin, so its
        // translation is the middle negated and the sum is zero. Had the middle been (0, 0, 0),
        // the translation would now be (-35, 12, -7).
        const OpenMesh::Vec3d moved = centre + OpenMesh::Vec3d(35.0, -12.0, 7.0);
        EXPECT_LT((view.final_frame.translation() + Vec(moved[0], moved[1], moved[2])).norm(), 1e-9);
    }
}

TEST(ShapeViewPlacement, RotateAboutTurnsAFrameAboutAWorldAxisThroughItsOrigin)
{
    struct Row {
        const char* name;
        Vec axis;
        double angle;
    };
    const Row rows[] = {
        { "quarter turn about y", Vec(0.0, 1.0, 0.0), M_PI / 2.0 },
        { "back about minus y", Vec(0.0, -1.0, 0.0), M_PI / 2.0 },
        { "oblique axis", Vec(1.0, 2.0, -0.5), 0.3 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so the turns do not add up. Its oblique orientation sets the
        // world's axes apart from the frame's own, and a turn about a local axis would fail.
        qglviewer::Frame frame(Vec(10.0, -5.0, 3.0), Quaternion(Vec(0.3, 0.1, 1.0), 0.8));
        const Vec origin = frame.position();
        const Vec localPoint(1.0, 2.0, 3.0);
        const Vec worldBefore = frame.inverseCoordinatesOf(localPoint);
        ShapeView::rotateAbout(frame, row.axis, row.angle);
        // Every point turns about the axis through the origin; the origin stays.
        const Quaternion turn(row.axis, row.angle);
        EXPECT_LT((frame.position() - origin).norm(), 1e-9);
        EXPECT_LT(
            (frame.inverseCoordinatesOf(localPoint) - (origin + turn.rotate(worldBefore - origin))).norm(),
            1e-9);
    }
}

TEST(ScreenPicking, NearestCandidatesStrictlyWithinTheLimitEarlierWinningATie)
{
    using P = OpenMesh::Vec3d;
    const P m(100.0, 100.0, 0.0);
    struct PointRow {
        const char* name;
        std::vector<P> points;
        double limit;
        int expected;
    };
    // All distances are from m at (100, 100). In the first row the point at 150 is exactly 50 away
    // and drops out, which leaves the second, at 49.9, with index 1. The result -1 means that
    // nothing lies within the limit.
    const PointRow pointRows[] = {
        { "joint 49.9 pixels away", { P(150.0, 100.0, 0.0), P(100.0, 149.9, 0.0) }, 50.0, 1 },
        { "joint exactly 50 pixels away", { P(150.0, 100.0, 0.0), P(100.0, 50.0, 0.0) }, 50.0, -1 },
        { "depth does not count", { P(100.0, 110.0, 900.0) }, 50.0, 0 },
        { "a tie keeps the earlier", { P(130.0, 100.0, 0.0), P(70.0, 100.0, 0.0) }, 50.0, 0 },
        { "a nearer later one wins", { P(130.0, 100.0, 0.0), P(110.0, 100.0, 0.0) }, 50.0, 1 },
        { "no candidates", {}, 50.0, -1 },
    };
    for (const PointRow& row : pointRows)
        EXPECT_EQ(nearestPointWithin(row.points, m, row.limit), row.expected) << row.name;

    struct SegmentRow {
        const char* name;
        std::vector<std::pair<P, P>> segments;
        int expected;
    };
    // The distance goes to the nearest point of the segment. A vertical one at x = 599.9 is 499.9
    // away and counts, while one at x = 600 is exactly 500 away and does not. In the third row the
    // near end is 300 away and the far end 600, so only the near end can bring it within the
    // limit.
    const SegmentRow segmentRows[] = {
        { "bone 499.9 pixels away", { { P(599.9, 0.0, 0.0), P(599.9, 200.0, 0.0) } }, 0 },
        { "bone exactly 500 pixels away", { { P(600.0, 0.0, 0.0), P(600.0, 200.0, 0.0) } }, -1 },
        { "beyond its end the nearer end counts", { { P(100.0, 400.0, 0.0), P(100.0, 700.0, 0.0) } }, 0 },
        { "a tie keeps the earlier",
            { { P(0.0, 90.0, 0.0), P(200.0, 90.0, 0.0) }, { P(0.0, 110.0, 0.0), P(200.0, 110.0, 0.0) } }, 0 },
        { "a nearer later one wins",
            { { P(0.0, 90.0, 0.0), P(200.0, 90.0, 0.0) }, { P(0.0, 105.0, 0.0), P(200.0, 105.0, 0.0) } }, 1 },
    };
    for (const SegmentRow& row : segmentRows)
        EXPECT_EQ(nearestSegmentWithin(row.segments, m, 500.0), row.expected) << row.name;
}

TEST(ScreenPicking, APointOnASegmentOnlyBetweenItsEnds)
{
    using P = OpenMesh::Vec3d;
    struct Row {
        const char* name;
        P s0, s1, m;
        bool found;
        double t;
    };
    // The parameter is where the foot of the perpendicular from m falls between the ends: (150 -
    // 100) / 200 = 0.25, with the 40 pixels to the side playing no part. Both ends count as on the
    // segment. Seen end on, the segment has no length on screen and so no parameter, whatever its
    // depth.
    const Row rows[] = {
        { "a quarter of the way", P(100.0, 100.0, 0.0), P(300.0, 100.0, 0.0), P(150.0, 140.0, 0.0), true,
            0.25 },
        { "at the first end", P(100.0, 100.0, 0.0), P(300.0, 100.0, 0.0), P(100.0, 90.0, 0.0), true, 0.0 },
        { "at the second end", P(100.0, 100.0, 0.0), P(300.0, 100.0, 0.0), P(300.0, 90.0, 0.0), true, 1.0 },
        { "before the first end", P(100.0, 100.0, 0.0), P(300.0, 100.0, 0.0), P(99.0, 100.0, 0.0), false,
            0.0 },
        { "beyond the second end", P(100.0, 100.0, 0.0), P(300.0, 100.0, 0.0), P(301.0, 100.0, 0.0), false,
            0.0 },
        { "a bone seen end on", P(100.0, 100.0, 0.0), P(100.0, 100.0, 50.0), P(100.0, 100.0, 0.0), false,
            0.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double t = -1.0;
        EXPECT_EQ(parameterOnSegment(row.s0, row.s1, row.m, &t), row.found);
        // The parameter is compared only when a point was found; nothing is asked of it otherwise.
        if (row.found) {
            EXPECT_NEAR(t, row.t, 1e-12);
        }
    }
}

TEST(ShapeViewPicking, JointsBonesAndPointsOnABoneAreFoundThroughTheViewersCamera)
{
    QGLViewer viewer;
    setUpCamera(viewer, kCameras[2]);
    // The bone runs from (300, 300) to (400, 300) on screen.
    ShapeView view(makePillowPart(QRectF(250.0, 275.0, 200.0, 50.0)).shape.release(), &viewer);
    TorSkeletonBone* bone = *view.shape->skeleton.bones.begin();
    // Which joint a bone lists first is not taken for granted, so the left one is found by its x
    // coordinate.
    TorSkeletonJoint* left
        = bone->joint0->position[0] < bone->joint1->position[0] ? bone->joint0 : bone->joint1;

    // The left joint shows at (300, 300), so these two clicks are 45 and 55 pixels below it, on
    // either side of the 50 pixel limit.
    EXPECT_EQ(view.pickJoint(300, 345), left);
    EXPECT_EQ(view.pickJoint(300, 355), nullptr);
    // Clicks 490 and 510 pixels below the bone, around the limit of 500. Both lie below the 600
    // pixel high screen, which does not matter because only distances are compared.
    EXPECT_EQ(view.pickBone(350, 790), bone);
    EXPECT_EQ(view.pickBone(350, 810), nullptr);

    OpenMesh::Vec3d point;
    const OpenMesh::Vec3d& p0 = bone->joint0->position;
    const OpenMesh::Vec3d& p1 = bone->joint1->position;
    const bool leftFirst = left == bone->joint0;
    // Aims at a quarter of the way from joint0. If joint0 is on the left that is x = 300 + 25 =
    // 325, otherwise x = 400 - 25 = 375. The 20 pixels below the bone must not change the point
    // found.
    ASSERT_TRUE(view.pointOnBone(bone, leftFirst ? 325 : 375, 320, &point));
    // Allows a thousandth of the bone's length, which is about a tenth of a pixel on its 100
    // pixels.
    EXPECT_LT((point - (p0 + 0.25 * (p1 - p0))).norm(), 1e-3 * (p1 - p0).norm());
    EXPECT_FALSE(view.pointOnBone(bone, 290, 300, &point));
    EXPECT_FALSE(view.pointOnBone(bone, 410, 300, &point));
}

TEST(ShapeViewBones, SelectBoneHighlightsTheBoneAtThatPositionOrKeepsThePreviousOne)
{
    QGLViewer viewer;
    setUpCamera(viewer, kCameras[0]);
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned);
    ShapeView view(tube.shape.release(), &viewer);
    const auto& bones = view.shape->skeleton.bones;

    view.selectBone(1);
    // Steps with std::next, so the check asks only for an iterable container and not for access by
    // index.
    EXPECT_EQ(view.highlightedBone, *std::next(bones.begin(), 1));
    view.selectBone(0);
    EXPECT_EQ(view.highlightedBone, *bones.begin());
    // The tube has two bones, so 2 is the first position past the end. The loop starts with bone 0
    // highlighted and expects it to stay so each time.
    for (int outside : { 2, 99, -1 }) {
        view.selectBone(outside);
        EXPECT_EQ(view.highlightedBone, *bones.begin()) << outside;
    }
}

TEST(ShapeViewBones, ScaleKeepsThePartsMiddleAndAFinishedSkinRefusesToStretch)
{
    QGLViewer viewer;
    setUpCamera(viewer, kCameras[0]);
    for (SkinState state :
        { SkinState::NotSkinned, SkinState::SkinnedUnfinished, SkinState::SkinnedFinished }) {
        SCOPED_TRACE(skinStateName(state));
        ShapeView view(makeCappedTube(state).shape.release(), &viewer);
        // The frame sits at the part's middle, so its position serves as the fixed point the
        // scaling must keep.
        const Vec middle = view.frame.position();
        const double scaleBefore = view.shape->sscale;
        view.scale(1.1);
        view.shape->mesh.updateBoundingBox();
        const OpenMesh::Vec3d c = (view.shape->mesh.boundingBoxMin + view.shape->mesh.boundingBoxMax) / 2.0;
        EXPECT_LT((view.final_frame.inverseCoordinatesOf(Vec(c[0], c[1], c[2])) - middle).norm(), 1e-6);
        EXPECT_NEAR(view.shape->sscale, scaleBefore * 1.1, 1e-12);

        // Read after the scaling, so the stretch is measured on its own.
        const OpenMesh::Vec3d before = view.shape->mesh.point(TriMesh::VertexHandle(0));
        const bool refused = state == SkinState::SkinnedFinished;
        EXPECT_EQ(view.stretch(2.0), !refused);
        const OpenMesh::Vec3d after = view.shape->mesh.point(TriMesh::VertexHandle(0));
        // Compared exactly, since doubling a floating-point number loses nothing and a refused
        // stretch must leave the vertex untouched.
        EXPECT_EQ(after[2], refused ? before[2] : 2.0 * before[2]);
    }
}

TEST(ShapeViewCopies, ACopyIsDeepAndPlacedTheSameWithNothingElseCarriedOver)
{
    QGLViewer viewer;
    setUpCamera(viewer, kCameras[2]);
    ShapeView original(makeCappedTube(SkinState::SkinnedFinished).shape.release(), &viewer);
    original.frame.setPosition(Vec(12.0, -4.0, 30.0));
    // These four fields get values other than those of a new view, so that anything carried into
    // the copy shows up in the checks below.
    original.copyMarker = 0;
    original.attachType = 2;
    original.highlightedBone = *original.shape->skeleton.bones.begin();
    original.tracedHalfedges = { 1, 2, 3 };

    ShapeView copy(original);
    EXPECT_NE(copy.shape, original.shape);
    expectSameShape(*original.shape, *copy.shape);
    EXPECT_EQ(copy.viewer, &viewer);
    EXPECT_EQ(copy.final_frame.referenceFrame(), &copy.frame);
    EXPECT_LT((copy.frame.position() - original.frame.position()).norm(), 1e-12);
    EXPECT_LT((copy.final_frame.position() - original.final_frame.position()).norm(), 1e-9);
    EXPECT_EQ(copy.copyMarker, -1);
    EXPECT_EQ(copy.attachType, -1);
    EXPECT_EQ(copy.highlightedBone, nullptr);
    EXPECT_TRUE(copy.tracedHalfedges.empty());
    // OpenGL never hands out 0 as a display list, so 0 stands for none: the copy starts without
    // lists of its own.
    EXPECT_EQ(copy.meshList, 0u);
    EXPECT_EQ(copy.skeletonList, 0u);

    // The piece constructor takes the other's placement and recentres on its own shape.
    TubeFixture piece = makeCappedTube(SkinState::NotSkinned);
    // The piece gets the original's vertices shifted by 1 in z. Both come from the same builder,
    // so the handles match one to one.
    for (TriMesh::VertexHandle vh : piece.shape->mesh.vertices())
        piece.shape->mesh.point(vh) = original.shape->mesh.point(vh) + OpenMesh::Vec3d(0.0, 0.0, 1.0);
    ShapeView cut(piece.shape.release(), original);
    const OpenMesh::Vec3d p = cut.shape->mesh.point(TriMesh::VertexHandle(0));
    // The same shape point is taken to the world through both views. The results agree only if the
    // piece's outer frame moves by as much as its inner frame shifts to the new middle.
    const Vec shown = cut.final_frame.inverseCoordinatesOf(Vec(p[0], p[1], p[2]));
    const Vec expected = original.final_frame.inverseCoordinatesOf(Vec(p[0], p[1], p[2]));
    EXPECT_LT((shown - expected).norm(), 1e-9);
    EXPECT_EQ(cut.final_frame.referenceFrame(), &cut.frame);
}

TEST(ShapeViewFrames, NoViewerKeepsTheFrameOfADestroyedView)
{
    QGLViewer first;
    QGLViewer second;
    // Made with new because ShapeView::destroy() ends them below.
    auto* view = new ShapeView(makeCappedTube(SkinState::NotSkinned).shape.release(), &first);
    auto* copy = new ShapeView(*view);
    // A viewer that tracks the mouse must never pick the frame up by hovering over it.
    EXPECT_FALSE(view->frame.isInMouseGrabberPool());
    // Checked on the copy as well, because a QGLViewer manipulated frame joins the pool when it is
    // constructed, so each constructor has to take it out.
    EXPECT_FALSE(copy->frame.isInMouseGrabberPool());

    first.setManipulatedFrame(&view->frame);
    // The second viewer is not the one the view was made with, so destroying the view has to clear
    // its frame out of other viewers too. A viewer keeps only a plain pointer, which would
    // otherwise be left dangling.
    second.setMouseGrabber(&view->frame);
    second.setManipulatedFrame(&copy->frame);
    ShapeView::destroy(view);
    // With the part gone the viewer falls back to its camera's frame, while the second viewer
    // keeps the copy's frame, since only pointers to the destroyed view may be dropped.
    EXPECT_EQ(first.manipulatedFrame(), first.camera()->frame());
    EXPECT_EQ(second.mouseGrabber(), nullptr);
    EXPECT_EQ(second.manipulatedFrame(), &copy->frame);
    ShapeView::destroy(copy);
    EXPECT_EQ(second.manipulatedFrame(), second.camera()->frame());
}
