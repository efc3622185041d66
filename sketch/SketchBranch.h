#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <list>
#include <vector>

class Cylinder;
class SketchedShape;

// One branch of a sketched outline: a chain of triangles from a terminal or junction triangle
// through sleeves to the next terminal or junction, with its sampled axis, cross sections and
// cylinder chains. Held by value in SketchedShape::branches.
//
// The cylinders point into `axis`, `bezierDirections` and `bezierRadii`, so those containers are
// never rebuilt while cylinders exist. Moving a record keeps those addresses; copying is only for
// records without cylinders (branch extraction).
class SketchBranch
{
public:
    // An empty branch of `shape` (borrowed).
    explicit SketchBranch(SketchedShape* shape);
    // Member-wise; the record must not hold cylinders yet.
    SketchBranch(const SketchBranch& other);
    // Takes over the cylinders; the addresses they point to stay valid.
    SketchBranch(SketchBranch&& other) noexcept;
    SketchBranch& operator=(const SketchBranch&) = delete;
    SketchBranch& operator=(SketchBranch&&) = delete;
    // Deletes every cylinder of both chains.
    ~SketchBranch();

    void addFace(int face) { faces.push_back(face); }

    // Deletes the cylinders of both chains and empties the two lists.
    void deleteCylinders();

    // Rebuilds the samples (`axis`, `sideA`, `sideB`), their smoothing, `axisLength`, the two
    // flags, `junctionDistances` and, when the settings form asks for chord cross sections,
    // re-centred chords with `sectionNormals`, from `faces` and the shape's mesh, classes and marks.
    // Does nothing for fewer than two faces. The cylinders must have been deleted first.
    void buildAxis();

    // The axis points kept inside the outline (`simplifiedAxis`); prints both counts.
    void simplifyAxis();

    // Rebuilds `bezierDirections`, `bezierRadii` and the Bezier pieces from `linearCylinders`:
    // one curved piece per straight piece between the same samples, a shared tangent and the mean
    // of the two radii where two pieces meet. The old Bezier pieces must have been deleted.
    void buildBezierChain();

    // Appends a Bezier piece from *p0 to *p1 (samples of `axis`) that starts with the current last
    // radius and tangent of the chain and ends with `radius` and the unit `direction`, whose
    // control handles are a third of the chord long.
    void addBezierPiece(
        OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, double radius, const OpenMesh::Vec3d& direction);

    // The points kept by the outline-constrained simplification.
    std::vector<OpenMesh::Vec3d> simplifiedAxis;
    // Triangle indices in walk order; the first is where the walk started.
    std::vector<int> faces;
    // Axis samples from the first face to the last; cylinders and handles point into it.
    std::vector<OpenMesh::Vec3d> axis;
    // Per sample, the chord's outline point on one side and on the other. Along the chain sideA is
    // always on the same side: the end vertex of the shared edge's halfedge in the earlier face.
    std::vector<OpenMesh::Vec3d> sideA;
    std::vector<OpenMesh::Vec3d> sideB;
    // Per sample, the half chord turned a quarter turn counter-clockwise (chord sections only).
    std::vector<OpenMesh::Vec3d> sectionNormals;
    // Per sample, the distance along the axis from the nearer end at a junction of the branch graph
    // (an unpruned junction triangle); 10000.0 when neither end is one. An end at a junction whose
    // other sides were pruned away is a free end.
    std::vector<double> junctionDistances;
    // Mesh vertex indices of the part's ring at the first end (0) and at the last end (1).
    std::vector<int> endVertexLists[2];
    // The straight chain from the Douglas-Peucker fitting (LinearCylinder objects); owned.
    std::list<Cylinder*> linearCylinders;
    // The Bezier chain built from the straight chain (BezierCylinder objects); owned.
    std::list<Cylinder*> bezierCylinders;
    // The shape the branch belongs to; borrowed.
    SketchedShape* shape;
    // Length of the axis polyline.
    double axisLength = 0.0;
    // Too short for cylinders and a limb; junction walks pass through it. Once set, stays set.
    bool connector = false;
    // A very short connector between two junctions. Once set, stays set.
    bool collapse = false;
    // Unit tangents and radii of the Bezier chain, one per chain point; the Bezier pieces point
    // into both lists.
    std::list<OpenMesh::Vec3d> bezierDirections;
    std::list<double> bezierRadii;
};
