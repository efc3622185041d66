/*
 * Runs the tests under a QApplication, but lists them without creating one.
 */
#include "SanitizerDefaults.h"
#include "SettingsFixture.h"

#include <QApplication>
#include <QHashFunctions>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Keeps QHash iteration order the same between runs.
    qSetGlobalQHashSeed(0);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
#if VANDREL_TEST_OFFSCREEN
    // Must precede the QApplication, which reads it when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
