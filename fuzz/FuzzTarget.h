#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

// One fuzz target per executable, in libFuzzer's form: LLVMFuzzerTestOneInput is called with each
// input. The same target runs under libFuzzer (a clang build, by hand: scripts/fuzz) or under the
// seeded mutation driver of FuzzDriver.cpp (every build; a short run is part of the test suite).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The target's starting inputs, made from the test fixtures (so they follow the file formats).
std::vector<QByteArray> fuzzSeeds();

// A property every input must keep; a broken one prints `what` on standard error and aborts, which
// both engines report as a crash with the input that caused it.
void fuzzCheck(bool holds, const char* what);

// Counts whether the reader took the input or refused it, for the driver's figures.
void noteFuzzOutcome(bool accepted);
