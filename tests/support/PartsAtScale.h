#pragma once

#include <QGLViewer/vec.h>

#include <memory>
#include <vector>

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

} // namespace PartsAtScale
