#pragma once

#include "CutLoop.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QHash>
#include <map>
#include <vector>

class TorSkeleton;
class TorSkeletonBone;
class TorSkeletonJoint;
class TriMesh;

// A bone of the cut part with one end on each side of the cut.
struct CutRecord {
    // The end on the new part's side (a joint of the old skeleton).
    TorSkeletonJoint* joint = nullptr;
    // Where the stroke crosses the bone on screen, on the bone in the shape's coordinates.
    OpenMesh::Vec3d point = OpenMesh::Vec3d(0.0, 0.0, 0.0);
};

// How a skeleton was shared between a cut part and the new part cut off it.
struct SkeletonSplit {
    // The old joints on the new part's side, each with its copy in the new skeleton.
    QHash<TorSkeletonJoint*, TorSkeletonJoint*> jointMap;
    // Old bones with a counterpart in the new skeleton: the bones wholly on the new part's side
    // (their copies) and the bones that cross the cut (the new bone from the copied end to the
    // new part's cut joint).
    QHash<TorSkeletonBone*, TorSkeletonBone*> boneMap;
    // The bones that cross the cut, ordered by pointer as the skeleton's sets are.
    std::map<TorSkeletonBone*, CutRecord> cutRecords;

    // Whether the bone goes wholly to the new part (and leaves the old skeleton).
    bool leaves(TorSkeletonBone* bone) const { return boneMap.contains(bone) && cutRecords.count(bone) == 0; }
};

// Shares `skeleton` (the cut part's) with `newSkeleton` (the new part's, empty) by the side of the
// cut each joint is on; `sideFaces` are the mesh faces of the new part's side and `screen` the
// projection the cut is seen through (the stroke in widget pixels).
// - A joint goes to the new part when its projection lies in the projection of a side face
//   (signedArea2d of each face edge and the joint, in halfedge order, at least 0): a copy with its
//   position, type and id enters `newSkeleton`. A joint that lies in the projection of no face at
//   all (a tip joint a little beyond the surface) goes with the side of its nearest vertex off
//   the loop.
// - A bone with both ends there is copied with its segment id. A bone with one end there crosses
//   the cut at the point P where the first stroke segment (from segment 0) crosses its
//   projection: the new skeleton gets a type-0 joint at P with the id of the end that stays and
//   a bone (same segment id) from it to the copied end, in the place of the end that stays; the
//   old skeleton gets a type-0 joint at P with the id of the end that leaves, which replaces that
//   end of the bone. A crossing bone that the stroke does not cross prints
//   " Error!!!  Could not found intersection of the bone!\n" and is cut at its joint0.
// The joints that leave stay in `skeleton` until removeLeavingJoints. Each joint is projected once.
SkeletonSplit splitSkeleton(TorSkeleton& skeleton, TorSkeleton& newSkeleton, const TriMesh& mesh,
    const std::vector<int>& sideFaces, ProjectedVertices& screen, const std::vector<OpenMesh::Vec3d>& stroke);

// Deletes from `skeleton` the joints that went to the new part, and with them the bones still
// attached to them (those wholly on the new part's side).
void removeLeavingJoints(TorSkeleton& skeleton, const SkeletonSplit& split);
