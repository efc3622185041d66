#pragma once

#include "TriMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <vector>

// The faces of a mesh (not marked deleted) sorted into a uniform grid of boxes by their bounding
// boxes, so that the faces a short segment may cross are found without looking at all of them.
// Answers as a walk over every face in index order would (segmentCrossesAnyFace): the crossed face
// of smallest index. A snapshot: the mesh must not change while the grid is used.
class FaceGrid
{
public:
    explicit FaceGrid(const TriMesh& mesh);

    // The face of smallest index that the segment p0-p1 meets (segmentIntersectsFace), with the
    // hit's parameter along the segment in *s; -1 (s untouched) when none.
    int firstCrossedFace(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1, double* s) const;

    const TriMesh& mesh() const { return mesh_; }

private:
    // The cell range [low, high] on each axis that the box from `min` to `max` covers; false when
    // it misses the grid.
    bool cellRange(const OpenMesh::Vec3d& min, const OpenMesh::Vec3d& max, int low[3], int high[3]) const;
    int cellIndex(int x, int y, int z) const { return (z * dims_[1] + y) * dims_[0] + x; }

    const TriMesh& mesh_;
    OpenMesh::Vec3d origin_ = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    double cellSize_ = 1.0;
    int dims_[3] = { 0, 0, 0 };
    // The faces of cell c are faces_[starts_[c] .. starts_[c + 1]), in index order.
    std::vector<int> starts_;
    std::vector<int> faces_;
};
