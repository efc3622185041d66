/*
 * Flattens the per-vertex weight maps into packed arrays. A rebuild numbers the bones in set
 * order, appends each vertex's usable entries and closes its range with an offset. The fit test
 * then compares only the vertex count and the bone sequence, so weights edited in place need an
 * explicit invalidation.
 */
#include "SkinningWeightCache.h"

#include "Shape3d.h"
#include "TorSkeletonBone.h"

#include <cmath>
#include <unordered_map>

void SkinningWeightCache::rebuild(const Shape3d& shape)
{
    const TriMesh& mesh = shape.mesh;
    bones_.assign(shape.skeleton.bones.begin(), shape.skeleton.bones.end());
    std::unordered_map<const TorSkeletonBone*, int> position;
    position.reserve(bones_.size());
    for (size_t j = 0; j < bones_.size(); ++j)
        position[bones_[j]] = static_cast<int>(j);

    const size_t n = mesh.n_vertices();
    offsets_.assign(1, 0);
    offsets_.reserve(n + 1);
    pivots_.assign(n, -1);
    boneIndices_.clear();
    weights_.clear();
    for (size_t v = 0; v < n; ++v) {
        const SkinningWeights& map
            = mesh.property(shape.skinningWeightsHandle, TriMesh::VertexHandle(static_cast<int>(v)));
        const size_t start = weights_.size();
        double sum = 0.0;
        int best = -1;
        for (const auto& entry : map) {
            sum += entry.second;
            if (entry.second == 0.0)
                continue;
            const auto found = position.find(entry.first);
            if (found == position.end())
                continue;
            // best indexes weights_, not the bones, and the strict comparison keeps the first of
            // equal weights: 0.2, 0.5, 0.5 picks the second entry.
            if (best < 0 || entry.second > weights_[static_cast<size_t>(best)])
                best = static_cast<int>(weights_.size());
            boneIndices_.push_back(found->second);
            weights_.push_back(entry.second);
        }
        // A NaN sum fails the first comparison too; the entries already appended for this vertex
        // are then cut off again.
        if (!(sum > 0.0 && std::isfinite(sum)) || best < 0) {
            boneIndices_.resize(start);
            weights_.resize(start);
        } else {
            pivots_[v] = boneIndices_[static_cast<size_t>(best)];
        }
        // Written for a vertex at rest as well, which gives it an empty range.
        offsets_.push_back(static_cast<int>(weights_.size()));
    }
    built_ = true;
}

bool SkinningWeightCache::fits(const Shape3d& shape) const
{
    if (!built_ || pivots_.size() != shape.mesh.n_vertices() || bones_.size() != shape.skeleton.bones.size())
        return false;
    size_t j = 0;
    for (TorSkeletonBone* bone : shape.skeleton.bones) {
        if (bones_[j++] != bone)
            return false;
    }
    return true;
}
