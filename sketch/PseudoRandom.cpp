#include "PseudoRandom.h"

namespace {
unsigned long randomState = 1;
}

void seedRandom(unsigned int seed)
{
    randomState = seed;
}

// The linear congruential generator of the C standard's example implementation.
int randomInteger()
{
    randomState = randomState * 1103515245UL + 12345UL;
    return static_cast<int>((randomState / 65536UL) % 32768UL);
}
