/*
 * Turns a chain of mesh faces into an axis with paired side points, and a chain of straight
 * cylinders into curved ones. The edge shared by two consecutive faces yields one sample, and an
 * end with cut-away sides adds samples folded from the outline beyond it. The straight chain is
 * filled from outside, between buildAxis and buildBezierChain. Cylinders point into the axis,
 * tangent and radius containers, so deleteCylinders has to come before any rebuild.
 */
#include "SketchBranch.h"

#include "BezierCylinder.h"
#include "Cylinder.h"
#include "GeometryHelpers.h"
#include "LinearCylinder.h"
#include "OutlineSimplification.h"
#include "PolylineSmoothing.h"
#include "Precondition.h"
#include "SettingsForm.h"
#include "SketchedShape.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace
{

// The halfedge of `face` whose opposite lies in `neighbour`; invalid when they share no edge.
TriMesh::HalfedgeHandle sharedHalfedge(const TriMesh& mesh, int face, int neighbour)
{
    const TriMesh::HalfedgeHandle first = mesh.halfedge_handle(TriMesh::FaceHandle(face));
    TriMesh::HalfedgeHandle h = first;
    do {
        // The result belongs to `face`, so its direction follows that face's winding; buildAxis
        // relies on this to tell the two sides apart.
        if (mesh.face_handle(mesh.opposite_halfedge_handle(h)).idx() == neighbour)
            return h;
        h = mesh.next_halfedge_handle(h);
    } while (h != first);
    return TriMesh::HalfedgeHandle();
}

// The outline points met going along the outline from `a` (leaving it by its outgoing outline
// halfedge) up to `b`, both excluded.
std::vector<OpenMesh::Vec3d> outlineWalk(
    const TriMesh& mesh, TriMesh::VertexHandle a, TriMesh::VertexHandle b)
{
    std::vector<OpenMesh::Vec3d> chain;
    TriMesh::HalfedgeHandle h = mesh.halfedge_handle(a);
    const TriMesh::HalfedgeHandle first = h;
    // Opposite then next turns h about `a` until it has no face. Such halfedges are linked by next
    // into the outline loop, which the second loop follows. A full turn without one gives an empty
    // chain.
    for (size_t turns = 0; h.is_valid() && mesh.face_handle(h).is_valid() && turns <= mesh.n_halfedges();
         ++turns) {
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
        if (h == first)
            return chain;
    }
    if (!h.is_valid() || mesh.face_handle(h).is_valid())
        return chain;
    for (size_t steps = 0; mesh.to_vertex_handle(h) != b; ++steps) {
        // A walk that never meets `b` is cut off after about one round, and its partial chain is
        // dropped.
        if (steps > mesh.n_vertices()) {
            chain.clear();
            break;
        }
        chain.push_back(mesh.point(mesh.to_vertex_handle(h)));
        h = mesh.next_halfedge_handle(h);
    }
    return chain;
}

// v / |v|, or `fallback` for a vector without length.
OpenMesh::Vec3d unitOr(const OpenMesh::Vec3d& v, const OpenMesh::Vec3d& fallback)
{
    const double length = v.norm();
    return length > 0.0 ? v / length : fallback;
}

} // namespace

SketchBranch::SketchBranch(SketchedShape* shape)
    : shape(shape)
{
}

SketchBranch::SketchBranch(const SketchBranch& other)
    : simplifiedAxis(other.simplifiedAxis)
    , faces(other.faces)
    , axis(other.axis)
    , sideA(other.sideA)
    , sideB(other.sideB)
    , sectionNormals(other.sectionNormals)
    , junctionDistances(other.junctionDistances)
    , endVertexLists { other.endVertexLists[0], other.endVertexLists[1] }
    , shape(other.shape)
    , axisLength(other.axisLength)
    , connector(other.connector)
    , collapse(other.collapse)
    , bezierDirections(other.bezierDirections)
    , bezierRadii(other.bezierRadii)
{
    // Copied cylinders would be deleted twice and point into the other record.
    VANDREL_PRECONDITION(other.linearCylinders.empty() && other.bezierCylinders.empty());
}

