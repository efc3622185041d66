#pragma once

#include <vector>

class Shape3d;
class TorSkeletonBone;

// The skinning weights of a shape laid out for posing: per vertex, its non-zero weights in map
// order, each with its bone's position in the skeleton's bone set, packed one vertex after the
// other, so that a pose blends each vertex's bone transforms in one tight loop instead of walking
// a std::map per vertex.
//
// Built from the "skinning weights" maps and used until the maps may have changed: every writer
// of the maps calls Shape3d::skinningWeightsChanged(), and a change of the vertex count or of the
// skeleton's bone set is noticed on its own.
class SkinningWeightCache
{
public:
    // Rebuilds the layout from the shape's maps and bone set. A vertex whose map is empty, or
    // whose weights do not sum to a positive finite number, keeps no weights: posing leaves it at
    // its rest position. A map entry naming a bone that is not in the skeleton is left out.
    void rebuild(const Shape3d& shape);
    // Whether the layout was built and still fits the shape's vertex count and bone set.
    bool fits(const Shape3d& shape) const;
    // Forget the layout: the next use rebuilds it.
    void invalidate() { built_ = false; }

    // The skeleton's bones in set order when the layout was built.
    const std::vector<TorSkeletonBone*>& bones() const { return bones_; }
    int vertexCount() const { return static_cast<int>(pivots_.size()); }
    // Entries [first(v), first(v + 1)) belong to vertex v; none when it stays at rest.
    int first(int vertex) const { return offsets_[vertex]; }
    const int* boneIndices() const { return boneIndices_.data(); }
    const double* weights() const { return weights_.data(); }
    // The bone position of the vertex's largest weight (the first of equal ones); -1 at rest.
    int pivot(int vertex) const { return pivots_[vertex]; }

private:
    bool built_ = false;
    std::vector<TorSkeletonBone*> bones_;
    std::vector<int> offsets_;
    std::vector<int> boneIndices_;
    std::vector<double> weights_;
    std::vector<int> pivots_;
};
