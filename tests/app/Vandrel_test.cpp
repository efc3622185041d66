/*
 * Drives the 2D sketch view with wheel, key and mouse events and checks its zoom, pan, options,
 * strokes and sketched shape. An outline gets into the view by a left-button drag, by acceptStroke
 * or from a file, and once accepted it becomes the current sketched shape, which blocks further
 * drawing until Clear removes it. Handles can be found only after a frame has been drawn, because
 * drawing fills drawnDraggables, so the handle tests grab the framebuffer before they press.
 * Refitting and clearing empty that list again, and pointers taken from it must not be used
 * afterwards.
 */
#include "AppFixture.h"

#include "Draggable.h"
#include "LinearCylinderAxis.h"
#include "OutlineFixtures.h"
#include "ShapeStroke.h"
#include "SketchBranch.h"
#include "SketchedShape.h"
#include "Vandrel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// The expected values follow zoom * 1.1^(delta / 120), kept within 0.01 to 100. Half a notch from
// 2.0 gives 2.0 * 1.1^0.5, about 2.098.
TEST(ZoomAfterWheel, MultipliesByOnePointOnePerNotchAndStaysInItsRange)
{
    struct Row {
        const char* name;
        double zoom;
        // In Qt's wheel units, eighths of a degree, where one notch of a common mouse wheel is
        // 120.
        int delta;
        double expected;
    };
    // The two huge turns are 100 notches each, a factor of about 13780, so both would end far
    // outside the range without the limits.
    const Row rows[] = {
        { "one notch in", 1.0, 120, 1.1 },
        { "one notch out", 1.0, -120, 1.0 / 1.1 },
        { "half a notch", 2.0, 60, 2.0 * std::sqrt(1.1) },
        { "no turn", 3.0, 0, 3.0 },
        { "a huge turn in stops at 100", 50.0, 120 * 100, 100.0 },
        { "a huge turn out stops at 1/100", 0.02, -120 * 100, 0.01 },
    };
    for (const Row& row : rows)
        EXPECT_NEAR(zoomAfterWheel(row.zoom, row.delta), row.expected, 1e-12) << row.name;

    // The most negative delta is the strongest turn out. Zoom must never reach zero, because
    // multiplying could not bring it back from there.
    double zoom = 1.0;
    for (int i = 0; i < 1000; ++i)
        zoom = zoomAfterWheel(zoom, std::numeric_limits<int>::min());
    EXPECT_GT(zoom, 0.0);
}

using VandrelTest = AppFixture;

TEST_F(VandrelTest, OptionActionsStartWithTheirTextsGroupsAndChecks)
{
    Vandrel* view = window->sketchView();
    struct Row {
        QAction* action;
        const char* text;
        // Null means that the action belongs to no group, so choosing a fitter cannot uncheck it.
        QActionGroup* group;
        bool checked;
    };
    const Row rows[] = {
        { view->drawTriangulationAction, "Draw &Triangulation", view->drawingActions, false },
        { view->drawSkeletonAction, "Draw &Skeleton", view->drawingActions, false },
        { view->drawCylindersAction, "Draw &Cylinders", view->drawingActions, false },
        { view->drawCapAction, "Draw Ca&p", view->drawingActions, false },
        { view->drawBezierAction, "Draw &Bezier", view->drawingActions, false },
        { view->simpleAction, "&Simple", view->fitterActions, false },
        { view->simpleLinearAction, "S&imple linear", view->fitterActions, true },
        { view->linearAction, "&Linear", view->fitterActions, false },
        { view->simplifyToNumAction, "simplifyto&Num()", nullptr, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The ampersands are part of the text: they mark the mnemonic letters, so moving one fails
        // the row.
        EXPECT_EQ(row.action->text().toStdString(), row.text);
        EXPECT_TRUE(row.action->isCheckable());
        EXPECT_EQ(row.action->isChecked(), row.checked);
        EXPECT_EQ(row.action->actionGroup(), row.group);
    }
    EXPECT_FALSE(view->drawingActions->isExclusive());
    EXPECT_TRUE(view->fitterActions->isExclusive());
    EXPECT_EQ(view->fitterChoice(), FitterChoice::SimpleLinear);
    EXPECT_TRUE(view->simplifyToNum());
    EXPECT_EQ(view->sketchMode(), 8);

    // The menu lists everything but "Draw Ca&p", in this order, with two separators.
    std::vector<std::string> listed;
    // Separators are listed as "|" so that their places are compared along with the order of the
    // actions.
    for (QAction* action : view->menu->actions())
        listed.push_back(action->isSeparator() ? "|" : action->text().toStdString());
    const std::vector<std::string> expected = { "|", "Draw &Triangulation", "Draw &Skeleton",
        "Draw &Cylinders", "Draw &Bezier", "|", "&Simple", "S&imple linear", "&Linear", "simplifyto&Num()" };
    EXPECT_EQ(listed, expected);
}

TEST_F(VandrelTest, WheelZoomsAndKeyRRestoresTheView)
{
    Vandrel* view = window->sketchView();
    // Two notches in give 1.1 * 1.1 = 1.21, and one notch out divides that back to 1.1.
    sendWheel(view, 240);
    EXPECT_NEAR(view->zoomFactor(), 1.21, 1e-12);
    sendWheel(view, -120);
    EXPECT_NEAR(view->zoomFactor(), 1.1, 1e-12);

    for (Qt::KeyboardModifiers modifiers :
        { Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier) }) {
        // Three notches move the zoom away from 1 in both passes, so the second pass does not
        // merely find what the first one restored.
        sendWheel(view, 360);
        QTest::keyClick(view, Qt::Key_R, modifiers);
        // Exact equality is intended: the key has to set the zoom to 1, while undoing the wheel
        // step by step could leave a rounding error.
        EXPECT_EQ(view->zoomFactor(), 1.0);
        EXPECT_EQ(view->panOffset()[0], 0.0);
        EXPECT_EQ(view->panOffset()[1], 0.0);
    }
}

