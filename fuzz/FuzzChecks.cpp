/*
 * Turns a broken property into a message and an abort, and keeps the two running outcome counts.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

long long fuzzAccepted = 0;
long long fuzzRefused = 0;

void fuzzCheck(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void noteFuzzOutcome(bool accepted)
{
    ++(accepted ? fuzzAccepted : fuzzRefused);
}
