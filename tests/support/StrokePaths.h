#pragma once

#include <QGLViewer/vec.h>
#include <functional>
#include <vector>

class BasicStroke;

// Synthetic mouse paths for the stroke tests, and checks written independently of the stroke code.
namespace StrokePaths
{

// Mouse positions along a curve c(u), u in [0, 1], at `samples` + 1 evenly spaced parameters.
std::vector<qglviewer::Vec> mousePath(const std::function<qglviewer::Vec(double)>& curve, int samples);

// Draws the path into the stroke as a mouse would: begin at the first position, a move for every
// other one, then end.
void draw(BasicStroke& stroke, const std::vector<qglviewer::Vec>& path);

// Proper crossing of the 2D segments a-b and c-d in double precision; touching does not count.
bool segmentsCross(
    const qglviewer::Vec& a, const qglviewer::Vec& b, const qglviewer::Vec& c, const qglviewer::Vec& d);

// Every coordinate of every point is finite.
bool allFinite(const std::vector<qglviewer::Vec>& points);

} // namespace StrokePaths
