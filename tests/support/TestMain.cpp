#include "SettingsFixture.h"

#include <QApplication>
#include <QHashFunctions>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer defaults for every test run, however it is started.
#if VANDREL_TEST_OFFSCREEN
// Full unwinding on allocation lets the suppressions name the library frames of what Qt keeps
// until exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=1";
}
extern "C" const char* __lsan_default_options()
{
    return "fast_unwind_on_malloc=0:print_suppressions=0:suppressions=" VANDREL_LSAN_SUPPRESSIONS;
}
#else
// The window tests run in the software GL driver, which keeps its allocations until exit and
// deadlocks the slow unwinder in its shader compiler: memory errors are checked there, leaks in
// the offscreen suites, which run the same model and sketch code.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:abort_on_error=1";
}
#endif
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
#endif

int main(int argc, char** argv)
{
    qSetGlobalQHashSeed(0);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
#if VANDREL_TEST_OFFSCREEN
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
