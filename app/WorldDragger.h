#pragma once

#include "Draggable.h"

#include <QGLViewer/vec.h>

class TorSkeletonJoint;

// Moves one joint of a part's skeleton with the mouse, in the plane of the screen at the joint's
// depth; every bone at the joint turns towards its new place about the bone's other end, which
// stays. Made by SkeletonDraggable.
class WorldDragger : public PointDragger
{
public:
    // `up` and `right`: one pixel of mouse motion up and right, in the part's coordinates at the
    // joint's depth. The joint is borrowed and must outlive the dragger.
    WorldDragger(
        int x, int y, TorSkeletonJoint* joint, const qglviewer::Vec& up, const qglviewer::Vec& right);

    void move(int x, int y) override;

    TorSkeletonJoint* joint;
    qglviewer::Vec up;
    qglviewer::Vec right;
};
