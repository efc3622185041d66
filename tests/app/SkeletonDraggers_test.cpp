/*
 * Simulates mouse presses and drags on the skeleton of a tube shape, and checks which dragger or
 * toggle answers and what it does to joints, bones and the inverse kinematics chain. A test sets
 * the camera, wraps the tube fixture in a view, presses at the projected position of a joint or
 * bone, then moves and releases the dragger it got back. Results are compared in screen pixels
 * where the mouse matters, and in shape coordinates where lengths or untouched joints do. The view
 * takes the shape over from the fixture, whose joint and bone pointers then refer into the view's
 * shape.
 */
#include "ChainDragger.h"
#include "GeometryHelpers.h"
#include "IKChain.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "SkelRot.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WorldDragger.h"
#include "WorldFixtures.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{

using qglviewer::Camera;
using qglviewer::Quaternion;
using qglviewer::Vec;

// The same view turned obliquely over the scene, orthographic or perspective, so that the depth of
// a joint matters.
void obliqueCamera(QGLViewer& viewer, Camera::Type type)
{
    pixelCamera(viewer);
    Camera& camera = *viewer.camera();
    camera.setType(type);
    camera.setPosition(Vec(350.0, 250.0, 800.0));
    camera.setUpVector(Vec(0.1, 1.0, -0.2));
    camera.lookAt(Vec(-20.0, 10.0, 30.0));
}

// The capped tube of length 200 and radius 30 across the view in sketch pixels: joints at
// (400, 300), (500, 300) and (600, 300), placed by the viewer where it was sketched.
std::unique_ptr<ShapeView> placedTube(QGLViewer& viewer, TubeFixture& tube)
{
    tube = makeCappedTube(SkinState::SkinnedFinished, 6, 8, 200.0, 30.0);
    // Turns the tube's own z axis into the screen's x: a joint at (0, 0, 100) lands at (500, 300,
    // 0). The map is a quarter turn and a shift without mirroring, so the faces keep their
    // orientation.
    auto across = [](const OpenMesh::Vec3d& p) { return OpenMesh::Vec3d(400.0 + p[2], 300.0 + p[1], -p[0]); };
    for (TriMesh::VertexHandle vh : tube.shape->mesh.vertices())
        tube.shape->mesh.point(vh) = across(tube.shape->mesh.point(vh));
    // Rest and current positions get the same value, so the skeleton starts unposed and a later
    // difference between the two comes from a dragger.
    for (TorSkeletonJoint* joint : tube.shape->skeleton.joints)
        joint->position = joint->restPosition = across(joint->position);
    tube.shape->setRestPositions();
    // The fixture's own shape pointer is null from here on; tests reach the shape through
    // view->shape.
    return std::make_unique<ShapeView>(tube.shape.release(), &viewer);
}

// The tube with its shape coordinates made the world's, so that under the pixel camera a joint
// at (x, y, 0) shows exactly at (400 + x, 300 - y); the joints are then placed by the test.
std::unique_ptr<ShapeView> tubeInWorldCoordinates(QGLViewer& viewer, TubeFixture& tube)
{
    std::unique_ptr<ShapeView> view = placedTube(viewer, tube);
    // Both frames become the identity, so the placement that was worked out when the view was
    // built no longer applies and joint coordinates can be read as world coordinates.
    view->frame.setTranslationAndRotation(Vec(0.0, 0.0, 0.0), Quaternion());
    view->final_frame.setTranslationAndRotation(Vec(0.0, 0.0, 0.0), Quaternion());
    return view;
}

// Runs `body` on a tube placed under an oblique orthographic camera, then under a perspective one.
void underObliqueCameras(
    const std::function<void(Camera::Type, QGLViewer&, TubeFixture&, std::unique_ptr<ShapeView>&)>& body)
{
    for (Camera::Type type : { Camera::ORTHOGRAPHIC, Camera::PERSPECTIVE }) {
        SCOPED_TRACE(type == Camera::ORTHOGRAPHIC ? "orthographic" : "perspective");
        // The viewer, tube and view are new for each camera type, so a drag under one projection
        // leaves nothing behind for the other. The view is declared last and therefore destroyed
        // first, while the viewer it points to still exists.
        QGLViewer viewer;
        obliqueCamera(viewer, type);
        TubeFixture tube;
        std::unique_ptr<ShapeView> view = placedTube(viewer, tube);
        body(type, viewer, tube, view);
    }
}

