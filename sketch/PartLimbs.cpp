// The limb walks, limb caps and junction fill of the part build.

#include "Cylinder.h"
#include "GeometryHelpers.h"
#include "GridMeshAdaptor.h"
#include "LinearCylinder.h"
#include "PartMeshBuilder.h"
#include "Precondition.h"
#include "Shape3d.h"
#include "SketchBranch.h"
#include "SketchedShape.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{

typedef OpenMesh::Vec3d Vec;

Vec unitOr(const Vec& v, const Vec& fallback)
{
    const double length = v.norm();
    return length > 0.0 ? v / length : fallback;
}

// t (t . perp(s)): the part of perp(s) along the unit tangent t.
Vec alongTangent(const Vec& t, const Vec& s)
{
    return t * OpenMesh::dot(t, perpendicular2d(s));
}

// The vertex of the flat mesh's `face` opposite the edge it shares with `neighbour`; `fallback`
// when they share none.
Vec tipPoint(const TriMesh& flat, int face, int neighbour, const Vec& fallback)
{
    const int faces = static_cast<int>(flat.n_faces());
    if (face < 0 || face >= faces || neighbour < 0 || neighbour >= faces)
        return fallback;
    const TriMesh::HalfedgeHandle first = flat.halfedge_handle(TriMesh::FaceHandle(face));
    TriMesh::HalfedgeHandle h = first;
    do {
        if (flat.face_handle(flat.opposite_halfedge_handle(h)).idx() == neighbour)
            return flat.point(flat.to_vertex_handle(flat.next_halfedge_handle(h)));
        h = flat.next_halfedge_handle(h);
    } while (h != first);
    return fallback;
}

} // namespace

bool PartMeshBuilder::ribEndsApart(const Vec& c, const Vec& u, const Vec& q, const Vec& v) const
{
    const Vec P = perpendicular2d(u);
    const Vec Q = perpendicular2d(v);
    const double d1 = ((c + P) - (q + Q)).norm();
    const double d2 = ((c - P) - (q - Q)).norm();
    // Ribs that fan round an inward corner of the outline keep one end in the corner (and a rib
    // next to a limb's tip may keep one end at the tip): rings there would meet in one point, and
    // the smoothing folds their crowded faces into each other. Such a rib counts as apart only once
    // it has turned by half a radian from the other; a tip has no direction to turn from.
    const bool turned = P.norm() > 0.0 && Q.norm() > 0.0
        && std::atan2(OpenMesh::cross(P, Q).norm(), OpenMesh::dot(P, Q)) >= 0.5;
    if (std::min(d1, d2) < 0.25 * ringSpacing && !turned)
        return false;
    return d1 > ringSpacing || d2 > ringSpacing;
}

bool PartMeshBuilder::ribsCross(const Vec& c, const Vec& u, const Vec& q, const Vec& v) const
{
    const Vec P = perpendicular2d(u);
    const Vec Q = perpendicular2d(v);
    const Vec n = OpenMesh::cross(P, Q);
    const double nn = n.sqrnorm();
    if (!(nn > 0.0))
        return false;
    const Vec d = q - c;
    const double alpha = OpenMesh::dot(OpenMesh::cross(d, Q), n) / nn;
    const double beta = OpenMesh::dot(OpenMesh::cross(d, P), n) / nn;
    return std::abs(alpha) <= 1.0 && std::abs(beta) <= 1.0;
}

