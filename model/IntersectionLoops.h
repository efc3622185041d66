#pragma once

#include "LoopCrossing.h"
#include "MergingPart.h"
#include "TriMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <list>
#include <vector>

// The closed curves along which the surfaces of two parts A and B cross, each found as a pair of
// vertex loops: one of A's vertices and one of B's, every vertex paired with the crossing point
// near it. A loop runs with the inside of the other part on its left (seen from outside its own
// surface), so that A's and B's loops of one curve run in opposite directions.
//
// The search scans a part's edges in index order for one that crosses the other surface and
// traces the curve from there face by face: in the face beside the last crossed edge it looks
// for the next edge that crosses, moves into the face beyond it, and so on until the face
// entered holds the first crossed edge. Every crossed edge gives its nearer end vertex (the other
// end when that one is taken; consecutive crossings on one vertex are averaged into one record),
// so a loop runs along existing vertices. Where no way leads on, the trace backs up and tries
// the faces' other edges. Then B's loop of the same curve is found by scanning B's edges against
// the faces that A's loop passed through, and traced against all of A.
//
// Crossing tests go through the other part's KD model (Shape3d::updateModel must be current) or,
// in the NoKD members, through every face of the other part. Points are taken from one part's
// shape coordinates into the other's with the parts' frames. Per part a vertex enters at most one
// loop record (bar the first vertex of a loop, which its last records may reach again and which
// then closes it), and an edge tested and found not to cross is never tested again in the same
// search. The search changes nothing but the parts' tracedHalfedges (NoKD only).

// Finds every pair of loops: appends the k-th curve's loop of A to loopsA and its loop of B to
// loopsB, in the order in which A's edge scan meets the curves. True when at least one pair was
// found. False when a curve found in A has no loop in B (the loops found before are dropped). A
// start in A whose trace cannot be closed is skipped, as is a start edge both of whose ends
// already belong to loops. Both meshes must be closed (every halfedge with a face).
bool findIntersectionLoops(const MergingPart& A, const MergingPart& B, std::list<IntersectionLoop>& loopsA,
    std::list<IntersectionLoop>& loopsB);
// The same with every crossing test made against every face of the other part. Each part's
// tracedHalfedges receives the longest trace that came to a dead end.
bool findIntersectionLoopsNoKD(const MergingPart& A, const MergingPart& B,
    std::list<IntersectionLoop>& loopsA, std::list<IntersectionLoop>& loopsB);

// Extends a loop of the traced part P from its last crossing (crossings.back()) until the face
// entered holds the first crossing, testing P's edges against the other part Q. `points` holds the
// loop's records so far, the last one still summing `lastCount` crossing points (and the first
// one `firstCount`); usedVertices and visitedEdges are P's marks of the search (one entry per
// vertex and per edge). True when the loop closed: crossings and points then hold the whole loop,
// the last record still a sum. False: everything is as it was before the call.
bool traceLoop(const MergingPart& P, const MergingPart& Q, std::vector<LoopCrossing>& crossings,
    std::vector<char>& usedVertices, std::vector<char>& visitedEdges, IntersectionLoop& points,
    int& lastCount, int& firstCount);
bool traceLoopNoKD(const MergingPart& P, const MergingPart& Q, std::vector<LoopCrossing>& crossings,
    std::vector<char>& usedVertices, std::vector<char>& visitedEdges, IntersectionLoop& points,
    int& lastCount, int& firstCount);

// Finds and traces B's loop of the curve whose loop in A crossed the edges `crossingsA`: the first
// of B's edges (index order, not yet visited) that crosses one of the faces of A beside those
// edges starts it. B's records go to pointsB (closed and averaged). False when no edge of B gives
// a closed, non-empty loop.
bool traceMatchingLoop(const MergingPart& B, const MergingPart& A, std::vector<char>& usedVertices,
    std::vector<char>& visitedEdges, const std::vector<LoopCrossing>& crossingsA, IntersectionLoop& pointsB);
bool traceMatchingLoopNoKD(const MergingPart& B, const MergingPart& A, std::vector<char>& usedVertices,
    std::vector<char>& visitedEdges, const std::vector<LoopCrossing>& crossingsA, IntersectionLoop& pointsB);

// Whether the segment p0-p1 (in the mesh's coordinates) meets face(halfedge) of one of the
// crossings, tried in list order; the first face met gives *hit. When `side` is given it receives
// 1 when the segment runs against that face's normal, else 0.
bool segmentCrossesLoopFaces(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1, const TriMesh& mesh,
    const std::vector<LoopCrossing>& crossings, OpenMesh::Vec3d* hit, int* side = nullptr);
// The same over every face of the mesh (not marked deleted) in index order.
bool segmentCrossesAnyFace(const TriMesh& mesh, const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1,
    OpenMesh::Vec3d* hit, int* side = nullptr);

// The vertex of the halfedge's edge that is not `vertex`: from(halfedge) unless that is `vertex`,
// then to(halfedge).
int otherEndVertex(const TriMesh& mesh, int halfedge, int vertex);
