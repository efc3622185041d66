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

enum Check { NotCheckable, Unchecked, Checked };

// A spin box's default, range, step and decimals (-1: an integer spin box).
struct Spin {
    double value;
    double minimum;
    double maximum;
    double step;
    int decimals;
};
const Spin NoSpin = { 0, 0, 0, 0, -2 };

// One control of the form: object name, class, parent's object name, geometry in the parent,
// text (a group box's title; empty for spin boxes), checked state and spin box settings.
struct Control {
    const char* name;
    const char* className;
    const char* parent;
    QRect geometry;
    const char* text;
    Check check;
    Spin spin;
};

// Texts are the program's own, misspellings included.
const Control kControls[] = {
    { "draw_bezier_control_checkBox", "QCheckBox", "frame", { 20, 270, 151, 18 },
        "Draw Bezier Control Points", Unchecked, NoSpin },
    { "debugCheckBox", "QCheckBox", "frame", { 20, 580, 121, 18 }, "Draw Debug Info", Unchecked, NoSpin },
    { "groupBox", "QGroupBox", "frame", { 170, 510, 131, 81 }, "Cylinder fitting", NotCheckable, NoSpin },
    { "dp_simple_radioButton", "QRadioButton", "groupBox", { 30, 20, 84, 18 }, "Simple", Unchecked, NoSpin },
    { "dp_simple_linear_radioButton", "QRadioButton", "groupBox", { 30, 40, 91, 18 }, "Simple Linear",
        Checked, NoSpin },
    { "dp_linear_radioButton", "QRadioButton", "groupBox", { 30, 60, 84, 18 }, "Linear", Unchecked, NoSpin },
    { "highlightCheckBox", "QCheckBox", "frame", { 10, 710, 81, 17 }, "Highlight vtx", Unchecked, NoSpin },
    { "draw_cross_sections_checkBox", "QCheckBox", "frame", { 20, 290, 151, 18 }, "Draw Ribs", Unchecked,
        NoSpin },
    { "smoothingRegSpinBox", "QDoubleSpinBox", "frame", { 310, 640, 62, 22 }, "", NotCheckable,
        Spin { 0.6, 0, 99.99, 0.1, 2 } },
    { "retriangulateButton", "QPushButton", "frame", { 170, 10, 75, 23 }, "Retriangulate", NotCheckable,
        NoSpin },
    { "draw_cap_checkBox", "QCheckBox", "frame", { 20, 190, 72, 18 }, "Draw Cap", Unchecked, NoSpin },
    { "groupBox_2", "QGroupBox", "frame", { 310, 510, 71, 81 }, "Skinning", NotCheckable, NoSpin },
    { "lbs_radioButton", "QRadioButton", "groupBox_2", { 10, 20, 84, 18 }, "LBS", Unchecked, NoSpin },
    { "dqs_radioButton", "QRadioButton", "groupBox_2", { 10, 50, 84, 18 }, "DQS", Checked, NoSpin },
    { "reskinningRegSpinBox", "QDoubleSpinBox", "frame", { 260, 690, 62, 22 }, "", NotCheckable,
        Spin { 1.5, 0, 99.99, 0.1, 2 } },
    { "rhoSpinBox", "QDoubleSpinBox", "frame", { 50, 70, 62, 22 }, "", NotCheckable,
        Spin { 0.6, 0, 99.99, 0.1, 2 } },
    { "sketchStepSizeSpinBox", "QDoubleSpinBox", "frame", { 70, 10, 62, 22 }, "", NotCheckable,
        Spin { 5, 0.1, 99.99, 1, 2 } },
    { "simpleDP", "QCheckBox", "frame", { 20, 520, 131, 17 }, "Simple Duglas-Peucker", Unchecked, NoSpin },
    { "deformWithSkelCheckBox", "QCheckBox", "frame", { 20, 650, 121, 18 }, "Deform with skeleton", Checked,
        NoSpin },
    { "fairingSpinBox", "QSpinBox", "frame", { 110, 40, 42, 22 }, "", NotCheckable,
        Spin { 16, 0, 99, 1, -1 } },
    { "highlightSpinBox", "QSpinBox", "frame", { 90, 710, 42, 22 }, "", NotCheckable,
        Spin { 0, 0, 50000, 1, -1 } },
    { "draw_original_cross_sections_checkBox", "QCheckBox", "frame", { 20, 310, 151, 18 },
        "Draw Original Ribs", Unchecked, NoSpin },
    { "snapThresholdSpinBox", "QSpinBox", "frame", { 300, 720, 42, 22 }, "", NotCheckable,
        Spin { 100, 0, 300, 1, -1 } },
    { "drawSmoothingCheckBox", "QCheckBox", "frame", { 20, 600, 141, 18 }, "Draw Smoothing Region", Unchecked,
        NoSpin },
    { "draw_triangulation_checkBox", "QCheckBox", "frame", { 20, 130, 141, 17 }, "Draw Triangulation",
        Unchecked, NoSpin },
    { "skinningweightButton", "QPushButton", "frame", { 10, 420, 91, 23 }, "Skinning Weights", NotCheckable,
        NoSpin },
    { "cutLoopCheckBox", "QCheckBox", "frame", { 20, 560, 121, 18 }, "Draw Cutting Loop", Unchecked, NoSpin },
    { "draw_bezier_checkBox", "QCheckBox", "frame", { 20, 210, 91, 18 }, "Draw Bezier", Unchecked, NoSpin },
    { "draw_skeleton_checkBox", "QCheckBox", "frame", { 20, 150, 111, 18 }, "Draw Skeleton", Unchecked,
        NoSpin },
    { "compareSkinningCheckBox", "QCheckBox", "frame", { 20, 670, 121, 18 }, "Compare skinning", Unchecked,
        NoSpin },
    { "splitThresholdSpinBox", "QSpinBox", "frame", { 300, 750, 42, 22 }, "", NotCheckable,
        Spin { 100, 0, 300, 1, -1 } },
    { "draw_sketch_checkBox", "QCheckBox", "frame", { 20, 110, 141, 17 }, "Draw Sketch", Checked, NoSpin },
    { "box3d", "QGroupBox", "frame", { 160, 50, 221, 201 }, "3d shape generation", NotCheckable, NoSpin },
    { "ringSpacingSpinBox", "QDoubleSpinBox", "box3d", { 120, 50, 62, 22 }, "", NotCheckable,
        Spin { 15, 0.1, 99.99, 1, 2 } },
    { "arcsSpinBox", "QSpinBox", "box3d", { 90, 20, 42, 22 }, "", NotCheckable, Spin { 24, 4, 100, 4, -1 } },
    { "distForTanSpinBox", "QDoubleSpinBox", "box3d", { 120, 80, 62, 22 }, "", NotCheckable,
        Spin { 10, 0.01, 99.99, 0.5, 2 } },
    { "aperbSpinBox", "QDoubleSpinBox", "box3d", { 50, 110, 62, 22 }, "", NotCheckable,
        Spin { 1, 0, 99.99, 0.01, 2 } },
    { "autoSkinCheckBox", "QCheckBox", "box3d", { 10, 180, 121, 18 }, "Automatic skinning", Checked, NoSpin },
    { "gridMeshEndCheckBox", "QCheckBox", "box3d", { 10, 160, 121, 18 }, "GridMesh ends", Unchecked, NoSpin },
    { "chordSectionsCheckBox", "QCheckBox", "box3d", { 10, 140, 171, 18 }, "Use chords for cross sections",
        Checked, NoSpin },
    { "chordWeightSpinBox", "QDoubleSpinBox", "box3d", { 170, 140, 51, 22 }, "", NotCheckable,
        Spin { 0.1, 0, 1, 0.1, 2 } },
    { "skinSmoothSpinBox", "QDoubleSpinBox", "frame", { 10, 460, 51, 22 }, "", NotCheckable,
        Spin { 1, 0, 999.99, 1, 2 } },
    { "ctgMergeSmoothCheckBox", "QCheckBox", "frame", { 20, 620, 141, 18 }, "Ctg merging smoothing",
        Unchecked, NoSpin },
    { "displayListCheckBox", "QCheckBox", "frame", { 260, 10, 81, 17 }, "Display list", Checked, NoSpin },
    { "shapeRendering_groupBox", "QGroupBox", "frame", { 170, 260, 211, 241 }, "3d shape rendering",
        NotCheckable, NoSpin },
    { "wireFrameCheckBox", "QCheckBox", "shapeRendering_groupBox", { 20, 20, 71, 21 }, "Wireframe", Checked,
        NoSpin },
    { "facesGroupBox", "QGroupBox", "shapeRendering_groupBox", { 20, 120, 161, 81 }, "Faces", Checked,
        NoSpin },
    { "smoothRadioButton", "QRadioButton", "facesGroupBox", { 10, 20, 101, 17 }, "Smooth shading", Checked,
        NoSpin },
    { "flatRadioButton", "QRadioButton", "facesGroupBox", { 10, 40, 101, 17 }, "Flat shading", Unchecked,
        NoSpin },
    { "segmentsCheckBox", "QCheckBox", "facesGroupBox", { 10, 60, 70, 17 }, "Segments", Unchecked, NoSpin },
    { "draw3dSkeletonCheckBox", "QCheckBox", "shapeRendering_groupBox", { 20, 210, 71, 18 }, "Skeleton",
        Checked, NoSpin },
    { "draw3dBoneFrameCheckBox", "QCheckBox", "shapeRendering_groupBox", { 100, 210, 81, 18 }, "BoneFrame",
        Checked, NoSpin },
    { "pointWeightCheckBox", "QCheckBox", "shapeRendering_groupBox", { 20, 50, 91, 21 }, "Point Weights",
        Unchecked, NoSpin },
    { "boneIndexspinBox", "QSpinBox", "shapeRendering_groupBox", { 80, 80, 42, 22 }, "", NotCheckable,
        Spin { 0, 0, 99, 1, -1 } },
    { "halfplaneCheckBox", "QCheckBox", "shapeRendering_groupBox", { 120, 50, 72, 21 }, "Halfplane",
        Unchecked, NoSpin },
    { "skinUniformCheckBox", "QCheckBox", "frame", { 20, 690, 131, 18 }, "Straightened skinning", Unchecked,
        NoSpin },
    { "draw_bezier_axis_checkBox", "QCheckBox", "frame", { 20, 250, 111, 18 }, "Draw Bezier Axis", Unchecked,
        NoSpin },
    { "shape_editinggroupBox", "QGroupBox", "frame", { 170, 600, 141, 81 }, "3d Shape Editing", NotCheckable,
        NoSpin },
    { "snap_jointscheckBox", "QCheckBox", "shape_editinggroupBox", { 10, 20, 91, 18 }, "Snap Joints", Checked,
        NoSpin },
    { "smoothSpinBox", "QSpinBox", "shape_editinggroupBox", { 90, 40, 42, 22 }, "", NotCheckable,
        Spin { 1, 0, 20, 1, -1 } },
    { "draw_cylinders_checkBox", "QCheckBox", "frame", { 20, 170, 101, 18 }, "Draw Cylinders", Unchecked,
        NoSpin },
    { "clearButton", "QPushButton", "frame", { 10, 370, 91, 41 }, "Clear", NotCheckable, NoSpin },
    { "draw_cylinder_axis_checkBox", "QCheckBox", "frame", { 20, 230, 121, 18 }, "Draw Cylinder Axis",
        Unchecked, NoSpin },
    { "reskinningLabel", "QLabel", "frame", { 170, 690, 91, 16 }, "Reskinning region", NotCheckable, NoSpin },
    { "skinSmoothLabel", "QLabel", "frame", { 10, 450, 161, 16 }, "Skinning weight smoothing factor",
        NotCheckable, NoSpin },
    { "rhoLabel", "QLabel", "frame", { 20, 80, 46, 14 }, "Rho", NotCheckable, NoSpin },
    { "sketchStepSizeLabel", "QLabel", "frame", { 20, 20, 46, 14 }, "Step size", NotCheckable, NoSpin },
    { "ringSpacingLabel", "QLabel", "box3d", { 10, 50, 111, 21 }, "Spacing between rings", NotCheckable,
        NoSpin },
    { "numOfArcsLabel", "QLabel", "box3d", { 10, 30, 81, 16 }, "Number of arcs", NotCheckable, NoSpin },
    { "distForTanLabel", "QLabel", "box3d", { 10, 80, 111, 21 }, "Distance for tangent c", NotCheckable,
        NoSpin },
    { "aperbLabel", "QLabel", "box3d", { 10, 110, 31, 21 }, "a/b", NotCheckable, NoSpin },
    { "label_3", "QLabel", "frame", { 170, 750, 111, 16 }, "Splitting Threshold", NotCheckable, NoSpin },
    { "fairingLabel", "QLabel", "frame", { 20, 50, 81, 16 }, "Fairing segments", NotCheckable, NoSpin },
    { "boneIndexLabel", "QLabel", "shapeRendering_groupBox", { 20, 80, 61, 16 }, "Bone Index", NotCheckable,
        NoSpin },
    { "smoothingLabel", "QLabel", "shape_editinggroupBox", { 0, 50, 91, 16 }, "Smoothing region",
        NotCheckable, NoSpin },
    { "label", "QLabel", "frame", { 170, 720, 101, 16 }, "Snapping Threshold", NotCheckable, NoSpin },
};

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
        SCOPED_TRACE(row.name);
        QWidget* widget = window().findChild<QWidget*>(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), row.parent);
        EXPECT_EQ(widget->geometry(), row.geometry);
        EXPECT_EQ(shownText(widget).toStdString(), row.text);

        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(group->isCheckable(), row.check != NotCheckable);
            if (group->isCheckable()) {
                EXPECT_EQ(group->isChecked(), row.check == Checked);
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const bool pushButton = qobject_cast<QPushButton*>(widget) != nullptr;
            EXPECT_EQ(button->isCheckable(), !pushButton);
            EXPECT_EQ(button->isChecked(), row.check == Checked);
        }

        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            ASSERT_EQ(row.spin.decimals, -1);
            EXPECT_EQ(spin->value(), row.spin.value);
            EXPECT_EQ(spin->minimum(), row.spin.minimum);
            EXPECT_EQ(spin->maximum(), row.spin.maximum);
            EXPECT_EQ(spin->singleStep(), row.spin.step);
        } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
            ASSERT_GE(row.spin.decimals, 0);
            EXPECT_DOUBLE_EQ(spin->value(), row.spin.value);
            EXPECT_DOUBLE_EQ(spin->minimum(), row.spin.minimum);
            EXPECT_DOUBLE_EQ(spin->maximum(), row.spin.maximum);
            EXPECT_DOUBLE_EQ(spin->singleStep(), row.spin.step);
            EXPECT_EQ(spin->decimals(), row.spin.decimals);
        } else {
            EXPECT_EQ(row.spin.decimals, NoSpin.decimals);
        }
    }
}

