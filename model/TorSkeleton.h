#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <set>
#include <vector>

class IKChain;
class TorSkeletonBone;
class TorSkeletonJoint;

namespace qglviewer
{
class Frame;
}

// The skeleton of a shape: a forest of joints joined by bones. The skeleton owns its joints;
// each joint owns the bones that meet at it (deleting either end deletes the bone). Both sets
// are ordered by pointer value and every walk over them runs in that order. The recursive walks
// (TorSkeletonBone::rotate, TorSkeletonJoint::findPath) rely on there being no cycle of bones.
class TorSkeleton
{
public:
    TorSkeleton();
    // Deletes every joint and, through them, every bone. Does not delete `chain`: the dragger that
    // asked for it owns it.
    ~TorSkeleton();

    TorSkeleton(const TorSkeleton&) = delete;
    TorSkeleton& operator=(const TorSkeleton&) = delete;

    // Records the current pose as the rest pose: every joint's restPosition := position, every
    // bone's orientation := identity.
    void setRestPose();
    // Clears every joint's `visited` mark before a path walk.
    void clearVisited();
    // Makes `chain` from chainStart to chainEnd when both are set and differ, else sets it null.
    // The previous chain is not deleted: its dragger owns it.
    void updateChain();

    // Adds a copy of every bone of `source` and of the joints at their ends to this skeleton.
    // `jointMap` and `boneMap` map source objects to their copies; they are filled for everything
    // copied. A joint already in `jointMap` is reused instead of copied, so a caller can seed it to
    // join two skeletons at a joint (a joint mapped to null is copied as if absent). Joint
    // positions are taken into the local coordinates of `frame` (null: the identity); rest
    // positions are copied untransformed. Joints without bones are not copied. `source` must not
    // be this skeleton.
    void copyFrom(const TorSkeleton& source, QHash<TorSkeletonJoint*, TorSkeletonJoint*>& jointMap,
        const qglviewer::Frame* frame, QHash<TorSkeletonBone*, TorSkeletonBone*>& boneMap);
    // The copy of `source` in this skeleton: the one recorded in `jointMap`, or a new joint with
    // the position taken into `frame` (null: identity), the same type, id and rest position, which
    // is then recorded.
    TorSkeletonJoint* copyJoint(QHash<TorSkeletonJoint*, TorSkeletonJoint*>& jointMap,
        TorSkeletonJoint* source, const qglviewer::Frame* frame);

    // The "Skeleton" element (unattached). Fills `boneIds` and `jointIds` with the numbers it gave:
    // the position of each bone and joint in set order, from 0.
    QDomElement domElement(QDomDocument& document, QHash<TorSkeletonBone*, int>& boneIds,
        QHash<TorSkeletonJoint*, int>& jointIds) const;
    // Replaces this skeleton by the one in a "Skeleton" element and returns its bones and joints
    // in document order. The element is checked whole first (tags, counts, finite numbers, joint
    // types 0 to 3, bone ends in range and distinct, no cycle); on any fault it prints one line,
    // returns false and leaves the skeleton and both vectors untouched.
    bool initFromDOMElement(const QDomElement& element, std::vector<TorSkeletonBone*>& bones,
        std::vector<TorSkeletonJoint*>& joints);

    std::set<TorSkeletonJoint*> joints;
    std::set<TorSkeletonBone*> bones;
    // Ends of the inverse-kinematics chain to build, null when unset; a deleted joint clears them.
    TorSkeletonJoint* chainStart = nullptr;
    TorSkeletonJoint* chainEnd = nullptr;
    IKChain* chain = nullptr;
};
