#pragma once

#include "TriMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <vector>

namespace Ovel
{
class Model;
}

// One entry of a KD model: a mesh vertex with its point as it was at the model's last update.
struct ModelVertex {
    OpenMesh::Vec3d point;
    // The vertex index in `mesh`.
    int vertex;
    // Not owned.
    TriMesh* mesh;
};

// The box of a KD node over the entries [begin, end) of the model's entry vector.
struct KDBox {
    // Smallest and largest x, y and z over the range; left as they were (the origin for a new box)
    // when the range is empty.
    void fit(const std::vector<ModelVertex>& entries, unsigned int begin, unsigned int end);
    // 0 when the x extent exceeds both the y and the z extent; otherwise 2 when the y extent is
    // below the z extent; otherwise 1 (so equal extents choose y).
    int longestAxis() const;

    OpenMesh::Vec3d min = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    OpenMesh::Vec3d max = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    unsigned int begin = 0;
    unsigned int end = 0;
};

// One node of a KD model's tree. A node over more than 50 entries splits them at the median of its
// box's longest side: `left` holds [begin, middle), whose coordinates on `axis` are at most
// `split`, and `right` [middle, end), whose coordinates are at least `split`, with
// middle = begin + (end - begin) / 2. A node over at most 50 entries is a leaf (axis -1).
//
// A leaf also keeps the faces round its entries' vertices, each once, in the order a walk over its
// entries and their outgoing halfedges first meets them, with their corners as they were when the
// tree was built, and boxes round those faces (all of them, and runs of a few): a segment that
// misses a box crosses none of its faces.
class KDTree
{
public:
    // Builds the node over entries [begin, end) and, recursively, its subtree; reorders that range
    // of `entries` in place.
    KDTree(Ovel::Model* model, std::vector<ModelVertex>* entries, unsigned int begin, unsigned int end,
        KDTree* parent);
    // Deletes the left, then the right subtree.
    ~KDTree();
    KDTree(const KDTree&) = delete;
    KDTree& operator=(const KDTree&) = delete;

    // True when the segment from `from` to `to` crosses none of the faces round the vertices of
    // the leaves its pieces reach; false at the first crossing found (the part of a straddling
    // segment below the split is searched first, so it is not always the crossing nearest to
    // `from`). On a crossing, *hit (required) is the crossing point and *hitSide (when given) 1
    // when the face was crossed against its normal, 0 otherwise; with no crossing *hitSide is -1
    // and *hit is left alone.
    bool visibleTest(
        const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, OpenMesh::Vec3d* hit, int* hitSide) const;

    bool isLeaf() const { return axis < 0; }

    int axis = -1;
    double split = 0.0;
    KDTree* parent;
    KDTree* left = nullptr;
    KDTree* right = nullptr;
    std::vector<ModelVertex>* entries;
    Ovel::Model* model;
    KDBox box;

private:
    // One face of a leaf: its corners a, b, c in the face's vertex order (the ends of its stored
    // halfedge, the next and the one after), with the parts of the segment-triangle test that
    // depend on the face alone, computed as segmentTriangleIntersection computes them: the edges
    // e1 = b - a and e2 = c - a, n = e1 × e2 and the Gram values of the edges.
    struct LeafFace {
        OpenMesh::Vec3d a;
        OpenMesh::Vec3d b;
        OpenMesh::Vec3d c;
        OpenMesh::Vec3d e1;
        OpenMesh::Vec3d e2;
        OpenMesh::Vec3d n;
        double a11;
        double a12;
        double a22;
        double gram;
    };

    static LeafFace leafFace(const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b, const OpenMesh::Vec3d& c);
    // segmentTriangleIntersection of the segment from p0 along d with the face, to the last bit.
    static bool crossesFace(
        const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& d, const LeafFace& face, double* t);

    void collectLeafFaces();
    bool leafTest(
        const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, OpenMesh::Vec3d* hit, int* hitSide) const;

    // Consecutive faces of the leaf with the box round them: a segment whose own box misses it
    // crosses none of them. The runs keep the faces' order, so the first crossing found is the
    // same as in a walk over every face.
    struct FaceRun {
        OpenMesh::Vec3d min;
        OpenMesh::Vec3d max;
        unsigned int begin;
        unsigned int end;
    };

    std::vector<LeafFace> faces_;
    std::vector<FaceRun> runs_;
    OpenMesh::Vec3d faceMin_ = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    OpenMesh::Vec3d faceMax_ = OpenMesh::Vec3d(0.0, 0.0, 0.0);
};
