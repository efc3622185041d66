#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QGLViewer/frame.h>
#include <vector>

class Shape3d;
class TorSkeletonJoint;

// A part of the world as merging sees it: its shape and the frame of the shape's coordinates (a
// shape view's final_frame, which places the mesh points and joints in the world). Nothing here
// is owned; the part's holder keeps all of it alive during a merge.
struct MergingPart {
    Shape3d* shape = nullptr;
    // The frame whose local coordinates the mesh points and joint positions are in.
    const qglviewer::Frame* frame = nullptr;
    // The joint at which the other part's skeleton is joined to this one (and which pruning
    // keeps); null when none.
    TorSkeletonJoint* attachJoint = nullptr;
    // Further joints that pruning keeps (the ends of a bone split for the attachment).
    std::vector<TorSkeletonJoint*> keptJoints;
    // Receives the halfedges of the longest dead-end trace of a search without the KD model, for
    // the debug drawing; null: not recorded.
    std::vector<int>* tracedHalfedges = nullptr;
};

// The rigid map of points from one part's shape coordinates into another's, computed once from
// the two frames as they are now: x -> rotation x + translation. The same map as
// to.coordinatesOfFrom(x, from), in double precision.
class PartTransform
{
public:
    PartTransform(const qglviewer::Frame& from, const qglviewer::Frame& to);
    OpenMesh::Vec3d operator()(const OpenMesh::Vec3d& p) const;

private:
    double rotation_[3][3];
    OpenMesh::Vec3d translation_;
};
