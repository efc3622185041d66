/*
 * Checks how the main view edits parts through keys, form controls and mouse drags, and that those
 * edits do no harm during a stroke, on an auto-repeating key or after an abandoned drag. The tests
 * put tubes into the world, choose a current shape where they need one, send events as a user
 * would and then compare the global lists worldShapes and undoList and the mesh points with what
 * they were before. Adding a tube already leaves an undo record, so expected record counts start
 * from the number of tubes.
 */
#include "AppFixture.h"
#include "FileDialogs.h"

#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <iterator>
#include <vector>

namespace
{

class WorldViewEditingTest : public AppFixture
{
protected:
    // A capped tube (two bones) placed in the main view's world, as a part from a sketch would be.
    ShapeView* addTube(SkinState state)
    {
        TubeFixture tube = makeCappedTube(state, 6, 8, 200.0, 30.0);
        // Lying across the view, in sketch pixels (turned a quarter about y, so still outwards).
        for (TriMesh::VertexHandle vh : tube.shape->mesh.vertices()) {
            OpenMesh::Vec3d& p = tube.shape->mesh.point(vh);
            // (x, y, z) becomes (400 + z, 300 + y, -x): (30, 0, 100) goes to (500, 300, -30). This
            // is a rotation and a shift, not a mirroring, so the faces keep their winding. The
            // right side is complete before p, a reference into the mesh, is overwritten.
            p = OpenMesh::Vec3d(400.0 + p[2], 300.0 + p[1], -p[0]);
        }
        // The joints take the same map as the vertices, and position and rest position are set
        // equal, so the tube starts unposed.
        for (TorSkeletonJoint* joint : tube.shape->skeleton.joints)
            joint->position = joint->restPosition = OpenMesh::Vec3d(
                400.0 + joint->position[2], 300.0 + joint->position[1], -joint->position[0]);
        tube.shape->setRestPositions();
        mainView()->addShape(tube.shape.release());
        return worldShapes.back();
    }

    static void makeCurrent(ShapeView* part)
    {
        // currentShape is an iterator into worldShapes, not a pointer; a part that is not in the
        // list would set it to the end iterator.
        currentShape = std::find(worldShapes.begin(), worldShapes.end(), part);
    }

    void sendKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
    {
        // QTest::keyClick has no way to mark a press as auto-repeated, so the event is built by
        // hand.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(mainView(), &press);
    }
};

// The keys that change the world or its history.
struct WorldKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
};
const WorldKey kWorldKeys[] = {
    { "Ctrl+Z", Qt::Key_Z, Qt::ControlModifier },
    { "Ctrl+B", Qt::Key_B, Qt::ControlModifier },
    { "Ctrl+L", Qt::Key_L, Qt::ControlModifier },
    { "Delete", Qt::Key_Delete, Qt::NoModifier },
    { "C", Qt::Key_C, Qt::NoModifier },
    { "Ctrl+C", Qt::Key_C, Qt::ControlModifier },
    { "Ctrl+S", Qt::Key_S, Qt::ControlModifier },
};

} // namespace

TEST_F(WorldViewEditingTest, KeysThatChangeTheWorldWaitWhileAStrokeIsDrawn)
{
    ShapeView* part = addTube(SkinState::SkinnedUnfinished);
    // Adding the tube left the world in editing mode; Space returns it to sketching, so that the
    // press below starts an outline.
    QTest::keyClick(mainView(), Qt::Key_Space);
    ASSERT_EQ(sketchingMode, 1);
    makeCurrent(part);
    const std::vector<OpenMesh::Vec3d> before = meshPoints(*part);

    const std::vector<QPoint> circle = circlePath(QPoint(300, 600), 80, 120);
    sendMouse(mainView(), QEvent::MouseButtonPress, circle.front(), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < circle.size() / 2; ++i)
        sendMouse(mainView(), QEvent::MouseMove, circle[i], Qt::NoButton, Qt::LeftButton);
    // If no stroke were running, the loop would test the keys in their ordinary state.
    ASSERT_TRUE(mainView()->strokeInProgress());
    for (const WorldKey& row : kWorldKeys) {
        SCOPED_TRACE(row.name);
        // A dialog, if one opened, would be cancelled.
        FileDialogAnswer cancel { QString() };
        QTest::keyClick(mainView(), Qt::Key(row.key), row.modifiers);
        EXPECT_FALSE(cancel.answered());
        // The tube's own record is the one in the undo list: Ctrl+Z would remove it, and a copy or
        // a smoothing would add to it. The tube was made with its skinning set-up unfinished, so
        // that finishing it would show too.
        EXPECT_EQ(worldShapes.size(), 1u);
        EXPECT_EQ(undoList.size(), 1u);
        EXPECT_EQ(meshPoints(*part), before);
        EXPECT_FALSE(part->shape->skinningSetupFinished);
    }
    for (size_t i = circle.size() / 2; i < circle.size(); ++i)
        sendMouse(mainView(), QEvent::MouseMove, circle[i], Qt::NoButton, Qt::LeftButton);
    sendMouse(mainView(), QEvent::MouseButtonRelease, circle.back(), Qt::LeftButton, Qt::NoButton);
    // The outline became a second part.
    EXPECT_EQ(worldShapes.size(), 2u);
}

