#pragma once

#include <cstdio>
#include <cstdlib>

// Checks a condition that the caller is responsible for (never bad input from a user or a file:
// that gets a message and a failure result). On in every build the tests run; a failed check
// names the place and aborts, so that it is found under the debugger or the sanitizers.
#if defined(VANDREL_CHECKS) && VANDREL_CHECKS
#define VANDREL_PRECONDITION(condition)                                                            \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: precondition failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
#else
#define VANDREL_PRECONDITION(condition) ((void)0)
#endif
