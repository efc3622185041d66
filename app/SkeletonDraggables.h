#pragma once

#include "Draggable.h"

#include <QGLViewer/vec.h>
#include <set>

class TorSkeletonJoint;
namespace qglviewer
{
class Camera;
class Frame;
}

// The temporary handle sets of a press on a part's skeleton in a 3D view, one per kind of
// skeleton dragger. Each lives only for the press: made on the stack by ShapeView::mousePressEvent,
// asked once to pick, then dropped; it never enters drawnDraggables. Positions are widget pixels
// of `camera`; joint positions are in the coordinates of `frame` (the part's final_frame).
class SkeletonHandleSet : public Draggable
{
public:
    // All three borrowed; they must outlive the handle set (and `frame` and the joints also every
    // dragger it makes).
    SkeletonHandleSet(
        std::set<TorSkeletonJoint*>* joints, qglviewer::Frame* frame, qglviewer::Camera* camera);

    std::set<TorSkeletonJoint*>* joints;
    qglviewer::Frame* frame;
    qglviewer::Camera* camera;

protected:
    // The joint whose projection is nearest to (x, y), strictly within maxDist (lowered to its
    // distance, measured in single precision); the first in set order at equal distance; null,
    // with maxDist unchanged, when none.
    TorSkeletonJoint* pickJoint(int x, int y, double& maxDist) const;
    // The widget position of a point of the part, z its depth (0 near, 1 far).
    qglviewer::Vec projected(const TorSkeletonJoint* joint) const;
    // The camera's up and right axes in the part's coordinates, each the length in the part of
    // one pixel at the joint's depth: a point at the joint moved by dx * right - dy * up follows
    // a mouse motion of (dx, dy) pixels exactly.
    void pixelAxes(const TorSkeletonJoint* joint, qglviewer::Vec& up, qglviewer::Vec& right) const;
};

// Ctrl and the right button: picks the nearest joint and moves it (a WorldDragger).
class SkeletonDraggable : public SkeletonHandleSet
{
public:
    using SkeletonHandleSet::SkeletonHandleSet;
    PointDragger* pick(int x, int y, double& maxDist) override;
};

// Ctrl and the left button: picks the nearest joint and the bone at it whose drawn segment is
// nearest to the press, and turns that bone and everything beyond the joint about the bone's other
// end (a SkelRot). A press exactly on the joint takes its first bone in set order; a joint without
// bones makes no dragger.
class SkeletonRot : public SkeletonHandleSet
{
public:
    using SkeletonHandleSet::SkeletonHandleSet;
    PointDragger* pick(int x, int y, double& maxDist) override;
};

// Alt and the right button: picks the nearest joint as the end of an inverse-kinematics chain
// from the skeleton's marked joint (chainStart) and drags it (a ChainDragger, which owns the
// chain). Without a marked joint, or on the marked joint itself, no chain and no dragger; the
// picked joint stays the skeleton's chainEnd either way.
class ChainDraggable : public SkeletonHandleSet
{
public:
    using SkeletonHandleSet::SkeletonHandleSet;
    PointDragger* pick(int x, int y, double& maxDist) override;
};
