/*
 * Prepares shapes for merging tests: a subdivided sphere with its mesh properties and one joint
 * filled in, and a holder that pairs a shape with a frame. The MergingPart that a PlacedPart hands
 * out points at the holder's own shape, frame and halfedge list, so the holder must outlive it and
 * stay at its address.
 */
#include "MergeFixtures.h"

#include "Shape3d.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

std::unique_ptr<Shape3d> makeFineSphere(SkinState state, int subdivisions, double radius)
{
    std::unique_ptr<Shape3d> shape(new Shape3d);
    TriMesh& mesh = shape->mesh;
    makeIcosphere(mesh, radius, subdivisions);
    for (TriMesh::FaceHandle fh : mesh.faces())
        mesh.property(shape->segmentIDHandle, fh) = 0;
    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        mesh.property(shape->positionWeightHandle, vh) = 1.0;
        mesh.property(shape->sharpHandle, vh) = false;
    }
    mesh.update_normals();
    // Has to exist before setRestPose below, so that the rest pose covers it.
    new TorSkeletonJoint(&shape->skeleton, OpenMesh::Vec3d(0.0, 0.0, 0.0), 0, 0);
    shape->numSegments = 1;
    shape->numLimbParts = 1;
    shape->skeleton.setRestPose();
    shape->setRestPositions();
    // remove_property also resets the handle, so a later is_valid() on vertexSegmentHandle shows
    // that this set-up data is gone.
    mesh.remove_property(shape->vertexSegmentHandle);
    mesh.remove_property(shape->straightPositionHandle);
    mesh.property(shape->isSkinnedHandle) = state == SkinState::SkinnedFinished;
    return shape;
}

PlacedPart::PlacedPart(std::unique_ptr<Shape3d> shape, const qglviewer::Vec& translation,
    const qglviewer::Vec& axis, double angle)
    : shape(std::move(shape))
{
    frame.setTranslationAndRotation(translation, qglviewer::Quaternion(axis, angle));
}

MergingPart PlacedPart::part(TorSkeletonJoint* attachJoint)
{
    MergingPart merging;
    merging.shape = shape.get();
    merging.frame = &frame;
    merging.attachJoint = attachJoint;
    merging.tracedHalfedges = &tracedHalfedges;
    return merging;
}

OpenMesh::Vec3d PlacedPart::into(const PlacedPart& other, const OpenMesh::Vec3d& p) const
{
    // Built from both frames at each call, so moving a frame changes later results.
    return PartTransform(frame, other.frame)(p);
}

void updateModelsQuietly(PlacedPart& a, PlacedPart& b)
{
    // GoogleTest allows one stdout capture at a time, so a caller must not hold its own here.
    testing::internal::CaptureStdout();
    a.shape->updateModel();
    b.shape->updateModel();
    testing::internal::GetCapturedStdout();
}
