#include "SkeletonSplit.h"

#include "GeometryHelpers.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "TriMesh.h"

#include <algorithm>
#include <cstdio>
#include <limits>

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

// Which side each vertex lies on: bit 1 for a vertex of a side face, bit 2 for one of any other
// face; the loop's vertices have both.
std::vector<char> vertexSides(const TriMesh& mesh, const std::vector<int>& sideFaces)
{
    std::vector<char> onSide(mesh.n_faces(), 0);
    for (int face : sideFaces)
        onSide[static_cast<size_t>(face)] = 1;
    std::vector<char> sides(mesh.n_vertices(), 0);
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        const char bit = onSide[static_cast<size_t>(fh.idx())] ? 1 : 2;
        for (TriMesh::VertexHandle vh : mesh.fv_range(fh))
            sides[static_cast<size_t>(vh.idx())] |= bit;
    }
    return sides;
}

// Whether the joint, whose projection falls on no face of either side (a limb's tip joint that
// the smoothing left a little beyond the surface), is nearest to a vertex of the side faces that
// is not on the loop.
bool nearestVertexOnSide(const Vec3d& position, const TriMesh& mesh, const std::vector<char>& sides)
{
    double best = std::numeric_limits<double>::infinity();
    bool onSide = false;
    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        const char side = sides[static_cast<size_t>(vh.idx())];
        if (side != 1 && side != 2)
            continue;
        const double d = (mesh.point(vh) - position).sqrnorm();
        if (d < best) {
            best = d;
            onSide = side == 1;
        }
    }
    return onSide;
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

    std::vector<char> otherFaces;
    std::vector<char> sides;
    for (TorSkeletonJoint* joint : skeleton.joints) {
        const Vec3d onScreen = screen.project(joint->position);
        jointScreen.insert(joint, onScreen);
        bool leaves = std::any_of(sideFaces.begin(), sideFaces.end(),
            [&](int face) { return liesInFace(onScreen, mesh, face, screen); });
        if (!leaves) {
            if (sides.empty()) {
                sides = vertexSides(mesh, sideFaces);
                otherFaces.assign(mesh.n_faces(), 1);
                for (int face : sideFaces)
                    otherFaces[static_cast<size_t>(face)] = 0;
            }
            const bool onOtherFace
                = std::any_of(mesh.faces_begin(), mesh.faces_end(), [&](TriMesh::FaceHandle fh) {
                      return otherFaces[static_cast<size_t>(fh.idx())]
                          && liesInFace(onScreen, mesh, fh.idx(), screen);
                  });
            leaves = !onOtherFace && nearestVertexOnSide(joint->position, mesh, sides);
        }
        if (leaves)
            split.jointMap.insert(
                joint, new TorSkeletonJoint(&newSkeleton, joint->position, joint->type, joint->id));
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
