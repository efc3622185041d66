#pragma once

#include <OpenMesh/Core/Mesh/Traits.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

// Double-precision points and normals; status flags on vertices, edges and faces so that meshes
// can delete elements and collect garbage; colours and normals on vertices, normals on faces.
struct TriMeshTraits : public OpenMesh::DefaultTraits
{
    typedef OpenMesh::Vec3d Point;
    typedef OpenMesh::Vec3d Normal;

    VertexAttributes(OpenMesh::Attributes::Normal | OpenMesh::Attributes::Color |
                     OpenMesh::Attributes::Status);
    FaceAttributes(OpenMesh::Attributes::Normal | OpenMesh::Attributes::Status);
    EdgeAttributes(OpenMesh::Attributes::Status);
    HalfedgeAttributes(OpenMesh::Attributes::None);
};

// The one triangle mesh of the program: the flat triangulation of a sketched outline (all z = 0)
// and the closed surface of every part. Elements are addressed by handle or by integer index.
class TriMesh : public OpenMesh::TriMesh_ArrayKernelT<TriMeshTraits>
{
public:
    typedef OpenMesh::TriMesh_ArrayKernelT<TriMeshTraits> Base;

    // Requests the status flags once more on top of the traits, so that a caller releasing them
    // for its own use never drops the mesh's own.
    TriMesh();
    TriMesh(const TriMesh& other);
    TriMesh& operator=(const TriMesh& other);
    ~TriMesh() override;

    // Recomputes the box over every vertex point (deleted vertices included). An empty mesh
    // leaves the box as it was.
    void updateBoundingBox();

    // Valid only after updateBoundingBox() and until points change. Both start at the origin, so
    // that a box read before any update (or after an update of an empty mesh) is at least defined.
    OpenMesh::Vec3d boundingBoxMin = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    OpenMesh::Vec3d boundingBoxMax = OpenMesh::Vec3d(0.0, 0.0, 0.0);
};