TEST_F(VandrelTest, KeyBTogglesTheBackground)
{
    Vandrel* view = window->sketchView();
    ASSERT_FALSE(view->isBackgroundVisible());
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_TRUE(view->isBackgroundVisible());
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_FALSE(view->isBackgroundVisible());
}

namespace
{

// The 2D sketch view shown at a working size, so that it can be drawn and drawn into.
class SketchViewInputTest : public AppFixture
{
protected:
    // The base fixture must run first because it creates the window. The window starts minimized,
    // so it is restored, resized and waited for before its size is read. A fatal failure in here
    // makes GoogleTest skip the test body.
    void SetUp() override
    {
        AppFixture::SetUp();
        window->showNormal();
        window->resize(1000, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        view = window->sketchView();
        // The paths and presses below use fixed pixel positions, such as a circle around (400,
        // 300), and need a view large enough to contain them.
        ASSERT_GT(view->width(), 800);
        ASSERT_GT(view->height(), 550);
    }

    // Hands an outline over as a 3D view would (the stroke is given up).
    bool handOver(const std::vector<qglviewer::Vec>& points)
    {
        auto* stroke = new ShapeStroke(view);
        stroke->points = points;
        return view->acceptStroke(stroke, mainView());
    }

    // The point on screen where an outline point is drawn: zoom * p + pan.
    QPoint onScreen(const OpenMesh::Vec3d& p) const
    {
        // With zoom 1.21 and pan (40, 30), the outline point (100, 100) lands on pixel (161, 151).
        // Rounding to the nearest pixel keeps the error to half a pixel in each direction, where a
        // plain cast would cut off up to a whole one.
        return QPoint(int(std::lround(view->zoomFactor() * p[0] + view->panOffset()[0])),
            int(std::lround(view->zoomFactor() * p[1] + view->panOffset()[1])));
    }

    // The sampled axes of the sketched shape's branches.
    std::vector<std::vector<OpenMesh::Vec3d>> axes() const
    {
        // The points are copied, so a result stays usable after a refit has deleted the pieces it
        // came from, and two results can be compared by value.
        std::vector<std::vector<OpenMesh::Vec3d>> result;
        for (const SketchBranch& branch : view->currentSketchedShape()->branches) {
            result.push_back(branch.axis);
            result.push_back(branch.simplifiedAxis);
        }
        return result;
    }

    // The list mixes kinds of draggables, so the cast picks out the first axis. The result is null
    // when no axis was drawn, and it is only good until the next refit or Clear.
    LinearCylinderAxis* firstDrawnAxis() const
    {
        for (Draggable* draggable : drawnDraggables) {
            if (auto* axis = dynamic_cast<LinearCylinderAxis*>(draggable))
                return axis;
        }
        return nullptr;
    }

    Vandrel* view = nullptr;
};

} // namespace

TEST_F(SketchViewInputTest, EveryThirdMoveWhileDrawingAddsAPoint)
{
    sendMouse(view, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(view->isDrawingStroke());
    ASSERT_EQ(view->currentStroke()->pointCount(), 1);
    // Moves 3 and 6 add to the stroke; the press has already placed the first point.
    const bool grows[] = { false, false, true, false, false, true };
    for (int i = 0; i < 6; ++i) {
        const int before = view->currentStroke()->pointCount();
        // A Qt move event names no button as its cause, only the buttons held down, hence NoButton
        // followed by LeftButton. Steps of 40 pixels make each move a real change of position.
        sendMouse(view, QEvent::MouseMove, QPoint(100 + 40 * (i + 1), 100), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(view->currentStroke()->pointCount() > before, grows[i]) << "move " << i + 1;
    }
}

TEST_F(SketchViewInputTest, AClosedOutlineBecomesTheSketchedShapeAndARefusedOneIsEmptied)
{
    dragAlong(view, circlePath(QPoint(400, 300), 150, 450));
    EXPECT_FALSE(view->isDrawingStroke());
    const ShapeStroke* stroke = view->currentStroke();
    ASSERT_GT(stroke->pointCount(), 16);
    EXPECT_FALSE(stroke->drawing);
    ASSERT_NE(view->currentSketchedShape(), nullptr);
    // The shape takes over the points of the stroke unchanged.
    EXPECT_EQ(view->currentSketchedShape()->polygon, stroke->points);
    EXPECT_TRUE(view->currentSketchedShape()->valid);

    // With a sketched shape no new outline can be drawn; Clear removes it.
    dragAlong(view, circlePath(QPoint(300, 300), 100, 300));
    // Compares the pointers: the second drag must not have replaced the stroke object.
    EXPECT_EQ(view->currentStroke(), stroke);
    window->form().clearButton->click();
    EXPECT_EQ(view->currentSketchedShape(), nullptr);
    EXPECT_EQ(view->currentStroke()->pointCount(), 0);

    // Too few points for the fairing setting: the stroke is emptied and kept.
    dragAlong(view, { QPoint(100, 100), QPoint(120, 100), QPoint(140, 100), QPoint(160, 100) });
    EXPECT_EQ(view->currentSketchedShape(), nullptr);
    EXPECT_EQ(view->currentStroke()->pointCount(), 0);
    EXPECT_FALSE(view->isDrawingStroke());
}

TEST_F(SketchViewInputTest, OnlyTheLeftButtonActs)
{
    for (Qt::MouseButton button : { Qt::RightButton, Qt::MiddleButton }) {
        // This is the same path that yields a shape with the left button in the test above, so the
        // button is the only difference.
        dragAlong(view, circlePath(QPoint(400, 300), 150, 450), button);
        EXPECT_EQ(view->currentSketchedShape(), nullptr);
        EXPECT_EQ(view->currentStroke()->pointCount(), 0);
        EXPECT_EQ(view->panOffset()[0], 0.0);
        EXPECT_EQ(view->panOffset()[1], 0.0);
    }
}

TEST_F(SketchViewInputTest, AfterPanAndZoomAPressOnADrawnHandlePicksAndDragsIt)
{
    ASSERT_TRUE(handOver(OutlineFixtures::ellipse()) || view->currentSketchedShape());
    ASSERT_NE(view->currentSketchedShape(), nullptr);
    ASSERT_FALSE(view->currentSketchedShape()->branches.empty());
    // Without this box the axes are not drawn, and a handle that is not drawn cannot be picked.
    window->form().draw_cylinder_axis_checkBox->setChecked(true);

    // A press far from every handle pans; the wheel zooms.
    dragAlong(view, { QPoint(20, 20), QPoint(40, 30), QPoint(60, 50) });
    // The pan is the last position minus the first: (60 - 20, 50 - 20) = (40, 30).
    EXPECT_EQ(view->panOffset()[0], 40.0);
    EXPECT_EQ(view->panOffset()[1], 30.0);
    sendWheel(view, 240);
    ASSERT_NEAR(view->zoomFactor(), 1.21, 1e-12);

    // Draws a frame with the new pan and zoom, so that the handles on record match what the press
    // aims at.
    view->grabFramebuffer();
    LinearCylinderAxis* axis = firstDrawnAxis();
    ASSERT_NE(axis, nullptr);
    // Points at the end stored in the axis itself, so the drag shows through it, while the copy
    // below keeps the old position.
    OpenMesh::Vec3d* end = axis->p0;
    const OpenMesh::Vec3d before = *end;
    const QPoint press = onScreen(before);
    ASSERT_TRUE(view->rect().contains(press));

    // In outline units this is the shift divided by the zoom: 24 / 1.21 is about 19.8 and -12 /
    // 1.21 about -9.9. The tolerance of 1.5 leaves room for rounding to whole pixels.
    const QPoint shift(24, -12);
    dragAlong(view, { press, press + shift / 2, press + shift });
    // The end point followed the cursor in outline coordinates; the view did not pan.
    EXPECT_NEAR((*end)[0], before[0] + shift.x() / 1.21, 1.5);
    EXPECT_NEAR((*end)[1], before[1] + shift.y() / 1.21, 1.5);
    EXPECT_EQ(view->panOffset()[0], 40.0);
    EXPECT_EQ(view->panOffset()[1], 30.0);
}

TEST_F(SketchViewInputTest, ADragInProgressIsLetGoBeforeTheShapeIsRefittedOrCleared)
{
    handOver(OutlineFixtures::threeArmedStar());
    ASSERT_NE(view->currentSketchedShape(), nullptr);
    window->form().draw_cylinder_axis_checkBox->setChecked(true);
    view->grabFramebuffer();
    LinearCylinderAxis* axis = firstDrawnAxis();
    ASSERT_NE(axis, nullptr);
    const QPoint press = onScreen(*axis->p0);

    // The points slider refits (deleting every piece) while the handle is held; the moves that
    // follow, with and without a button, must not reach the deleted piece.
    sendMouse(view, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QList<QSlider*> sliders = window->findChildren<QSlider*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(sliders.size(), 2);
    // The slider starts at 5, so 3 is a change and its signal fires.
    sliders[1]->setValue(3);
    EXPECT_TRUE(drawnDraggables.empty());
    // Taken after the refit and before the moves, so any effect of the moves on the new pieces
    // would break the equality below.
    const std::vector<std::vector<OpenMesh::Vec3d>> refitted = axes();
    sendMouse(view, QEvent::MouseMove, press + QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, press + QPoint(20, 10), Qt::NoButton, Qt::NoButton);
    sendMouse(view, QEvent::MouseButtonRelease, press + QPoint(20, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(axes(), refitted);

    // Again, with Clear while the handle is held.
    view->grabFramebuffer();
    ASSERT_NE(firstDrawnAxis(), nullptr);
    sendMouse(
        view, QEvent::MouseButtonPress, onScreen(*firstDrawnAxis()->p0), Qt::LeftButton, Qt::LeftButton);
    window->form().clearButton->click();
    EXPECT_TRUE(drawnDraggables.empty());
    sendMouse(view, QEvent::MouseMove, press + QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, press + QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view->currentSketchedShape(), nullptr);
}

TEST_F(SketchViewInputTest, StrokeFilesAreChosenByTheirNameAndAFailedLoadChangesNothing)
{
    QTemporaryDir dir;
    handOver(OutlineFixtures::ellipse());
    ASSERT_NE(view->currentSketchedShape(), nullptr);
    // A copy, because Clear removes the shape that owns the polygon.
    const std::vector<qglviewer::Vec> outline = view->currentSketchedShape()->polygon;

    struct Row {
        const char* name;
        bool xml;
    };
    // The upper-case name shows that letter case does not matter, and the last row that an
    // extension other than "xml" gives the plain format.
    const Row rows[] = { { "outline.xml", true }, { "OUTLINE.XML", true }, { "outline.str", false },
        { "outline.txt", false } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(row.name);
        // Saving needs a sketched shape. The first row uses the one handed over and each later row
        // the one loaded by the row before.
        ASSERT_TRUE(view->saveStrokeFile(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The first byte tells the formats apart, since the XML files begin with "<".
        EXPECT_EQ(file.peek(1) == "<", row.xml);
        file.close();

        // Cleared first, so that the shape found after loading can only have come from the file.
        window->form().clearButton->click();
        ASSERT_TRUE(view->loadStrokeFile(path));
        ASSERT_NE(view->currentSketchedShape(), nullptr);
        ASSERT_EQ(view->currentSketchedShape()->polygon.size(), outline.size());
        // Compared with the original outline rather than the previous row, so losses adding up
        // over the four round trips would be caught.
        for (size_t i = 0; i < outline.size(); ++i)
            EXPECT_LT((view->currentSketchedShape()->polygon[i] - outline[i]).norm(), 1e-9);
        EXPECT_TRUE(view->currentSketchedShape()->valid);
    }

    // A file that cannot be read leaves no empty shape behind to block drawing.
    window->form().clearButton->click();
    EXPECT_FALSE(view->loadStrokeFile(dir.filePath("missing.xml")));
    EXPECT_EQ(view->currentSketchedShape(), nullptr);
    // With no sketched shape there is nothing to write, and saving reports failure.
    EXPECT_FALSE(view->saveStrokeFile(dir.filePath("nothing.xml")));
    dragAlong(view, circlePath(QPoint(400, 300), 150, 450));
    EXPECT_NE(view->currentSketchedShape(), nullptr);
}
