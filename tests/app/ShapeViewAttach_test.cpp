/*
 * Checks how a dragged part finds something to attach to and what releasing it does to the world.
 * The search tests place bare skeletons and read the pending attachment, which is split over two
 * views: the type and partner on the dragged one, the target joint or bone on the other. Type 0 is
 * a snap to a bone end, 2 a joint pair, 3 a point on a bone and -1 nothing. The tube tests set
 * such an attachment up on skinned meshes, send a mouse release through attach, and check the
 * merge and its undo, or that a failure changes nothing.
 */
#include "PartChecks.h"
#include "GeometryHelpers.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "WeightChecks.h"
#include "World.h"
#include "WorldFixtures.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace
{

using qglviewer::Quaternion;
using qglviewer::Vec;

const double kPi = 3.14159265358979323846;

// A shape without faces whose skeleton is one joint at `at`.
std::unique_ptr<Shape3d> jointShape(const OpenMesh::Vec3d& at = OpenMesh::Vec3d(0.0, 0.0, 0.0))
{
    std::unique_ptr<Shape3d> shape(new Shape3d);
    // The constructor enters the joint in the skeleton it is given, so the pointer can be dropped
    // here; the tests read it back from skeleton.joints.
    new TorSkeletonJoint(&shape->skeleton, at, 0, -1);
    return shape;
}

// A shape without faces whose skeleton is one bone from `from` to `to`.
std::unique_ptr<Shape3d> boneShape(const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to)
{
    std::unique_ptr<Shape3d> shape(new Shape3d);
    auto* first = new TorSkeletonJoint(&shape->skeleton, from, 0, -1);
    auto* second = new TorSkeletonJoint(&shape->skeleton, to, 0, -1);
    new TorSkeletonBone(&shape->skeleton, first, second, 0);
    return shape;
}

// The shape's joint at `p` (shape coordinates), or null.
TorSkeletonJoint* jointAt(const ShapeView& view, const OpenMesh::Vec3d& p)
{
    for (TorSkeletonJoint* joint : view.shape->skeleton.joints) {
        if ((joint->position - p).norm() < 1e-9)
            return joint;
    }
    return nullptr;
}

// Parts in the world under the pixel camera of an unshown viewer, their shape coordinates placed
// by their frames alone.
class AttachTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The undo list and the world are globals that outlive a test, so both are emptied before
        // as well as after each one.
        clearUndoList();
        clearWorld();
        pixelCamera(viewer);
    }
    void TearDown() override
    {
        clearUndoList();
        clearWorld();
    }

    // Appends a view of `shape` whose shape coordinates are the world's turned by `rotation` and
    // moved by `position`.
    ShapeView* addPart(
        std::unique_ptr<Shape3d> shape, const Vec& position, const Quaternion& rotation = Quaternion())
    {
        // The placing constructor would scale the shape to the sketch; the frames are set here.
        auto* view = new ShapeView(new Shape3d, &viewer);
        // The empty shape only served the constructor. It is deleted before the pointer is
        // overwritten, or it would leak.
        delete view->shape;
        // The view holds a plain pointer, so the unique_ptr has to let go; otherwise the shape
        // would be deleted when this function returns.
        view->shape = shape.release();
        view->frame.setTranslationAndRotation(position, rotation);
        // With an identity here the tests can move a part through frame alone and convert its
        // points through final_frame.
        view->final_frame.setTranslationAndRotation(Vec(0.0, 0.0, 0.0), Quaternion());
        worldShapes.push_back(view);
        return view;
    }

    // A bone of 100 units along the parent's own x axis, the parent turned and moved in the world.
    ShapeView* addParentBone(double length = 100.0)
    {
        // Because the part is shifted and turned, a point has different shape and world
        // coordinates, and a result left in the wrong ones does not pass by chance.
        const OpenMesh::Vec3d end(length, 0.0, 0.0);
        return addPart(boneShape(OpenMesh::Vec3d(0.0, 0.0, 0.0), end), Vec(-40.0, 10.0, 5.0),
            Quaternion(Vec(0.0, 0.0, 1.0), 0.3));
    }

    // Holds the form whose splitThresholdSpinBox steers the search. Members are destroyed in
    // reverse order, so it outlives the viewer.
    ScopedSettingsForm settings;
    QGLViewer viewer;
};

