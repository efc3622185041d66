#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <utility>
#include <vector>

class TriMesh;

// A closed triangle mesh taken as a solid, judged by CGAL's exact predicates. Kept apart from the
// other part checks because CGAL's headers take long to compile.

// The pairs of faces (face indices, the lower first) that meet other than in a vertex or an edge
// they share; a face without area is listed as a pair with itself.
std::vector<std::pair<int, int>> selfIntersectingFaces(const TriMesh& mesh);

// Per point, whether it lies strictly inside the closed mesh: a point on the surface is not.
std::vector<bool> strictlyInside(const TriMesh& mesh, const std::vector<OpenMesh::Vec3d>& points);

// The distance from the point to the nearest point of the mesh's surface.
double distanceToSurface(const TriMesh& mesh, const OpenMesh::Vec3d& point);
