#pragma once

#include <QGLViewer/vec.h>

#include <memory>
#include <vector>

class Shape3d;
class SketchedShape;

// Outlines and parts for the benchmarks: the four outlines of the part-build benchmark at a
// scale of the test fixtures' size (points 5 pixels apart, so the point count grows with the
// scale), and the ring spacing that turns an outline into a part of about a given vertex count.
namespace PartsAtScale
{

enum Outline { Ellipse, ThreeArmedStar, FiveArmedStar, Humanoid };

// "ellipse", "three-armed star", "five-armed star", "humanoid".
const char* outlineName(Outline kind);

std::vector<qglviewer::Vec> outline(Outline kind, double scale);

// The outline triangulated, pruned and its branches extracted, and fitted when `fit` is set (as
// the sketch view analyses a new outline).
std::unique_ptr<SketchedShape> analysed(const std::vector<qglviewer::Vec>& points, bool fit);

// The ring spacing, to the form's two decimals, with which the outline at `scale` gives a part
// of about `vertices` vertices; found once per outline, scale and count by a few builds (the count
// goes about with the inverse square of the spacing). Needs the process-wide settings form,
// whose ring spacing it leaves at the default.
double ringSpacingFor(Outline kind, double scale, int vertices);

// The part the generator builds from the outline at `scale` with the given ring spacing, its
// skinning set-up still open; null when the analysis or the build refuses the outline. Needs the
// process-wide settings form, whose ring spacing it leaves as it found it.
std::unique_ptr<Shape3d> part(Outline kind, double scale, double ringSpacing);

// Ring spacings at which the humanoid at scale 1 (the test fixture's) gives parts of about 2k,
// 5k, 10k and 20k vertices, 10 bones each. The count does not fall smoothly with the spacing (it
// jumps by a third between 2.7 and 2.6), so these were measured, not computed; the benchmarks
// report the counts they get.
extern const double humanoidRingSpacings[4];

} // namespace PartsAtScale
