#pragma once

#include "Polyline3T.h"
#include "TriMesh.h"

// One point of a mesh stroke: where the boundary vertex it stands for lies once the opening is
// laid flat.
struct MeshStrokeToken {
    // In the plane of the stroke: z is 0 for every stroke handed to the triangle grid.
    OpenMesh::Vec3d position = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    // Index of the mesh vertex, -1 when the point stands for none.
    int vertex = -1;

    MeshStrokeToken() = default;
    MeshStrokeToken(const OpenMesh::Vec3d& p, int v)
        : position(p)
        , vertex(v)
    {
    }
};

// The closed loop of points describing one opening of a mesh that a grid patch is to close: one
// token per boundary vertex, in loop order. A short-lived value: build it on the stack (append
// the tokens, set `closed`, call computeCentroid), hand it to the triangle grid and the patch
// code, let it go. Tokens hold vertex indices, which stay valid while vertices are added to the
// mesh and lose their meaning when vertices are deleted or garbage is collected.
class MeshStroke : public Polyline3T<MeshStrokeToken>
{
public:
    // An empty, open stroke over the mesh (borrowed).
    explicit MeshStroke(TriMesh* mesh)
        : mesh(mesh)
    {
    }
    ~MeshStroke() override = default;

    // Stores the mean of the token positions in `centroid` and returns it; the origin for an
    // empty stroke.
    OpenMesh::Vec3d computeCentroid();

    // The mesh whose opening the stroke describes; not owned.
    TriMesh* mesh;
    // The mean of the token positions as of the last computeCentroid.
    OpenMesh::Vec3d centroid = OpenMesh::Vec3d(0.0, 0.0, 0.0);
};