SketchBranch::SketchBranch(SketchBranch&& other) noexcept
    : simplifiedAxis(std::move(other.simplifiedAxis))
    , faces(std::move(other.faces))
    , axis(std::move(other.axis))
    , sideA(std::move(other.sideA))
    , sideB(std::move(other.sideB))
    , sectionNormals(std::move(other.sectionNormals))
    , junctionDistances(std::move(other.junctionDistances))
    , endVertexLists { std::move(other.endVertexLists[0]), std::move(other.endVertexLists[1]) }
    , linearCylinders(std::move(other.linearCylinders))
    , bezierCylinders(std::move(other.bezierCylinders))
    , shape(other.shape)
    , axisLength(other.axisLength)
    , connector(other.connector)
    , collapse(other.collapse)
    , bezierDirections(std::move(other.bezierDirections))
    , bezierRadii(std::move(other.bezierRadii))
{
    // The other destructor deletes whatever its lists still hold, so they must be empty. List
    // nodes and vector buffers move as they are, which keeps the cylinders' pointers valid.
    other.linearCylinders.clear();
    other.bezierCylinders.clear();
}

SketchBranch::~SketchBranch()
{
    deleteCylinders();
}

void SketchBranch::deleteCylinders()
{
    for (Cylinder* cylinder : linearCylinders)
        delete cylinder;
    // An emptied list makes a second call harmless and meets the preconditions of buildAxis and
    // buildBezierChain.
    linearCylinders.clear();
    for (Cylinder* cylinder : bezierCylinders)
        delete cylinder;
    bezierCylinders.clear();
}

