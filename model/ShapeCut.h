#pragma once

#include "CutLoop.h"
#include "MeshStroke.h"
#include "SkeletonSplit.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QHash>
#include <memory>
#include <vector>

class Shape3d;
class TorSkeletonBone;

// Cutting a part in two along a stroke drawn across it on screen. The closed loop that the stroke
// sweeps round the part (CutLoopTracer) becomes the seam: its vertices move onto the averaged
// crossing points, the faces on one side of it (side A) go to a new shape with the joints and
// bones on that side, the weights are shared out, and both openings are closed by one grid patch
// (gridFillCut) or, failing that, by a fan of triangles each.
//
// One cut is one object, used once, its steps called in this order:
//   traceLoop, findSides   find what to cut; nothing has changed yet, and on a refusal nothing
//                          will: the caller may stop here;
//   splitSkeleton, transferFaces, flatten, closeOpenings, finish
//                          make the cut; the caller may record the uncut part before the first.
// Then releaseNewShape hands over the new part.
class ShapeCut
{
public:
    // A cut of `shape` (borrowed) along `stroke` (widget pixels), seen through `projection`.
    ShapeCut(Shape3d* shape, const std::vector<OpenMesh::Vec3d>& stroke, ScreenProjection projection);
    ~ShapeCut();
    ShapeCut(const ShapeCut&) = delete;
    ShapeCut& operator=(const ShapeCut&) = delete;

    // Traces the cut loop from stroke segment `firstSegment`. False when there is nothing to cut
    // along: a mesh with a boundary (" Cut needs a closed mesh!\n"), no crossing, no closed loop, or
    // a loop that isCuttableLoop refuses.
    bool traceLoop(int firstSegment);
    // Side A: the faces reached from the loop's edges on the side of the halfedges from each
    // token's successor to the token, without crossing the loop. False, printing
    // " Cut would not create a new shape!\n", when the loop does not separate the surface.
    bool findSides();

    // Moves every loop vertex onto its token's point, makes the new shape (the same scale) and
    // shares the skeleton (see splitSkeleton in SkeletonSplit.h).
    void splitSkeleton();
    // Gives the side A faces to the new shape (vertices copied on first use as copyVertexTo copies
    // them, faces with their segment id; a face the new mesh refuses is left out and counted in
    // one line) and deletes them here with the vertices they leave alone. When the part is skinned,
    // the bones that left are dropped from its weight maps, a map emptied by the cut is bound to
    // its nearest bone, both shapes' maps are normalised, and the new part is skinned; a part left
    // without a bone is marked not skinned. Then the joints that left are deleted here.
    void transferFaces();
    // Lays the loop flat for the grid: see flattenCutLoop. Returns the flat positions.
    std::vector<OpenMesh::Vec3d> flatten(const OpenMesh::Vec3d& viewDirection);
    // Closes both openings with gridFillCut (one square solve for both when `together`), else
    // with a fan each.
    void closeOpenings(bool together);
    // Rest positions and rest poses of both parts recorded, this mesh's garbage collected,
    // normals of both updated; the new part takes the segment count.
    void finish();

    // The new part; the caller owns it. Null before splitSkeleton and after the first call.
    Shape3d* releaseNewShape() { return newShape_.release(); }

    // The loop, in walk order: token k's vertex and, by the step, its crossing point or its flat
    // position.
    const MeshStroke& cutLoop() const { return loop_; }
    // Whether the openings were closed by fans (after closeOpenings).
    bool closedByFans() const { return closedByFans_; }

private:
    // Both openings closed by a fan round the mean of the loop's points.
    void closeWithFans();

    Shape3d* shape_;
    std::vector<OpenMesh::Vec3d> stroke_;
    ProjectedVertices screen_;
    MeshStroke loop_;
    // The side A faces in the order the flood reached them (until transferFaces).
    std::vector<int> sideFaces_;
    std::unique_ptr<Shape3d> newShape_;
    SkeletonSplit split_;
    // The new part's vertex for token k (after transferFaces).
    std::vector<int> newLoop_;
    bool closedByFans_ = false;
};

// Whether some halfedge of the mesh that is not deleted has no face.
bool hasBoundary(const TriMesh& mesh);

// A copy of vertex `vertex` of `from` in `to` (added with addVertex), with its "sharp" flag and
// its "weight of the positional constraint". When `from` is skinned, the copy's map holds the
// entries whose bones `boneMap` maps, under the mapped bones, scaled to sum 1 (left as they are
// when they sum to 0; empty when no bone is mapped). Returns the new vertex's index.
int copyVertexTo(
    const Shape3d& from, Shape3d& to, int vertex, const QHash<TorSkeletonBone*, TorSkeletonBone*>& boneMap);

// The flat development of a cut loop, for the grid patch: token 0 at the origin, then each token
// from the one before by the step between their points: y grows by the step's part along the
// viewing direction `viewDirection` (unit, in the shape's coordinates), and x by its length across
// it, backwards where the token's vertex normal points along the viewing direction (faces turned
// away). Every token's position is replaced by its flat one (z = 0) and the loop is closed.
// Returns the flat positions.
std::vector<OpenMesh::Vec3d> flattenCutLoop(MeshStroke& loop, const OpenMesh::Vec3d& viewDirection);