Vec PartMeshBuilder::tangentCrossSection(const SketchBranch& branch, int a) const
{
    const std::vector<Vec>& axis = branch.axis;
    const int last = static_cast<int>(axis.size()) - 1;
    VANDREL_PRECONDITION(last >= 2 && a >= 1 && a <= last - 1 && branch.sideB.size() == axis.size());
    const Vec centre = axis[static_cast<size_t>(a)];
    const Vec side = branch.sideB[static_cast<size_t>(a)] - centre;
    const double W = std::max(settings.distForTan, side.norm());
    auto distance = [&](int index) { return (axis[static_cast<size_t>(index)] - centre).norm(); };

    int i = a + 1;
    int j = a - 1;
    double dI = distance(i);
    double dJ = distance(j);
    double nI = i < last ? distance(i + 1) : 2.0 * W;
    double nJ = j > 0 ? distance(j - 1) : 2.0 * W;
    // Grow both ends while both next points stay within reach, the nearer end first.
    while (i < last && W > nJ && W > nI && j > 0) {
        if (dI <= dJ) {
            ++i;
            dI = nI;
            nI = i < last ? distance(i + 1) : 2.0 * W;
        } else {
            --j;
            dJ = nJ;
            nJ = j > 0 ? distance(j - 1) : 2.0 * W;
        }
    }
    while (dJ < dI && j >= 1 && nJ < W) {
        --j;
        dJ = nJ;
        nJ = j > 0 ? distance(j - 1) : 2.0 * W;
    }
    const double wholeW = std::trunc(W);
    while (dI < dJ && i < last && nI < wholeW) {
        ++i;
        dI = nI;
        nI = i < last ? distance(i + 1) : 2.0 * W;
    }
    const Vec t = unitOr(axis[static_cast<size_t>(i)] - axis[static_cast<size_t>(j)], Vec(0.0, 0.0, 0.0));
    return alongTangent(t, side);
}

void PartMeshBuilder::buildLimbFromChords(SketchBranch& branch)
{
    VANDREL_PRECONDITION(branch.sectionNormals.size() == branch.axis.size());
    buildLimb(branch, true);
}

void PartMeshBuilder::buildLimbFromTangents(SketchBranch& branch)
{
    buildLimb(branch, false);
}

