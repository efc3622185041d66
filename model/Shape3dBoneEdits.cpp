// Splitting, collapsing and pruning bones of a shape with the skin kept consistent.

#include "Shape3d.h"

#include "LocalReskinning.h"
#include "Precondition.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace
{

const char* const partitionIDName = "Partition ID";

// A split point this close to an end, in bone lengths, would leave a bone of no length.
const double kSplitMargin = 1e-6;

// Drops every entry of the bones about to be deleted from every weight map, highlightedBones and
// straightInfo, so that nothing keeps a pointer to a deleted bone; the caller renormalises
// the maps once the bones are gone.
void dropBones(Shape3d& shape, const std::vector<TorSkeletonBone*>& doomed)
{
    if (doomed.empty())
        return;
    TriMesh& mesh = shape.mesh;
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        SkinningWeights& weights = mesh.property(shape.skinningWeightsHandle, vh);
        for (TorSkeletonBone* bone : doomed)
            weights.erase(bone);
    }
    for (TorSkeletonBone* bone : doomed)
        shape.highlightedBones.remove(bone);
    // The build-time records name bones too (an unfinished set-up would solve with them).
    for (StraightVertexInfo& record : shape.straightInfo) {
        for (TorSkeletonBone* bone : doomed)
            record.bones.remove(bone);
    }
    shape.skinningWeightsChanged();
}

bool holds(const Shape3d& shape, int vertex, TorSkeletonBone* bone)
{
    const SkinningWeights& weights
        = shape.mesh.property(shape.skinningWeightsHandle, TriMesh::VertexHandle(vertex));
    return weights.count(bone) != 0;
}

// The "Partition ID" marks of one split or collapse; the property goes with the scope.
class PartitionMarks
{
public:
    explicit PartitionMarks(Shape3d& shape)
        : shape_(shape)
    {
        TriMesh& mesh = shape.mesh;
        mesh.add_property(shape.partitionIDHandle, partitionIDName);
        for (TriMesh::VertexHandle vh : mesh.all_vertices())
            mesh.property(shape.partitionIDHandle, vh) = 0;
    }
    ~PartitionMarks()
    {
        if (shape_.partitionIDHandle.is_valid())
            shape_.mesh.remove_property(shape_.partitionIDHandle);
    }
    PartitionMarks(const PartitionMarks&) = delete;
    PartitionMarks& operator=(const PartitionMarks&) = delete;

    int& operator[](int vertex)
    {
        return shape_.mesh.property(shape_.partitionIDHandle, TriMesh::VertexHandle(vertex));
    }

    // Breadth first from the queued vertices: every unmarked neighbour (in one-ring order) is
    // marked 1, and queued in turn when `expand` says so. Marked vertices of either side stop it.
    template <typename Expand> void flood(std::queue<int>& front, Expand expand)
    {
        const TriMesh& mesh = shape_.mesh;
        while (!front.empty()) {
            const int v = front.front();
            front.pop();
            for (TriMesh::VertexHandle uh : mesh.vv_range(TriMesh::VertexHandle(v))) {
                const int u = uh.idx();
                if (mesh.status(uh).deleted() || (*this)[u] != 0)
                    continue;
                (*this)[u] = 1;
                if (expand(u))
                    front.push(u);
            }
        }
    }

private:
    Shape3d& shape_;
};

} // namespace

bool Shape3d::canSplitBone(const TorSkeletonBone* bone, const OpenMesh::Vec3d& point)
{
    if (!bone)
        return false;
    const OpenMesh::Vec3d& p0 = bone->joint0->position;
    const OpenMesh::Vec3d& p1 = bone->joint1->position;
    const double length = (p1 - p0).norm();
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    const double margin = kSplitMargin * length;
    return (point - p0).norm() > margin && (point - p1).norm() > margin;
}

