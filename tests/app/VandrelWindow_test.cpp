/*
 * Checks the windows as the fixture leaves them after start: which top-level windows show, how the
 * splitters arrange the four world views, how each camera is set, and how buttons, sliders and
 * settings boxes act on the sketch view. Widgets are reached through the window's accessors or,
 * where a test has only what the user sees, by visible text and child order through the small
 * helpers below. Several tests walk a table of rows, and SCOPED_TRACE names the row that failed.
 * State that the program shares, such as sketchingMode and worldViews, is read directly.
 */
#include "AppFixture.h"

#include "Vandrel.h"
#include "World.h"
#include "WorldView.h"

#include <QAction>
#include <QApplication>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTest>

#include <cmath>
#include <map>

namespace
{

// The text must match exactly and the first match wins. The result is null when nothing matches,
// so assert on it before using it where the button might be missing.
QPushButton* button(QWidget* window, const QString& text)
{
    for (QPushButton* candidate : window->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Matches the text shown at the moment of the call. A label whose text changes must be looked up
// once and its pointer kept, as the slider test does with the label that starts at "5".
QLabel* label(QWidget* window, const QString& text)
{
    for (QLabel* candidate : window->findChildren<QLabel*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The sliders in creation order: accuracy, then points.
QList<QSlider*> sliders(QWidget* window)
{
    // Sliders inside nested widgets are left out, so they cannot shift the two indexes that the
    // tests rely on.
    return window->findChildren<QSlider*>(QString(), Qt::FindDirectChildrenOnly);
}

// Compares direction as well as axis: two opposite unit vectors are 2 apart and so not near.
bool near(const qglviewer::Vec& a, const qglviewer::Vec& b)
{
    return (a - b).norm() < 1e-9;
}

} // namespace

using VandrelWindowTest = AppFixture;

TEST_F(VandrelWindowTest, StartsWithTheThreeWindowsTheirTitlesAndTheSideViewsHidden)
{
    std::map<QString, QWidget*> topLevels;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Minimized windows still count as visible in Qt, so the sketch window is collected too.
        // The title is the key, so two windows with the same title would merge into one entry and
        // fail the size check.
        if (widget->isVisible())
            topLevels[widget->windowTitle()] = widget;
    }
    // The size is checked before the lookups because operator[] on a map inserts a null entry for
    // a missing title.
    ASSERT_EQ(topLevels.size(), 3u);
    EXPECT_EQ(topLevels["2D Sketch View"], window.get());
    EXPECT_EQ(topLevels["Settings"], window->settingsWindow());
    EXPECT_EQ(topLevels["3D World View"], window->worldWindow());

    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window->worldWindow()->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(settingsForm, &window->form());
    EXPECT_EQ(window->sketchView()->parentWidget(), window.get());

    // Must hold before front() is called, which is undefined on an empty container.
    ASSERT_EQ(worldViews.size(), 4u);
    EXPECT_EQ(worldViews.front(), mainView());
    EXPECT_TRUE(mainView()->isVisible());
    for (WorldView* side : sideViews())
        EXPECT_FALSE(side->isVisible());
    EXPECT_EQ(mainView()->windowTitle(), "3D View (Sketching mode)");
}

TEST_F(VandrelWindowTest, SplittersHoldTheViewsAboveAndBesideTheMainView)
{
    const std::vector<WorldView*> sides = sideViews();
    ASSERT_EQ(sides.size(), 3u);
    // The side views come in the order x, y, z. The camera test below indexes them the same way.
    WorldView* alongX = sides[0];
    WorldView* alongY = sides[1];
    WorldView* alongZ = sides[2];

    QSplitter* top = window->worldWindow();
    ASSERT_EQ(top->count(), 2);
    EXPECT_EQ(top->orientation(), Qt::Horizontal);
    auto* left = qobject_cast<QSplitter*>(top->widget(0));
    auto* right = qobject_cast<QSplitter*>(top->widget(1));
    // qobject_cast yields null when a child is not a splitter, and the lines below dereference
    // both.
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->orientation(), Qt::Vertical);
    EXPECT_EQ(right->orientation(), Qt::Vertical);
    ASSERT_EQ(left->count(), 2);
    ASSERT_EQ(right->count(), 2);
    // Index 0 of a vertical splitter is its upper place, so y sits above the main view and z above
    // x.
    EXPECT_EQ(left->widget(0), alongY);
    EXPECT_EQ(left->widget(1), mainView());
    EXPECT_EQ(right->widget(0), alongZ);
    EXPECT_EQ(right->widget(1), alongX);
}

TEST_F(VandrelWindowTest, EachViewLooksAlongItsAxisWithAnOrthographicCamera)
{
    const std::vector<WorldView*> sides = sideViews();
    ASSERT_EQ(sides.size(), 3u);
    // Hidden views are set up when first shown.
    showSideViewsNow();

    struct Row {
        const char* name;
        WorldView* view;
        qglviewer::Vec direction;
        // The view along y cannot have y as its up vector, since that is parallel to its
        // direction, so it uses -z.
        qglviewer::Vec up;
        bool fixed;
    };
    const Row rows[] = {
        { "main", mainView(), { 0, 0, -1 }, { 0, 1, 0 }, false },
        { "along x", sides[0], { -1, 0, 0 }, { 0, 1, 0 }, true },
        { "along y", sides[1], { 0, -1, 0 }, { 0, 0, -1 }, true },
        { "along z", sides[2], { 0, 0, -1 }, { 0, 1, 0 }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qglviewer::Camera* camera = row.view->camera();
        EXPECT_TRUE(near(camera->viewDirection(), row.direction));
        EXPECT_TRUE(near(camera->upVector(), row.up));
        EXPECT_EQ(camera->type(), qglviewer::Camera::ORTHOGRAPHIC);
        EXPECT_NEAR(camera->sceneRadius(), 800.0, 1e-9);
        // Comparing two booleans covers both cases: the side cameras must carry a constraint and
        // the main camera must have none.
        EXPECT_EQ(camera->frame()->constraint() != nullptr, row.fixed);
    }
}

TEST_F(VandrelWindowTest, OnlySilhouetteIsCheckedAndUndoRedoStayDisabled)
{
    struct Row {
        const char* text;
        bool checkable;
        bool checked;
        bool enabled;
    };
    const Row rows[] = {
        { "Undo", false, false, false },
        { "Redo", false, false, false },
        { "Edit", true, false, true },
        { "Sketch", true, false, true },
        { "Sever", true, false, true },
        { "Silhouette", true, true, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        QPushButton* found = button(window.get(), row.text);
        // A failed ASSERT leaves the whole test, not just this row, which keeps the lines below
        // from using a null button.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->isCheckable(), row.checkable);
        EXPECT_EQ(found->isChecked(), row.checked);
        EXPECT_EQ(found->isEnabled(), row.enabled);
    }

    // The mode buttons are exclusive and change nothing but their own display.
    button(window.get(), "Edit")->click();
    EXPECT_TRUE(button(window.get(), "Edit")->isChecked());
    EXPECT_FALSE(button(window.get(), "Silhouette")->isChecked());
    EXPECT_EQ(sketchingMode, 1);

    // Nothing in the program makes undo available from the main window.
    QApplication::processEvents();
    EXPECT_FALSE(button(window.get(), "Undo")->isEnabled());
    EXPECT_FALSE(button(window.get(), "Redo")->isEnabled());
}

TEST_F(VandrelWindowTest, SlidersStartAtTheirValuesAndThePointsSliderUpdatesItsLabel)
{
    const QList<QSlider*> found = sliders(window.get());
    ASSERT_EQ(found.size(), 2);
    QSlider* accuracy = found[0];
    QSlider* points = found[1];
    EXPECT_EQ(accuracy->orientation(), Qt::Horizontal);
    EXPECT_EQ(accuracy->minimum(), 1);
    EXPECT_EQ(accuracy->maximum(), 5);
    EXPECT_EQ(accuracy->value(), 3);
    EXPECT_EQ(points->minimum(), 1);
    EXPECT_EQ(points->maximum(), 30);
    EXPECT_EQ(points->value(), 5);

    ASSERT_NE(label(window.get(), "Accuracy"), nullptr);
    ASSERT_NE(label(window.get(), "Number of points: "), nullptr);
    QLabel* value = label(window.get(), "5");
    ASSERT_NE(value, nullptr);

    points->setValue(12);
    EXPECT_EQ(value->text(), "12");
    points->setValue(30);
    EXPECT_EQ(value->text(), "30");
    // The accuracy really changes, from 3 to 5. If it were wired to the same label, the text would
    // turn to "5" instead of staying at "30".
    accuracy->setValue(5);
    EXPECT_EQ(value->text(), "30");
}

TEST_F(VandrelWindowTest, DrawingBoxesAreCopiedIntoTheSketchViewsActions)
{
    SettingsForm& form = window->form();
    Vandrel* sketch = window->sketchView();
    struct Row {
        const char* name;
        QCheckBox* box;
        QAction* action;
    };
    const Row rows[] = {
        { "triangulation", form.draw_triangulation_checkBox, sketch->drawTriangulationAction },
        { "skeleton", form.draw_skeleton_checkBox, sketch->drawSkeletonAction },
        { "cylinders", form.draw_cylinders_checkBox, sketch->drawCylindersAction },
        { "cap", form.draw_cap_checkBox, sketch->drawCapAction },
        { "bezier", form.draw_bezier_checkBox, sketch->drawBezierAction },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Checked just before its own box is set, so this also shows that the boxes of earlier
        // rows did not switch this action on.
        EXPECT_FALSE(row.action->isChecked());
        row.box->setChecked(true);
        EXPECT_TRUE(row.action->isChecked());
    }
    // Every box stays on: the drawing group is not exclusive.
    for (const Row& row : rows)
        EXPECT_TRUE(row.action->isChecked()) << row.name;
    form.draw_cap_checkBox->setChecked(false);
    EXPECT_FALSE(sketch->drawCapAction->isChecked());
    EXPECT_TRUE(sketch->drawBezierAction->isChecked());
}

TEST_F(VandrelWindowTest, FitterRadiosChooseTheSketchViewsFitter)
{
    SettingsForm& form = window->form();
    Vandrel* sketch = window->sketchView();
    EXPECT_EQ(sketch->fitterChoice(), FitterChoice::SimpleLinear);

    struct Row {
        const char* name;
        QRadioButton* radio;
        FitterChoice choice;
    };
    // The simple linear fitter is the starting choice, so it comes last: each click then moves to
    // a different fitter and no row passes without a change.
    const Row rows[] = {
        { "linear", form.dp_linear_radioButton, FitterChoice::Linear },
        { "simple", form.dp_simple_radioButton, FitterChoice::Simple },
        { "simple linear", form.dp_simple_linear_radioButton, FitterChoice::SimpleLinear },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.radio->click();
        EXPECT_EQ(sketch->fitterChoice(), row.choice);
        // The choice alone would not reveal a second action left checked, so the checked ones are
        // counted.
        int checked = 0;
        for (QAction* action : { sketch->simpleAction, sketch->simpleLinearAction, sketch->linearAction })
            checked += action->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
    }
}
