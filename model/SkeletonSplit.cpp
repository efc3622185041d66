#include "SkeletonSplit.h"

#include "GeometryHelpers.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "TriMesh.h"

#include <cstdio>

using OpenMesh::Vec3d;

namespace
{

// Whether the screen point lies in the projection of the face (its corners in halfedge order).
bool liesInFace(const Vec3d& point, const TriMesh& mesh, int face, ProjectedVertices& screen)
{
    TriMesh::HalfedgeHandle h = mesh.halfedge_handle(TriMesh::FaceHandle(face));
    Vec3d corner[3];
    for (Vec3d& c : corner) {
        c = screen.at(mesh.to_vertex_handle(h).idx());
        h = mesh.next_halfedge_handle(h);
    }
    return signedArea2d(corner[0], corner[1], point) >= 0.0f
        && signedArea2d(corner[1], corner[2], point) >= 0.0f
        && signedArea2d(corner[2], corner[0], point) >= 0.0f;
}

// The parameter along the projected bone where the first stroke segment crosses it.
bool strokeCrossing(const Vec3d& from, const Vec3d& to, const std::vector<Vec3d>& stroke, float* t)
{
    for (size_t k = 0; k + 1 < stroke.size(); ++k) {
        if (segmentCrossing2d(from, to, stroke[k], stroke[k + 1], t))
            return true;
    }
    return false;
}

} // namespace

SkeletonSplit splitSkeleton(TorSkeleton& skeleton, TorSkeleton& newSkeleton, const TriMesh& mesh,
    const std::vector<int>& sideFaces, ProjectedVertices& screen, const std::vector<Vec3d>& stroke)
{
    SkeletonSplit split;
    split.jointMap.reserve(static_cast<int>(skeleton.joints.size()));
    split.boneMap.reserve(static_cast<int>(skeleton.bones.size()));
    QHash<TorSkeletonJoint*, Vec3d> jointScreen;
    jointScreen.reserve(static_cast<int>(skeleton.joints.size()));

    for (TorSkeletonJoint* joint : skeleton.joints) {
        const Vec3d onScreen = screen.project(joint->position);
        jointScreen.insert(joint, onScreen);
        for (int face : sideFaces) {
            if (liesInFace(onScreen, mesh, face, screen)) {
                split.jointMap.insert(
                    joint, new TorSkeletonJoint(&newSkeleton, joint->position, joint->type, joint->id));
                break;
            }
        }
    }

    for (TorSkeletonBone* bone : skeleton.bones) {
        TorSkeletonJoint* copy0 = split.jointMap.value(bone->joint0, nullptr);
        TorSkeletonJoint* copy1 = split.jointMap.value(bone->joint1, nullptr);
        if (copy0 && copy1) {
            split.boneMap.insert(bone, new TorSkeletonBone(&newSkeleton, copy0, copy1, bone->segmentID));
            continue;
        }
        if (!copy0 && !copy1)
            continue;
        float t = 0.0f;
        if (!strokeCrossing(jointScreen.value(bone->joint0), jointScreen.value(bone->joint1), stroke, &t)) {
            std::printf(" Error!!!  Could not found intersection of the bone!\n");
            t = 0.0f;
        }
        const Vec3d& p0 = bone->joint0->position;
        const Vec3d point = p0 + double(t) * (bone->joint1->position - p0);
        // The cut joint takes the place of the end that stays with the old part.
        TorSkeletonJoint* staying = copy0 ? bone->joint1 : bone->joint0;
        TorSkeletonJoint* cutJoint = new TorSkeletonJoint(&newSkeleton, point, 0, staying->id);
        TorSkeletonBone* piece = copy0 ? new TorSkeletonBone(&newSkeleton, copy0, cutJoint, bone->segmentID)
                                       : new TorSkeletonBone(&newSkeleton, cutJoint, copy1, bone->segmentID);
        split.boneMap.insert(bone, piece);
        split.cutRecords[bone] = CutRecord { copy0 ? bone->joint0 : bone->joint1, point };
    }

    for (const auto& entry : split.cutRecords) {
        TorSkeletonJoint* leaving = entry.second.joint;
        TorSkeletonJoint* cutJoint = new TorSkeletonJoint(&skeleton, entry.second.point, 0, leaving->id);
        entry.first->replaceJoint(leaving, cutJoint);
    }
    return split;
}

void removeLeavingJoints(TorSkeleton& skeleton, const SkeletonSplit& split)
{
    for (auto it = split.jointMap.constBegin(); it != split.jointMap.constEnd(); ++it) {
        if (skeleton.joints.count(it.key()))
            delete it.key();
    }
}
