#pragma once

#include "MeshStroke.h"
#include "TriMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QSet>
#include <functional>
#include <list>
#include <vector>

// Cut loop tracing: a stroke drawn across a part on screen becomes a closed loop of mesh
// vertices. The mesh's edges are projected to the screen; the walk goes from face to face across
// every projected edge the stroke crosses, on the faces towards the viewer and on those turned
// away alike, until it comes back across the first crossed edge from its other side. So the loop
// runs round the part along the surface that the stroke sweeps along the viewing direction. Each
// crossing is snapped to the nearer end of its edge; consecutive crossings snapped to one vertex
// make one token at the mean of their crossing points. No face is split.
//
// Stroke points and screen positions are widget pixels (x to the right, y down) with the depth in
// z; stroke segment k runs from stroke point k to point k + 1.

// Crossing of the 2D segments p0-p1 and q0-q1 (x and y; z ignored), decided in single precision:
// no crossing when |denominator| <= 1e-7 (parallel, collinear or degenerate segments); the ends
// count, so segments that only touch at an end cross. On a crossing *t (required) receives the
// parameter along p0-p1 (0 at p0, 1 at p1); otherwise *t is left alone.
bool segmentCrossing2d(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1, const OpenMesh::Vec3d& q0,
    const OpenMesh::Vec3d& q1, float* t);

// The first segment of `stroke` from `firstSegment` on that crosses the 2D segment a-b (by
// segmentCrossing2d): true with *t along a-b; false, *t left alone, when none does.
bool strokeCrossing(const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b,
    const std::vector<OpenMesh::Vec3d>& stroke, int firstSegment, float* t);

// Where a point in a shape's coordinates shows on screen: x and y in widget pixels, z the depth
// in [0, 1], smaller nearer the viewer.
typedef std::function<OpenMesh::Vec3d(const OpenMesh::Vec3d&)> ScreenProjection;

// The screen positions of a mesh's vertices, each projected on first use and kept until it is
// forgotten (after the vertex moved). Borrows the mesh, which may grow meanwhile.
class ProjectedVertices
{
public:
    ProjectedVertices(const TriMesh& mesh, ScreenProjection projection);

    // The screen position of vertex index `vertex` of the mesh.
    OpenMesh::Vec3d at(int vertex);
    // The next use of `vertex` projects it afresh.
    void forget(int vertex);
    // The projection of any point in the shape's coordinates (not kept).
    OpenMesh::Vec3d project(const OpenMesh::Vec3d& point) const { return projection_(point); }

private:
    const TriMesh& mesh_;
    ScreenProjection projection_;
    std::vector<OpenMesh::Vec3d> positions_;
    std::vector<char> known_;
};

// Where a stroke first crosses the projected mesh.
struct CutCrossing {
    // Halfedge 2e of the crossed edge e; -1 when the stroke crosses no edge.
    int halfedge = -1;
    // The crossing on the edge, in the shape's coordinates.
    OpenMesh::Vec3d point = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    // The end of the edge nearer the crossing; the head when the crossing is at the middle.
    int nearerVertex = -1;
};

// The head vertex of `halfedge` when `head` is true, else its tail (the head of its opposite).
int halfedgeVertex(const TriMesh& mesh, int halfedge, bool head);

// Whether a cut may run along the loop: at least three tokens, each naming a vertex of the mesh
// that no other token names, and consecutive tokens (the last and the first too) joined by an edge.
bool isCuttableLoop(const TriMesh& mesh, const MeshStroke& loop);

// Traces cut loops of one mesh for one stroke (both borrowed; the stroke in widget pixels, at
// least two points for any crossing). Deleted edges are never crossed.
class CutLoopTracer
{
public:
    CutLoopTracer(const TriMesh& mesh, ProjectedVertices& screen, const std::vector<OpenMesh::Vec3d>& stroke);

    // The first stroke segment from `firstSegment` on that crosses any projected edge, and on it
    // the crossing on the edge nearest the viewer (the smaller depth of an edge's two ends
    // counts; the earlier edge wins a tie). No halfedge when no segment crosses an edge.
    CutCrossing findFirstCrossing(int firstSegment);

    // The depth-first walk over faces that closes the loop. On entry `crossedHalfedges` holds
    // the first crossed halfedge, `cutLoop` the first token, the two sets are empty and both
    // counts 1. The walk continues in the face of the last crossed halfedge; it crosses each of
    // that face's other edges that some stroke segment from `firstSegment` on crosses, snaps the
    // crossing to the nearer end, merges it into the last token when that end is the last
    // token's vertex, appends a token otherwise (never for a vertex of an earlier token other
    // than the first, and once on the first token's vertex only closing is accepted), and goes on
    // in the face across; a branch that does not close is taken back. An edge is examined at most
    // once in the whole walk. True when the walk came back across the first crossed halfedge from
    // its other side: `cutLoop` then holds the closed loop, each token at the mean of its
    // crossings (a last token on the first token's vertex merged into the first). False when
    // every branch failed: everything is as on entry.
    bool traceCutLoop(int firstSegment, std::list<int>& crossedHalfedges, QSet<int>& visitedEdges,
        QSet<int>& usedVertices, MeshStroke& cutLoop, int& lastCount, int& firstCount);

    // findFirstCrossing, then traceCutLoop from it. True with the closed loop in `cutLoop` (which
    // must start empty); false when there is no crossing or no closed loop.
    bool trace(int firstSegment, MeshStroke& cutLoop);

private:
    // Stroke segments: the last index a segment can start at.
    int lastSegment() const { return static_cast<int>(stroke_.size()) - 2; }

    const TriMesh& mesh_;
    ProjectedVertices& screen_;
    const std::vector<OpenMesh::Vec3d>& stroke_;
};
