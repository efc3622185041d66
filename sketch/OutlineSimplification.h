#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QGLViewer/vec.h>
#include <vector>

// Douglas-Peucker without a tolerance: keeps the fewest points of the polyline `points` such that
// every chord between consecutive kept points crosses no edge of the closed `outline` (x and y
// only; the closing edge counts). Returns the kept points in order, always with the first and the
// last; fewer than three points, or an outline of fewer than two points, come back unchanged.
std::vector<OpenMesh::Vec3d> simplifyOutline(
    std::vector<OpenMesh::Vec3d> points, std::vector<qglviewer::Vec> outline);
