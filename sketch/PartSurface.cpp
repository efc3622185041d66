/*
 * Appends vertices and triangles to the mesh of a borrowed shape and fills in their properties as
 * they are made. Callers work with plain integer indices: addVertex returns the index that point
 * and addFace later take, so a triangle's corners must be added before the triangle itself.
 */
#include "PartSurface.h"

#include "Precondition.h"
#include "Shape3d.h"

PartSurface::PartSurface(Shape3d* shape)
    : shape_(shape)
{
    VANDREL_PRECONDITION(shape != nullptr);
}

int PartSurface::addVertex(
    OpenMesh::Vec3d point, double weight, int vertexSegment, const OpenMesh::Vec3d& straightPosition)
{
    TriMesh& mesh = shape_->mesh;
    const TriMesh::VertexHandle vh = shape_->addVertex(point);
    mesh.property(shape_->positionWeightHandle, vh) = weight;
    mesh.property(shape_->sharpHandle, vh) = false;
    mesh.property(shape_->skinningWeightsHandle, vh).clear();
    if (shape_->vertexSegmentHandle.is_valid())
        mesh.property(shape_->vertexSegmentHandle, vh) = vertexSegment;
    if (shape_->straightPositionHandle.is_valid())
        mesh.property(shape_->straightPositionHandle, vh) = straightPosition;
    // A new vertex has no faces yet to derive a normal from, so it starts with a defined zero
    // vector.
    if (mesh.has_vertex_normals())
        mesh.set_normal(vh, OpenMesh::Vec3d(0.0, 0.0, 0.0));
    return vh.idx();
}

bool PartSurface::addFace(int a, int b, int c, int segment)
{
    // Valid indices run from 0 to n - 1: with four vertices, (0, 1, 4) is dropped here, before a
    // handle is built from it.
    const int n = vertexCount();
    // OpenMesh asserts on a repeated corner; such a triangle has no area and is simply not made.
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n || a == b || b == c || a == c)
        return false;
    TriMesh& mesh = shape_->mesh;
    const TriMesh::FaceHandle face
        = mesh.add_face(TriMesh::VertexHandle(a), TriMesh::VertexHandle(b), TriMesh::VertexHandle(c));
    if (!face.is_valid()) {
        ++refusedFaces_;
        return false;
    }
    // Properties are written only once the handle is known to be valid, since an invalid one has
    // no slot to index.
    mesh.property(shape_->segmentIDHandle, face) = segment;
    if (mesh.has_face_normals())
        mesh.set_normal(face, OpenMesh::Vec3d(0.0, 0.0, 0.0));
    return true;
}

OpenMesh::Vec3d PartSurface::point(int vertex) const
{
    VANDREL_PRECONDITION(vertex >= 0 && vertex < vertexCount());
    return shape_->mesh.point(TriMesh::VertexHandle(vertex));
}

int PartSurface::vertexCount() const
{
    return static_cast<int>(shape_->mesh.n_vertices());
}