void PartMeshBuilder::buildLimb(SketchBranch& branch, bool chords)
{
    const std::vector<Vec>& axis = branch.axis;
    const int last = static_cast<int>(axis.size()) - 1;
    const TriMesh* flat = sourceSketch->mesh;
    if (last < 1 || branch.faces.size() < 2 || branch.sideB.size() != axis.size() || !flat)
        return;
    int& counter = *segmentCounter;
    const int firstSegment = counter;
    TorSkeleton& skeleton = builtShape->skeleton;
    const std::vector<int>& faces = branch.faces;
    const int firstFace = faces.front();
    const int lastFace = faces.back();
    const bool firstTerminal = sourceSketch->triangleClass(firstFace) == 1;
    const bool lastTerminal = sourceSketch->triangleClass(lastFace) == 1;

    // The fitted pieces as (start, end) sample addresses; a branch without pieces is one piece.
    std::vector<std::pair<const Vec*, const Vec*>> pieces;
    for (Cylinder* cylinder : branch.linearCylinders) {
        const LinearCylinder* piece = dynamic_cast<const LinearCylinder*>(cylinder);
        if (piece && piece->linearAxis() && piece->linearAxis()->p0 && piece->linearAxis()->p1)
            pieces.push_back({ piece->linearAxis()->p0, piece->linearAxis()->p1 });
    }
    if (pieces.empty())
        pieces.push_back({ &axis[0], &axis[static_cast<size_t>(last)] });
    const Vec firstCylinderStart = *pieces.front().first;
    const Vec lastCylinderEnd = *pieces.back().second;
    size_t cursor = 0;
    const Vec lastAxis = axis[static_cast<size_t>(last)];

    // Cross sections at both ends; a terminal end of the chord variant has none.
    Vec lastVec(0.0, 0.0, 0.0);
    Vec prevVec(0.0, 0.0, 0.0);
    if (chords) {
        if (!lastTerminal)
            lastVec = branch.sectionNormals[static_cast<size_t>(last)];
        if (!firstTerminal)
            prevVec = branch.sectionNormals[0];
    } else {
        int k = 1;
        while (k < last && (axis[static_cast<size_t>(k)] - axis[0]).norm() < tangentReach)
            ++k;
        prevVec = alongTangent(
            unitOr(axis[static_cast<size_t>(k)] - axis[0], Vec(0.0, 0.0, 0.0)), branch.sideB[0] - axis[0]);
        k = last - 1;
        while (k > 0 && (lastAxis - axis[static_cast<size_t>(k)]).norm() < tangentReach)
            --k;
        lastVec = alongTangent(unitOr(lastAxis - axis[static_cast<size_t>(k)], Vec(0.0, 0.0, 0.0)),
            branch.sideB[static_cast<size_t>(last)] - lastAxis);
    }
    Vec prevCentre = axis[0];
    RingPair rings;
    int current = 0;
    double straight = 0.0;
    // The first and the last ring made, for the grid caps (in the chord variant a terminal end
    // has no ring at its end sample, so the cap closes the ring nearest to it).
    PartRing firstRing;
    PartRing lastRing;
    bool anyRing = false;
    auto placeRing = [&](int index, const Vec& r, double along, int flag) {
        addRing(branch, rings[current], index, r, counter, along, flag, 0);
        if (!anyRing)
            firstRing = rings[current];
        lastRing = rings[current];
        anyRing = true;
    };

    std::optional<Vec> tipStart;
    if (firstTerminal)
        tipStart = tipPoint(*flat, firstFace, faces[1], axis[0]);
    else if (sourceSketch->pruneMark(firstFace) > 1)
        tipStart = axis[0];

    TorSkeletonJoint* joint;
    TorSkeletonJoint* startTip = nullptr;
    if (tipStart) {
        if (!settings.gridMeshEnd) {
            rings[0].ringVertices.push_back(addLimbVertex(*tipStart, 0.3, counter, Vec(0.0, 0.0, 0.0)));
            current = 1;
        }
        joint = new TorSkeletonJoint(&skeleton, firstCylinderStart, 0, -1);
        startTip = joint;
    } else {
        joint = new TorSkeletonJoint(&skeleton, axis[0], 2, -1);
        if (TorSkeletonJoint* centre = junctionJointOfFace(firstFace))
            new TorSkeletonBone(&skeleton, centre, joint, counter);
    }

    int k0 = 0;
    if (!chords || !firstTerminal) {
        placeRing(0, prevVec, 0.0, tipStart ? 1 : 0);
        branch.endVertexLists[0] = rings[current].ringVertices;
        stitchRingPair(rings, current, counter, true);
        k0 = 1;
    }

    // A boundary between fitted pieces opens a new segment at the next ring placed; a piece too
    // short to get a ring of its own joins the next one.
    bool segmentPending = false;
    for (int k = k0; k <= last - 1; ++k) {
        const Vec* sample = &axis[static_cast<size_t>(k)];
        bool passed = false;
        while (cursor < pieces.size() && pieces[cursor].second == sample) {
            ++cursor;
            passed = true;
        }
        if (passed && cursor < pieces.size())
            segmentPending = true;
        const Vec r = chords ? branch.sectionNormals[static_cast<size_t>(k)] : tangentCrossSection(branch, k);
        if (!(ribEndsApart(*sample, r, prevCentre, prevVec) && ribEndsApart(*sample, r, lastAxis, lastVec)
                && !ribsCross(*sample, r, prevCentre, prevVec) && !ribsCross(*sample, r, lastAxis, lastVec)))
            continue;
        straight += (*sample - prevCentre).norm();
        if (!segmentPending) {
            placeRing(k, r, straight, 1);
            stitchRingPair(rings, current, counter, true);
        } else {
            // The boundary ring belongs to the old segment and its vertices to both bones.
            placeRing(k, r, straight, -1);
            stitchRingPair(rings, current, counter, true);
            TorSkeletonJoint* next = new TorSkeletonJoint(&skeleton, *sample, 1, -1);
            setSegmentBone(counter, new TorSkeletonBone(&skeleton, joint, next, counter));
            joint = next;
            ++counter;
            segmentPending = false;
        }
        prevCentre = *sample;
        prevVec = r;
    }

    // A limb too thin or short for any ring between two tips would have no surface.
    if (!anyRing && chords && lastTerminal) {
        const int middle = last / 2;
        const Vec r = branch.sectionNormals[static_cast<size_t>(middle)];
        straight += (axis[static_cast<size_t>(middle)] - prevCentre).norm();
        placeRing(middle, r, straight, 1);
        stitchRingPair(rings, current, counter, true);
        prevCentre = axis[static_cast<size_t>(middle)];
        prevVec = r;
    }

    straight += (lastAxis - prevCentre).norm();
    if (joint->position != lastCylinderEnd) {
        TorSkeletonJoint* next = new TorSkeletonJoint(&skeleton, lastCylinderEnd, 1, -1);
        setSegmentBone(counter, new TorSkeletonBone(&skeleton, joint, next, counter));
        joint = next;
    }

    std::optional<Vec> tipEnd;
    if (lastTerminal)
        tipEnd = tipPoint(*flat, lastFace, faces[faces.size() - 2], lastAxis);
    else if (sourceSketch->pruneMark(lastFace) > 1)
        tipEnd = lastAxis;

    if (!chords || !lastTerminal) {
        placeRing(last, lastVec, straight, tipEnd ? 1 : 0);
        branch.endVertexLists[1] = rings[current].ringVertices;
        stitchRingPair(rings, current, counter, true);
    }

    if (!tipEnd) {
        joint->type = 2;
        joint->position = lastAxis;
        if (TorSkeletonJoint* centre = junctionJointOfFace(lastFace))
            new TorSkeletonBone(&skeleton, joint, centre, counter);
    } else {
        if (!settings.gridMeshEnd) {
            rings[current].ringVertices.push_back(
                addLimbVertex(*tipEnd, 0.3, counter, Vec(0.0, 0.0, straight)));
            stitchRingPair(rings, current, counter, true);
        }
        joint->type = 0;
    }

    if (startTip && !firstRing.empty())
        tipRings[startTip] = firstRing.ringVertices;
    if (tipEnd && !lastRing.empty())
        tipRings[joint] = lastRing.ringVertices;

    // Grid caps; where one does not fit, the tip the build would make without them closes the end.
    // Each cap belongs to the segment at its end of the limb.
    if (settings.gridMeshEnd) {
        if (tipStart && !firstRing.empty() && !gridFillCap(builtShape, firstRing.ringVertices, firstSegment))
            closeEndWithTip(firstRing, *tipStart, 0.0, true, firstSegment);
        if (tipEnd && !lastRing.empty() && !gridFillCap(builtShape, lastRing.ringVertices, counter))
            closeEndWithTip(lastRing, *tipEnd, straight, false, counter);
    }

    ++counter;
}