TEST_F(WorldViewEditingTest, HeldDownCopyUndoAndSmoothingKeysDoNotRepeat)
{
    ShapeView* part = addTube(SkinState::SkinnedUnfinished);
    ShapeView* other = addTube(SkinState::NotSkinned);
    makeCurrent(part);
    const std::vector<OpenMesh::Vec3d> before = meshPoints(*part);
    for (const WorldKey& row : kWorldKeys) {
        // This leaves Ctrl+Z, Ctrl+B, C and Ctrl+C, each sent once as a repeat without a first
        // press.
        if (row.key == Qt::Key_L || row.key == Qt::Key_Delete || row.key == Qt::Key_S)
            continue;
        SCOPED_TRACE(row.name);
        sendKey(row.key, row.modifiers, true);
        EXPECT_EQ(worldShapes.size(), 2u);
        EXPECT_EQ(undoList.size(), 2u);
        EXPECT_EQ(meshPoints(*part), before);
    }
    // The first press acts.
    sendKey(Qt::Key_C, Qt::NoModifier, false);
    EXPECT_EQ(worldShapes.size(), 3u);
    // Comparing the pointers below, not just the count, shows that the undo took out the copy and
    // kept both tubes in order.
    sendKey(Qt::Key_Z, Qt::ControlModifier, false);
    EXPECT_EQ(std::vector<ShapeView*>(worldShapes.begin(), worldShapes.end()),
        std::vector<ShapeView*>({ part, other }));
}

