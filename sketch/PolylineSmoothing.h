#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <vector>

// Smooths a sequence in place with its end values fixed: the inner values become the solution of
// x[i] = alpha * p[i] + (1 - alpha) / 2 * (x[i-1] + x[i+1]). alpha = 1 keeps the values, smaller
// alpha smooths more, alpha = 0 puts the inner values on the straight line between the ends.
// Fewer than three values are left as they are. Points are smoothed per coordinate.
void smoothPolyline(std::vector<OpenMesh::Vec3d>& points, double alpha);
void smoothSequence(std::vector<double>& values, double alpha);
