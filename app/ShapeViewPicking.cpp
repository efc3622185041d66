// Picking joints, bones and points on a bone of a shape view on screen.

#include "ShapeView.h"

#include "GeometryHelpers.h"
#include "ScreenPicking.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>

#include <iterator>

namespace
{

// Both are in widget pixels, since projected() drops the depth before distances are measured.
const double kJointPickLimit = 50.0;
const double kBonePickLimit = 500.0;

} // namespace

// Takes a point from final_frame's coordinates to the world and then to the widget. The depth is
// set to 0, as it is for the mouse position, so that distances between them are purely on screen.
qglviewer::Vec ShapeView::projected(const OpenMesh::Vec3d& point) const
{
    const qglviewer::Vec world
        = final_frame.inverseCoordinatesOf(qglviewer::Vec(point[0], point[1], point[2]));
    const qglviewer::Camera& camera = *viewer->camera();
    // The camera projects with the matrices of its last computation: bring them up to date for a
    // camera that moved since the last repaint.
    camera.computeModelViewMatrix();
    camera.computeProjectionMatrix();
    const qglviewer::Vec onScreen = camera.projectedCoordinatesOf(world);
    return qglviewer::Vec(onScreen.x, onScreen.y, 0.0);
}

// The screen points are listed in the set's own order, so the index that comes back leads
// std::next to the matching joint; a negative index gives null.
TorSkeletonJoint* ShapeView::pickJoint(int x, int y) const
{
    const std::set<TorSkeletonJoint*>& joints = shape->skeleton.joints;
    std::vector<OpenMesh::Vec3d> points;
    points.reserve(joints.size());
    for (const TorSkeletonJoint* joint : joints)
        points.push_back(toPoint(projected(joint->position)));
    const int found = nearestPointWithin(points, OpenMesh::Vec3d(x, y, 0.0), kJointPickLimit);
    return found < 0 ? nullptr : *std::next(joints.begin(), found);
}

// Measures to the segment between the two projected joints, so a bone can be picked along its
// length; indices match the set's order as in pickJoint().
TorSkeletonBone* ShapeView::pickBone(int x, int y) const
{
    const std::set<TorSkeletonBone*>& bones = shape->skeleton.bones;
    std::vector<std::pair<OpenMesh::Vec3d, OpenMesh::Vec3d>> segments;
    segments.reserve(bones.size());
    for (const TorSkeletonBone* bone : bones)
        segments.emplace_back(
            toPoint(projected(bone->joint0->position)), toPoint(projected(bone->joint1->position)));
    const int found = nearestSegmentWithin(segments, OpenMesh::Vec3d(x, y, 0.0), kBonePickLimit);
    return found < 0 ? nullptr : *std::next(bones.begin(), found);
}

// Finds the parameter on the projected bone and applies it to the bone itself: t = 0.25 gives the
// point a quarter of the way from joint0 to joint1. On false, out is not written.
bool ShapeView::pointOnBone(const TorSkeletonBone* bone, int x, int y, OpenMesh::Vec3d* out) const
{
    const OpenMesh::Vec3d& p0 = bone->joint0->position;
    const OpenMesh::Vec3d& p1 = bone->joint1->position;
    double t = 0.0;
    if (!parameterOnSegment(toPoint(projected(p0)), toPoint(projected(p1)), OpenMesh::Vec3d(x, y, 0.0), &t))
        return false;
    *out = p0 + t * (p1 - p0);
    return true;
}
