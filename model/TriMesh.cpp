#include "TriMesh.h"

TriMesh::TriMesh()
{
    request_vertex_status();
    request_edge_status();
    request_face_status();
}

// OpenMesh's own copy copies connectivity, every property with its values and the attribute
// reference counts, so the copy holds the status flags as often as the source does.
TriMesh::TriMesh(const TriMesh& other) = default;
TriMesh& TriMesh::operator=(const TriMesh& other) = default;

TriMesh::~TriMesh()
{
    release_vertex_status();
    release_edge_status();
    release_face_status();
}

void TriMesh::updateBoundingBox()
{
    if (n_vertices() == 0)
        return;
    boundingBoxMin = boundingBoxMax = point(VertexHandle(0));
    for (size_t i = 0; i < n_vertices(); ++i) {
        const Point& p = point(VertexHandle(static_cast<int>(i)));
        for (int axis = 0; axis < 3; ++axis) {
            if (boundingBoxMin[axis] > p[axis])
                boundingBoxMin[axis] = p[axis];
            if (boundingBoxMax[axis] < p[axis])
                boundingBoxMax[axis] = p[axis];
        }
    }
}
