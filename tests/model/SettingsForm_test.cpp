/*
 * Compares the settings window with a table of expected controls and then tries out how the
 * controls behave. The table is read in both directions: each row must be found in the window, and
 * each button, spin box, label or group box in the window must have a row. Further tests cover the
 * scrolling frame, the exclusive radio buttons, the faces box that disables its children, and the
 * limits of the spin boxes. A fixture creates the form anew for each test, so changes made in one
 * test do not reach the next. A control that is added, moved or renamed needs its table row
 * changed as well.
 */
#include "SettingsFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

// Push buttons, labels, spin boxes and plain group boxes use NotCheckable. Unchecked is for a
// control that can be ticked but starts without a tick.
enum Check { NotCheckable, Unchecked, Checked };

// A spin box's default, range, step and decimals (-1: an integer spin box).
struct Spin {
    // Doubles hold the settings of both spin box kinds. The integers used here, up to 50000, are
    // represented exactly, so comparing them with an int loses nothing.
    double value;
    double minimum;
    double maximum;
    // The amount added by one step up or down; it does not limit which values can be set directly.
    double step;
    int decimals;
};
// The -2 lies outside both real meanings of decimals, -1 for an integer box and 0 or more for a
// double box, so a row without spin settings cannot pass for either.
const Spin NoSpin = { 0, 0, 0, 0, -2 };

// One control of the form: object name, class, parent's object name, geometry in the parent,
// text (a group box's title; empty for spin boxes), checked state and spin box settings.
struct Control {
    // The lookup key: the test finds the widget by this name, so it must match the object name
    // exactly and be unique within the window.
    const char* name;
    const char* className;
    // The direct parent, not just some ancestor. For radio buttons it also decides which of them
    // exclude each other.
    const char* parent;
    // Given as x, y, width and height, with x and y counted from the parent's top left corner. A
    // control in a group box keeps its numbers when the whole box moves.
    QRect geometry;
    const char* text;
    Check check;
    Spin spin;
};