void Shape3d::markSeam(TorSkeletonBone* bone, const OpenMesh::Vec3d& normal, const OpenMesh::Vec3d& point)
{
    VANDREL_PRECONDITION(partitionIDHandle.is_valid());
    auto side = [&](TriMesh::VertexHandle vh) { return (mesh.point(vh) - point) | normal; };
    auto weightOf = [&](TriMesh::VertexHandle vh) { return skinningWeight(vh.idx(), bone); };

    // The crossing edge where the bone weighs most starts the walk, from its end behind the
    // plane to its end in front.
    TriMesh::HalfedgeHandle start;
    double best = -1.0;
    for (TriMesh::EdgeHandle eh : mesh.edges()) {
        if (mesh.status(eh).deleted())
            continue;
        const TriMesh::HalfedgeHandle h = mesh.halfedge_handle(eh, 0);
        const TriMesh::VertexHandle a = mesh.from_vertex_handle(h);
        const TriMesh::VertexHandle b = mesh.to_vertex_handle(h);
        const double da = side(a);
        const double db = side(b);
        if (!((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0)))
            continue;
        const double sum = weightOf(a) + weightOf(b);
        if (sum > best) {
            best = sum;
            start = da < 0.0 ? h : mesh.opposite_halfedge_handle(h);
        }
    }
    if (!start.is_valid())
        return;

    // Around the ring: the plane leaves each face through one of its two other edges, whose
    // opposite halfedge (again from behind to in front) goes on in the next face.
    TriMesh::HalfedgeHandle h = start;
    for (size_t steps = 0; steps < mesh.n_halfedges(); ++steps) {
        const TriMesh::VertexHandle u = mesh.from_vertex_handle(h);
        const TriMesh::VertexHandle w = mesh.to_vertex_handle(h);
        int& behind = mesh.property(partitionIDHandle, u);
        if (behind == 0)
            behind = -1;
        mesh.property(partitionIDHandle, w) = 1;
        if (mesh.is_boundary(h))
            break;
        const TriMesh::HalfedgeHandle wt = mesh.next_halfedge_handle(h);
        const TriMesh::HalfedgeHandle tu = mesh.next_halfedge_handle(wt);
        const TriMesh::VertexHandle t = mesh.to_vertex_handle(wt);
        h = mesh.opposite_halfedge_handle(side(t) >= 0.0 ? tu : wt);
        if (h == start)
            break;
    }
}

void Shape3d::collectPartition(std::queue<int>& front, std::list<int>& marked) const
{
    VANDREL_PRECONDITION(partitionIDHandle.is_valid());
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        const int id = mesh.property(partitionIDHandle, vh);
        if (id != 0)
            marked.push_back(vh.idx());
        if (id == 1)
            front.push(vh.idx());
    }
}

std::pair<TorSkeletonJoint*, TorSkeletonBone*> Shape3d::splitBone(
    TorSkeletonBone* bone, const OpenMesh::Vec3d& point)
{
    VANDREL_PRECONDITION(bone == nullptr || bone->skeleton == &skeleton);
    if (!canSplitBone(bone, point))
        return std::make_pair(nullptr, nullptr);
    const OpenMesh::Vec3d normal = (bone->joint1->position - bone->joint0->position).normalized();
    const std::pair<TorSkeletonJoint*, TorSkeletonBone*> made
        = bone->split(point, std::max(bone->joint0->id, bone->joint1->id), bone->segmentID);
    if (!isSkinned())
        return made;

    std::queue<int> front;
    std::list<int> seeds;
    {
        PartitionMarks marks(*this);
        markSeam(bone, normal, point);
        collectPartition(front, seeds);
        // Beyond the seam through the vertices that carry the bone; the seam's far side stops it.
        marks.flood(front, [&](int u) { return holds(*this, u, bone); });
        for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
            if (marks[vh.idx()] != 1)
                continue;
            SkinningWeights& weights = mesh.property(skinningWeightsHandle, vh);
            const auto found = weights.find(bone);
            if (found == weights.end())
                continue;
            const double weight = found->second;
            weights.erase(found);
            weights[made.second] = weight;
        }
        skinningWeightsChanged();
    }
    skeleton.setRestPose();
    setRestPositions();
    localReskinning(this, seeds);
    return made;
}

