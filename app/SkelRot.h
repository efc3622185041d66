#pragma once

#include "Draggable.h"

#include <QGLViewer/vec.h>

class TorSkeletonBone;
class TorSkeletonJoint;

// Turns a bone, and everything beyond its picked end, about its other end (the pivot) and the
// view direction, by the angle the mouse sweeps about the pivot's projection. Made by SkeletonRot.
class SkelRot : public PointDragger
{
public:
    // `pivotScreen`: the pivot's projection (widget pixels, z its depth); `viewDirection`: the
    // camera's view direction in the part's coordinates; `jointIndex`: 0 when the picked end is
    // the bone's joint0, 1 when it is joint1. The bone and the pivot are borrowed.
    SkelRot(int x, int y, const qglviewer::Vec& viewDirection, const qglviewer::Vec& pivotScreen,
        TorSkeletonBone* bone, int jointIndex, TorSkeletonJoint* pivot);

    void move(int x, int y) override;

    qglviewer::Vec viewDirection;
    qglviewer::Vec pivotScreen;
    // From the pivot's projection to the mouse at the last call.
    qglviewer::Vec lastVector;
    TorSkeletonBone* bone;
    int jointIndex;
    TorSkeletonJoint* pivot;
};
