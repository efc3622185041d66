// Stand-ins until the bone edits land: pruning as the merge needs it, and a whole-shape solve in
// place of the local one.
#include "PendingBoneEdits.h"

#include "Shape3d.h"
#include "Skinning.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <deque>

// Works from the leaves inwards: each removal queues the joint at the far end of the bone, so a
// dangling chain of three unused bones goes in three steps.
void pruneSkeletonKeeping(Shape3d& shape, const std::set<TorSkeletonJoint*>& keep)
{
    std::set<TorSkeletonBone*> dominant;
    TriMesh& mesh = shape.mesh;
    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        if (mesh.status(vh).deleted())
            continue;
        const SkinningWeights& weights = mesh.property(shape.skinningWeightsHandle, vh);
        double largest = -1.0;
        for (const auto& entry : weights)
            largest = std::max(largest, entry.second);
        // Every bone that ties for the largest weight counts: 0.4, 0.4 and 0.2 mark the first two.
        // The exact comparison works because largest is a copy of one of these values.
        for (const auto& entry : weights) {
            if (entry.second == largest)
                dominant.insert(entry.first);
        }
    }
    // A shape without weights gives no evidence of what is unused: prune nothing.
    if (dominant.empty())
        return;
    std::set<TorSkeletonJoint*> kept = keep;
    for (TorSkeletonBone* bone : dominant) {
        kept.insert(bone->joint0);
        kept.insert(bone->joint1);
    }
    std::deque<TorSkeletonJoint*> queue(shape.skeleton.joints.begin(), shape.skeleton.joints.end());
    std::set<TorSkeletonBone*> removed;
    while (!queue.empty()) {
        TorSkeletonJoint* x = queue.front();
        queue.pop_front();
        if (kept.count(x) || x->bones.size() != 1)
            continue;
        TorSkeletonBone* bone = *x->bones.begin();
        queue.push_back(bone->otherJoint(x));
        removed.insert(bone);
        // A joint can be queued twice, from the first fill and as a far end. Marking it kept makes
        // the test above skip the second entry before it reads the deleted joint.
        kept.insert(x);
        delete x;
    }
    if (removed.empty())
        return;
    // Vertices marked deleted are visited too. The removed bones serve only as keys here and are
    // not read through.
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        SkinningWeights& weights = mesh.property(shape.skinningWeightsHandle, vh);
        for (TorSkeletonBone* bone : removed)
            weights.erase(bone);
    }
    shape.skinningWeightsChanged();
}

// The seeds only decide whether to solve at all; an empty list leaves the weights alone.
void reskinAroundSeeds(Shape3d& shape, const std::list<int>& seeds)
{
    if (!seeds.empty())
        completeSkinning(&shape);
}
