#pragma once

// The program's own pseudo-random generator. Part builds draw ring start angles from it and reseed
// it with 0 first, so the same outline always gives the same part on every machine (the C
// library's rand() differs between platforms, and here reaches 2^31 - 1).

// Largest value randomInteger() returns.
constexpr int kRandomMax = 32767;

// Restarts the sequence.
void seedRandom(unsigned int seed);

// The next integer of the sequence, from 0 to kRandomMax.
int randomInteger();
