/*
 * Computes segment crossings, distances, reflections, curve points, relative frames and cotangent
 * weights, and reads edges, faces and one-rings from the mesh's halfedges. No function keeps
 * state, and the larger ones are built from the smaller: segmentAvoidsOutline repeats
 * segmentIntersection2d, segmentIntersectsFace feeds a face's corners to
 * segmentTriangleIntersection, and oneRingCotangentWeights sums cotangentWeight round a vertex.
 * Mesh indices are checked by preconditions before they become handles.
 */
#include "GeometryHelpers.h"

#include "Precondition.h"

#include <QGLViewer/quaternion.h>
#include <cmath>

using OpenMesh::Vec3d;

bool segmentIntersection2d(
    qglviewer::Vec p0, qglviewer::Vec p1, qglviewer::Vec q0, qglviewer::Vec q1, qglviewer::Vec* out)
{
    VANDREL_PRECONDITION(out != nullptr);
    const float dpx = float(p1.x) - float(p0.x);
    const float dpy = float(p1.y) - float(p0.y);
    const float dqx = float(q1.x) - float(q0.x);
    const float dqy = float(q1.y) - float(q0.y);
    // Cross product of the two directions; s and u then follow by Cramer's rule. For p from (0,0)
    // to (2,0) and q from (1,-1) to (1,1), den is 4 and s and u are both 0.5, so the crossing is
    // (1,0).
    const float den = dqy * dpx - dqx * dpy;
    if (!(std::fabs(den) > 1e-9f))
        return false;
    const float ox = float(q0.x) - float(p0.x);
    const float oy = float(q0.y) - float(p0.y);
    const float s = (dqy * ox - dqx * oy) / den;
    const float u = (dpy * ox - dpx * oy) / den;
    if (!(s >= 0.0f && s <= 1.0f) || !(u >= 0.0f && u <= 1.0f))
        return false;
    // The decision is made in float; the point itself is placed at full precision.
    *out = p0 + double(s) * (p1 - p0);
    return true;
}

qglviewer::Vec catmullRom(float t, const qglviewer::Vec& p0, const qglviewer::Vec& p1,
    const qglviewer::Vec& p2, const qglviewer::Vec& p3)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The four weights sum to 1 for any t, so the curve moves with its points. At t = 0.5 they are
    // -0.0625, 0.5625, 0.5625, -0.0625.
    const float w0 = (2.0f * t2 - t3 - t) / 2.0f;
    const float w1 = (3.0f * t3 - 5.0f * t2 + 2.0f) / 2.0f;
    const float w2 = (t + 4.0f * t2 - 3.0f * t3) / 2.0f;
    const float w3 = (t3 - t2) / 2.0f;
    // Summed at full precision, so that t = 0 and t = 1 give p1 and p2 exactly.
    return p0 * double(w0) + p1 * double(w1) + p2 * double(w2) + p3 * double(w3);
}

qglviewer::Frame relativeFrame(const qglviewer::Frame& f, const qglviewer::Frame& reference)
{
    const qglviewer::Quaternion q = reference.orientation();
    // The conjugate undoes the rotation just for a unit quaternion, so the reference's orientation
    // has to be one.
    const qglviewer::Quaternion conjugate(-q[0], -q[1], -q[2], q[3]);
    const qglviewer::Vec originF = f.inverseCoordinatesOf(qglviewer::Vec(0.0, 0.0, 0.0));
    const qglviewer::Vec originR = reference.inverseCoordinatesOf(qglviewer::Vec(0.0, 0.0, 0.0));
    const qglviewer::Vec position = conjugate.rotate(originF - originR);
    qglviewer::Quaternion orientation = conjugate * f.orientation();
    // Takes out the rounding that the product adds to the quaternion's length.
    orientation.normalize();
    return qglviewer::Frame(position, orientation);
}

