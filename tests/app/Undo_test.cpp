/*
 * Exercises the undo history through the main view: parts are added, deleted or changed, Ctrl+Z
 * takes the last record back, and the tests then look at worldShapes, undoList, sketchingMode and
 * the views' manipulated frames. Undoing a deletion brings back the same ShapeView, while undoing
 * a change puts a snapshot in its place, so after that the part has to be fetched from worldShapes
 * again.
 */
#include "AppFixture.h"

#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "Undo.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QTest>

#include <iterator>
#include <vector>

namespace
{

class UndoTest : public AppFixture
{
protected:
    // The i-th of a row of small parts across the main view.
    ShapeView* addPart(int i)
    {
        return addPillowPart(mainView(), QRectF(80.0 + 45.0 * i, 120.0 + 20.0 * i, 80.0, 30.0));
    }

    // A click on the part in the main view makes it the current shape.
    void click(const ShapeView* part)
    {
        clickPart(mainView(), part);
        ASSERT_TRUE(hasCurrentShape());
        ASSERT_EQ(*currentShape, part);
    }

    void pressCtrlZ() { QTest::keyClick(mainView(), Qt::Key_Z, Qt::ControlModifier); }

    static std::vector<ShapeView*> world()
    {
        return std::vector<ShapeView*>(worldShapes.begin(), worldShapes.end());
    }
};

} // namespace

TEST_F(UndoTest, TwentyOneAdditionsUndoneTwentyOneTimesLeaveTheFirstPart)
{
    ShapeView* first = addPart(0);
    for (int i = 1; i < 21; ++i)
        addPart(i);
    EXPECT_EQ(worldShapes.size(), 21u);
    EXPECT_EQ(undoList.size(), size_t(kUndoLimit));

    // The first part's record was dropped when the 21st addition pushed the history past its
    // limit, so the last of these presses finds an empty history and the first part stays.
    for (int i = 0; i < 21; ++i)
        pressCtrlZ();
    EXPECT_EQ(world(), std::vector<ShapeView*>({ first }));
    EXPECT_TRUE(undoList.empty());
    EXPECT_EQ(sketchingMode, 0);
}

TEST_F(UndoTest, UndoingADeletionPutsTheSameViewBackInItsPlaceInEditingMode)
{
    struct Row {
        const char* name;
        int parts;
        int deleted;
    };
    const Row rows[] = { { "the middle one of three", 3, 1 }, { "the only one", 1, 0 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so history and world are emptied first; otherwise the
        // expected positions and sizes would count the previous row's parts.
        clearUndoList();
        clearWorld();
        for (int i = 0; i < row.parts; ++i)
            addPart(i);
        const std::vector<ShapeView*> before = world();
        ShapeView* target = before[size_t(row.deleted)];
        click(target);

        QTest::keyClick(mainView(), Qt::Key_Delete);
        EXPECT_EQ(worldShapes.size(), size_t(row.parts - 1));
        EXPECT_FALSE(hasCurrentShape());
        // With the part gone from the world, the view has to steer its camera again rather than
        // the part's frame.
        EXPECT_EQ(mainView()->manipulatedFrame(), mainView()->camera()->frame());
        ASSERT_NE(dynamic_cast<DeleteUndo*>(undoList.back()), nullptr);
        EXPECT_EQ(dynamic_cast<DeleteUndo*>(undoList.back())->index, row.deleted);
        const bool emptied = row.parts == 1;
        EXPECT_EQ(sketchingMode, emptied ? 1 : 0);
        EXPECT_EQ(mainView()->windowTitle(), emptied ? "3D View (Sketching mode)" : "3D View (Editing mode)");

        pressCtrlZ();
        EXPECT_EQ(world(), before);
        EXPECT_EQ(sketchingMode, 0);
        EXPECT_EQ(mainView()->windowTitle(), "3D View (Editing mode)");
        EXPECT_FALSE(hasCurrentShape());
        // Its lists were dropped with the deletion and come back with the next compile.
        EXPECT_NE(target->meshList, 0u);
    }
}

TEST_F(UndoTest, UndoingTheOnlyAdditionReturnsToSketching)
{
    addPart(0);
    ASSERT_EQ(sketchingMode, 0);
    pressCtrlZ();
    EXPECT_TRUE(worldShapes.empty());
    EXPECT_EQ(sketchingMode, 1);
    EXPECT_EQ(mainView()->windowTitle(), "3D View (Sketching mode)");
    // An empty history does nothing.
    pressCtrlZ();
    EXPECT_TRUE(worldShapes.empty());
}

TEST_F(UndoTest, ACompositeUndoesItsChildrenInOrder)
{
    // As attaching records it: the parent deleted from the front, the dragged part changed; the
    // dragged part's position is the one it had before the parent went.
    ShapeView* parent = addPart(0);
    ShapeView* dragged = addPart(1);
    auto* composite = new CompositeUndo;
    // Position 1 counts the parent, which is still in the world here. The deletion goes in front
    // so that it is undone first: with the dragged part alone, position 1 would lie outside the
    // world. The record is made before scale() below, so it holds the old size.
    composite->children.push_back(new GeneralUndo(1, dragged));
    composite->children.insert(composite->children.begin(), new DeleteUndo(0, parent));
    worldShapes.pop_front();
    const OpenMesh::Vec3d draggedPoint = dragged->shape->mesh.point(TriMesh::VertexHandle(0));
    dragged->scale(2.0);
    pushUndo(composite);

    pressCtrlZ();
    const std::vector<ShapeView*> after = world();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], parent);
    EXPECT_NE(after[1], dragged);
    EXPECT_EQ(after[1]->shape->mesh.point(TriMesh::VertexHandle(0)), draggedPoint);
}

