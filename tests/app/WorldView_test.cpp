/*
 * Drives the views of a running application window with keys, wheel and mouse, and checks the
 * modes, cameras, side views, trash, grid, state files and strokes that answer. Some state is
 * shared by the views, such as sketchingMode, showSideViews and showGrid, while titles, cameras
 * and strokes in progress belong to a single view. A drawn outline starts as the view's current
 * stroke and on release passes to the sketch view, where it is analysed and becomes a part. The
 * last tests follow that path, including a refused outline, a mode switch halfway and a cut path.
 */
#include "AppFixture.h"

#include "ShapeStroke.h"
#include "SketchedShape.h"
#include "Vandrel.h"
#include "World.h"
#include "WorldView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{

// Runs a test step inside a fresh directory, so the viewer's state file and snapshots land there.
class ScopedCurrentDirectory
{
public:
    ScopedCurrentDirectory()
        : previous_(QDir::currentPath())
    {
        QDir::setCurrent(dir_.path());
    }
    // The body runs before the members are destroyed, so the process has left the temporary
    // directory by the time QTemporaryDir removes it.
    ~ScopedCurrentDirectory() { QDir::setCurrent(previous_); }
    // Hidden files are counted because libQGLViewer's state file has a name that starts with a
    // dot; subdirectories are not counted.
    int fileCount() const
    {
        return static_cast<int>(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size());
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};

double distance(const qglviewer::Vec& a, const qglviewer::Vec& b)
{
    return (a - b).norm();
}

} // namespace

using WorldViewTest = AppFixture;

TEST_F(WorldViewTest, SpaceSwitchesBetweenSketchingAndEditingWithTheTitle)
{
    ASSERT_EQ(sketchingMode, 1);
    QTest::keyClick(mainView(), Qt::Key_Space);
    EXPECT_EQ(sketchingMode, 0);
    EXPECT_EQ(mainView()->windowTitle(), "3D View (Editing mode)");
    QTest::keyClick(mainView(), Qt::Key_Space);
    EXPECT_EQ(sketchingMode, 1);
    EXPECT_EQ(mainView()->windowTitle(), "3D View (Sketching mode)");

    // The mode is the world's; the title changes only on the view where it was switched.
    WorldView* side = sideViews()[1];
    // The key takes the shared mode from 1 to 0, so the main view's title now lags behind it.
    QTest::keyClick(side, Qt::Key_Space);
    EXPECT_EQ(sketchingMode, 0);
    EXPECT_EQ(side->windowTitle(), "3D View (Editing mode)");
    EXPECT_EQ(mainView()->windowTitle(), "3D View (Sketching mode)");
}

