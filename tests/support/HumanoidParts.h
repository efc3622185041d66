#pragma once

#include <memory>

class Shape3d;

// Parts of a chosen size for the benchmarks: the part generator's build of the humanoid fixture
// outline at a given ring spacing. Needs the process-wide settings form; leaves its ring spacing
// as it found it.

// Ring spacings at which the humanoid part has about 2k, 5k, 10k and 20k vertices. The count
// does not fall smoothly with the spacing (it jumps by a third between 2.7 and 2.6), so these are
// measured, not computed.
extern const double humanoidRingSpacings[4];

// The humanoid part built at `ringSpacing`, its skinning set-up still open; null when the build
// refuses the outline.
std::unique_ptr<Shape3d> humanoidPart(double ringSpacing);
