#pragma once

// Sanitizer defaults for a test executable, however it is started. Include in the one file that
// holds the executable's main(). VANDREL_TEST_OFFSCREEN, VANDREL_LSAN_SUPPRESSIONS and
// VANDREL_FAST_UNWIND come from the build.

#if defined(__SANITIZE_ADDRESS__)
#if VANDREL_TEST_OFFSCREEN
// Full unwinding on allocation lets the suppressions name the library frames of what Qt keeps
// until exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=1";
}
extern "C" const char* __lsan_default_options()
{
#if defined(VANDREL_FAST_UNWIND)
    // The fuzz driver allocates afresh for every input: the slow unwinder would turn a short run
    // into minutes, and what it reads creates nothing that Qt keeps.
    return "print_suppressions=0:suppressions=" VANDREL_LSAN_SUPPRESSIONS;
#else
    return "fast_unwind_on_malloc=0:print_suppressions=0:suppressions=" VANDREL_LSAN_SUPPRESSIONS;
#endif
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