void SketchBranch::buildAxis()
{
    // faces[1] and faces[size - 2] are read below. Returning here leaves earlier samples as they
    // were.
    if (faces.size() < 2 || !shape || !shape->mesh)
        return;
    VANDREL_PRECONDITION(linearCylinders.empty() && bezierCylinders.empty());
    VANDREL_PRECONDITION(settingsForm);
    const TriMesh& mesh = *shape->mesh;
    axis.clear();
    sideA.clear();
    sideB.clear();
    sectionNormals.clear();
    const int firstFace = faces.front();
    const int lastFace = faces.back();

    // A first face whose two other sides were cut away: fold the outline round the cut-away blob
    // into samples, so that the axis reaches its tip.
    if (shape->pruneMark(firstFace) == 2) {
        // The outline walk from the start of h to its end passes round the first face's side, away
        // from the rest of the chain.
        const TriMesh::HalfedgeHandle h = sharedHalfedge(mesh, firstFace, faces[1]);
        const std::vector<OpenMesh::Vec3d> chain = h.is_valid()
            ? outlineWalk(mesh, mesh.from_vertex_handle(h), mesh.to_vertex_handle(h))
            : std::vector<OpenMesh::Vec3d>();
        const size_t m = chain.size();
        if (m >= 2) {
            const double half = (chain[1] - chain[0]).norm() / 2.0;
            std::vector<size_t> accepted { 0 };
            OpenMesh::Vec3d lastMidpoint = (chain[0] + chain[m - 1]) / 2.0;
            // Points are paired from the base towards the tip: m = 6 gives (0,5), (1,4), (2,3),
            // and an odd m leaves the middle point out. A pair counts only when its midpoint lies
            // more than half the first outline gap from the last accepted one, which thins out
            // crowded samples.
            for (size_t k = 1; k < m / 2; ++k) {
                const OpenMesh::Vec3d midpoint = (chain[k] + chain[m - 1 - k]) / 2.0;
                if ((midpoint - lastMidpoint).norm() > half) {
                    accepted.push_back(k);
                    lastMidpoint = midpoint;
                }
            }
            // The axis has to start at the tip, so the pairs go in reversed. chain[m - 1 - k] lies
            // on the side of h's end vertex, which matches sideA of the shared edges that follow.
            for (auto k = accepted.rbegin(); k != accepted.rend(); ++k) {
                axis.push_back((chain[*k] + chain[m - 1 - *k]) / 2.0);
                sideA.push_back(chain[m - 1 - *k]);
                sideB.push_back(chain[*k]);
            }
        }
    }

    for (size_t i = 0; i + 1 < faces.size(); ++i) {
        OpenMesh::Vec3d endA, endB;
        bool found = false;
        const OpenMesh::Vec3d midpoint = edgeMidpoint(mesh, faces[i], faces[i + 1], &endA, &endB, &found);
        if (!found)
            continue;
        sideA.push_back(endA);
        sideB.push_back(endB);
        axis.push_back(midpoint);
    }

    if (shape->pruneMark(lastFace) == 2) {
        const TriMesh::HalfedgeHandle h = sharedHalfedge(mesh, lastFace, faces[faces.size() - 2]);
        const std::vector<OpenMesh::Vec3d> chain = h.is_valid()
            ? outlineWalk(mesh, mesh.from_vertex_handle(h), mesh.to_vertex_handle(h))
            : std::vector<OpenMesh::Vec3d>();
        const size_t m = chain.size();
        if (m >= 2) {
            const double half = (chain[1] - chain[0]).norm() / 2.0;
            // Here h belongs to the later face, so its start vertex is the end vertex as seen from
            // the earlier one, and chain[k] goes to sideA, the reverse of the first end. Base to
            // tip is already the axis order.
            for (size_t k = 0; k < m / 2; ++k) {
                const OpenMesh::Vec3d midpoint = (chain[k] + chain[m - 1 - k]) / 2.0;
                if (axis.empty() || (midpoint - axis.back()).norm() > half) {
                    axis.push_back(midpoint);
                    sideA.push_back(chain[k]);
                    sideB.push_back(chain[m - 1 - k]);
                }
            }
        }
    }

    const size_t n = axis.size();
    // Only the axis is smoothed, so a sample need no longer be the midpoint of its side points.
    // Lengths and distances below use the smoothed axis.
    if (n > 4)
        smoothPolyline(axis, 0.5);
    axisLength = 0.0;
    for (size_t k = 1; k < n; ++k)
        axisLength += (axis[k] - axis[k - 1]).norm();

    const int firstClass = shape->triangleClass(firstFace);
    const int lastClass = shape->triangleClass(lastFace);
    if (n > 0 && firstClass == 3 && shape->pruneMark(firstFace) < 2 && lastClass == 3
        && shape->pruneMark(lastFace) < 2) {
        // With end chords of 10 and 12, an axis of length 5 makes a connector; one of 1.9 also
        // collapses, being below both 2 and 2.4.
        const double w0 = (sideA.front() - sideB.front()).norm();
        const double wN = (sideA.back() - sideB.back()).norm();
        if (w0 > axisLength && wN > axisLength) {
            connector = true;
            if (axisLength < 0.2 * w0 && axisLength < 0.2 * wN)
                collapse = true;
        }
    }
    if (n < 6)
        connector = true;

    // Only a junction of the graph (a junction triangle that pruning left whole) joins the limb to
    // a junction patch. An end whose two other sides were cut away is a free tip of the limb: counted
    // as a junction, its rings would be held as loosely as those next to a patch and the smoothing
    // would shrink the tip to a needle.
    auto atJunction
        = [this](int face) { return shape->triangleClass(face) == 3 && shape->pruneMark(face) < 2; };
    junctionDistances.assign(n, 10000.0);
    if (n > 0 && atJunction(firstFace)) {
        junctionDistances[0] = 0.0;
        for (size_t k = 1; k < n; ++k)
            junctionDistances[k] = junctionDistances[k - 1] + (axis[k] - axis[k - 1]).norm();
    }
    if (n > 0 && atJunction(lastFace)) {
        junctionDistances[n - 1] = 0.0;
        double s = 0.0;
        // The distance from the last end grows on the way back while that from the first end
        // shrinks, so the first sample without a gain ends the walk. Five samples one unit apart
        // between two junctions change from 0 1 2 3 4 to 0 1 2 1 0.
        for (size_t k = n - 1; k-- > 0;) {
            s += (axis[k] - axis[k + 1]).norm();
            if (!(s < junctionDistances[k]))
                break;
            junctionDistances[k] = s;
        }
    }

    if (!settingsForm->chordSectionsCheckBox->isChecked())
        return;
    if (n <= 4) {
        for (size_t i = 0; i < n; ++i)
            sectionNormals.push_back(perpendicular2d((sideB[i] - sideA[i]) * 0.5));
        return;
    }
    std::vector<OpenMesh::Vec3d> chords(n);
    std::vector<double> halves(n);
    std::vector<double> angles(n);
    for (size_t i = 0; i < n; ++i) {
        chords[i] = sideB[i] - sideA[i];
        halves[i] = chords[i].norm() / 2.0;
    }
    // Add the turning angle between consecutive chords, so the sequence has no jumps of a turn.
    angles[0] = std::atan2(chords[0][1], chords[0][0]);
    for (size_t i = 1; i < n; ++i) {
        const OpenMesh::Vec3d& a = chords[i - 1];
        const OpenMesh::Vec3d& b = chords[i];
        // atan2 of the cross and dot products gives the signed turn. Chords at 170 and -170
        // degrees become 170 and 190, which average to 180 instead of 0.
        angles[i] = angles[i - 1] + std::atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1]);
    }
    smoothSequence(angles, settingsForm->chordWeightSpinBox->value());
    for (size_t i = 0; i < n; ++i) {
        // Only the directions were smoothed; each chord keeps its length but is centred anew on
        // the smoothed axis.
        const OpenMesh::Vec3d half(std::cos(angles[i]) * halves[i], std::sin(angles[i]) * halves[i], 0.0);
        sideB[i] = axis[i] + half;
        sideA[i] = axis[i] - half;
        sectionNormals.push_back(perpendicular2d(half));
    }
}

