// A press of a 3D view on a shape view's skeleton: the skeleton draggers and the bone and joint
// toggles.

#include "ShapeView.h"

#include "Shape3d.h"
#include "SkeletonDraggables.h"
#include "WorldView.h"

#include <QGLViewer/qglviewer.h>
#include <QMouseEvent>

namespace
{

// How near the press a joint must be for each dragger, in pixels.
const double kJointMoverReach = 10.0;
const double kChainReach = 10.0;
const double kBoneRotatorReach = 40.0;

} // namespace

PointDragger* ShapeView::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int x = event->x();
    const int y = event->y();
    std::set<TorSkeletonJoint*>* joints = &shape->skeleton.joints;
    qglviewer::Camera* camera = viewer->camera();

    if (button == Qt::RightButton && modifiers == Qt::ControlModifier) {
        SkeletonDraggable handles(joints, &final_frame, camera);
        double reach = kJointMoverReach;
        return handles.pick(x, y, reach);
    }
    if (button == Qt::RightButton && modifiers == Qt::AltModifier) {
        ChainDraggable handles(joints, &final_frame, camera);
        double reach = kChainReach;
        PointDragger* dragger = handles.pick(x, y, reach);
        // The chain (or the end joint it failed to reach) shows at once.
        buildSkeletonList();
        WorldView::updateWorld();
        return dragger;
    }
    if (button == Qt::LeftButton && modifiers == Qt::ControlModifier) {
        SkeletonRot handles(joints, &final_frame, camera);
        double reach = kBoneRotatorReach;
        return handles.pick(x, y, reach);
    }
    if (button == Qt::LeftButton && modifiers == Qt::ShiftModifier) {
        TorSkeletonBone* bone = pickBone(x, y);
        selectedBone = bone == selectedBone ? nullptr : bone;
        buildSkeletonList();
        WorldView::updateWorld();
        return nullptr;
    }
    if (button == Qt::LeftButton && modifiers == Qt::AltModifier) {
        TorSkeletonJoint* joint = pickJoint(x, y);
        TorSkeleton& skeleton = shape->skeleton;
        skeleton.chainStart = joint == skeleton.chainStart ? nullptr : joint;
        buildSkeletonList();
        WorldView::updateWorld();
        return nullptr;
    }
    return nullptr;
}