float signedArea2d(Vec3d a, Vec3d b, Vec3d c)
{
    return float(((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0);
}

Vec3d perpendicular2d(const Vec3d& v)
{
    return Vec3d(-v[1], v[0], v[2]);
}

double pointLineDistance(const Vec3d& p, const Vec3d& a, const Vec3d& b)
{
    const double length = (b - a).norm();
    if (length == 0.0)
        return (p - a).norm();
    // The cross product is twice the triangle's area, that is base times height. With a (0,0), b
    // (4,0) and p (1,3) it is 12, and 12 / 4 gives the distance 3.
    return ((p - a) % (p - b)).norm() / length;
}

double pointSegmentDistance(const Vec3d& p, const Vec3d& a, const Vec3d& b)
{
    const Vec3d ab = b - a;
    // A negative dot product puts p beyond that end. When a equals b both products are 0, and
    // pointLineDistance handles the equal points.
    if ((ab | (b - p)) < 0.0)
        return (b - p).norm();
    if ((ab | (p - a)) < 0.0)
        return (p - a).norm();
    return pointLineDistance(p, a, b);
}

Vec3d reflectVector(const Vec3d& v, const Vec3d& direction)
{
    const double length = direction.norm();
    if (length == 0.0)
        return v;
    const Vec3d u = direction / length;
    // Twice the projection on the line, less v itself: (1,2) across the x axis gives 2 (1,0) -
    // (1,2) = (1,-2).
    return 2.0 * (u | v) * u - v;
}

Vec3d reflectPoint(const Vec3d& p, const Vec3d& a, const Vec3d& b)
{
    return a + reflectVector(p - a, b - a);
}

Vec3d closestPointOnSegment(const Vec3d& p, const Vec3d& a, const Vec3d& b)
{
    const double length = (b - a).norm();
    if (length == 0.0)
        return a;
    const Vec3d u = (b - a) / length;
    if ((u | (b - p)) < 0.0)
        return b;
    // A distance along the unit vector, not a fraction of the segment. The test above has already
    // ruled out values past b.
    const double s = u | (p - a);
    if (s < 0.0)
        return a;
    return a + s * u;
}

bool segmentTriangleIntersection(const Vec3d& p0, const Vec3d& p1, Vec3d A, Vec3d B, Vec3d C, double* t)
{
    const Vec3d d = p1 - p0;
    const Vec3d e1 = B - A;
    const Vec3d e2 = C - A;
    const Vec3d N = e1 % e2;
    const double den = d | N;
    if (!(std::fabs(den) >= 1e-8))
        return false;
    // Solves N . (p0 + u d - A) = 0. A segment falling from z = 1 to z = -3 through a triangle at
    // z = 0 gives u = 0.25.
    const double u = -(N | (p0 - A)) / den;
    if (!(u >= 0.0 && u <= 1.0))
        return false;
    // Solve X = s e1 + r e2 for the hit X in the triangle's own coordinates.
    const Vec3d X = p0 + u * d - A;
    const double a11 = e1 | e1;
    const double a12 = e1 | e2;
    const double a22 = e2 | e2;
    const double b1 = e1 | X;
    const double b2 = e2 | X;
    // This is -|N|², and den having passed its threshold means N is not zero, so the divisions
    // below have a divisor.
    const double D = a12 * a12 - a22 * a11;
    const double s = (b2 * a12 - a22 * b1) / D;
    const double r = (b1 * a12 - b2 * a11) / D;
    if (!(s >= 0.0) || !(s <= 1.0) || !(r >= 0.0) || !(s + r <= 1.0))
        return false;
    if (t)
        *t = u;
    return true;
}

double cotangentAt(const Vec3d& p, const Vec3d& apex, Vec3d q)
{
    const Vec3d toQ = q - apex;
    const Vec3d toP = p - apex;
    // Cosine over sine without calling either: a right angle gives 0, 45 degrees gives 1, and an
    // obtuse angle is negative.
    return (toQ | toP) / (toQ % toP).norm();
}

double cotangentWeight(const Vec3d& p, const Vec3d& a, const Vec3d& q, const Vec3d& b)
{
    return cotangentAt(p, a, q) + cotangentAt(p, b, q);
}

Vec3d halfedgeMidpoint(const TriMesh& mesh, int halfedge)
{
    VANDREL_PRECONDITION(halfedge >= 0 && size_t(halfedge) < mesh.n_halfedges());
    const TriMesh::HalfedgeHandle h(halfedge);
    return (mesh.point(mesh.from_vertex_handle(h)) + mesh.point(mesh.to_vertex_handle(h))) / 2.0;
}

Vec3d edgeMidpoint(const TriMesh& mesh, int faceA, int faceB, Vec3d* endA, Vec3d* endB, bool* found)
{
    VANDREL_PRECONDITION(endA != nullptr && endB != nullptr);
    VANDREL_PRECONDITION(faceA >= 0 && size_t(faceA) < mesh.n_faces());
    const TriMesh::FaceHandle target(faceB);
    TriMesh::HalfedgeHandle h = mesh.halfedge_handle(TriMesh::FaceHandle(faceA));
    // A triangle has three halfedges: look at each once rather than walk a broken loop forever.
    for (int i = 0; i < 3 && h.is_valid(); ++i, h = mesh.next_halfedge_handle(h)) {
        // A border halfedge has no face: never take it for faceB, even when faceB is not a face.
        if (!target.is_valid() || mesh.face_handle(mesh.opposite_halfedge_handle(h)) != target)
            continue;
        *endA = mesh.point(mesh.to_vertex_handle(h));
        *endB = mesh.point(mesh.from_vertex_handle(h));
        if (found)
            *found = true;
        return halfedgeMidpoint(mesh, h.idx());
    }
    if (found)
        *found = false;
    return Vec3d(0.0, 0.0, 0.0);
}

bool segmentIntersectsFace(const Vec3d& p0, const Vec3d& p1, const TriMesh& mesh, int face, double* t)
{
    VANDREL_PRECONDITION(face >= 0 && size_t(face) < mesh.n_faces());
    // A halfedge's end vertex stands for one corner, so following next twice gives the three
    // corners in the face's own winding.
    const TriMesh::HalfedgeHandle h0 = mesh.halfedge_handle(TriMesh::FaceHandle(face));
    const TriMesh::HalfedgeHandle h1 = mesh.next_halfedge_handle(h0);
    const TriMesh::HalfedgeHandle h2 = mesh.next_halfedge_handle(h1);
    return segmentTriangleIntersection(p0, p1, mesh.point(mesh.to_vertex_handle(h0)),
        mesh.point(mesh.to_vertex_handle(h1)), mesh.point(mesh.to_vertex_handle(h2)), t);
}

int oneRingCotangentWeights(const TriMesh& mesh, int vertex, std::vector<double>& weights)
{
    VANDREL_PRECONDITION(vertex >= 0 && size_t(vertex) < mesh.n_vertices());
    weights.clear();
    std::vector<Vec3d> ring;
    const TriMesh::HalfedgeHandle start = mesh.halfedge_handle(TriMesh::VertexHandle(vertex));
    // Bounded by the halfedge count so that damaged connectivity cannot loop forever.
    TriMesh::HalfedgeHandle h = start;
    for (size_t steps = 0; h.is_valid() && steps < mesh.n_halfedges(); ++steps) {
        ring.push_back(mesh.point(mesh.to_vertex_handle(h)));
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
        if (h == start)
            break;
    }
    const size_t k = ring.size();
    if (k == 0)
        return 0;

    const Vec3d& P = mesh.point(TriMesh::VertexHandle(vertex));
    weights.reserve(k);
    double twiceArea = 0.0;
    for (size_t j = 0; j < k; ++j) {
        // Adding k before the step back keeps the unsigned index from wrapping below zero: with k
        // = 5 and j = 0 the neighbours are 4 and 1.
        const Vec3d& previous = ring[(j + k - 1) % k];
        const Vec3d& next = ring[(j + 1) % k];
        weights.push_back(cotangentWeight(P, previous, ring[j], next));
        twiceArea += ((next - P) % (ring[j] - P)).norm();
    }
    // Waits for the full sum, since every weight is divided by the area of the whole ring.
    for (double& w : weights)
        w /= 2.0 * twiceArea;
    return int(k);
}

bool segmentAvoidsOutline(Vec3d a, Vec3d b, const std::vector<qglviewer::Vec>& outline)
{
    if (outline.size() < 2)
        return true;
    const qglviewer::Vec from { float(a[0]), float(a[1]), 0.0f };
    const qglviewer::Vec to { float(b[0]), float(b[1]), 0.0f };
    qglviewer::Vec crossing;
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        if (segmentIntersection2d(from, to, outline[i], outline[i + 1], &crossing))
            return false;
    }
    // The loop stops at the last consecutive pair, so the closing edge needs its own test.
    return !segmentIntersection2d(from, to, outline.back(), outline.front(), &crossing);
}