void PartMeshBuilder::closeEndWithTip(
    const PartRing& ring, const Vec& tip, double straight, bool atStart, int segment)
{
    RingPair pair;
    const int apex = addLimbVertex(tip, 0.3, segment, Vec(0.0, 0.0, straight));
    PartRing& apexRing = pair[atStart ? 0 : 1];
    apexRing.ringVertices.push_back(apex);
    pair[atStart ? 1 : 0] = ring;
    int current = 1;
    stitchRingPair(pair, current, segment, true);
}

void PartMeshBuilder::fillJunction(JunctionBoundary& boundary, int segment)
{
    std::vector<int>& negative = boundary.negativeLoop;
    std::vector<int>& positive = boundary.positiveLoop;
    // One lattice serves both sides only when their loops correspond entry by entry.
    if (negative.size() >= 7 && negative.size() == positive.size()
        && gridFillJunction(builtShape, negative, positive, segment))
        return;

    const std::vector<int>& around = negative.empty() ? positive : negative;
    if (around.empty())
        return;
    Vec centroid(0.0, 0.0, 0.0);
    for (int v : around)
        centroid += surface.point(v);
    centroid /= static_cast<double>(around.size());
    // A loop of fewer than three vertices encloses no opening.
    const bool fanNegative = negative.size() >= 3;
    const bool fanPositive = positive.size() >= 3;
    const int centreN = fanNegative ? surface.addVertex(centroid, 0.0) : -1;
    const int centreP = fanPositive ? surface.addVertex(centroid, 0.0) : -1;
    if (fanNegative) {
        const size_t n = negative.size();
        for (size_t i = 0; i < n; ++i)
            surface.addFace(negative[(i + 1) % n], negative[i], centreN, segment);
    }
    if (fanPositive) {
        const size_t n = positive.size();
        for (size_t i = 0; i < n; ++i)
            surface.addFace(centreP, positive[i], positive[(i + 1) % n], segment);
    }
}
