#include "AppFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <string>
#include <vector>

namespace
{

bool isControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QLabel*>(widget) || qobject_cast<const QGroupBox*>(widget);
}

std::string nameOf(const QWidget* widget)
{
    return widget->objectName().toStdString();
}

// The title (and tick box) of a group box, in its own coordinates: no child may cover it.
QRect groupBoxTitle(QGroupBox* group)
{
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    if (group->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    QStyle* style = group->style();
    return style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)
        | (group->isCheckable()
                ? style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, group)
                : QRect());
}

} // namespace

using SettingsWindowTest = AppFixture;

// With the default font every text and every value shows whole: each control has at least the
// size its style asks for, lies inside its parent and clear of a group box title, and covers no
// other control.
TEST_F(SettingsWindowTest, EveryLabelAndValueIsReadableWithTheDefaultFont)
{
    QWidget* settings = window->settingsWindow();
    ASSERT_TRUE(settings->isVisible());
    std::vector<QWidget*> controls;
    for (QWidget* widget : settings->findChildren<QWidget*>())
        if (isControl(widget))
            controls.push_back(widget);
    ASSERT_GT(controls.size(), 70u);

    for (QWidget* widget : controls) {
        SCOPED_TRACE(nameOf(widget));
        const QSize hint = widget->sizeHint();
        EXPECT_GE(widget->width(), hint.width());
        EXPECT_GE(widget->height(), hint.height());
        QWidget* parent = widget->parentWidget();
        EXPECT_TRUE(parent->rect().contains(widget->geometry())) << "outside " << nameOf(parent);
        if (auto* group = qobject_cast<QGroupBox*>(parent)) {
            EXPECT_FALSE(widget->geometry().intersects(groupBoxTitle(group)))
                << "covers the title of " << nameOf(group);
        }
        for (QWidget* other : controls) {
            if (other != widget && other->parentWidget() == parent && nameOf(other) < nameOf(widget)) {
                EXPECT_FALSE(widget->geometry().intersects(other->geometry()))
                    << "overlaps " << nameOf(other);
            }
        }
    }

    // The window opens wide enough that nothing hides behind a horizontal scroll bar.
    QApplication::processEvents();
    auto* scrollArea = settings->findChild<QScrollArea*>("scrollArea");
    ASSERT_NE(scrollArea, nullptr);
    EXPECT_EQ(scrollArea->horizontalScrollBar()->maximum(), 0);
}