// The limit counts along the bone, not in space: (30, 5, 0) is about 30.4 from joint0 and still
// snaps, while 30.01 along the bone gives type 3 with the fraction 30.01 / 100 = 0.3001. At 25 on
// a bone of 50 both ends are within reach, and joint0 is taken.
TEST_F(AttachTest, AJointSnapsToABoneEndWithinThirtyUnitsAndElseToThePointOnTheBone)
{
    struct Row {
        const char* name;
        double length;
        // Where the dragged joint is, in the parent's coordinates.
        OpenMesh::Vec3d at;
        int type;
        // 0: the bone's joint0, 1: its joint1 (type 0); the fraction along the bone (type 3).
        int end;
        double fraction;
    };
    const Row rows[] = {
        { "30 from joint0", 100.0, { 30.0, 5.0, 0.0 }, 0, 0, 0.0 },
        { "just past 30 from joint0", 100.0, { 30.01, 5.0, 0.0 }, 3, -1, 0.3001 },
        { "30 from joint1", 100.0, { 70.0, 5.0, 0.0 }, 0, 1, 0.0 },
        { "just past 30 from joint1", 100.0, { 69.99, -5.0, 3.0 }, 3, -1, 0.6999 },
        { "beyond joint1", 100.0, { 130.0, 0.0, 0.0 }, 0, 1, 0.0 },
        { "the middle of a bone shorter than 60", 50.0, { 25.0, 5.0, 0.0 }, 0, 0, 0.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Parts left from the row before would still be candidates for the search.
        clearWorld();
        ShapeView* parent = addParentBone(row.length);
        // inverseCoordinatesOf leads from the frame's own coordinates out to the world. The
        // dragged joint sits at the origin of an unturned part, so the part's position is also the
        // joint's.
        const Vec world = parent->final_frame.inverseCoordinatesOf(Vec(row.at[0], row.at[1], row.at[2]));
        ShapeView* dragged = addPart(jointShape(), world);
        TorSkeletonJoint* joint = *dragged->shape->skeleton.joints.begin();
        TorSkeletonBone* bone = *parent->shape->skeleton.bones.begin();

        ASSERT_TRUE(dragged->findAttachment());
        EXPECT_EQ(dragged->attachType, row.type);
        EXPECT_EQ(dragged->attachParent, parent);
        EXPECT_EQ(dragged->attachJoint, joint);
        // Drawn at its target: the snapped-to end, or the point on the bone.
        const OpenMesh::Vec3d drawn
            = toPoint(parent->final_frame.coordinatesOf(dragged->final_frame.inverseCoordinatesOf(
                Vec(dragged->attachOffset[0], dragged->attachOffset[1], dragged->attachOffset[2]))));
        // The drawn point went from the dragged shape out to the world and into the parent's
        // coordinates, so both branches compare it with the parent's own points.
        if (row.type == 0) {
            TorSkeletonJoint* end = row.end == 0 ? bone->joint0 : bone->joint1;
            EXPECT_EQ(parent->attachJoint, end);
            EXPECT_LT((drawn - end->position).norm(), 1e-9);
        } else {
            EXPECT_EQ(parent->attachBone, bone);
            // On the parent's own bone, at the fraction d1 / (d1 + d2).
            const OpenMesh::Vec3d expected = OpenMesh::Vec3d(row.length * row.fraction, 0.0, 0.0);
            EXPECT_LT((parent->attachPoint - expected).norm(), 1e-9);
            EXPECT_LT((drawn - expected).norm(), 1e-9);
        }
    }
}

TEST_F(AttachTest, TheScreenThresholdComesBeforeNearnessInSpace)
{
    addPart(boneShape(OpenMesh::Vec3d(0.0, 0.0, 0.0), OpenMesh::Vec3d(100.0, 0.0, 0.0)), Vec(0.0, 0.0, 0.0));
    // Near in space but 4 pixels off on screen; far in space, straight behind the bone on screen.
    const OpenMesh::Vec3d off(0.0, 4.0, 0.0);
    const OpenMesh::Vec3d behind(0.0, 0.0, -20.0);
    ShapeView* dragged = addPart(boneShape(off, behind), Vec(50.0, 0.0, 0.0));
    // With 3, the joint 4 pixels off is out of reach, and the one 20 units behind the bone, at 0
    // pixels, is taken. With 4 both pass, as the limit is inclusive, and the nearer in space wins:
    // 4 against 20.
    for (const int threshold : { 3, 4 }) {
        SCOPED_TRACE(threshold);
        settings.form().splitThresholdSpinBox->setValue(threshold);
        // A search can go on from what an earlier one left pending, as the joint pair in the next
        // test does, so each threshold starts afresh.
        dragged->clearAttachment();
        ASSERT_TRUE(dragged->findAttachment());
        EXPECT_EQ(dragged->attachType, 3);
        EXPECT_EQ(dragged->attachJoint, jointAt(*dragged, threshold == 3 ? behind : off));
    }
    // Nothing within reach: nothing pending.
    settings.form().splitThresholdSpinBox->setValue(0);
    dragged->frame.setPosition(Vec(50.0, 50.0, 0.0));
    // Nothing was cleared by hand this time: the failed search itself has to drop the type 3 found
    // before.
    EXPECT_FALSE(dragged->findAttachment());
    EXPECT_EQ(dragged->attachType, -1);
    EXPECT_EQ(dragged->attachParent, nullptr);
}

// Screen x is 400 plus world x here, so the bone's end is at 400 and the snap is found at 380.
// Going back to 375 passes that place and gives a pair; 385 does not. The sideways row ends about
// 32 units from the bone's end, farther than the 20 at which the snap was found, and stays a snap,
// so distance from the end alone does not decide.
TEST_F(AttachTest, PullingASnapBackPastWhereItWasFoundTurnsItIntoAJointPair)
{
    struct Row {
        const char* name;
        // Where the dragged joint goes after the snap found at (-20, 0) and a move to (-10, 0).
        Vec back;
        int type;
    };
    const Row rows[] = {
        { "back past the snap", Vec(-25.0, 0.0, 0.0), 2 },
        { "back, short of the snap", Vec(-15.0, 0.0, 0.0), 0 },
        { "away sideways", Vec(-12.0, 30.0, 0.0), 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearWorld();
        ShapeView* parent
            = addPart(boneShape(OpenMesh::Vec3d(0.0, 0.0, 0.0), OpenMesh::Vec3d(100.0, 0.0, 0.0)), Vec());
        TorSkeletonJoint* end = jointAt(*parent, OpenMesh::Vec3d(0.0, 0.0, 0.0));
        ShapeView* dragged = addPart(jointShape(), Vec(-20.0, 0.0, 0.0));
        TorSkeletonJoint* joint = *dragged->shape->skeleton.joints.begin();
        ASSERT_TRUE(dragged->findAttachment());
        ASSERT_EQ(dragged->attachType, 0);
        // The searches must follow each other on the same view without clearAttachment: the later
        // ones depend on where the snap was found.
        dragged->frame.setPosition(Vec(-10.0, 0.0, 0.0));
        ASSERT_TRUE(dragged->findAttachment());
        EXPECT_EQ(dragged->attachType, 0);
        // The move to -10 brings snapClosest to 390, while snapAnchor stays at 380, where the snap
        // began.
        EXPECT_NEAR(dragged->snapClosest.x, 390.0, 1e-6);
        EXPECT_NEAR(dragged->snapAnchor.x, 380.0, 1e-6);

        dragged->frame.setPosition(row.back);
        ASSERT_TRUE(dragged->findAttachment());
        EXPECT_EQ(dragged->attachType, row.type);
        if (row.type == 2) {
            EXPECT_EQ(dragged->pairJoint, joint);
            EXPECT_EQ(parent->pairJoint, end);
            // A pair is kept in pairJoint of both views and a snap in attachJoint, so the change
            // of type has to empty the snap's fields on both sides.
            EXPECT_EQ(dragged->attachJoint, nullptr);
            EXPECT_EQ(parent->attachJoint, nullptr);
            // A joint pair stays while Shift is held, wherever the part goes.
            dragged->frame.setPosition(Vec(60.0, 3.0, 0.0));
            EXPECT_TRUE(dragged->findAttachment());
            EXPECT_EQ(dragged->attachType, 2);
        } else {
            EXPECT_EQ(dragged->attachJoint, joint);
            EXPECT_EQ(parent->attachJoint, end);
        }
    }
}

TEST_F(AttachTest, JointPairsAttachWithin200Units)
{
    struct Row {
        const char* name;
        double distance;
        double limit;
        int type;
    };
    const Row rows[] = {
        { "at 200", 200.0, 5000.0, 2 },
        { "at 200.1", 200.1, 5000.0, -1 },
        { "beyond the limit", 100.0, 99.0, -1 },
        { "at one place", 0.0, 5000.0, 2 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearWorld();
        ShapeView* other
            = addPart(boneShape(OpenMesh::Vec3d(0.0, 0.0, 0.0), OpenMesh::Vec3d(0.0, -300.0, 0.0)),
                Vec(100.0, 0.0, 0.0));
        ShapeView* dragged = addPart(jointShape(), Vec(100.0 + row.distance, 0.0, 0.0));
        // The distance comes back even where no pair is set: 200.1 when the joints are too far
        // apart, and 100 against a limit of 99. Only attachType tells whether a pair was made.
        EXPECT_NEAR(dragged->findJointPair(other, row.limit), row.distance, 1e-9);
        EXPECT_EQ(dragged->attachType, row.type);
        EXPECT_EQ(dragged->attachParent, row.type == 2 ? other : nullptr);
        if (row.type == 2) {
            EXPECT_EQ(other->pairJoint, jointAt(*other, OpenMesh::Vec3d(0.0, 0.0, 0.0)));
        }
    }
    // A part without joints has no pair.
    clearWorld();
    ShapeView* empty = addPart(std::unique_ptr<Shape3d>(new Shape3d), Vec());
    ShapeView* dragged = addPart(jointShape(), Vec());
    // With no joints to measure, the result equals the limit passed in, so a caller cannot take it
    // for a nearer pair.
    EXPECT_EQ(dragged->findJointPair(empty, 5000.0), 5000.0);
    EXPECT_EQ(dragged->attachType, -1);
}

TEST_F(AttachTest, AWorldOfOnePartHasNothingToAttachTo)
{
    ShapeView* alone
        = addPart(boneShape(OpenMesh::Vec3d(0.0, 0.0, 0.0), OpenMesh::Vec3d(100.0, 0.0, 0.0)), Vec());
    EXPECT_FALSE(alone->findAttachment());
    EXPECT_EQ(alone->attachType, -1);
    QMouseEvent release(
        QEvent::MouseButtonRelease, QPointF(0, 0), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    alone->attach(&release);
    EXPECT_TRUE(undoList.empty());
    EXPECT_EQ(worldShapes.size(), 1u);
}

// Two tubes of the world: a thick one (`parent`) along x from the origin to (200, 0, 0), and a
// thin one (`dragged`) along y with its tip joint at `tip`, a little turned about its own axis so
// that no vertex of one lies on the other's surface.
struct TubePair {
    ShapeView* parent = nullptr;
    ShapeView* dragged = nullptr;
    // At 0, 100 and 200 along the world's x axis. The joints belong to the parent's shape, not to
    // this struct.
    TorSkeletonJoint* parentJoints[3] = {};
    TorSkeletonJoint* draggedTip = nullptr;
};

class AttachingTubesTest : public AttachTest
{
protected:
    TubePair addTubes(const Vec& tip)
    {
        TubePair pair;
        TubeFixture thick = makeCappedTube(SkinState::SkinnedFinished, 21, 16, 200.0, 30.0);
        TubeFixture thin = makeCappedTube(SkinState::SkinnedFinished, 21, 12, 200.0, 15.0);
        // Copying the pointers before the shape is moved is enough: the move hands on the same
        // Shape3d, so its joints stay valid.
        for (int j = 0; j < 3; ++j)
            pair.parentJoints[j] = thick.joints[j];
        pair.draggedTip = thin.joints[0];
        // The fixture builds its tube along z; a quarter turn about y lays it along x.
        pair.parent = addPart(std::move(thick.shape), Vec(), Quaternion(Vec(0.0, 1.0, 0.0), kPi / 2.0));
        // The right-hand rotation acts first: 0.1 radians about the tube's own z axis, then a
        // quarter turn about x that takes z to y.
        pair.dragged = addPart(std::move(thin.shape), tip,
            Quaternion(Vec(1.0, 0.0, 0.0), -kPi / 2.0) * Quaternion(Vec(0.0, 0.0, 1.0), 0.1));
        return pair;
    }

    void release(ShapeView* view, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(
            QEvent::MouseButtonRelease, QPointF(0, 0), Qt::RightButton, Qt::NoButton, modifiers);
        // A failed merge is reported only as printed text that the tests can search, so the output
        // is kept for them and for their failure messages.
        testing::internal::CaptureStdout();
        view->attach(&event);
        output = testing::internal::GetCapturedStdout();
    }

    std::string output;
};

// A pending snap of the dragged tube's tip onto the parent's middle joint.
void pendSnapToMiddleJoint(TubePair& pair)
{
    // Filling the fields by hand also allows a snap the search would not make: in the failure test
    // the tip is 50 along the bone from the middle joint, past the limit of 30.
    pair.dragged->attachType = 0;
    pair.dragged->attachJoint = pair.draggedTip;
    pair.dragged->attachParent = pair.parent;
    pair.parent->attachJoint = pair.parentJoints[1];
}

void pendJointPair(TubePair& pair)
{
    // The limit of 5000 is far above the distances here, so it rules nothing out. For a tip at
    // (100, 20, 0) the nearest parent joint is the middle one, 20 away.
    pair.dragged->findJointPair(pair.parent, 5000.0);
}

struct AttachCase {
    // Becomes part of the test's name, so it has to be unique and without spaces.
    const char* name;
    Vec tip;
    Qt::KeyboardModifiers modifiers;
    // Sets the pending attachment up.
    std::function<void(TubePair&)> pend;
    // 1 where two joints apart are paired or the tip lands within a bone, 0 where it meets an
    // existing joint. It serves as an upper bound, not as an exact count.
    int bonesAdded;
};

class AttachKindsTest : public AttachingTubesTest, public ::testing::WithParamInterface<AttachCase>
{
};

TEST_P(AttachKindsTest, LeavesOneClosedPartAndOneUndoBringsBothBack)
{
    TubePair pair = addTubes(GetParam().tip);
    // Copies made before the release, since the merge changes the shapes and the undo is measured
    // against their old state.
    const Shape3d parentBefore(*pair.parent->shape);
    const Shape3d draggedBefore(*pair.dragged->shape);
    const Vec draggedAt = pair.dragged->frame.position();
    const size_t bones
        = pair.parent->shape->skeleton.bones.size() + pair.dragged->shape->skeleton.bones.size();
    GetParam().pend(pair);

    release(pair.dragged, GetParam().modifiers);
    ASSERT_EQ(worldShapes.size(), 1u) << output;
    // The dragged view lives on as the merged part, and the parent's view leaves the world.
    ASSERT_EQ(worldShapes.front(), pair.dragged);
    const Shape3d& merged = *pair.dragged->shape;
    EXPECT_TRUE(isClosedOrientedSurface(merged.mesh));
    EXPECT_TRUE(isSkeletonTree(merged.skeleton));
    EXPECT_TRUE(hasValidWeights(merged, false, 1e-9));
    // This matters for joints at one place, where a bone linking the two would have no length.
    for (const TorSkeletonBone* bone : merged.skeleton.bones)
        EXPECT_GT((bone->joint1->position - bone->joint0->position).norm(), 1e-6);
    // The pruning may take unused branches away, never add any but the attachment's own.
    EXPECT_LE(merged.skeleton.bones.size(), bones + GetParam().bonesAdded);
    EXPECT_EQ(pair.dragged->attachType, -1);
    EXPECT_EQ(pair.dragged->attachParent, nullptr);
    EXPECT_EQ(selectedShapeIndex, 0);
    ASSERT_EQ(undoList.size(), 1u);

    // The record stays in the list while it undoes. It is deleted before pop_back, which would
    // drop the pointer without freeing it.
    undoList.back()->undo();
    delete undoList.back();
    undoList.pop_back();
    ASSERT_EQ(worldShapes.size(), 2u);
    // The parts are looked up in worldShapes again, which also checks that their old order is
    // back: the parent first, the dragged part last.
    expectSameShape(parentBefore, *worldShapes.front()->shape);
    expectSameShape(draggedBefore, *worldShapes.back()->shape);
    EXPECT_LT((worldShapes.back()->frame.position() - draggedAt).norm(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AttachKindsTest,
    testing::Values(
        AttachCase { "SnapToABoneEnd", Vec(100.0, 8.0, 3.0), Qt::NoModifier, pendSnapToMiddleJoint, 0 },
        AttachCase {
            "SnapMeetingHalfway", Vec(100.0, 0.0, 6.0), Qt::ControlModifier, pendSnapToMiddleJoint, 0 },
        AttachCase { "JointToJoint", Vec(100.0, 20.0, 0.0), Qt::NoModifier, pendJointPair, 1 },
        AttachCase { "JointsAtOnePlace", Vec(100.0, 0.0, 0.0), Qt::NoModifier, pendJointPair, 0 },
        AttachCase { "PointOnABone", Vec(50.0, 5.0, 0.0), Qt::NoModifier,
            [](TubePair& pair) {
                // At 50 along the parent's bone from 0 to 100 both ends are farther than the 30 of
                // a snap, so the search settles on a point of the bone.
                ASSERT_TRUE(pair.dragged->findAttachment());
                ASSERT_EQ(pair.dragged->attachType, 3);
            },
            1 }),
    [](const testing::TestParamInfo<AttachCase>& info) { return std::string(info.param.name); });

TEST_F(AttachingTubesTest, AFailedAttachOfEachKindChangesNeitherPart)
{
    struct Row {
        const char* name;
        std::function<void(TubePair&)> pend;
    };
    const Row rows[] = {
        { "snap to a bone end", pendSnapToMiddleJoint },
        { "snap meeting halfway", pendSnapToMiddleJoint },
        { "joint to joint", pendJointPair },
        { "point on a bone", [](TubePair& pair) { ASSERT_TRUE(pair.dragged->findAttachment()); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearWorld();
        clearUndoList();
        TubePair pair = addTubes(Vec(50.0, 20.0, 0.0));
        // An opening in the dragged tube, far from the parent: no merge can take it.
        TriMesh& mesh = pair.dragged->shape->mesh;
        mesh.delete_face(TriMesh::FaceHandle(static_cast<int>(mesh.n_faces()) - 1), false);
        // delete_face only marks the face; this call removes it. Both come before the copies, so
        // the comparison below expects the opened tube.
        mesh.garbage_collection();
        const Shape3d parentBefore(*pair.parent->shape);
        const Shape3d draggedBefore(*pair.dragged->shape);
        const Vec draggedAt = pair.dragged->frame.position();
        row.pend(pair);
        // An ASSERT inside pend leaves only the lambda, so the pending state is checked here too.
        // A release with nothing pending would also leave both parts unchanged.
        ASSERT_NE(pair.dragged->attachType, -1);

        // The row's name picks the modifier, so this text has to stay the same as in the table;
        // otherwise the row would repeat the plain snap.
        release(pair.dragged,
            std::string(row.name) == "snap meeting halfway" ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_NE(output.find("Merging failed!\n"), std::string::npos) << output;
        ASSERT_EQ(worldShapes.size(), 2u);
        EXPECT_EQ(worldShapes.front(), pair.parent);
        expectSameShape(parentBefore, *pair.parent->shape);
        expectSameShape(draggedBefore, *pair.dragged->shape);
        EXPECT_LT((pair.dragged->frame.position() - draggedAt).norm(), 1e-9);
        EXPECT_TRUE(undoList.empty());
        EXPECT_EQ(pair.dragged->attachType, -1);
        // Each view holds a share of the pending state, so a failed attach has to clear the
        // parent's fields along with the dragged part's.
        EXPECT_EQ(pair.parent->attachJoint, nullptr);
        EXPECT_EQ(pair.parent->attachBone, nullptr);
    }
}

} // namespace