TorSkeletonJoint* Shape3d::collapseBone(TorSkeletonBone* bone)
{
    VANDREL_PRECONDITION(bone != nullptr && bone->skeleton == &skeleton);
    std::queue<int> front;
    std::list<int> seeds;
    const bool skinned = isSkinned();
    if (skinned) {
        PartitionMarks marks(*this);
        // A seam at the far end of every bone that meets either end, its front facing inwards.
        for (TorSkeletonJoint* end : { bone->joint0, bone->joint1 }) {
            for (TorSkeletonBone* each : end->bones) {
                const TorSkeletonJoint* other = each->otherJoint(end);
                const OpenMesh::Vec3d inwards = end->position - other->position;
                if (!(inwards.norm() > 0.0))
                    continue;
                markSeam(each, inwards.normalized(), other->position);
            }
        }
        collectPartition(front, seeds);
        marks.flood(front, [&](int u) {
            seeds.push_back(u);
            return true;
        });
    }
    dropBones(*this, { bone });
    TorSkeletonJoint* survivor = bone->collapse();
    if (skinned) {
        skeleton.setRestPose();
        setRestPositions();
    }
    normalizeSkinningWeights();
    if (skinned)
        localReskinning(this, seeds);
    return survivor;
}

void Shape3d::pruneSkeleton(TorSkeletonJoint* keep)
{
    std::set<TorSkeletonJoint*> kept;
    if (keep)
        kept.insert(keep);
    pruneSkeleton(kept);
}

void Shape3d::pruneSkeleton(const std::set<TorSkeletonJoint*>& keep)
{
    // The bones that carry some vertex's largest weight (all of them on a tie).
    std::set<TorSkeletonBone*> dominant;
    bool anyWeight = false;
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        if (anyWeight && dominant.size() == skeleton.bones.size())
            break;
        if (mesh.status(vh).deleted())
            continue;
        const SkinningWeights& weights = mesh.property(skinningWeightsHandle, vh);
        if (weights.empty())
            continue;
        anyWeight = true;
        double largest = weights.begin()->second;
        for (const auto& entry : weights)
            largest = std::max(largest, entry.second);
        for (const auto& entry : weights) {
            if (entry.second == largest)
                dominant.insert(entry.first);
        }
    }
    if (!anyWeight)
        return;

    std::set<TorSkeletonJoint*> kept = keep;
    for (TorSkeletonBone* bone : dominant) {
        kept.insert(bone->joint0);
        kept.insert(bone->joint1);
    }

    // Leaves go one at a time, each making its neighbour the next candidate. The order is worked
    // out on the degrees first, so that the weights of the doomed bones are dropped while they
    // exist; a doomed joint joins `kept`, so that a later copy of it in the queue is skipped.
    std::map<TorSkeletonJoint*, size_t> degree;
    for (TorSkeletonJoint* joint : skeleton.joints)
        degree[joint] = joint->bones.size();
    std::vector<TorSkeletonJoint*> doomedJoints;
    std::vector<TorSkeletonBone*> doomedBones;
    std::deque<TorSkeletonJoint*> queue(skeleton.joints.begin(), skeleton.joints.end());
    while (!queue.empty()) {
        TorSkeletonJoint* joint = queue.front();
        queue.pop_front();
        if (kept.count(joint) || degree[joint] != 1)
            continue;
        for (TorSkeletonBone* bone : joint->bones) {
            TorSkeletonJoint* other = bone->otherJoint(joint);
            // The bones to joints doomed before this one are gone by then.
            if (degree[other] == 0)
                continue;
            doomedBones.push_back(bone);
            --degree[other];
            queue.push_back(other);
            break;
        }
        degree[joint] = 0;
        kept.insert(joint);
        doomedJoints.push_back(joint);
    }
    dropBones(*this, doomedBones);
    for (TorSkeletonJoint* joint : doomedJoints)
        delete joint;
    if (!doomedBones.empty())
        normalizeSkinningWeights();
}
