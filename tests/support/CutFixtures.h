#pragma once

#include "CutLoop.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <memory>
#include <vector>

class Shape3d;

// Views, strokes and shapes for the tests of cutting a part.
namespace CutFixtures
{

// The view from +y down onto the xz plane, as an orthographic camera there sees it (x to the
// right, z down the screen, +y towards the viewer, so faces turned to +y show clockwise in
// pixels): pixel (300 + 50 x, 100 + 50 z), depth 0.5 - y / 100. Round coordinates project
// exactly.
OpenMesh::Vec3d topView(const OpenMesh::Vec3d& point);
ScreenProjection topViewProjection();
// The pixel at which the top view shows the points (x, y, z) of every y.
OpenMesh::Vec3d topPixel(double x, double z);

// `segments` + 1 points evenly from `from` to `to`.
std::vector<OpenMesh::Vec3d> straightStroke(
    const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, int segments);

// A closed torus round the y axis: `around` segments of radius `major` in the xz plane, each a
// ring of `round` vertices of radius `minor`; consistently oriented, not skinned, no skeleton,
// normals computed.
std::unique_ptr<Shape3d> makeTorus(double major, double minor, int around, int round);

} // namespace CutFixtures
