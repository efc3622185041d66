#pragma once

#include "Shape3d.h"

#include <gtest/gtest.h>

#include <vector>

// The skinning weights of a shape are usable: every vertex's map names bones of the shape's own
// skeleton only, with finite weights of at least 0 summing to 1 within `tolerance`, and is empty
// only when the skeleton has no bone. With `everyBone`, every map also holds an entry for every
// bone of the skeleton (what a whole-shape solve writes, zeros included).
::testing::AssertionResult hasValidWeights(
    const Shape3d& shape, bool everyBone = false, double tolerance = 1e-12);

// Every weight map of the shape (deleted vertices' too) names only bones of its own skeleton,
// holds no negative, infinite or NaN weight, and sums to 1 (within 1e-12) unless it is empty. The
// message names the first fault.
::testing::AssertionResult weightsAreConsistent(const Shape3d& shape);

// The weight maps of all the shape's vertices (deleted ones too) in vertex order.
std::vector<SkinningWeights> allWeights(const Shape3d& shape);
