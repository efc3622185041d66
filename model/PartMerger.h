#pragma once

#include "LoopCrossing.h"
#include "MergingPart.h"
#include "Shape3d.h"
#include "TriMesh.h"

#include <QHash>
#include <list>

class TorSkeletonBone;

// One merge of two overlapping parts: the target A absorbs the other part B. The region of each
// mesh inside the other part is removed, the two openings are stitched along the curves where the
// surfaces cross (intersection loops), B's remaining vertices and faces are copied into A's mesh
// in A's coordinates, a band around each seam is smoothed by least squares, B's skeleton (both
// skeletons pruned of the branches that no longer carry any vertex) is copied into A's and joined
// to it at the attach joints, and the weights are brought up to date: solved again around the
// seams when both parts are skinned, solved for the whole shape (bindSkin) when only one is.
//
// A failed merge changes neither part. The merger only owns its containers; the parts belong to
// their holders. B is left changed (its inner region removed, its skeleton pruned) and is meant to
// be thrown away after a successful merge. A's holder re-centres A's frame on the new mesh.
//
// Settings read: ctgMergeSmoothCheckBox, smoothingRegSpinBox (and those of the skinning solves).
class PartMerger
{
public:
    // Time spent in the steps of the last merge(), in milliseconds.
    struct Timings {
        // The search for the intersection loops, the fallback search included.
        double loops = 0.0;
        // Moving the loops onto the crossings, removing the inner regions, pruning and copying the
        // skeleton, stitching, and copying B's vertices and faces.
        double stitching = 0.0;
        // The seam edges' collapses and the seam smoothing.
        double smoothing = 0.0;
        // Garbage collection, normals and the weights (local reskinning or a whole solve).
        double reskinning = 0.0;
        // Whether only the search through every face found the loops.
        bool withoutModel = false;
    };

    PartMerger(const MergingPart& target, const MergingPart& other);
    ~PartMerger();
    PartMerger(const PartMerger&) = delete;
    PartMerger& operator=(const PartMerger&) = delete;

    // True when the parts were merged. False, with one line why and both parts as they were, when
    // either mesh is not closed, no pair of intersection loops is found (with the KD models, then
    // by testing every face; "Merging failed!"), a loop has fewer than three vertices
    // ("Intersection loop is too short!") or a region to remove does not lie inside the other part
    // ("Merging failed!"). Needs both shapes' KD models current (Shape3d::updateModel) and both
    // skinning set-ups finished.
    bool merge();

    // The steps of merge(), in its order; each expects the state the earlier ones leave.
    //
    // Removes the faces of `shape` on the left of its loops (the side inside the other part), and
    // the vertices they leave isolated (marked deleted until the garbage collection).
    void deleteEnclosedRegion(Shape3d* shape, const std::list<IntersectionLoop>& loops);
    // Pairs every vertex of A's loop `a` with one of B's loop `b` (walked the other way round),
    // inserting vertices where one loop has none to match; records the pairs in vertexMap and A's
    // seam in a new list of `seams`.
    void stitchLoopPair(const IntersectionLoop& a, const IntersectionLoop& b);
    // Copies every kept vertex of B that is not on a seam into A, with its weights.
    void copyVertices();
    // w's weights := those of `weights` whose bones were copied (through boneMap), scaled to sum 1.
    void copyVertexWeights(TriMesh::VertexHandle w, const SkinningWeights& weights);
    // Copies every kept face of B into A through vertexMap, in the same orientation; a face with a
    // corner that is deleted or has no partner is skipped with a line.
    void copyFaces();
    // Collapses each seam edge shorter than a third of the seam's mean edge where the mesh allows
    // it; the collapsed vertices leave the list.
    void collapseShortSeamEdges(std::list<int>& seam);
    // Least-squares smoothing of a band around the seams (the band free, its outer ring fixed);
    // the band's vertices get the positional weight 1000. A system that cannot be solved keeps
    // the band's points, with one line.
    void smoothSeam();

    // One list per stitched loop pair: A's vertices along the seam in stitching order.
    std::list<std::list<int>> seams;
    MergingPart target;
    MergingPart other;
    // Each bone of B to its copy in A's skeleton.
    QHash<TorSkeletonBone*, TorSkeletonBone*> boneMap;
    // Each kept vertex of B to its vertex in A.
    QHash<int, int> vertexMap;
    // The seams spliced together (after A's garbage collection), the seeds of local reskinning.
    std::list<int> reskinSeeds;

    const Timings& lastTimings() const { return timings_; }

private:
    // The faces on the left of the loops, found by a flood fenced by the faces on their right.
    static std::vector<int> enclosedRegion(const TriMesh& mesh, const std::list<IntersectionLoop>& loops);
    // Whether most of a sample of the region's faces lie inside the other part's closed mesh.
    static bool regionInside(
        const MergingPart& part, const std::vector<int>& region, const MergingPart& container);
    // Garbage collection of A with the seams renumbered, then its normals.
    void collectTarget();

    PartTransform toTarget_;
    Timings timings_;
};