void SketchBranch::simplifyAxis()
{
    simplifiedAxis = simplifyOutline(axis, shape->polygon);
    std::cout << "before dp :" << axis.size() << " after dp :" << simplifiedAxis.size() << std::endl;
}

void SketchBranch::buildBezierChain()
{
    VANDREL_PRECONDITION(bezierCylinders.empty());
    bezierDirections.clear();
    bezierRadii.clear();
    std::vector<LinearCylinder*> pieces;
    // The downcast is unchecked, so the list may hold LinearCylinder objects only.
    for (Cylinder* cylinder : linearCylinders)
        pieces.push_back(static_cast<LinearCylinder*>(cylinder));
    if (pieces.empty())
        return;
    const size_t m = pieces.size();
    auto start = [&](size_t j) { return pieces[j]->linearAxis()->p0; };
    auto end = [&](size_t j) { return pieces[j]->linearAxis()->p1; };
    bezierRadii.push_back(*pieces[0]->r0);
    bezierDirections.push_back(unitOr(*end(0) - *start(0), OpenMesh::Vec3d(1.0, 0.0, 0.0)));
    // A joint's tangent is parallel to the line from the start of one piece to the end of the
    // next: points (0,0), (3,0), (3,4) give (0.6, 0.8). Radii 4 and 6 meeting there become 5. The
    // last piece has no successor and follows the loop with its own chord and end radius, so m
    // pieces end up with m + 1 radii and tangents.
    for (size_t j = 0; j + 1 < m; ++j)
        addBezierPiece(
            start(j), end(j), (*pieces[j]->r1 + *pieces[j + 1]->r0) / 2.0, *end(j + 1) - *start(j));
    addBezierPiece(start(m - 1), end(m - 1), *pieces[m - 1]->r1, *end(m - 1) - *start(m - 1));
}

void SketchBranch::addBezierPiece(
    OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, double radius, const OpenMesh::Vec3d& direction)
{
    // A chain starts with the first piece's own radius and direction.
    if (bezierRadii.empty())
        bezierRadii.push_back(radius);
    if (bezierDirections.empty())
        bezierDirections.push_back(unitOr(direction, OpenMesh::Vec3d(1.0, 0.0, 0.0)));
    // Both are taken before the pushes, while back() is still the start of this piece. A std::list
    // keeps its elements in place on push_back, so these pointers and those of earlier pieces stay
    // valid; a vector could reallocate.
    double* startRadius = &bezierRadii.back();
    OpenMesh::Vec3d* startDirection = &bezierDirections.back();
    bezierRadii.push_back(radius);
    // Without a direction (the joint's neighbours coincide) the tangent carries on.
    bezierDirections.push_back(unitOr(direction, *startDirection));
    const double third = (*p1 - *p0).norm() / 3.0;
    bezierCylinders.push_back(new BezierCylinder(
        p0, p1, startRadius, &bezierRadii.back(), startDirection, &bezierDirections.back(), third, third));
}
