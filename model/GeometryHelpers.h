#pragma once

#include "TriMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QGLViewer/frame.h>
#include <QGLViewer/vec.h>
#include <vector>

// Stateless geometry shared by every subsystem. Strokes and outlines use qglviewer::Vec, meshes,
// skeletons and branch axes use OpenMesh::Vec3d. Mesh elements are passed as integer indices.
//
// "2D" helpers look at x and y only. Where a helper is said to work in single precision, the
// quantities that decide its answer (denominators, parameters) are computed in float, so that
// hits and signs do not depend on qglviewer::Vec being built with doubles.
//
// Every range test is written so that NaN input never reports a hit.

// The same point in either vector type, exactly (both hold doubles).
inline qglviewer::Vec toVec(const OpenMesh::Vec3d& p)
{
    return qglviewer::Vec(p[0], p[1], p[2]);
}

inline OpenMesh::Vec3d toPoint(const qglviewer::Vec& v)
{
    return OpenMesh::Vec3d(v.x, v.y, v.z);
}

// Crossing of the 2D segments p0-p1 and q0-q1 (single precision). Parallel, collinear or
// zero-length segments (|denominator| <= 1e-9) never cross. The ends count: segments that only
// touch at an end point do cross. On a crossing, `out` (required) receives the point on p0-p1,
// its z interpolated between p0.z and p1.z; otherwise `out` is left alone.
bool segmentIntersection2d(
    qglviewer::Vec p0, qglviewer::Vec p1, qglviewer::Vec q0, qglviewer::Vec q1, qglviewer::Vec* out);

// Uniform Catmull-Rom point between p1 (t = 0) and p2 (t = 1); p0 and p3 are the outer neighbours.
// The weights are computed in single precision from t.
qglviewer::Vec catmullRom(float t, const qglviewer::Vec& p0, const qglviewer::Vec& p1,
    const qglviewer::Vec& p2, const qglviewer::Vec& p3);

// Frame f expressed in the coordinates of `reference` (both taken in world coordinates): a new
// free frame whose coordinatesOf() takes a point from reference's coordinates into f's.
qglviewer::Frame relativeFrame(const qglviewer::Frame& f, const qglviewer::Frame& reference);

// Half the z of (b - a) x (c - a): positive when a, b, c turn counter-clockwise in the xy plane.
float signedArea2d(OpenMesh::Vec3d a, OpenMesh::Vec3d b, OpenMesh::Vec3d c);

// (-v.y, v.x, v.z): a quarter turn counter-clockwise in the xy plane, z kept.
OpenMesh::Vec3d perpendicular2d(const OpenMesh::Vec3d& v);

// Distance from p to the infinite line through a and b; |p - a| when a == b.
double pointLineDistance(const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b);

// Distance from p to the segment a-b: to the nearer end beyond either end, else to the line.
double pointSegmentDistance(const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b);

// Mirror image of v across the line of `direction` (any length): 2 (u . v) u - v with u the unit
// direction. A zero direction defines no line: v is returned unchanged.
OpenMesh::Vec3d reflectVector(const OpenMesh::Vec3d& v, const OpenMesh::Vec3d& direction);

// Mirror image of p across the line through a and b; p itself when a == b.
OpenMesh::Vec3d reflectPoint(const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b);

// Point of the segment a-b nearest to p: b beyond b, a before a; a when a == b.
OpenMesh::Vec3d closestPointOnSegment(
    const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b);

// Whether the segment p0-p1 meets the triangle A B C. A segment parallel to the triangle's plane
// (|d . N| < 1e-8, an absolute threshold) or lying in it misses; hits on the triangle's edges and
// corners and at the segment's ends count. On a hit, when t is not null, *t is the hit's parameter
// along the segment (0 at p0, 1 at p1); on a miss *t is left alone.
bool segmentTriangleIntersection(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1, OpenMesh::Vec3d A,
    OpenMesh::Vec3d B, OpenMesh::Vec3d C, double* t);

// Cotangent weight of the edge p-q with the opposite vertices a and b:
// cot(angle at a in p a q) + cot(angle at b in p b q). A collinear triangle divides by zero.
double cotangentWeight(
    const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& q, const OpenMesh::Vec3d& b);

// Cotangent of the angle at `apex` in the triangle p, apex, q. Collinear points divide by zero.
double cotangentAt(const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& apex, OpenMesh::Vec3d q);

// Midpoint of the halfedge's two end points.
OpenMesh::Vec3d halfedgeMidpoint(const TriMesh& mesh, int halfedge);

// Midpoint of the edge that faceA shares with faceB. endA (required) receives the end vertex of
// faceA's halfedge on that edge, endB (required) its start vertex. When the faces share no edge,
// *found (when given) is set to false, endA and endB are left alone and the origin is returned;
// otherwise *found is set to true.
OpenMesh::Vec3d edgeMidpoint(const TriMesh& mesh, int faceA, int faceB, OpenMesh::Vec3d* endA,
    OpenMesh::Vec3d* endB, bool* found = nullptr);

// segmentTriangleIntersection against the face's three corners, taken from its stored halfedge's
// end vertex onwards. *t as there.
bool segmentIntersectsFace(
    const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1, const TriMesh& mesh, int face, double* t);

// Cotangent weights of the vertex's one-ring, normalised by twice the ring's area (the sum of
// |(N[j+1] - P) x (N[j] - P)| over consecutive neighbours). The neighbours N[0..k-1] are the end
// vertices of the vertex's outgoing halfedges in circulation order: its stored outgoing halfedge
// first, then from h to next(opposite(h)). weights[j] belongs to N[j], so index j pairs with the
// j-th outgoing halfedge of that walk. The ring is taken as closed (N[k-1] is followed by N[0]),
// also at the border. `weights` is replaced; the result is k (0 for an isolated vertex).
int oneRingCotangentWeights(const TriMesh& mesh, int vertex, std::vector<double>& weights);

// Whether the 2D segment a-b (reduced to single-precision points at z = 0) crosses no edge of the
// closed outline, closing edge (last point to first) included. Touching an edge counts as
// crossing. An outline of fewer than two points has no edge: the result is true.
bool segmentAvoidsOutline(OpenMesh::Vec3d a, OpenMesh::Vec3d b, const std::vector<qglviewer::Vec>& outline);