// Texts are the program's own, misspellings included.
const Control kControls[] = {
    { "draw_bezier_control_checkBox", "QCheckBox", "frame", { 12, 314, 240, 23 },
        "Draw Bezier Control Points", Unchecked, NoSpin },
    { "debugCheckBox", "QCheckBox", "frame", { 12, 608, 240, 23 }, "Draw Debug Info", Unchecked, NoSpin },
    { "groupBox", "QGroupBox", "frame", { 270, 550, 170, 102 }, "Cylinder fitting", NotCheckable, NoSpin },
    { "dp_simple_radioButton", "QRadioButton", "groupBox", { 15, 24, 150, 23 }, "Simple", Unchecked, NoSpin },
    { "dp_simple_linear_radioButton", "QRadioButton", "groupBox", { 15, 48, 150, 23 }, "Simple Linear",
        Checked, NoSpin },
    { "dp_linear_radioButton", "QRadioButton", "groupBox", { 15, 72, 150, 23 }, "Linear", Unchecked, NoSpin },
    { "highlightCheckBox", "QCheckBox", "frame", { 12, 772, 124, 23 }, "Highlight vtx", Unchecked, NoSpin },
    { "draw_cross_sections_checkBox", "QCheckBox", "frame", { 12, 340, 240, 23 }, "Draw Ribs", Unchecked,
        NoSpin },
    { "smoothingRegSpinBox", "QDoubleSpinBox", "frame", { 470, 714, 80, 26 }, "", NotCheckable,
        Spin { 0.6, 0, 99.99, 0.1, 2 } },
    { "retriangulateButton", "QPushButton", "frame", { 270, 10, 120, 27 }, "Retriangulate", NotCheckable,
        NoSpin },
    { "draw_cap_checkBox", "QCheckBox", "frame", { 12, 210, 240, 23 }, "Draw Cap", Unchecked, NoSpin },
    { "groupBox_2", "QGroupBox", "frame", { 450, 550, 160, 102 }, "Skinning", NotCheckable, NoSpin },
    { "lbs_radioButton", "QRadioButton", "groupBox_2", { 15, 24, 130, 23 }, "LBS", Unchecked, NoSpin },
    { "dqs_radioButton", "QRadioButton", "groupBox_2", { 15, 54, 130, 23 }, "DQS", Checked, NoSpin },
    { "reskinningRegSpinBox", "QDoubleSpinBox", "frame", { 460, 758, 80, 26 }, "", NotCheckable,
        Spin { 1.5, 0, 99.99, 0.1, 2 } },
    { "rhoSpinBox", "QDoubleSpinBox", "frame", { 150, 70, 80, 26 }, "", NotCheckable,
        Spin { 0.6, 0, 99.99, 0.1, 2 } },
    { "sketchStepSizeSpinBox", "QDoubleSpinBox", "frame", { 150, 10, 80, 26 }, "", NotCheckable,
        Spin { 5, 0.1, 99.99, 1, 2 } },
    { "simpleDP", "QCheckBox", "frame", { 12, 548, 240, 23 }, "Simple Duglas-Peucker", Unchecked, NoSpin },
    { "deformWithSkelCheckBox", "QCheckBox", "frame", { 12, 692, 240, 23 }, "Deform with skeleton", Checked,
        NoSpin },
    { "fairingSpinBox", "QSpinBox", "frame", { 150, 40, 60, 26 }, "", NotCheckable,
        Spin { 16, 0, 99, 1, -1 } },
    { "highlightSpinBox", "QSpinBox", "frame", { 140, 770, 90, 26 }, "", NotCheckable,
        Spin { 0, 0, 50000, 1, -1 } },
    { "draw_original_cross_sections_checkBox", "QCheckBox", "frame", { 12, 366, 240, 23 },
        "Draw Original Ribs", Unchecked, NoSpin },
    { "snapThresholdSpinBox", "QSpinBox", "frame", { 460, 788, 70, 26 }, "", NotCheckable,
        Spin { 100, 0, 300, 1, -1 } },
    { "drawSmoothingCheckBox", "QCheckBox", "frame", { 12, 634, 240, 23 }, "Draw Smoothing Region", Unchecked,
        NoSpin },
    { "draw_triangulation_checkBox", "QCheckBox", "frame", { 12, 132, 240, 23 }, "Draw Triangulation",
        Unchecked, NoSpin },
    { "skinningweightButton", "QPushButton", "frame", { 12, 452, 150, 27 }, "Skinning Weights", NotCheckable,
        NoSpin },
    { "cutLoopCheckBox", "QCheckBox", "frame", { 12, 582, 240, 23 }, "Draw Cutting Loop", Unchecked, NoSpin },
    { "draw_bezier_checkBox", "QCheckBox", "frame", { 12, 236, 240, 23 }, "Draw Bezier", Unchecked, NoSpin },
    { "draw_skeleton_checkBox", "QCheckBox", "frame", { 12, 158, 240, 23 }, "Draw Skeleton", Unchecked,
        NoSpin },
    { "compareSkinningCheckBox", "QCheckBox", "frame", { 12, 718, 240, 23 }, "Compare skinning", Unchecked,
        NoSpin },
    { "splitThresholdSpinBox", "QSpinBox", "frame", { 460, 818, 70, 26 }, "", NotCheckable,
        Spin { 100, 0, 300, 1, -1 } },
    { "draw_sketch_checkBox", "QCheckBox", "frame", { 12, 106, 240, 23 }, "Draw Sketch", Checked, NoSpin },
    { "box3d", "QGroupBox", "frame", { 270, 46, 340, 230 }, "3d shape generation", NotCheckable, NoSpin },
    { "ringSpacingSpinBox", "QDoubleSpinBox", "box3d", { 200, 54, 80, 26 }, "", NotCheckable,
        Spin { 15, 0.1, 99.99, 1, 2 } },
    { "arcsSpinBox", "QSpinBox", "box3d", { 200, 24, 70, 26 }, "", NotCheckable, Spin { 24, 4, 100, 4, -1 } },
    { "distForTanSpinBox", "QDoubleSpinBox", "box3d", { 200, 84, 80, 26 }, "", NotCheckable,
        Spin { 10, 0.01, 99.99, 0.5, 2 } },
    { "aperbSpinBox", "QDoubleSpinBox", "box3d", { 200, 114, 80, 26 }, "", NotCheckable,
        Spin { 1, 0, 99.99, 0.01, 2 } },
    { "autoSkinCheckBox", "QCheckBox", "box3d", { 10, 198, 240, 23 }, "Automatic skinning", Checked, NoSpin },
    { "gridMeshEndCheckBox", "QCheckBox", "box3d", { 10, 172, 240, 23 }, "GridMesh ends", Unchecked, NoSpin },
    { "chordSectionsCheckBox", "QCheckBox", "box3d", { 10, 146, 240, 23 }, "Use chords for cross sections",
        Checked, NoSpin },
    { "chordWeightSpinBox", "QDoubleSpinBox", "box3d", { 255, 144, 70, 26 }, "", NotCheckable,
        Spin { 0.1, 0, 1, 0.1, 2 } },
    { "skinSmoothSpinBox", "QDoubleSpinBox", "frame", { 12, 508, 90, 26 }, "", NotCheckable,
        Spin { 1, 0, 999.99, 1, 2 } },
    { "ctgMergeSmoothCheckBox", "QCheckBox", "frame", { 12, 660, 240, 23 }, "Ctg merging smoothing",
        Unchecked, NoSpin },
    { "displayListCheckBox", "QCheckBox", "frame", { 410, 12, 140, 23 }, "Display list", Checked, NoSpin },
    { "shapeRendering_groupBox", "QGroupBox", "frame", { 270, 286, 340, 254 }, "3d shape rendering",
        NotCheckable, NoSpin },
    { "wireFrameCheckBox", "QCheckBox", "shapeRendering_groupBox", { 20, 24, 140, 23 }, "Wireframe", Checked,
        NoSpin },
    { "facesGroupBox", "QGroupBox", "shapeRendering_groupBox", { 20, 112, 300, 102 }, "Faces", Checked,
        NoSpin },
    { "smoothRadioButton", "QRadioButton", "facesGroupBox", { 10, 24, 200, 23 }, "Smooth shading", Checked,
        NoSpin },
    { "flatRadioButton", "QRadioButton", "facesGroupBox", { 10, 48, 200, 23 }, "Flat shading", Unchecked,
        NoSpin },
    { "segmentsCheckBox", "QCheckBox", "facesGroupBox", { 10, 72, 200, 23 }, "Segments", Unchecked, NoSpin },
    { "draw3dSkeletonCheckBox", "QCheckBox", "shapeRendering_groupBox", { 20, 222, 140, 23 }, "Skeleton",
        Checked, NoSpin },
    { "draw3dBoneFrameCheckBox", "QCheckBox", "shapeRendering_groupBox", { 170, 222, 140, 23 }, "BoneFrame",
        Checked, NoSpin },
    { "pointWeightCheckBox", "QCheckBox", "shapeRendering_groupBox", { 20, 50, 140, 23 }, "Point Weights",
        Unchecked, NoSpin },
    { "boneIndexspinBox", "QSpinBox", "shapeRendering_groupBox", { 130, 78, 60, 26 }, "", NotCheckable,
        Spin { 0, 0, 99, 1, -1 } },
    { "halfplaneCheckBox", "QCheckBox", "shapeRendering_groupBox", { 170, 50, 140, 23 }, "Halfplane",
        Unchecked, NoSpin },
    { "skinUniformCheckBox", "QCheckBox", "frame", { 12, 744, 240, 23 }, "Straightened skinning", Unchecked,
        NoSpin },
    { "draw_bezier_axis_checkBox", "QCheckBox", "frame", { 12, 288, 240, 23 }, "Draw Bezier Axis", Unchecked,
        NoSpin },
    { "shape_editinggroupBox", "QGroupBox", "frame", { 270, 662, 190, 86 }, "3d Shape Editing", NotCheckable,
        NoSpin },
    { "snap_jointscheckBox", "QCheckBox", "shape_editinggroupBox", { 10, 24, 170, 23 }, "Snap Joints", Checked,
        NoSpin },
    { "smoothSpinBox", "QSpinBox", "shape_editinggroupBox", { 135, 52, 50, 26 }, "", NotCheckable,
        Spin { 1, 0, 20, 1, -1 } },
    { "draw_cylinders_checkBox", "QCheckBox", "frame", { 12, 184, 240, 23 }, "Draw Cylinders", Unchecked,
        NoSpin },
    { "clearButton", "QPushButton", "frame", { 12, 404, 130, 41 }, "Clear", NotCheckable, NoSpin },
    { "draw_cylinder_axis_checkBox", "QCheckBox", "frame", { 12, 262, 240, 23 }, "Draw Cylinder Axis",
        Unchecked, NoSpin },
    { "reskinningLabel", "QLabel", "frame", { 270, 758, 180, 26 }, "Reskinning region", NotCheckable, NoSpin },
    { "skinSmoothLabel", "QLabel", "frame", { 12, 486, 250, 20 }, "Skinning weight smoothing factor",
        NotCheckable, NoSpin },
    { "rhoLabel", "QLabel", "frame", { 12, 70, 130, 26 }, "Rho", NotCheckable, NoSpin },
    { "sketchStepSizeLabel", "QLabel", "frame", { 12, 10, 130, 26 }, "Step size", NotCheckable, NoSpin },
    { "ringSpacingLabel", "QLabel", "box3d", { 10, 54, 180, 26 }, "Spacing between rings", NotCheckable,
        NoSpin },
    { "numOfArcsLabel", "QLabel", "box3d", { 10, 24, 180, 26 }, "Number of arcs", NotCheckable, NoSpin },
    { "distForTanLabel", "QLabel", "box3d", { 10, 84, 180, 26 }, "Distance for tangent c", NotCheckable,
        NoSpin },
    { "aperbLabel", "QLabel", "box3d", { 10, 114, 60, 26 }, "a/b", NotCheckable, NoSpin },
    { "label_3", "QLabel", "frame", { 270, 818, 180, 26 }, "Splitting Threshold", NotCheckable, NoSpin },
    { "fairingLabel", "QLabel", "frame", { 12, 40, 130, 26 }, "Fairing segments", NotCheckable, NoSpin },
    { "boneIndexLabel", "QLabel", "shapeRendering_groupBox", { 20, 78, 100, 26 }, "Bone Index", NotCheckable,
        NoSpin },
    { "smoothingLabel", "QLabel", "shape_editinggroupBox", { 10, 52, 120, 26 }, "Smoothing region",
        NotCheckable, NoSpin },
    { "label", "QLabel", "frame", { 270, 788, 180, 26 }, "Snapping Threshold", NotCheckable, NoSpin },
};

