#include "Precondition.h"
#include "SanitizerDefaults.h"
#include "VandrelApplication.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace
{

// A view whose key handler holds a check that key X breaks, as a programming fault would.
class FaultyView : public QWidget
{
public:
    int keysHandled = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        VANDREL_PRECONDITION(event->key() != Qt::Key_X);
        ++keysHandled;
    }
};

std::string capturedErrorOf(const std::function<void()>& step)
{
    testing::internal::CaptureStderr();
    step();
    return testing::internal::GetCapturedStderr();
}

} // namespace

// The program's own application object: a failed check in a handler abandons that event with its
// place on standard error, and the program goes on handling the next ones.
TEST(VandrelApplication, AFailedPreconditionAbandonsTheOperationAndTheProgramGoesOn)
{
    ASSERT_EQ(preconditionResponse(), PreconditionResponse::Throw);
    FaultyView view;
    view.show();

    QTest::keyClick(&view, Qt::Key_A);
    const std::string error = capturedErrorOf([&] { QTest::keyClick(&view, Qt::Key_X); });
    EXPECT_EQ(error.rfind("Operation abandoned: ", 0), 0u) << error;
    EXPECT_NE(error.find("VandrelApplication_test.cpp:"), std::string::npos) << error;
    EXPECT_NE(error.find("precondition failed: event->key() != Qt::Key_X"), std::string::npos) << error;
    QTest::keyClick(&view, Qt::Key_B);
    EXPECT_EQ(view.keysHandled, 2);

    // A slot that fails under a button's click, and a posted event: each is abandoned alone.
    QPushButton button("Break", &view);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        VANDREL_PRECONDITION(clicks != 1);
    });
    button.show();
    capturedErrorOf([&] { QTest::mouseClick(&button, Qt::LeftButton); });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier));
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier));
    const std::string posted = capturedErrorOf([] { QCoreApplication::processEvents(); });
    EXPECT_NE(posted.find("Operation abandoned: "), std::string::npos) << posted;
    EXPECT_EQ(view.keysHandled, 3);
}

// Outside the event loop nothing catches: the caller gets the exception.
TEST(VandrelApplication, OutsideAnEventAFailedPreconditionReachesTheCaller)
{
    EXPECT_THROW(VANDREL_PRECONDITION(1 + 1 == 3), PreconditionFailure);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VandrelApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