TEST_F(SettingsFormTest, HoldsNoControlBeyondItsTable)
{
    std::set<std::string> named;
    for (const Control& row : kControls)
        named.insert(row.name);
    for (QWidget* widget : window().findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)
            || qobject_cast<QLabel*>(widget) || qobject_cast<QGroupBox*>(widget);
        if (control) {
            EXPECT_TRUE(named.count(widget->objectName().toStdString()))
                << widget->objectName().toStdString();
        }
    }
}

TEST_F(SettingsFormTest, WindowScrollsOneFixedFrame)
{
    EXPECT_EQ(window().objectName(), "Form");
    EXPECT_EQ(window().windowTitle(), "Settings");
    EXPECT_EQ(window().size(), QSize(387, 789));
    EXPECT_EQ(window().windowModality(), Qt::NonModal);

    ASSERT_NE(form().horizontalLayout_2, nullptr);
    EXPECT_EQ(window().layout(), form().horizontalLayout_2);
    EXPECT_EQ(form().horizontalLayout_2->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_NE(form().scrollArea, nullptr);
    EXPECT_TRUE(form().scrollArea->widgetResizable());
    EXPECT_EQ(form().scrollArea->widget(), form().scrollAreaWidgetContents);
    EXPECT_EQ(form().scrollAreaWidgetContents->layout(), form().horizontalLayout_3);
    EXPECT_EQ(form().horizontalLayout_3->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(form().frame->minimumSize(), QSize(371, 762));
    EXPECT_EQ(form().frame->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(form().frame->frameShadow(), QFrame::Raised);
}

TEST_F(SettingsFormTest, EachRadioGroupKeepsExactlyOneChecked)
{
    const std::vector<std::vector<QRadioButton*>> groups = {
        { form().dp_simple_radioButton, form().dp_simple_linear_radioButton, form().dp_linear_radioButton },
        { form().lbs_radioButton, form().dqs_radioButton },
        { form().smoothRadioButton, form().flatRadioButton },
    };
    for (const auto& group : groups) {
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
    EXPECT_TRUE(form().dqs_radioButton->isChecked());
    EXPECT_TRUE(form().dp_linear_radioButton->isChecked());
}

TEST_F(SettingsFormTest, UntickedFacesBoxDisablesItsChildrenAndKeepsTheirValues)
{
    form().flatRadioButton->click();
    form().segmentsCheckBox->setChecked(true);
    form().facesGroupBox->setChecked(false);

    EXPECT_FALSE(form().facesGroupBox->isChecked());
    for (QWidget* child : { static_cast<QWidget*>(form().smoothRadioButton),
             static_cast<QWidget*>(form().flatRadioButton), static_cast<QWidget*>(form().segmentsCheckBox) })
        EXPECT_FALSE(child->isEnabled()) << child->objectName().toStdString();
    EXPECT_TRUE(form().flatRadioButton->isChecked());
    EXPECT_TRUE(form().segmentsCheckBox->isChecked());

    form().facesGroupBox->setChecked(true);
    EXPECT_TRUE(form().flatRadioButton->isEnabled());
}

TEST_F(SettingsFormTest, SpinBoxesClampToTheirRanges)
{
    struct Row {
        const char* name;
        QSpinBox* spin;
        int request;
        int expected;
    };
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
    form().arcsSpinBox->setValue(24);
    form().arcsSpinBox->stepUp();
    EXPECT_EQ(form().arcsSpinBox->value(), 28);
}
