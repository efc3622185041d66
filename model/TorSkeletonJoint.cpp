/*
 * Keeps a joint registered with its skeleton from construction to destruction, and finds routes
 * between joints by recursing across their shared bones.
 */
#include "TorSkeletonJoint.h"

#include "Precondition.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"

#include <vector>

TorSkeletonJoint::TorSkeletonJoint(TorSkeleton* owner, const OpenMesh::Vec3d& position, int type, int id)
    : position(position)
    , restPosition(position)
    , type(type)
    , id(id)
    , skeleton(owner)
{
    VANDREL_PRECONDITION(owner != nullptr);
    skeleton->joints.insert(this);
}

TorSkeletonJoint::~TorSkeletonJoint()
{
    // A copy, because each deleted bone erases itself from `bones`, which would invalidate an
    // iterator over that set.
    const std::vector<TorSkeletonBone*> doomed(bones.begin(), bones.end());
    for (TorSkeletonBone* bone : doomed)
        delete bone;
    skeleton->joints.erase(this);
    if (skeleton->chainStart == this)
        skeleton->chainStart = nullptr;
    if (skeleton->chainEnd == this)
        skeleton->chainEnd = nullptr;
}

bool TorSkeletonJoint::findPath(TorSkeletonJoint* target, std::set<TorSkeletonJoint*>& path)
{
    // Entered before recursing, so a loop of bones cannot lead back here.
    path.insert(this);
    if (this == target)
        return true;
    for (TorSkeletonBone* bone : bones) {
        TorSkeletonJoint* other = bone->otherJoint(this);
        if (path.count(other) == 0 && other->findPath(target, path))
            return true;
    }
    // Dead end: with bones A-B and A-C and target C, a visit to B is undone, leaving {A, C}.
    path.erase(this);
    return false;
}
