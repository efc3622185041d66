#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>

class Shape3d;

// The surface of a part under construction: every vertex and face of a part build goes through
// it, so that each new vertex gets all its properties written and each face is checked before it
// reaches the mesh. Borrows the shape.
class PartSurface
{
public:
    explicit PartSurface(Shape3d* shape);

    // Adds a vertex at `point` (taken by value: it may be a point of this very mesh) with "weight of the
    // positional constraint" := weight, "rest position" := point and, while the shape carries them,
    // "VertexSegment" := vertexSegment and "StraightPosition" := straightPosition. Returns its index.
    int addVertex(OpenMesh::Vec3d point, double weight = 0.0, int vertexSegment = 0,
        const OpenMesh::Vec3d& straightPosition = OpenMesh::Vec3d(0.0, 0.0, 0.0));

    // Adds the triangle (a, b, c) with "segmentID" := segment. A triangle with an index out of
    // range or a repeated corner is not a triangle: it is skipped and false is returned, without
    // counting. One the mesh refuses (it would make an edge or vertex non-manifold) is counted in
    // refusedFaces() and false is returned.
    bool addFace(int a, int b, int c, int segment);

    // A copy: a reference into the mesh would not survive the next addVertex.
    OpenMesh::Vec3d point(int vertex) const;
    Shape3d* shape() const { return shape_; }
    int vertexCount() const;
    // Triangles the mesh refused since construction.
    int refusedFaces() const { return refusedFaces_; }

private:
    Shape3d* shape_;
    int refusedFaces_ = 0;
};
