#pragma once

#include <stdexcept>
#include <string>

// Checks a condition that the caller is responsible for (never bad input from a user or a file:
// that gets a message and a failure result). On in every build the tests run. A failed check
// names its place and, by default, aborts, so that it is found under the debugger or the
// sanitizers and no test can pass over it. The interactive program instead has it throw
// PreconditionFailure, which its application object catches where the event loop delivers the
// event: the operation in hand is abandoned and the user's work stays open.
#if defined(VANDREL_CHECKS) && VANDREL_CHECKS
#define VANDREL_PRECONDITION(condition)                                                                      \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            failPrecondition(__FILE__, __LINE__, #condition);                                                \
    } while (0)
#else
#define VANDREL_PRECONDITION(condition) ((void)0)
#endif

// What a failed precondition throws when the response is Throw; what() is the line
// "FILE:LINE: precondition failed: CONDITION".
class PreconditionFailure : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

enum class PreconditionResponse {
    // Print the place on standard error and abort (the default, and what every test runs with).
    Abort,
    // Throw PreconditionFailure; the interactive program's choice.
    Throw,
};

// How every later failed precondition of the process ends. GUI thread only.
void setPreconditionResponse(PreconditionResponse response);
PreconditionResponse preconditionResponse();

// Ends a failed check as the response says; never returns.
[[noreturn]] void failPrecondition(const char* file, int line, const char* condition);
