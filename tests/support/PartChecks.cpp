#include "PartChecks.h"

#include "Shape3d.h"
#include "SketchedShape.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

namespace
{

bool finite(const OpenMesh::Vec3d& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Collects fault lines, keeping the first few.
class Faults
{
public:
    void add(const std::string& line)
    {
        if (count_++ < 8)
            text_ << "\n  " << line;
    }
    bool any() const { return count_ > 0; }
    std::string text() const
    {
        std::ostringstream out;
        out << count_ << " fault(s):" << text_.str();
        return out.str();
    }

private:
    int count_ = 0;
    std::ostringstream text_;
};

template <class... Parts> std::string line(const Parts&... parts)
{
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

void checkSurface(const TriMesh& mesh, Faults& faults)
{
    if (mesh.n_faces() == 0) {
        faults.add("the mesh has no face");
        return;
    }
    for (TriMesh::VertexHandle v : mesh.vertices()) {
        if (!finite(mesh.point(v)))
            faults.add(line("vertex ", v.idx(), " is not finite"));
        if (mesh.has_vertex_normals() && !finite(mesh.normal(v)))
            faults.add(line("normal of vertex ", v.idx(), " is not finite"));
        if (mesh.is_isolated(v))
            faults.add(line("vertex ", v.idx(), " has no face"));
        else if (!mesh.is_manifold(v))
            faults.add(line("vertex ", v.idx(), " is not manifold"));
    }
    for (TriMesh::EdgeHandle e : mesh.edges())
        if (mesh.is_boundary(e))
            faults.add(line("edge ", e.idx(), " has one face only"));
    const long euler = static_cast<long>(mesh.n_vertices()) - static_cast<long>(mesh.n_edges())
        + static_cast<long>(mesh.n_faces());
    if (euler != 2)
        faults.add(line("Euler characteristic ", euler, " instead of 2"));

    // One connected piece.
    std::vector<bool> reached(mesh.n_faces(), false);
    std::vector<TriMesh::FaceHandle> stack { *mesh.faces_begin() };
    reached[static_cast<size_t>(stack.back().idx())] = true;
    size_t count = 1;
    while (!stack.empty()) {
        const TriMesh::FaceHandle f = stack.back();
        stack.pop_back();
        for (TriMesh::ConstFaceFaceIter g = mesh.cff_iter(f); g.is_valid(); ++g) {
            if (!reached[static_cast<size_t>(g->idx())]) {
                reached[static_cast<size_t>(g->idx())] = true;
                ++count;
                stack.push_back(*g);
            }
        }
    }
    if (count != mesh.n_faces())
        faults.add(line("the faces form more than one piece (", count, " of ", mesh.n_faces(), " reached)"));

    double volume = 0.0;
    for (TriMesh::FaceHandle f : mesh.faces()) {
        std::vector<OpenMesh::Vec3d> p;
        for (TriMesh::ConstFaceVertexIter v = mesh.cfv_iter(f); v.is_valid(); ++v)
            p.push_back(mesh.point(*v));
        volume += OpenMesh::dot(p[0], OpenMesh::cross(p[1], p[2])) / 6.0;
        if (mesh.has_face_normals() && !finite(mesh.normal(f)))
            faults.add(line("normal of face ", f.idx(), " is not finite"));
    }
    if (!(volume > 0.0))
        faults.add(line("enclosed volume ", volume, " is not positive: the faces face inwards"));
}

void checkSegments(const Shape3d& shape, Faults& faults)
{
    for (TriMesh::FaceHandle f : shape.mesh.faces()) {
        const int segment = shape.mesh.property(shape.segmentIDHandle, f);
        if (segment < 0 || segment >= shape.numSegments)
            faults.add(
                line("face ", f.idx(), " has segment id ", segment, " outside 0 .. ", shape.numSegments - 1));
    }
}

void checkTree(const TorSkeleton& skeleton, Faults& faults)
{
    if (skeleton.joints.empty()) {
        faults.add("the skeleton has no joint");
        return;
    }
    if (skeleton.bones.size() + 1 != skeleton.joints.size())
        faults.add(
            line(skeleton.joints.size(), " joints and ", skeleton.bones.size(), " bones make no tree"));
    for (const TorSkeletonBone* bone : skeleton.bones) {
        if (skeleton.joints.count(bone->joint0) == 0 || skeleton.joints.count(bone->joint1) == 0)
            faults.add("a bone ends at a joint outside the skeleton");
    }
    std::set<const TorSkeletonJoint*> reached { *skeleton.joints.begin() };
    std::vector<const TorSkeletonJoint*> stack { *skeleton.joints.begin() };
    while (!stack.empty()) {
        const TorSkeletonJoint* joint = stack.back();
        stack.pop_back();
        for (const TorSkeletonBone* bone : joint->bones) {
            const TorSkeletonJoint* other = bone->otherJoint(joint);
            if (other && reached.insert(other).second)
                stack.push_back(other);
        }
    }
    if (reached.size() != skeleton.joints.size())
        faults.add(line(
            "the skeleton falls apart: ", reached.size(), " of ", skeleton.joints.size(), " joints reached"));
}

void checkSkeleton(const Shape3d& shape, Faults& faults)
{
    const TorSkeleton& skeleton = shape.skeleton;
    checkTree(skeleton, faults);
    if (skeleton.joints.empty())
        return;
    for (const TorSkeletonBone* bone : skeleton.bones) {
        if (bone->segmentID < 0 || bone->segmentID >= shape.numSegments)
            faults.add(
                line("a bone has segment id ", bone->segmentID, " outside 0 .. ", shape.numSegments - 1));
    }

    TriMesh box = shape.mesh;
    box.updateBoundingBox();
    // The smoothing shrinks thin limb ends a little past their tip joints.
    const double margin = 0.02 * (box.boundingBoxMax - box.boundingBoxMin).norm();
    for (const TorSkeletonJoint* joint : skeleton.joints) {
        const OpenMesh::Vec3d& p = joint->position;
        bool inside = finite(p);
        for (int c = 0; c < 3 && inside; ++c)
            inside = p[c] >= box.boundingBoxMin[c] - margin && p[c] <= box.boundingBoxMax[c] + margin;
        if (!inside)
            faults.add(line("joint (type ", joint->type, ") at ", p, " lies outside the mesh's box ",
                box.boundingBoxMin, " .. ", box.boundingBoxMax));
    }

    if (!skeleton.bones.empty()) {
        std::set<int> boneSegments;
        for (const TorSkeletonBone* bone : skeleton.bones)
            boneSegments.insert(bone->segmentID);
        std::set<int> missing;
        for (TriMesh::FaceHandle f : shape.mesh.faces()) {
            const int segment = shape.mesh.property(shape.segmentIDHandle, f);
            if (segment < shape.numLimbParts && boneSegments.count(segment) == 0)
                missing.insert(segment);
        }
        for (int segment : missing)
            faults.add(line("limb segment ", segment, " has faces but no bone"));
    }
}

void checkSkinningSetUp(const Shape3d& shape, Faults& faults)
{
    if (shape.skinningSetupFinished || !shape.isSkinned() || !shape.vertexSegmentHandle.is_valid())
        return;
    for (auto it = shape.straightInfo.constBegin(); it != shape.straightInfo.constEnd(); ++it) {
        const int vertex = it.key();
        if (vertex < 0 || static_cast<size_t>(vertex) >= shape.mesh.n_vertices()) {
            faults.add(line("straightInfo names vertex ", vertex, " outside the mesh"));
            continue;
        }
        const int segment
            = shape.mesh.property(shape.vertexSegmentHandle, TriMesh::VertexHandle(vertex)) - 100;
        const StraightVertexInfo& info = it.value();
        bool own = false;
        for (TorSkeletonBone* bone : info.bones) {
            if (shape.skeleton.bones.count(bone) == 0)
                faults.add(line("vertex ", vertex, " is bound to a bone outside the skeleton"));
            else if (bone->segmentID == segment)
                own = true;
        }
        if (segment < 0 || info.bones.isEmpty() || info.bones.size() > 2 || !own)
            faults.add(line("vertex ", vertex, " of segment ", segment, " is bound to ", info.bones.size(),
                " bone(s), none of its own segment"));
        if (!(info.radius >= 0.0))
            faults.add(line("vertex ", vertex, " has radius ", info.radius));
    }
}

} // namespace

std::unique_ptr<SketchedShape> analysedOutline(const std::vector<qglviewer::Vec>& outline, int pieces)
{
    std::unique_ptr<SketchedShape> sketch(new SketchedShape(nullptr, outline));
    EXPECT_TRUE(sketch->triangulatePolygon());
    EXPECT_TRUE(sketch->valid && sketch->pruneTriangulation());
    if (sketch->valid && !sketch->singleJunction) {
        sketch->extractBranches();
        sketch->fitCylinders(pieces);
    }
    return sketch;
}

::testing::AssertionResult isClosedOrientedSurface(const TriMesh& mesh)
{
    Faults faults;
    checkSurface(mesh, faults);
    if (faults.any())
        return ::testing::AssertionFailure() << faults.text();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult isSkeletonTree(const TorSkeleton& skeleton)
{
    Faults faults;
    checkTree(skeleton, faults);
    if (faults.any())
        return ::testing::AssertionFailure() << faults.text();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult isWellFormedPart(const Shape3d& shape)
{
    Faults faults;
    checkSurface(shape.mesh, faults);
    checkSegments(shape, faults);
    checkSkeleton(shape, faults);
    checkSkinningSetUp(shape, faults);
    if (faults.any())
        return ::testing::AssertionFailure() << faults.text();
    return ::testing::AssertionSuccess();
}