// Qt keeps the visible text under a different property in each class, so the type is tried in
// turn. Check boxes, radio buttons and push buttons share the QAbstractButton branch. Other
// widgets, such as spin boxes, give an empty string, which matches the "" in their rows.
QString shownText(const QObject* object)
{
    if (auto* group = qobject_cast<const QGroupBox*>(object))
        return group->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(object))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(object))
        return label->text();
    return QString();
}

} // namespace

// Google Test constructs a new fixture object for each test, so every test starts from the form's
// defaults.
class SettingsFormTest : public ::testing::Test
{
protected:
    QWidget& window() { return settings.window(); }
    SettingsForm& form() { return settings.form(); }
    ScopedSettingsForm settings;
};

TEST_F(SettingsFormTest, EveryControlHasItsClassParentGeometryTextAndDefault)
{
    for (const Control& row : kControls) {
        // The loop runs one set of checks for many rows, and the trace adds the control's name to
        // each failure message.
        SCOPED_TRACE(row.name);
        // findChild searches the whole tree below the window, so it also finds controls nested
        // inside group boxes.
        QWidget* widget = window().findChild<QWidget*>(row.name);
        // A missing widget ends the test here, because the lines below dereference the pointer.
        ASSERT_NE(widget, nullptr);
        // The class name must match exactly; a qobject_cast would also accept a subclass.
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), row.parent);
        EXPECT_EQ(widget->geometry(), row.geometry);
        EXPECT_EQ(shownText(widget).toStdString(), row.text);

        // Group boxes are handled apart from buttons because QGroupBox has its own check state and
        // does not derive from QAbstractButton. Labels and spin boxes enter neither branch.
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(group->isCheckable(), row.check != NotCheckable);
            // The tick is compared only if the box can be ticked. A plain box has nothing to
            // compare, while facesGroupBox must be checkable and start checked.
            if (group->isCheckable()) {
                EXPECT_EQ(group->isChecked(), row.check == Checked);
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Among the buttons only push buttons are not checkable. Their isChecked() is false,
            // which agrees with the comparison below because NotCheckable differs from Checked.
            const bool pushButton = qobject_cast<QPushButton*>(widget) != nullptr;
            EXPECT_EQ(button->isCheckable(), !pushButton);
            EXPECT_EQ(button->isChecked(), row.check == Checked);
        }

        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            // The row must describe an integer box before its numbers are compared, so a mix-up of
            // QSpinBox and QDoubleSpinBox is reported as such.
            ASSERT_EQ(row.spin.decimals, -1);
            EXPECT_EQ(spin->value(), row.spin.value);
            EXPECT_EQ(spin->minimum(), row.spin.minimum);
            EXPECT_EQ(spin->maximum(), row.spin.maximum);
            EXPECT_EQ(spin->singleStep(), row.spin.step);
        } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
            // Requiring at least 0 rules out both the integer marker -1 and the NoSpin marker -2.
            ASSERT_GE(row.spin.decimals, 0);
            // The double box rounds to its decimals, so values such as 0.6 or 99.99 are compared
            // with a tolerance of a few units in the last place.
            EXPECT_DOUBLE_EQ(spin->value(), row.spin.value);
            EXPECT_DOUBLE_EQ(spin->minimum(), row.spin.minimum);
            EXPECT_DOUBLE_EQ(spin->maximum(), row.spin.maximum);
            EXPECT_DOUBLE_EQ(spin->singleStep(), row.spin.step);
            EXPECT_EQ(spin->decimals(), row.spin.decimals);
        } else {
            // A control that is no spin box must carry NoSpin, which catches a row that was given
            // spin settings by mistake.
            EXPECT_EQ(row.spin.decimals, NoSpin.decimals);
        }
    }
}