// Sends a press straight to the view, without a window or event loop. The result is null when the
// press starts no drag, which includes the presses that only toggle a selection or a mark.
PointDragger* press(ShapeView& view, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(at), button, button, modifiers);
    return view.mousePressEvent(&event);
}

// Rounding moves the result off the joint's true projection by a fraction of a pixel, so drag
// tests compare displacements from the press instead of absolute positions.
QPoint shownAt(const ShapeView& view, const QGLViewer& viewer, const TorSkeletonJoint* joint)
{
    return rounded(onScreen(view, viewer, joint->position));
}

// Compares the components exactly, on purpose without a tolerance: it shows that an orientation
// was not written anew. The negated quaternion, though the same rotation, would count as
// different.
bool sameQuaternion(const Quaternion& a, const Quaternion& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace

TEST(SkeletonDraggers, ThePixelCameraShowsAWorldUnitAsAPixel)
{
    QGLViewer viewer;
    pixelCamera(viewer);
    // Nothing is painted here, so the matrices that the projection reads have to be computed by
    // hand first.
    viewer.camera()->computeModelViewMatrix();
    viewer.camera()->computeProjectionMatrix();
    const Vec origin = viewer.camera()->projectedCoordinatesOf(Vec(0.0, 0.0, 0.0));
    const Vec corner = viewer.camera()->projectedCoordinatesOf(Vec(100.0, 50.0, 0.0));
    EXPECT_NEAR(origin.x, 400.0, 1e-9);
    EXPECT_NEAR(origin.y, 300.0, 1e-9);
    EXPECT_NEAR(corner.x, 500.0, 1e-9);
    // World y points up and screen y down, so the corner at y = 50 shows at 300 - 50 = 250.
    EXPECT_NEAR(corner.y, 250.0, 1e-9);
}

// Presses on the tube's end joint with a new view for each row. The casts give null for a null
// dragger as well, so the same checks serve the rows that start no drag.
TEST(SkeletonDraggers, EachButtonWithItsExactModifierMakesItsDraggerOrToggle)
{
    enum Kind { None, Mover, Rotator, Chain };
    struct Row {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        Kind kind;
        bool selectsBone;
        bool marksJoint;
    };
    const Row rows[] = {
        { "Ctrl+right moves a joint", Qt::RightButton, Qt::ControlModifier, Mover, false, false },
        { "Alt+right drags a chain", Qt::RightButton, Qt::AltModifier, Chain, false, false },
        { "Ctrl+left turns a bone", Qt::LeftButton, Qt::ControlModifier, Rotator, false, false },
        { "Shift+left selects a bone", Qt::LeftButton, Qt::ShiftModifier, None, true, false },
        { "Alt+left marks a joint", Qt::LeftButton, Qt::AltModifier, None, false, true },
        { "Ctrl+Shift+right is not exactly Ctrl", Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier,
            None, false, false },
        { "Ctrl+Alt+left is not exactly Ctrl", Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, None,
            false, false },
        { "right alone", Qt::RightButton, Qt::NoModifier, None, false, false },
        { "left alone", Qt::LeftButton, Qt::NoModifier, None, false, false },
        { "Ctrl+middle", Qt::MiddleButton, Qt::ControlModifier, None, false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QGLViewer viewer;
        pixelCamera(viewer);
        TubeFixture tube;
        std::unique_ptr<ShapeView> view = placedTube(viewer, tube);
        TorSkeleton& skeleton = view->shape->skeleton;
        // A start joint is marked beforehand because a chain needs one, and because a row that
        // marks the pressed joint then shows as a change from the first joint to the third.
        skeleton.chainStart = tube.joints[0];

        PointDragger* dragger
            = press(*view, shownAt(*view, viewer, tube.joints[2]), row.button, row.modifiers);
        EXPECT_EQ(dragger != nullptr, row.kind != None);
        EXPECT_EQ(dynamic_cast<WorldDragger*>(dragger) != nullptr, row.kind == Mover);
        EXPECT_EQ(dynamic_cast<SkelRot*>(dragger) != nullptr, row.kind == Rotator);
        EXPECT_EQ(dynamic_cast<ChainDragger*>(dragger) != nullptr, row.kind == Chain);
        EXPECT_EQ(skeleton.chain != nullptr, row.kind == Chain);
        // The end joint belongs to the last bone alone, so there is no doubt which bone a
        // selecting press should find.
        EXPECT_EQ(view->selectedBone, row.selectsBone ? tube.bones[1] : nullptr);
        EXPECT_EQ(skeleton.chainStart, row.marksJoint ? tube.joints[2] : tube.joints[0]);
        if (dragger)
            dragger->release();
        // For the chain row this checks that release removed the chain; for the others, that none
        // was made.
        EXPECT_EQ(skeleton.chain, nullptr);
    }
}

TEST(SkeletonDraggers, ShiftAndAltLeftToggleTheSelectedBoneAndTheMarkedJoint)
{
    QGLViewer viewer;
    pixelCamera(viewer);
    TubeFixture tube;
    std::unique_ptr<ShapeView> view = placedTube(viewer, tube);
    TorSkeleton& skeleton = view->shape->skeleton;
    const QPoint onFirstBone
        = (shownAt(*view, viewer, tube.joints[0]) + shownAt(*view, viewer, tube.joints[1])) / 2;
    // 30 pixels below the joint, beyond the 10 pixels at which the joint mover stops picking.
    // Marking a joint reaches further than that.
    const QPoint onSecondJoint = shownAt(*view, viewer, tube.joints[1]) + QPoint(0, 30);

    press(*view, onFirstBone, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedBone, tube.bones[0]);
    press(*view, onFirstBone, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedBone, nullptr);
    // Selects the bone once more, so that the press into empty space has a selection to clear.
    press(*view, onFirstBone, Qt::LeftButton, Qt::ShiftModifier);
    // 500 pixels or more from every bone: nothing is under the press, and the selection goes.
    press(*view, onFirstBone + QPoint(0, 500), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedBone, nullptr);

    press(*view, onSecondJoint, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(skeleton.chainStart, tube.joints[1]);
    // A press on another joint moves the mark there directly; only a second press on the joint
    // already marked clears it.
    press(*view, shownAt(*view, viewer, tube.joints[2]), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(skeleton.chainStart, tube.joints[2]);
    press(*view, shownAt(*view, viewer, tube.joints[2]), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(skeleton.chainStart, nullptr);
}

// The reach is 10 pixels, measured as a straight distance and exclusive: 9.9 picks, while an
// offset of (6, 8) gives exactly sqrt(36 + 64) = 10 and does not, although each component alone is
// below 10.
TEST(SkeletonDraggers, AJointIsPickedStrictlyWithinReachAndByJointSetOrderOnATie)
{
    struct Row {
        const char* name;
        // Where the first joint shows relative to the press at (400, 300), in pixels.
        double dx;
        double dy;
        bool picked;
    };
    const Row rows[] = {
        { "9.9 pixels to the right", 9.9, 0.0, true },
        { "10 pixels to the right", 10.0, 0.0, false },
        { "9.9 pixels up", 0.0, 9.9, true },
        { "10 pixels along a diagonal", 6.0, 8.0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QGLViewer viewer;
        pixelCamera(viewer);
        TubeFixture tube;
        std::unique_ptr<ShapeView> view = tubeInWorldCoordinates(viewer, tube);
        tube.joints[0]->position = OpenMesh::Vec3d(row.dx, row.dy, 0.0);
        // The other two joints lie 100 and 200 pixels from the press, so they can't be picked in
        // place of the first.
        tube.joints[1]->position = OpenMesh::Vec3d(100.0, 0.0, 0.0);
        tube.joints[2]->position = OpenMesh::Vec3d(200.0, 0.0, 0.0);
        std::unique_ptr<PointDragger> dragger(
            press(*view, QPoint(400, 300), Qt::RightButton, Qt::ControlModifier));
        auto* mover = dynamic_cast<WorldDragger*>(dragger.get());
        EXPECT_EQ(mover != nullptr, row.picked);
        if (mover) {
            EXPECT_EQ(mover->joint, tube.joints[0]);
        }
    }

    // Two joints 5 pixels away either side: the first of the joint set wins wherever it lies.
    for (int swap = 0; swap < 2; ++swap) {
        QGLViewer viewer;
        pixelCamera(viewer);
        TubeFixture tube;
        std::unique_ptr<ShapeView> view = tubeInWorldCoordinates(viewer, tube);
        // The two joints swap sides in the second round, both staying sqrt(9 + 16) = 5 pixels
        // away. A choice that depended on the side would then change, while the order of the set
        // does not.
        const double side = swap ? -1.0 : 1.0;
        tube.joints[0]->position = OpenMesh::Vec3d(3.0 * side, 4.0 * side, 0.0);
        tube.joints[1]->position = OpenMesh::Vec3d(-3.0 * side, -4.0 * side, 0.0);
        tube.joints[2]->position = OpenMesh::Vec3d(200.0, 0.0, 0.0);
        std::unique_ptr<PointDragger> dragger(
            press(*view, QPoint(400, 300), Qt::RightButton, Qt::ControlModifier));
        auto* mover = dynamic_cast<WorldDragger*>(dragger.get());
        ASSERT_NE(mover, nullptr);
        // The set holds pointers and so is ordered by address, which can differ from run to run.
        // The expected joint is therefore looked up in the set rather than assumed to be
        // joints[0].
        const std::set<TorSkeletonJoint*>& joints = view->shape->skeleton.joints;
        EXPECT_EQ(mover->joint, *std::find_if(joints.begin(), joints.end(), [&](TorSkeletonJoint* j) {
            return j == tube.joints[0] || j == tube.joints[1];
        }));
    }
}

TEST(SkeletonDraggers, TheBoneRotatorOnAJointTakesItsFirstBoneAndAJointWithoutBonesTurnsNothing)
{
    QGLViewer viewer;
    pixelCamera(viewer);
    TubeFixture tube;
    std::unique_ptr<ShapeView> view = tubeInWorldCoordinates(viewer, tube);
    tube.joints[0]->position = OpenMesh::Vec3d(-100.0, 0.0, 0.0);
    tube.joints[1]->position = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    tube.joints[2]->position = OpenMesh::Vec3d(100.0, 0.0, 0.0);
    {
        std::unique_ptr<PointDragger> dragger(
            press(*view, QPoint(400, 300), Qt::LeftButton, Qt::ControlModifier));
        auto* rotator = dynamic_cast<SkelRot*>(dragger.get());
        ASSERT_NE(rotator, nullptr);
        // The middle joint has two bones, and the rotator takes whichever comes first in its
        // container. The pivot is that bone's far end, and jointIndex tells which end of the bone
        // was pressed.
        TorSkeletonBone* first = *tube.joints[1]->bones.begin();
        EXPECT_EQ(rotator->bone, first);
        EXPECT_EQ(rotator->pivot, first->otherJoint(tube.joints[1]));
        EXPECT_EQ(rotator->jointIndex, first->joint0 == tube.joints[1] ? 0 : 1);
    }
    // A joint of no bone nearest to the press, another one with bones still within reach.
    new TorSkeletonJoint(&view->shape->skeleton, OpenMesh::Vec3d(0.0, 0.0, 0.0), 0, -1);
    // The joint with bones is now 30 pixels away and the one without is right under the press. The
    // first bone even runs through the press, from x = -100 to 30, so the null result shows that
    // the nearest joint decides and nothing else stands in for it.
    tube.joints[1]->position = OpenMesh::Vec3d(30.0, 0.0, 0.0);
    EXPECT_EQ(press(*view, QPoint(400, 300), Qt::LeftButton, Qt::ControlModifier), nullptr);
}

TEST(SkeletonDraggers, TheJointMoverKeepsTheJointUnderTheMouseAndTurnsOnlyTheBonesAtIt)
{
    underObliqueCameras([](Camera::Type, QGLViewer& viewer, TubeFixture& tube,
                            std::unique_ptr<ShapeView>& view) {
        const OpenMesh::Vec3d first = tube.joints[0]->position;
        const OpenMesh::Vec3d middle = tube.joints[1]->position;
        const Quaternion unturned = tube.bones[0]->orientation;
        const Vec start = onScreen(*view, viewer, tube.joints[2]->position);
        const QPoint at = rounded(start);

        PointDragger* dragger = press(*view, at, Qt::RightButton, Qt::ControlModifier);
        ASSERT_NE(dynamic_cast<WorldDragger*>(dragger), nullptr);
        for (int i = 1; i <= 8; ++i) {
            // Multiplying before dividing makes the eighth step land exactly on (40, 25); the
            // steps before it round to whole pixels, the first one to (5, 3).
            const QPoint mouse = at + QPoint(40, 25) * i / 8;
            dragger->move(mouse.x(), mouse.y());
            const Vec shown = onScreen(*view, viewer, tube.joints[2]->position);
            // The press was rounded, so it is the joint's displacement that has to match the
            // mouse's, not its position. The offset between joint and mouse at the press is kept
            // through the drag.
            EXPECT_LT(
                std::hypot(shown.x - start.x - (mouse - at).x(), shown.y - start.y - (mouse - at).y()), 0.5)
                << i;
            // An unchanged projected depth means that the joint slides in a plane parallel to the
            // screen, under perspective too.
            EXPECT_NEAR(shown.z, start.z, 1e-6);
        }
        dragger->release();
        EXPECT_EQ(tube.joints[0]->position, first);
        EXPECT_EQ(tube.joints[1]->position, middle);
        EXPECT_TRUE(sameQuaternion(tube.bones[0]->orientation, unturned));
        // The bone at the joint turned from its rest direction onto its new one.
        const Vec rest = toVec(tube.joints[2]->restPosition - tube.joints[1]->restPosition).unit();
        const Vec now = toVec(tube.joints[2]->position - tube.joints[1]->position).unit();
        EXPECT_LT((tube.bones[1]->orientation.rotate(rest) - now).norm(), 1e-5);
        // Guards the check above against passing on a bone that hardly turned: 0.05 between unit
        // vectors is about 3 degrees.
        EXPECT_GT((rest - now).norm(), 0.05);
    });
}

TEST(SkeletonDraggers, TheBoneRotatorTurnsByTheAngleSweptAboutThePivot)
{
    underObliqueCameras([](Camera::Type type, QGLViewer& viewer, TubeFixture& tube,
                            std::unique_ptr<ShapeView>& view) {
        const OpenMesh::Vec3d first = tube.joints[0]->position;
        const OpenMesh::Vec3d pivotPosition = tube.joints[1]->position;
        const double length = (tube.joints[2]->position - pivotPosition).norm();
        const Vec pivot = onScreen(*view, viewer, pivotPosition);
        const Vec tip = onScreen(*view, viewer, tube.joints[2]->position);
        // Near the tip, on the bone.
        const QPoint at = rounded(pivot + 0.9 * (tip - pivot));
        // Screen y points down, so growing angles run clockwise as seen. Differences are not
        // wrapped, so the sweep must not cross the direction straight left of the pivot, where
        // atan2 jumps between 180 and -180 degrees.
        auto angleOf = [&](double x, double y) { return std::atan2(y - pivot.y, x - pivot.x); };
        const double tipAngle = angleOf(tip.x, tip.y);

        PointDragger* dragger = press(*view, at, Qt::LeftButton, Qt::ControlModifier);
        auto* rotator = dynamic_cast<SkelRot*>(dragger);
        ASSERT_NE(rotator, nullptr);
        EXPECT_EQ(rotator->bone, tube.bones[1]);
        EXPECT_EQ(rotator->pivot, tube.joints[1]);
        const double radius = std::hypot(at.x() - pivot.x, at.y() - pivot.y);
        const double from = angleOf(at.x(), at.y());
        QPoint mouse = at;
        for (int i = 1; i <= 6; ++i) {
            // Six steps of 5 degrees carry the mouse 30 degrees round the pivot at the radius of
            // the press.
            const double angle = from + i * (M_PI / 36.0);
            mouse = QPoint(int(std::lround(pivot.x + radius * std::cos(angle))),
                int(std::lround(pivot.y + radius * std::sin(angle))));
            dragger->move(mouse.x(), mouse.y());
        }
        dragger->release();
        // Measured from the last pixel the mouse really reached, because rounding to whole pixels
        // makes the sweep differ slightly from 30 degrees.
        const double swept = angleOf(mouse.x(), mouse.y()) - from;
        const Vec turned = onScreen(*view, viewer, tube.joints[2]->position);
        // A turn about the viewing direction keeps its angle in an orthographic picture. Under
        // perspective, a tip at another depth than the pivot is scaled differently, so the angle
        // shown may deviate more.
        const double tolerance = type == Camera::ORTHOGRAPHIC ? 0.5 : 3.0;
        EXPECT_NEAR((angleOf(turned.x, turned.y) - tipAngle) * 180.0 / M_PI, swept * 180.0 / M_PI, tolerance);
        // A pure rotation leaves the bone's length alone; the bound is relative to that length.
        EXPECT_NEAR((tube.joints[2]->position - pivotPosition).norm(), length, 1e-6 * length);
        EXPECT_EQ(tube.joints[0]->position, first);
        EXPECT_EQ(tube.joints[1]->position, pivotPosition);
    });
}

TEST(SkeletonDraggers, TheChainTargetFollowsTheMouseAtTheEndJointsDepthAndReleaseLeavesNoChain)
{
    QGLViewer viewer;
    obliqueCamera(viewer, Camera::PERSPECTIVE);
    TubeFixture tube;
    std::unique_ptr<ShapeView> view = placedTube(viewer, tube);
    TorSkeleton& skeleton = view->shape->skeleton;
    const QPoint at = shownAt(*view, viewer, tube.joints[2]);

    // Without a marked joint there is no chain, but the picked joint is still its end.
    EXPECT_EQ(press(*view, at, Qt::RightButton, Qt::AltModifier), nullptr);
    EXPECT_EQ(skeleton.chainEnd, tube.joints[2]);
    EXPECT_EQ(skeleton.chain, nullptr);

    skeleton.chainStart = tube.joints[0];
    PointDragger* dragger = press(*view, at, Qt::RightButton, Qt::AltModifier);
    auto* chainDragger = dynamic_cast<ChainDragger*>(dragger);
    ASSERT_NE(chainDragger, nullptr);
    IKChain* chain = skeleton.chain;
    ASSERT_EQ(chainDragger->chain, chain);
    // The target starts exactly on the end joint and not on the rounded press, so the chain has no
    // jump to make when the drag begins.
    EXPECT_EQ(chain->targetPoint, tube.joints[2]->position);
    // Both ends count: the marked joint, the middle one and the picked one.
    EXPECT_EQ(chain->jointCount(), 3);
    // The view direction is taken from world into shape coordinates, where the chain keeps its
    // axis. The joints thus turn about the line of sight.
    const Vec towardsScene = view->final_frame.transformOf(viewer.camera()->viewDirection());
    EXPECT_LT((toVec(chain->rotationAxis) - towardsScene.unit()).norm(), 1e-6);

    const Vec target = onScreen(*view, viewer, chain->targetPoint);
    // Across the last bone and a little back, within its reach.
    dragger->move(at.x() - 3, at.y() - 15);
    const Vec moved = onScreen(*view, viewer, chain->targetPoint);
    EXPECT_NEAR(moved.x - target.x, -3.0, 1e-3);
    EXPECT_NEAR(moved.y - target.y, -15.0, 1e-3);
    EXPECT_NEAR(moved.z, target.z, 1e-6);
    // The end joint went after the target.
    const Vec end = onScreen(*view, viewer, tube.joints[2]->position);
    // One move need not bring the joint all the way. The drag is sqrt(9 + 225), about 15.3 pixels
    // long, and the joint must end within half of that, about 7.6 pixels, which a joint left in
    // place would miss.
    EXPECT_LT(std::hypot(end.x - moved.x, end.y - moved.y), 0.5 * std::hypot(3.0, 15.0));

    dragger->release();
    EXPECT_EQ(skeleton.chain, nullptr);
    // Release drops the chain but keeps both of its end joints, so the mark is still there for
    // another drag.
    EXPECT_EQ(skeleton.chainStart, tube.joints[0]);
    EXPECT_EQ(skeleton.chainEnd, tube.joints[2]);
}
