#include "MergeFixtures.h"

#include "GeometryHelpers.h"
#include "Shape3d.h"
#include "TorSkeletonJoint.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{

// The point of triangle a b c nearest to p (by the regions of the triangle's plane).
OpenMesh::Vec3d closestPointOnTriangle(
    const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b, const OpenMesh::Vec3d& c)
{
    const OpenMesh::Vec3d ab = b - a;
    const OpenMesh::Vec3d ac = c - a;
    const OpenMesh::Vec3d n = ab % ac;
    const double area = n.sqrnorm();
    if (area > 0.0) {
        const OpenMesh::Vec3d q = p - n * ((n | (p - a)) / area);
        const double u = ((q - a) % ac | n) / area;
        const double v = (ab % (q - a) | n) / area;
        if (u >= 0.0 && v >= 0.0 && u + v <= 1.0)
            return q;
    }
    OpenMesh::Vec3d best = closestPointOnSegment(p, a, b);
    for (const OpenMesh::Vec3d& candidate :
        { closestPointOnSegment(p, b, c), closestPointOnSegment(p, c, a) }) {
        if ((candidate - p).sqrnorm() < (best - p).sqrnorm())
            best = candidate;
    }
    return best;
}

} // namespace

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
    new TorSkeletonJoint(&shape->skeleton, OpenMesh::Vec3d(0.0, 0.0, 0.0), 0, 0);
    shape->numSegments = 1;
    shape->numLimbParts = 1;
    shape->skeleton.setRestPose();
    shape->setRestPositions();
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
    return PartTransform(frame, other.frame)(p);
}

double distanceToMesh(const TriMesh& mesh, const OpenMesh::Vec3d& p)
{
    double best = std::numeric_limits<double>::infinity();
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        if (mesh.status(fh).deleted())
            continue;
        TriMesh::ConstFaceVertexIter corner = mesh.cfv_iter(fh);
        const OpenMesh::Vec3d& a = mesh.point(*corner);
        const OpenMesh::Vec3d& b = mesh.point(*++corner);
        const OpenMesh::Vec3d& c = mesh.point(*++corner);
        best = std::min(best, (closestPointOnTriangle(p, a, b, c) - p).norm());
    }
    return best;
}
