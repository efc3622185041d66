#include "AppFixture.h"

#include "Vandrel.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

TEST(ZoomAfterWheel, MultipliesByOnePointOnePerNotchAndStaysInItsRange)
{
    struct Row {
        const char* name;
        double zoom;
        int delta;
        double expected;
    };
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
    for (QAction* action : view->menu->actions())
        listed.push_back(action->isSeparator() ? "|" : action->text().toStdString());
    const std::vector<std::string> expected = { "|", "Draw &Triangulation", "Draw &Skeleton",
        "Draw &Cylinders", "Draw &Bezier", "|", "&Simple", "S&imple linear", "&Linear", "simplifyto&Num()" };
    EXPECT_EQ(listed, expected);
}

TEST_F(VandrelTest, WheelZoomsAndKeyRRestoresTheView)
{
    Vandrel* view = window->sketchView();
    sendWheel(view, 240);
    EXPECT_NEAR(view->zoomFactor(), 1.21, 1e-12);
    sendWheel(view, -120);
    EXPECT_NEAR(view->zoomFactor(), 1.1, 1e-12);

    for (Qt::KeyboardModifiers modifiers :
        { Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier) }) {
        sendWheel(view, 360);
        QTest::keyClick(view, Qt::Key_R, modifiers);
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