TEST_F(UndoTest, RecordsAtPositionsOutsideTheWorldClampOrRefuse)
{
    ShapeView* kept = addPart(0);
    ShapeView* removed = addPart(1);
    worldShapes.pop_back();
    // The world holds one part, so position 7 is clamped to the end and the part comes back
    // second.
    pushUndo(new DeleteUndo(7, removed));
    pressCtrlZ();
    EXPECT_EQ(world(), std::vector<ShapeView*>({ kept, removed }));

    // Position 5 in a world of two parts is refused: `kept` itself stays, not a snapshot of it.
    pushUndo(new GeneralUndo(5, kept));
    pressCtrlZ();
    EXPECT_EQ(world(), std::vector<ShapeView*>({ kept, removed }));
}

TEST_F(UndoTest, ASideViewManipulatingAPartSurvivesItsDeletionTheRecordsDropAndUndo)
{
    showSideViewsNow();
    WorldView* side = sideViews()[0];
    // The wheel turn and redraw make the side view use its manipulated frame, which is where a
    // pointer left behind by a removed part would be read.
    auto wheelInTheSideView = [side]() {
        sendWheel(side, 120);
        side->grabFramebuffer();
    };

    // Deleted, then gone for good when its record is pushed out of the history.
    ShapeView* deleted = addPart(0);
    click(deleted);
    side->setManipulatedFrame(&deleted->frame);
    QTest::keyClick(mainView(), Qt::Key_Delete);
    EXPECT_EQ(side->manipulatedFrame(), side->camera()->frame());
    // These additions fill the history on their own, so the records of the part's addition and of
    // its deletion both fall out.
    for (int i = 1; i <= kUndoLimit; ++i)
        addPart(i);
    wheelInTheSideView();

    // Its addition undone.
    ShapeView* added = addPart(3);
    side->setManipulatedFrame(&added->frame);
    pressCtrlZ();
    EXPECT_EQ(side->manipulatedFrame(), side->camera()->frame());
    wheelInTheSideView();

    // Its change undone: the view recorded with the change goes on with the snapshot.
    ShapeView* changed = worldShapes.back();
    // Has to come before the GeneralUndo below, which records the view; the undo then hands the
    // side view the snapshot's frame instead of the camera's.
    changed->viewer = side;
    side->setManipulatedFrame(&changed->frame);
    pushUndo(new GeneralUndo(changed));
    changed->scale(1.5);
    pressCtrlZ();
    ASSERT_NE(worldShapes.back(), changed);
    EXPECT_EQ(side->manipulatedFrame(), &worldShapes.back()->frame);
    wheelInTheSideView();
}
