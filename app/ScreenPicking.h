#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <utility>
#include <vector>

// Nearest-candidate searches on screen, in widget pixels (z ignored). Candidates are tested in the
// order given; only one strictly nearer than the best so far replaces it, so a tie keeps the
// earlier candidate and one exactly at the limit is never picked.

// The index of the point nearest to m, strictly within `limit`; -1 when none.
int nearestPointWithin(const std::vector<OpenMesh::Vec3d>& points, const OpenMesh::Vec3d& m, double limit);

// The index of the segment (its two ends) nearest to m, strictly within `limit`; -1 when none.
int nearestSegmentWithin(const std::vector<std::pair<OpenMesh::Vec3d, OpenMesh::Vec3d>>& segments,
    const OpenMesh::Vec3d& m, double limit);

// Where m projects onto the segment s0-s1, as the fraction of the way from s0 (0 at s0, 1 at s1).
// False when the projection falls beyond either end or the segment has no length.
bool parameterOnSegment(
    const OpenMesh::Vec3d& s0, const OpenMesh::Vec3d& s1, const OpenMesh::Vec3d& m, double* t);
