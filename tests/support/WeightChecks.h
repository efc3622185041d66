#pragma once

#include <gtest/gtest.h>

class Shape3d;

// Every weight map of the shape names only bones of its own skeleton, holds no negative or NaN
// weight, and sums to 1 (within 1e-12) unless it is empty. The message names the first fault.
::testing::AssertionResult weightsAreConsistent(const Shape3d& shape);