TEST_F(WorldViewTest, KeySShowsAndHidesTheSideViewsButNeverTheMainView)
{
    QTest::keyClick(mainView(), Qt::Key_S);
    EXPECT_TRUE(showSideViews);
    // The layout gives the new views their sizes through events, so these have to run before
    // widths are measured.
    QApplication::processEvents();
    // Shown means given room: the right column was laid out empty and must not stay collapsed.
    for (WorldView* side : sideViews()) {
        EXPECT_TRUE(side->isVisible());
        EXPECT_GT(side->width(), 100);
        EXPECT_GT(side->height(), 100);
    }
    EXPECT_TRUE(mainView()->isVisible());

    // From a side view too; with other modifiers than exactly Ctrl as well.
    QTest::keyClick(sideViews()[0], Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(showSideViews);
    for (WorldView* side : sideViews())
        EXPECT_FALSE(side->isVisible());
    EXPECT_TRUE(mainView()->isVisible());
}

TEST_F(WorldViewTest, ToggleKeysFlipTheirFormBoxesAndWorldFlags)
{
    SettingsForm& form = window->form();
    struct Row {
        const char* name;
        Qt::Key key;
        // A function rather than a value, so that the state is read afresh after each key press.
        std::function<bool()> state;
    };
    const Row rows[] = {
        { "W wireframe", Qt::Key_W, [&] { return form.wireFrameCheckBox->isChecked(); } },
        { "K skeleton", Qt::Key_K, [&] { return form.draw3dSkeletonCheckBox->isChecked(); } },
        { "T transparency", Qt::Key_T, [] { return transparencyMode; } },
        { "X axis overlay", Qt::Key_X, [] { return drawAxisOverlay; } },
        { "F3 grid", Qt::Key_F3, [] { return showGrid; } },
        { "G background", Qt::Key_G, [this] { return mainView()->isBackgroundVisible(); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing with the state found here makes the row independent of its default, and the
        // second press puts that state back before the next row.
        const bool before = row.state();
        QTest::keyClick(mainView(), row.key);
        EXPECT_NE(row.state(), before);
        QTest::keyClick(mainView(), row.key);
        EXPECT_EQ(row.state(), before);
    }
}

TEST_F(WorldViewTest, PTogglesTheCameraTypeAndRResetsTheCamera)
{
    qglviewer::Camera* camera = mainView()->camera();
    const qglviewer::Vec start = camera->position();

    QTest::keyClick(mainView(), Qt::Key_P);
    EXPECT_EQ(camera->type(), qglviewer::Camera::PERSPECTIVE);
    QTest::keyClick(mainView(), Qt::Key_P);
    EXPECT_EQ(camera->type(), qglviewer::Camera::ORTHOGRAPHIC);

    // Both position and direction are changed, since a reset that restored just one of them would
    // pass with the other left alone.
    camera->setPosition(qglviewer::Vec(300, 200, 100));
    camera->setViewDirection(qglviewer::Vec(1, 0, 0));
    QTest::keyClick(mainView(), Qt::Key_R);
    EXPECT_LT(distance(camera->position(), start), 1e-6);
    EXPECT_LT(distance(camera->viewDirection(), qglviewer::Vec(0, 0, -1)), 1e-9);
}

TEST_F(WorldViewTest, ScrollLockLetsTheSideCamerasRotateAndLocksThemAgain)
{
    showSideViewsNow();
    const std::vector<WorldView*> sides = sideViews();
    // The pointers are kept so that the second press can be checked to bring back the very same
    // constraints, not new ones.
    std::vector<const qglviewer::Constraint*> own;
    for (WorldView* side : sides) {
        ASSERT_NE(side->camera()->frame()->constraint(), nullptr);
        own.push_back(side->camera()->frame()->constraint());
    }

    QTest::keyClick(mainView(), Qt::Key_ScrollLock);
    for (WorldView* side : sides)
        EXPECT_EQ(side->camera()->frame()->constraint(), nullptr);
    EXPECT_EQ(mainView()->camera()->frame()->constraint(), nullptr);

    QTest::keyClick(mainView(), Qt::Key_ScrollLock);
    for (size_t i = 0; i < sides.size(); ++i)
        EXPECT_EQ(sides[i]->camera()->frame()->constraint(), own[i]);
    EXPECT_EQ(mainView()->camera()->frame()->constraint(), nullptr);
}

TEST(WheelScaleFactor, IsOnePointOnePerNotchAndAlwaysPositiveAndFinite)
{
    struct Row {
        const char* name;
        int delta;
        double expected;
    };
    // Expected values are 1.1 to the power of the whole notches, 120 units each, with the
    // remainder dropped towards zero: 119 and -119 both count as no notch, and 360 gives 1.1^3 =
    // 1.331.
    const Row rows[] = {
        { "no turn", 0, 1.0 },
        { "less than a notch", 119, 1.0 },
        { "less than a notch back", -119, 1.0 },
        { "one notch", 120, 1.1 },
        { "one notch back", -120, 1.0 / 1.1 },
        { "three notches", 360, 1.1 * 1.1 * 1.1 },
    };
    for (const Row& row : rows)
        EXPECT_NEAR(wheelScaleFactor(row.delta), row.expected, 1e-12) << row.name;

    // 1000 notches would give 1.1^1000, about 2.5e41, and the largest int would overflow a double,
    // so the factor has to be bounded. The smallest int also has no positive counterpart, which
    // would catch code that negates the delta.
    for (int delta :
        { 120 * 1000, -120 * 1000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() }) {
        const double factor = wheelScaleFactor(delta);
        EXPECT_GT(factor, 0.05) << delta;
        EXPECT_LT(factor, 20.0) << delta;
    }
}

TEST_F(WorldViewTest, PlainWheelMovesTheCameraButCtrlOrShiftWheelWithoutAShapeDoesNothing)
{
    qglviewer::Camera* camera = mainView()->camera();
    const qglviewer::Vec start = camera->position();

    // The two turns differ in size as well as direction, one notch against four, so that their
    // effects could not cancel out.
    sendWheel(mainView(), 120, Qt::ControlModifier);
    sendWheel(mainView(), -480, Qt::ShiftModifier);
    EXPECT_LT(distance(camera->position(), start), 1e-9);

    sendWheel(mainView(), 120);
    EXPECT_GT(distance(camera->position(), start), 1.0);
}

TEST_F(WorldViewTest, TheTrashArmsWithinOneHundredPixelsOfItsCorner)
{
    const int width = mainView()->camera()->screenWidth();
    const int height = mainView()->camera()->screenHeight();
    const QPoint corner(width - 40, height - 40);
    struct Row {
        const char* name;
        QPoint position;
        bool armed;
    };
    // The reach is a Euclidean distance with the limit included: 70 pixels both ways is 98.99 and
    // arms, 71 is 100.41 and does not.
    const Row rows[] = {
        { "on the corner point", corner, true },
        { "100 pixels left", corner - QPoint(100, 0), true },
        { "101 pixels up", corner - QPoint(0, 101), false },
        { "diagonal within reach", corner - QPoint(70, 70), true },
        { "diagonal out of reach", corner - QPoint(71, 71), false },
        { "top left", QPoint(0, 0), false },
    };
    for (const Row& row : rows) {
        // isOverTrash also stores its answer, which trashArmed then reports, so the order of the
        // two calls matters. The rows go from armed to not armed and back, which shows that an
        // earlier answer is replaced.
        EXPECT_EQ(mainView()->isOverTrash(row.position), row.armed) << row.name;
        EXPECT_EQ(mainView()->trashArmed(), row.armed) << row.name;
    }
}

TEST_F(WorldViewTest, ASketchingPressNeverMovesTheCameraButAnEditingDragDoes)
{
    qglviewer::Camera* camera = mainView()->camera();
    const qglviewer::Quaternion start = camera->orientation();
    const qglviewer::Vec startPosition = camera->position();
    const QPoint from(200, 200);
    const QPoint to(320, 260);

    for (Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton }) {
        sendMouse(mainView(), QEvent::MouseButtonPress, from, button, button);
        sendMouse(mainView(), QEvent::MouseMove, to, Qt::NoButton, button);
        sendMouse(mainView(), QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    EXPECT_LT(distance(camera->position(), startPosition), 1e-9);
    // A quaternion and its negative are the same rotation, so the absolute dot product is 1 when
    // the orientation is unchanged.
    EXPECT_NEAR(std::abs(qglviewer::Quaternion::dot(camera->orientation(), start)), 1.0, 1e-12);

    QTest::keyClick(mainView(), Qt::Key_Space);
    ASSERT_EQ(sketchingMode, 0);
    sendMouse(mainView(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(mainView(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(mainView(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_LT(std::abs(qglviewer::Quaternion::dot(camera->orientation(), start)), 1.0 - 1e-6);
    EXPECT_EQ(selectedShapeIndex, -1);
}

TEST_F(WorldViewTest, TheScreenshotShowsTheGridOnlyWhileItIsOn)
{
    // The main view sees the ground grid edge on; the view from above sees all of it. The middle
    // of a view holds none of the overlays.
    showSideViewsNow();
    WorldView* fromAbove = sideViews()[1];
    ASSERT_TRUE(fromAbove->isVisible());
    // Grabs a new frame at each call, so the counts follow the current settings.
    auto middlePixels
        = [](WorldView* view) { return nonWhitePixels(view->grabFramebuffer(), middleOf(view)); };

    // Edge on, the grid is a thin line across the view, so a quarter of the width is enough; from
    // above its many lines cover far more, over five widths.
    EXPECT_GT(middlePixels(mainView()), mainView()->width() / 4);
    EXPECT_GT(middlePixels(fromAbove), 5 * fromAbove->width());

    QTest::keyClick(mainView(), Qt::Key_F3);
    EXPECT_EQ(middlePixels(mainView()), 0);
    EXPECT_EQ(middlePixels(fromAbove), 0);

    // Without display lists the views draw the grid directly.
    QTest::keyClick(mainView(), Qt::Key_F3);
    window->form().displayListCheckBox->setChecked(false);
    EXPECT_GT(middlePixels(fromAbove), 5 * fromAbove->width());
}

TEST_F(WorldViewTest, StateFileKeysSaveAndRestoreTheCamera)
{
    ScopedCurrentDirectory directory;
    qglviewer::Camera* camera = mainView()->camera();

    // The directory is fresh, so there is nothing to load yet; this has to come before the save.
    testing::internal::CaptureStdout();
    QTest::keyClick(mainView(), Qt::Key_O, Qt::ShiftModifier);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No viewer state could be read from file\n");

    const qglviewer::Vec saved = camera->position();
    testing::internal::CaptureStdout();
    QTest::keyClick(mainView(), Qt::Key_I, Qt::ShiftModifier);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Viewer state has been saved to file\n");
    // libQGLViewer names each viewer's state file after its place among the viewers.
    ASSERT_EQ(directory.fileCount(), 1);

    // About 253 units away, so the tolerance below cannot be met unless the position is really
    // restored.
    camera->setPosition(saved + qglviewer::Vec(250, -40, 10));
    testing::internal::CaptureStdout();
    QTest::keyClick(mainView(), Qt::Key_O, Qt::ShiftModifier);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Viewer state has been restored from file\n");
    // The state file keeps a few decimals.
    EXPECT_LT(distance(camera->position(), saved), 1e-2);
}

TEST_F(WorldViewTest, EscapeClosesTheWindowsWithoutWritingAnyFile)
{
    // libQGLViewer saves a state file on Escape by default, and it would land here and be counted.
    ScopedCurrentDirectory directory;
    QTest::keyClick(mainView(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->worldWindow()->isVisible());
    EXPECT_FALSE(window->settingsWindow()->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(directory.fileCount(), 0);
}

namespace
{

// Mouse positions every 10 pixels along the polyline through the corners.
std::vector<QPoint> polylinePath(const std::vector<QPoint>& corners)
{
    // The first corner goes in here and the loop adds the segment ends, so a corner shared by two
    // segments appears once; `corners` must not be empty.
    std::vector<QPoint> path = { corners.front() };
    for (size_t i = 1; i < corners.size(); ++i) {
        const QPoint from = corners[i - 1];
        const QPoint to = corners[i];
        // The division is cut to a whole number, so longer segments have gaps of 10 to just under
        // 20 pixels: from (100, 100) to (400, 300) is 360.6 pixels, which makes 36 steps and 37
        // points.
        const int steps = std::max(1, int(std::hypot(to.x() - from.x(), to.y() - from.y()) / 10.0));
        // Points are measured from the segment's start, so rounding to whole pixels does not add
        // up and the last step lands exactly on `to`.
        for (int k = 1; k <= steps; ++k)
            path.push_back(from + (to - from) * k / steps);
    }
    return path;
}

// Every point within `tolerance` of the circle (the fairing pulls a drawn circle in by a few
// pixels), and no two neighbours (the closing pair included) at the same place.
void expectCircleOutline(const ShapeStroke& stroke, QPoint centre, double radius, double tolerance)
{
    ASSERT_GT(stroke.pointCount(), 20);
    for (int i = 0; i < stroke.pointCount(); ++i) {
        const qglviewer::Vec p = stroke.point(i);
        const qglviewer::Vec next = stroke.point((i + 1) % stroke.pointCount());
        EXPECT_NEAR(std::hypot(p.x - centre.x(), p.y - centre.y()), radius, tolerance) << i;
        EXPECT_GT((next - p).norm(), 0.5) << i;
        EXPECT_EQ(p.z, 0.0) << i;
    }
}

} // namespace

TEST_F(WorldViewTest, ACircleDrawnInSketchingModeBecomesTheSketchViewsOutline)
{
    const QPoint centre(300, 250);
    // Undoing the part in the body empties the world, so the second button is tried under the same
    // conditions and again expects one part.
    for (Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton }) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
        const qglviewer::Vec cameraStart = mainView()->camera()->position();
        dragAlong(mainView(), circlePath(centre, 120, 200), button);
        // The outline became a part; undoing it brings back sketching for the next one.
        EXPECT_EQ(worldShapes.size(), 1u);
        QTest::keyClick(mainView(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(sketchingMode, 1);

        // The view has given its stroke up to the sketch view, which keeps it even after the part
        // is undone.
        EXPECT_EQ(mainView()->currentStroke(), nullptr);
        const Vandrel* sketch = window->sketchView();
        const ShapeStroke* outline = sketch->currentStroke();
        EXPECT_FALSE(outline->drawing);
        expectCircleOutline(*outline, centre, 120.0, 6.0);
        ASSERT_NE(sketch->currentSketchedShape(), nullptr);
        EXPECT_EQ(sketch->currentSketchedShape()->polygon.size(), size_t(outline->pointCount()));
        EXPECT_TRUE(sketch->currentSketchedShape()->valid);
        EXPECT_LT(distance(mainView()->camera()->position(), cameraStart), 1e-9);
    }
}

TEST_F(WorldViewTest, ARefusedOutlineIsDroppedAndTheWorldStaysInSketchingMode)
{
    // An accepted outline comes first, so that there is something a refused one could wrongly
    // replace.
    dragAlong(mainView(), circlePath(QPoint(300, 250), 120, 200));
    QTest::keyClick(mainView(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(sketchingMode, 1);
    ASSERT_TRUE(worldShapes.empty());
    const Vandrel* sketch = window->sketchView();
    const ShapeStroke* accepted = sketch->currentStroke();
    const SketchedShape* shape = sketch->currentSketchedShape();
    const int acceptedPoints = accepted->pointCount();
    ASSERT_NE(shape, nullptr);

    struct Row {
        const char* name;
        std::vector<QPoint> corners;
    };
    // The first path is 60 pixels long and gives 7 points. The second does not cross itself as
    // drawn, but its closing segment from (350, 250) to (200, 200) meets the side x = 300 at y =
    // 233.3, between that side's ends at 200 and 300.
    const Row rows[] = {
        { "too few points for the fairing", { { 100, 100 }, { 130, 100 }, { 130, 130 } } },
        { "closing segment crosses the stroke",
            { { 200, 200 }, { 300, 200 }, { 300, 300 }, { 100, 300 }, { 100, 100 }, { 350, 100 },
                { 350, 250 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dragAlong(mainView(), polylinePath(row.corners));
        EXPECT_EQ(mainView()->currentStroke(), nullptr);
        EXPECT_EQ(sketch->currentStroke(), accepted);
        EXPECT_EQ(sketch->currentStroke()->pointCount(), acceptedPoints);
        EXPECT_EQ(sketch->currentSketchedShape(), shape);
        EXPECT_EQ(sketchingMode, 1);
        EXPECT_EQ(mainView()->windowTitle(), "3D View (Sketching mode)");
        EXPECT_TRUE(worldShapes.empty());
    }
}

TEST_F(WorldViewTest, TheReleaseHandsOverWhatThePressStartedWhateverTheModeBecame)
{
    const std::vector<QPoint> path = circlePath(QPoint(300, 250), 120, 200);
    sendMouse(mainView(), QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < path.size(); ++i) {
        sendMouse(mainView(), QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
        // Halfway is well inside the stroke: the moves that follow arrive in editing mode and must
        // still extend the outline.
        if (i == path.size() / 2) {
            // Space in the drawing view is ignored; in another view it switches the world.
            QTest::keyClick(mainView(), Qt::Key_Space);
            EXPECT_EQ(sketchingMode, 1);
            QTest::keyClick(sideViews()[0], Qt::Key_Space);
            EXPECT_EQ(sketchingMode, 0);
        }
    }
    sendMouse(mainView(), QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
    expectCircleOutline(*window->sketchView()->currentStroke(), QPoint(300, 250), 120.0, 6.0);
}

TEST_F(WorldViewTest, ACtrlDragOnEmptySpaceInEditingModeDrawsACutPathThatEndsWithTheRelease)
{
    QTest::keyClick(mainView(), Qt::Key_Space);
    ASSERT_EQ(sketchingMode, 0);
    const ShapeStroke* outline = window->sketchView()->currentStroke();
    const qglviewer::Quaternion orientation = mainView()->camera()->orientation();

    const std::vector<QPoint> path = polylinePath({ { 100, 100 }, { 400, 300 } });
    sendMouse(mainView(), QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton,
        Qt::ControlModifier);
    for (size_t i = 1; i < path.size(); ++i)
        sendMouse(mainView(), QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_NE(mainView()->currentStroke(), nullptr);
    // The stroke is of another type than an outline, so it must not reach the sketch view as one.
    EXPECT_EQ(dynamic_cast<const ShapeStroke*>(mainView()->currentStroke()), nullptr);
    // The path holds 37 mouse positions, so 30 leaves room for some to be merged or skipped.
    EXPECT_GT(mainView()->currentStroke()->pointCount(), 30);
    EXPECT_TRUE(mainView()->strokeInProgress());

    // Ctrl is no longer held here, so the stroke has to end as what the press made it.
    sendMouse(mainView(), QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(mainView()->currentStroke(), nullptr);
    EXPECT_EQ(window->sketchView()->currentStroke(), outline);
    EXPECT_EQ(sketchingMode, 0);
    EXPECT_NEAR(
        std::abs(qglviewer::Quaternion::dot(mainView()->camera()->orientation(), orientation)), 1.0, 1e-12);
}
