/*
 * Handles a skeleton as a whole: teardown, recording the rest pose, preparing path walks and
 * chains, and copying one skeleton into another. Copying is driven by the source's bones; the
 * joint map makes bones that met at one source joint meet again at one copy. Bones enter the
 * owner's set through their own constructor.
 */
#include "TorSkeleton.h"

#include "IKChain.h"
#include "Precondition.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/frame.h>

TorSkeleton::TorSkeleton() = default;

TorSkeleton::~TorSkeleton()
{
    // Each joint deletes its bones, which leave the other joints' sets, so no bone is deleted twice.
    const std::vector<TorSkeletonJoint*> doomed(joints.begin(), joints.end());
    for (TorSkeletonJoint* joint : doomed)
        delete joint;
}

void TorSkeleton::setRestPose()
{
    // With position equal to restPosition and identity orientation, every bone's frame() becomes
    // the identity, so the pose moves nothing until the next change.
    for (TorSkeletonJoint* joint : joints)
        joint->restPosition = joint->position;
    for (TorSkeletonBone* bone : bones)
        bone->orientation = qglviewer::Quaternion();
}

void TorSkeleton::clearVisited()
{
    for (TorSkeletonJoint* joint : joints)
        joint->visited = false;
}

void TorSkeleton::updateChain()
{
    // The previous chain belongs to the dragger that asked for it.
    chain = chainStart && chainEnd && chainStart != chainEnd ? new IKChain(chainStart, chainEnd) : nullptr;
}

void TorSkeleton::copyFrom(const TorSkeleton& source, QHash<TorSkeletonJoint*, TorSkeletonJoint*>& jointMap,
    const qglviewer::Frame* frame, QHash<TorSkeletonBone*, TorSkeletonBone*>& boneMap)
{
    VANDREL_PRECONDITION(&source != this);
    jointMap.reserve(jointMap.size() + static_cast<int>(source.joints.size()));
    boneMap.reserve(boneMap.size() + static_cast<int>(source.bones.size()));
    for (TorSkeletonBone* bone : source.bones) {
        TorSkeletonJoint* second = copyJoint(jointMap, bone->joint1, frame);
        TorSkeletonJoint* first = copyJoint(jointMap, bone->joint0, frame);
        TorSkeletonBone* copy = new TorSkeletonBone(this, first, second, bone->segmentID);
        // The constructor starts a bone at the identity, so the pose rotation has to be set
        // afterwards.
        copy->orientation = bone->orientation;
        boneMap.insert(bone, copy);
    }
}

TorSkeletonJoint* TorSkeleton::copyJoint(QHash<TorSkeletonJoint*, TorSkeletonJoint*>& jointMap,
    TorSkeletonJoint* source, const qglviewer::Frame* frame)
{
    VANDREL_PRECONDITION(source != nullptr);
    // A seed mapped to nothing would leave a bone without an end: copy the joint instead.
    TorSkeletonJoint* known = jointMap.value(source, nullptr);
    // A reused joint keeps its own position; the frame is not applied to it.
    if (known)
        return known;
    OpenMesh::Vec3d position = source->position;
    if (frame) {
        // Takes world coordinates to local ones: with a frame moved by (1, 0, 0) and not turned,
        // (3, 0, 0) becomes (2, 0, 0).
        const qglviewer::Vec local
            = frame->coordinatesOf(qglviewer::Vec(position[0], position[1], position[2]));
        position = OpenMesh::Vec3d(local.x, local.y, local.z);
    }
    TorSkeletonJoint* copy = new TorSkeletonJoint(this, position, source->type, source->id);
    copy->restPosition = source->restPosition;
    // Recorded at once so that the next bone at this joint finds the copy; this also replaces an
    // entry mapped to null.
    jointMap.insert(source, copy);
    return copy;
}
