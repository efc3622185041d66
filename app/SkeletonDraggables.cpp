#include "SkeletonDraggables.h"

#include "ChainDragger.h"
#include "GeometryHelpers.h"
#include "IKChain.h"
#include "Precondition.h"
#include "SkelRot.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WorldDragger.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/frame.h>

#include <cmath>

using qglviewer::Vec;

namespace
{

// A bone whose drawn segment is within this many times the joint's distance from the press is a
// candidate for turning.
const float kBoneChoiceFactor = 10.0f;

// Points pass to the camera in single precision, as the drawing does.
Vec singlePrecision(const OpenMesh::Vec3d& p)
{
    return Vec(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

} // namespace

SkeletonHandleSet::SkeletonHandleSet(
    std::set<TorSkeletonJoint*>* joints, qglviewer::Frame* frame, qglviewer::Camera* camera)
    : joints(joints)
    , frame(frame)
    , camera(camera)
{
    VANDREL_PRECONDITION(joints != nullptr && frame != nullptr && camera != nullptr);
}

Vec SkeletonHandleSet::projected(const TorSkeletonJoint* joint) const
{
    return camera->projectedCoordinatesOf(singlePrecision(joint->position), frame);
}

TorSkeletonJoint* SkeletonHandleSet::pickJoint(int x, int y, double& maxDist) const
{
    // The camera projects with the matrices of its last computation: bring them up to date for a
    // camera that moved since the last repaint (or a view never shown).
    camera->computeModelViewMatrix();
    camera->computeProjectionMatrix();
    TorSkeletonJoint* nearest = nullptr;
    for (TorSkeletonJoint* joint : *joints) {
        const Vec s = projected(joint);
        const float dx = static_cast<float>(x) - static_cast<float>(s.x);
        const float dy = static_cast<float>(y) - static_cast<float>(s.y);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < maxDist) {
            maxDist = d;
            nearest = joint;
        }
    }
    return nearest;
}

void SkeletonHandleSet::pixelAxes(const TorSkeletonJoint* joint, Vec& up, Vec& right) const
{
    const Vec world = frame->inverseCoordinatesOf(singlePrecision(joint->position));
    const float ratio = static_cast<float>(camera->pixelGLRatio(world));
    up = frame->transformOf(ratio * camera->upVector());
    right = frame->transformOf(ratio * camera->rightVector());
}

PointDragger* SkeletonDraggable::pick(int x, int y, double& maxDist)
{
    TorSkeletonJoint* joint = pickJoint(x, y, maxDist);
    if (!joint)
        return nullptr;
    Vec up;
    Vec right;
    pixelAxes(joint, up, right);
    return new WorldDragger(x, y, joint, up, right);
}

PointDragger* SkeletonRot::pick(int x, int y, double& maxDist)
{
    TorSkeletonJoint* joint = pickJoint(x, y, maxDist);
    if (!joint || joint->bones.empty())
        return nullptr;

    // The bone whose drawn segment (ends at their projected depth) is nearest to the press.
    const OpenMesh::Vec3d press(x, y, 0.0);
    float threshold = kBoneChoiceFactor * static_cast<float>(maxDist);
    TorSkeletonBone* chosen = nullptr;
    for (TorSkeletonBone* bone : joint->bones) {
        const double e
            = pointSegmentDistance(press, toPoint(projected(bone->joint0)), toPoint(projected(bone->joint1)));
        if (threshold > e) {
            chosen = bone;
            threshold = static_cast<float>(e);
        }
    }
    // On the joint itself (or so near it that the depth outweighs the distance) no bone is
    // nearer than the threshold: the first bone turns.
    if (!chosen)
        chosen = *joint->bones.begin();

    TorSkeletonJoint* pivot = chosen->otherJoint(joint);
    const int jointIndex = joint == chosen->joint0 ? 0 : 1;
    const Vec viewDirection = frame->transformOf(camera->viewDirection());
    return new SkelRot(x, y, viewDirection, projected(pivot), chosen, jointIndex, pivot);
}

PointDragger* ChainDraggable::pick(int x, int y, double& maxDist)
{
    TorSkeletonJoint* joint = pickJoint(x, y, maxDist);
    if (!joint)
        return nullptr;
    TorSkeleton* skeleton = joint->skeleton;
    skeleton->chainEnd = joint;
    skeleton->updateChain();
    IKChain* chain = skeleton->chain;
    if (!chain)
        return nullptr;

    Vec axis = frame->transformOf(camera->viewDirection());
    axis.normalize();
    chain->rotationAxis = toPoint(axis);
    chain->shapeFrame = frame;
    chain->viewCamera = camera;
    chain->targetPoint = joint->position;
    Vec up;
    Vec right;
    pixelAxes(joint, up, right);
    return new ChainDragger(x, y, joint, up, right, chain);
}
