#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QDomDocument>
#include <QDomElement>
#include <QGLViewer/frame.h>
#include <QGLViewer/quaternion.h>
#include <QHash>
#include <utility>

class TorSkeleton;
class TorSkeletonJoint;

// A bone joining two joints of one skeleton. Its frame is anchored at joint0; `orientation` is
// its rotation away from the rest pose.
class TorSkeletonBone
{
public:
    // Joins two distinct joints of `owner` with identity orientation and enters the bone into
    // both joints' bone sets and the owner's.
    TorSkeletonBone(TorSkeleton* owner, TorSkeletonJoint* first, TorSkeletonJoint* second, int segmentID);
    // Leaves both joints' bone sets and the owner's.
    ~TorSkeletonBone();

    TorSkeletonBone(const TorSkeletonBone&) = delete;
    TorSkeletonBone& operator=(const TorSkeletonBone&) = delete;

    // The other end when `joint` is joint0 or joint1, null otherwise.
    TorSkeletonJoint* otherJoint(const TorSkeletonJoint* joint) const;

    // The skinning transform: a rest-pose point x goes to orientation.rotate(x - r) + p, where r
    // and p are joint0's rest position and position.
    qglviewer::Frame frame() const;

    // Turns the bone by `rotation` (applied on the left of `orientation`) about `pivot`'s
    // position, moves the joint at `endIndex` (0: joint0, 1: joint1) the same way and spreads the
    // turn to every bone beyond that joint, away from the pivot.
    void rotate(TorSkeletonJoint* pivot, const qglviewer::Quaternion& rotation, int endIndex);

    // Moves this bone's end at `oldJoint` to `newJoint` (positions untouched). Returns `newJoint`,
    // or null (and changes nothing) when `oldJoint` is neither end.
    TorSkeletonJoint* replaceJoint(TorSkeletonJoint* oldJoint, TorSkeletonJoint* newJoint);

    // Splits the bone at `point`: a new joint there (type 3 when both ends are limb roots or
    // joint0 is a junction joint, else 1) becomes this bone's joint1, and a new bone with
    // `newSegmentID` joins it to the old joint1. Returns (new joint, new bone).
    std::pair<TorSkeletonJoint*, TorSkeletonBone*> split(
        const OpenMesh::Vec3d& point, int newJointID, int newSegmentID);

    // Merges the two ends into one: the survivor takes every other bone of the other end, moves
    // (depending on the joint types and degrees) and is returned; the other end is deleted, and
    // this bone with it: do not use the bone after the call.
    TorSkeletonJoint* collapse();

    // The "Bone" element with "segmentID", "joint0ID", "joint1ID" (from `jointIds`) and
    // "Orientation"; the skeleton adds "bone_id".
    QDomElement domElement(QDomDocument& document, const QHash<TorSkeletonJoint*, int>& jointIds) const;

    TorSkeletonJoint* joint0;
    TorSkeletonJoint* joint1;
    int segmentID;
    qglviewer::Quaternion orientation;
    TorSkeleton* skeleton;
};
