/*
 * Turns mouse steps into joint positions and bone turns. lastX and lastY carry the pointer from
 * one move to the next, so each call applies just the latest step.
 */
#include "WorldDragger.h"

#include "Precondition.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/quaternion.h>

using qglviewer::Vec;

namespace
{

Vec singlePrecision(const OpenMesh::Vec3d& p)
{
    return Vec(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

} // namespace

WorldDragger::WorldDragger(int x, int y, TorSkeletonJoint* joint, const Vec& up, const Vec& right)
    : PointDragger(x, y)
    , joint(joint)
    , up(up)
    , right(right)
{
    VANDREL_PRECONDITION(joint != nullptr);
}

void WorldDragger::move(int x, int y)
{
    const float dx = static_cast<float>(x - lastX);
    // Moving from y = 100 to y = 90 gives dy = -10, hence ten steps along up.
    const float dy = static_cast<float>(y - lastY);
    // Screen y grows downwards.
    const Vec delta = dx * right - dy * up;
    const OpenMesh::Vec3d old = joint->position;
    joint->position = old + OpenMesh::Vec3d(delta.x, delta.y, delta.z);
    for (TorSkeletonBone* bone : joint->bones) {
        const OpenMesh::Vec3d& other = bone->otherJoint(joint)->position;
        // Takes the bone's old direction, seen from its far joint, to the new one.
        const qglviewer::Quaternion turn(
            singlePrecision(old - other), singlePrecision(joint->position - other));
        bone->orientation = turn * bone->orientation;
        // Repeated products drift away from unit length.
        bone->orientation.normalize();
    }
    lastX = x;
    lastY = y;
}