// The reverse of the table test: that one finds rows without a control, this one finds controls
// without a row.
TEST_F(SettingsFormTest, HoldsNoControlBeyondItsTable)
{
    std::set<std::string> named;
    for (const Control& row : kControls)
        named.insert(row.name);
    for (QWidget* widget : window().findChildren<QWidget*>()) {
        // The filter passes over helper widgets that Qt creates itself, such as the scroll area's
        // viewport and scroll bars or the line edit inside a spin box. Layout containers and the
        // frame are left out as well.
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)
            || qobject_cast<QLabel*>(widget) || qobject_cast<QGroupBox*>(widget);
        if (control) {
            // A control without an object name is looked up as "", which no row uses, so it fails
            // too.
            EXPECT_TRUE(named.count(widget->objectName().toStdString()))
                << widget->objectName().toStdString();
        }
    }
}

// Follows the nesting from the outside in: the window's layout, the scroll area, its contents
// widget, that widget's layout and the frame.
TEST_F(SettingsFormTest, WindowScrollsOneFixedFrame)
{
    EXPECT_EQ(window().objectName(), "Form");
    EXPECT_EQ(window().windowTitle(), "Settings");
    EXPECT_EQ(window().size(), QSize(638, 884));
    EXPECT_EQ(window().windowModality(), Qt::NonModal);

    // The assertion guards the margin check below, which dereferences this layout.
    ASSERT_NE(form().horizontalLayout_2, nullptr);
    EXPECT_EQ(window().layout(), form().horizontalLayout_2);
    EXPECT_EQ(form().horizontalLayout_2->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_NE(form().scrollArea, nullptr);
    // A resizable area stretches its contents to the available space but respects their minimum
    // size. The frame's minimum of 620 by 856 therefore makes scroll bars appear once the window
    // gets smaller than that.
    EXPECT_TRUE(form().scrollArea->widgetResizable());
    EXPECT_EQ(form().scrollArea->widget(), form().scrollAreaWidgetContents);
    EXPECT_EQ(form().scrollAreaWidgetContents->layout(), form().horizontalLayout_3);
    EXPECT_EQ(form().horizontalLayout_3->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(form().frame->minimumSize(), QSize(620, 856));
    EXPECT_EQ(form().frame->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(form().frame->frameShadow(), QFrame::Raised);
}

TEST_F(SettingsFormTest, EachRadioGroupKeepsExactlyOneChecked)
{
    // Each inner list holds radio buttons with one parent widget, which is the unit within which
    // Qt makes them exclusive by default. Moving a button to another parent would change its
    // group.
    const std::vector<std::vector<QRadioButton*>> groups = {
        { form().dp_simple_radioButton, form().dp_simple_linear_radioButton, form().dp_linear_radioButton },
        { form().lbs_radioButton, form().dqs_radioButton },
        { form().smoothRadioButton, form().flatRadioButton },
    };
    for (const auto& group : groups) {
        // Every button takes its turn as the chosen one, so switching is tried towards each
        // member, including the one that starts checked. When the loops end, the last button of
        // each list is checked.
        for (QRadioButton* chosen : group) {
            SCOPED_TRACE(chosen->objectName().toStdString());
            chosen->click();
            // Clicking the checked one again must not leave the group empty.
            chosen->click();
            for (QRadioButton* radio : group)
                EXPECT_EQ(radio->isChecked(), radio == chosen) << radio->objectName().toStdString();
        }
    }
    // A radio of one group never unchecks another group's.
    form().flatRadioButton->click();
    // These two were the last choices in their own lists, so they must still be checked after all
    // the clicks in the shading list.
    EXPECT_TRUE(form().dqs_radioButton->isChecked());
    EXPECT_TRUE(form().dp_linear_radioButton->isChecked());
}

// The box's tick only enables or disables its children; it does not reset them. Code that reads a
// child must therefore look at the box as well, since a child can report checked while it is
// disabled.
TEST_F(SettingsFormTest, UntickedFacesBoxDisablesItsChildrenAndKeepsTheirValues)
{
    // Both settings differ from the defaults, which are smooth shading and no segments. A reset to
    // the defaults would therefore show up in the checks below.
    form().flatRadioButton->click();
    form().segmentsCheckBox->setChecked(true);
    form().facesGroupBox->setChecked(false);

    EXPECT_FALSE(form().facesGroupBox->isChecked());
    // The casts give the list one element type; from a mix of QRadioButton and QCheckBox pointers
    // the compiler could not deduce it.
    for (QWidget* child : { static_cast<QWidget*>(form().smoothRadioButton),
             static_cast<QWidget*>(form().flatRadioButton), static_cast<QWidget*>(form().segmentsCheckBox) })
        EXPECT_FALSE(child->isEnabled()) << child->objectName().toStdString();
    EXPECT_TRUE(form().flatRadioButton->isChecked());
    EXPECT_TRUE(form().segmentsCheckBox->isChecked());

    // Ticking the box again must make the children usable, so the disabled state is not permanent.
    form().facesGroupBox->setChecked(true);
    EXPECT_TRUE(form().flatRadioButton->isEnabled());
}

// A request outside the range is moved to the nearest limit rather than refused: asking
// fairingSpinBox for 150 gives 99, and asking arcsSpinBox for 0 gives its minimum of 4.
TEST_F(SettingsFormTest, SpinBoxesClampToTheirRanges)
{
    struct Row {
        const char* name;
        QSpinBox* spin;
        int request;
        int expected;
    };
    // The rows run in order on the same form, so a later row for the same box starts from the
    // value the earlier one left.
    const Row rows[] = {
        { "highlight accepts 50000", form().highlightSpinBox, 50000, 50000 },
        { "highlight above range", form().highlightSpinBox, 60000, 50000 },
        { "arcs below range", form().arcsSpinBox, 0, 4 },
        { "fairing above range", form().fairingSpinBox, 150, 99 },
    };
    for (const Row& row : rows) {
        row.spin->setValue(row.request);
        EXPECT_EQ(row.spin->value(), row.expected) << row.name;
    }
    // The table left this box at 4, so it is set back to 24 first. One step adds 4, which gives
    // 28.
    form().arcsSpinBox->setValue(24);
    form().arcsSpinBox->stepUp();
    EXPECT_EQ(form().arcsSpinBox->value(), 28);
}
