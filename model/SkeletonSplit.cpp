#include "SkeletonSplit.h"

#include "GeometryHelpers.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "TriMesh.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

using OpenMesh::Vec3d;

namespace
{

// The projections of some faces of a mesh, for telling whether a screen point lies in one.
class ScreenTriangles
{
public:
    ScreenTriangles(const TriMesh& mesh, const std::vector<int>& faces, ProjectedVertices& screen)
    {
        triangles_.reserve(faces.size());
        for (int face : faces) {
            Triangle t;
            TriMesh::HalfedgeHandle h = mesh.halfedge_handle(TriMesh::FaceHandle(face));
            for (Vec3d& c : t.corner) {
                c = screen.at(mesh.to_vertex_handle(h).idx());
                h = mesh.next_halfedge_handle(h);
            }
            t.low = Vec3d(std::min({ t.corner[0][0], t.corner[1][0], t.corner[2][0] }),
                std::min({ t.corner[0][1], t.corner[1][1], t.corner[2][1] }), 0.0);
            t.high = Vec3d(std::max({ t.corner[0][0], t.corner[1][0], t.corner[2][0] }),
                std::max({ t.corner[0][1], t.corner[1][1], t.corner[2][1] }), 0.0);
            triangles_.push_back(t);
        }
    }

    // Whether the point lies in some triangle: signedArea2d of each edge (corners in halfedge
    // order) and the point at least 0, the point within the triangle's box.
    bool contain(const Vec3d& point) const
    {
        return std::any_of(triangles_.begin(), triangles_.end(), [&](const Triangle& t) {
            return point[0] >= t.low[0] && point[0] <= t.high[0] && point[1] >= t.low[1]
                && point[1] <= t.high[1] && signedArea2d(t.corner[0], t.corner[1], point) >= 0.0f
                && signedArea2d(t.corner[1], t.corner[2], point) >= 0.0f
                && signedArea2d(t.corner[2], t.corner[0], point) >= 0.0f;
        });
    }

private:
    struct Triangle {
        Vec3d corner[3];
        Vec3d low, high;
    };
    std::vector<Triangle> triangles_;
};

// Which side each vertex lies on (`onSide`: per face, whether it is a side face): bit 1 for a
// vertex of a side face, bit 2 for one of any other face; the loop's vertices have both.
std::vector<char> vertexSides(const TriMesh& mesh, const std::vector<char>& onSide)
{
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

} // namespace

SkeletonSplit splitSkeleton(TorSkeleton& skeleton, TorSkeleton& newSkeleton, const TriMesh& mesh,
    const std::vector<int>& sideFaces, ProjectedVertices& screen, const std::vector<Vec3d>& stroke)
{
    SkeletonSplit split;
    split.jointMap.reserve(static_cast<int>(skeleton.joints.size()));
    split.boneMap.reserve(static_cast<int>(skeleton.bones.size()));
    QHash<TorSkeletonJoint*, Vec3d> jointScreen;
    jointScreen.reserve(static_cast<int>(skeleton.joints.size()));

    const ScreenTriangles side(mesh, sideFaces, screen);
    std::unique_ptr<ScreenTriangles> others;
    std::vector<char> sides;
    for (TorSkeletonJoint* joint : skeleton.joints) {
        const Vec3d onScreen = screen.project(joint->position);
        jointScreen.insert(joint, onScreen);
        bool leaves = side.contain(onScreen);
        if (!leaves) {
            if (!others) {
                std::vector<char> onSide(mesh.n_faces(), 0);
                for (int face : sideFaces)
                    onSide[static_cast<size_t>(face)] = 1;
                sides = vertexSides(mesh, onSide);
                std::vector<int> otherFaces;
                for (TriMesh::FaceHandle fh : mesh.faces()) {
                    if (!onSide[static_cast<size_t>(fh.idx())])
                        otherFaces.push_back(fh.idx());
                }
                others.reset(new ScreenTriangles(mesh, otherFaces, screen));
            }
            leaves = !others->contain(onScreen) && nearestVertexOnSide(joint->position, mesh, sides);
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
        if (!strokeCrossing(
                jointScreen.value(bone->joint0), jointScreen.value(bone->joint1), stroke, 0, &t)) {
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
