/*
 * Samples parametric curves into point lists, replays such lists as strokes, and tests points and
 * segments with plain arithmetic that calls no stroke code.
 */
#include "StrokePaths.h"

#include "BasicStroke.h"

#include <cmath>

namespace StrokePaths
{

using qglviewer::Vec;

std::vector<Vec> mousePath(const std::function<Vec(double)>& curve, int samples)
{
    std::vector<Vec> path;
    // Both ends are included: 4 samples give u = 0, 0.25, 0.5, 0.75 and 1. `samples` must be
    // positive.
    for (int i = 0; i <= samples; ++i)
        path.push_back(curve(double(i) / samples));
    return path;
}

void draw(BasicStroke& stroke, const std::vector<Vec>& path)
{
    // Needs a non-empty path.
    stroke.begin(path.front());
    for (size_t i = 1; i < path.size(); ++i)
        stroke.addPoint(path[i]);
    stroke.end();
}

bool segmentsCross(const Vec& a, const Vec& b, const Vec& c, const Vec& d)
{
    auto orient = [](const Vec& p, const Vec& q, const Vec& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const double d1 = orient(c, d, a), d2 = orient(c, d, b);
    const double d3 = orient(a, b, c), d4 = orient(a, b, d);
    // Zero counts as "not positive", so the sign tests alone would accept a touch: for (0,0)-(2,0)
    // and (1,0)-(1,1), d3 = 0 and d4 = 2 differ, and only d3 != 0 rejects it.
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

bool allFinite(const std::vector<Vec>& points)
{
    for (const Vec& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    return true;
}

} // namespace StrokePaths