TEST_F(WorldViewEditingTest, SmoothingIsUndoableAndASkinnedPartRestsInItsSmoothedForm)
{
    struct Row {
        const char* name;
        SkinState state;
        bool restsSmoothed;
    };
    const Row rows[] = {
        { "skinned with its set-up finished", SkinState::SkinnedFinished, true },
        { "not skinned", SkinState::NotSkinned, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeView* part = addTube(row.state);
        // A pose: a joint away from its rest position.
        TorSkeletonJoint* joint = *part->shape->skeleton.joints.begin();
        // Without this shift the joint would equal its rest position from the start, and the check
        // after smoothing could not tell the two rows apart.
        joint->position += OpenMesh::Vec3d(5.0, 0.0, 0.0);
        makeCurrent(part);
        const std::vector<OpenMesh::Vec3d> before = meshPoints(*part);
        // The count is taken anew in each pass, since the part of an earlier row stays in the
        // world.
        const size_t records = undoList.size();

        QTest::keyClick(mainView(), Qt::Key_B, Qt::ControlModifier);
        const std::vector<OpenMesh::Vec3d> smoothed = meshPoints(*part);
        EXPECT_NE(smoothed, before);
        ASSERT_EQ(undoList.size(), records + 1);
        const TriMesh& mesh = part->shape->mesh;
        const TriMesh::VertexHandle vh(0);
        // Vertex 0 serves as a sample. Both sides of the outer comparison are bools, so the row
        // that is not skinned requires the rest position to differ from the smoothed point.
        EXPECT_EQ(mesh.property(part->shape->restPositionHandle, vh) == mesh.point(vh), row.restsSmoothed);
        EXPECT_EQ(joint->restPosition == joint->position, row.restsSmoothed);

        QTest::keyClick(mainView(), Qt::Key_Z, Qt::ControlModifier);
        // The view is looked up again, so the check holds whether or not the undo keeps the object
        // that `part` points to; the tube of this row is the last in the list.
        EXPECT_EQ(meshPoints(*worldShapes.back()), before);
    }
}

TEST_F(WorldViewEditingTest, TheBoneIndexAndSkinningButtonActOnTheCurrentShapeOnly)
{
    SettingsForm& form = window->form();
    ShapeView* part = addTube(SkinState::NotSkinned);
    const auto& bones = part->shape->skeleton.bones;

    // Without a current shape nothing happens.
    form.boneIndexspinBox->setValue(1);
    EXPECT_EQ(part->highlightedBone, nullptr);
    form.deformWithSkelCheckBox->setChecked(false);
    form.skinningweightButton->click();
    EXPECT_FALSE(part->shape->isSkinned());
    EXPECT_FALSE(form.deformWithSkelCheckBox->isChecked());

    makeCurrent(part);
    // The box still holds 1 from above, so 0 is a change and is signalled; setting 1 again
    // straight away would send no signal.
    form.boneIndexspinBox->setValue(0);
    EXPECT_EQ(part->highlightedBone, *bones.begin());
    form.boneIndexspinBox->setValue(1);
    EXPECT_EQ(part->highlightedBone, *std::next(bones.begin()));
    // The tube has bones 0 and 1, so 7 names none and the highlight stays where it was.
    form.boneIndexspinBox->setValue(7);
    EXPECT_EQ(part->highlightedBone, *std::next(bones.begin()));

    form.skinningweightButton->click();
    EXPECT_TRUE(part->shape->isSkinned());
    EXPECT_TRUE(part->shape->skinningSetupFinished);
    EXPECT_TRUE(form.deformWithSkelCheckBox->isChecked());
}

TEST_F(WorldViewEditingTest, ASpinningPartIsRedrawnInEveryView)
{
    ShapeView* part = addTube(SkinState::NotSkinned);
    // A press on the part hands its frame to the view; key 1 spins it.
    const QPoint at = pointOnPart(*part, *mainView());
    sendMouse(mainView(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(mainView(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(mainView()->manipulatedFrame(), &part->frame);
    const QImage before = mainView()->grabFramebuffer();
    QTest::keyClick(mainView(), Qt::Key_1);
    // The spin runs on a timer, so the event loop has to run for the part to turn.
    QTest::qWait(300);
    part->frame.stopSpinning();
    // The scene holds the parts' placements: it must have been compiled again as the part turned.
    EXPECT_NE(mainView()->grabFramebuffer(), before);
}

TEST_F(WorldViewEditingTest, RAndAWithoutACurrentShapeGoToTheCamera)
{
    addTube(SkinState::NotSkinned);
    qglviewer::Camera* camera = mainView()->camera();
    const qglviewer::Vec start = camera->position();
    camera->setPosition(start + qglviewer::Vec(100.0, 50.0, 0.0));
    QTest::keyClick(mainView(), Qt::Key_R);
    EXPECT_LT((camera->position() - start).norm(), 1e-6);
    // A goes on to libQGLViewer, whose A toggles the axis display.
    const bool axis = mainView()->axisIsDrawn();
    QTest::keyClick(mainView(), Qt::Key_A);
    EXPECT_NE(mainView()->axisIsDrawn(), axis);
    // Delete without a current shape deletes nothing.
    QTest::keyClick(mainView(), Qt::Key_Delete);
    EXPECT_EQ(worldShapes.size(), 1u);
}

TEST_F(WorldViewEditingTest, ATrashArmedByAnAbandonedDragNeverDeletesALaterPart)
{
    ShapeView* kept = addTube(SkinState::NotSkinned);
    addTube(SkinState::NotSkinned);
    // A right drag of the newer part into the corner arms the trash, but Ctrl+Z takes that part
    // away before the release: there is no current shape to delete.
    const QPoint from = pointOnPart(*worldShapes.back(), *mainView());
    // About 7 pixels from the trash's centre at (width - 40, height - 40), well within its reach
    // of 100.
    const QPoint corner(mainView()->width() - 45, mainView()->height() - 45);
    sendMouse(mainView(), QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    sendMouse(mainView(), QEvent::MouseMove, corner, Qt::NoButton, Qt::RightButton);
    ASSERT_TRUE(mainView()->trashArmed());
    QTest::keyClick(mainView(), Qt::Key_Z, Qt::ControlModifier);
    sendMouse(mainView(), QEvent::MouseButtonRelease, corner, Qt::RightButton, Qt::NoButton);
    // Two tubes less the undone one: a second removal at the release would leave none.
    ASSERT_EQ(worldShapes.size(), 1u);

    // A left drag of the other part (left moves never touch the trash) keeps it.
    const QPoint at = pointOnPart(*kept, *mainView());
    dragAlong(mainView(), { at, at + QPoint(20, 0), at + QPoint(40, 0) });
    EXPECT_EQ(worldShapes.size(), 1u);
    EXPECT_FALSE(mainView()->trashArmed());
}
