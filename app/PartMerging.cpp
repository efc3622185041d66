/*
 * Turns shape views into the parts PartMerger works on and tidies the target view after a
 * successful merge. Both entry points go through mergeInto, which passes pointers into live views,
 * so those views and any temporary copy must outlast the call. One entry point hands over the
 * other view's own shape; the other tries a fresh copy of each candidate in turn and stops at the
 * first that merges.
 */
#include "PartMerging.h"

#include "PartMerger.h"
#include "Shape3d.h"
#include "ShapeView.h"
#include "World.h"

#include <cstdio>

namespace
{

MergingPart mergingPart(ShapeView& view)
{
    MergingPart part;
    part.shape = view.shape;
    part.frame = &view.final_frame;
    part.attachJoint = view.attachJoint;
    part.keptJoints = view.attachKeptJoints;
    part.tracedHalfedges = &view.tracedHalfedges;
    return part;
}

void updateModelAndBox(Shape3d& shape)
{
    shape.updateModel();
    shape.mesh.updateBoundingBox();
}

bool mergeInto(ShapeView* target, const MergingPart& other)
{
    mergeViewer = target->viewer;
    PartMerger merger(mergingPart(*target), other);
    if (!merger.merge())
        return false;
    // The absorbed mesh shifts the box centre, and the merge may have removed bones or joints this
    // view still points to.
    target->recentre();
    target->dropStaleSkeletonPointers();
    return true;
}

} // namespace

bool mergeParts(ShapeView* target, ShapeView* other)
{
    return mergeInto(target, mergingPart(*other));
}

bool mergeWithAnyPart(ShapeView* target, const std::list<ShapeView*>& shapes)
{
    // Once is enough, since a failed attempt leaves the target unchanged.
    updateModelAndBox(*target->shape);
    for (ShapeView* candidate : shapes) {
        if (candidate == target)
            continue;
        candidate->shape->finishSkinningSetup();
        // The candidate stays in the world untouched: its copy, placed by the same frame, is
        // what the merge cuts up and absorbs.
        Shape3d copy(*candidate->shape);
        updateModelAndBox(copy);
        MergingPart other;
        // The candidate's attach joint and kept joints are not passed on: they point into its own
        // skeleton, not the copy's.
        other.shape = &copy;
        other.frame = &candidate->final_frame;
        other.tracedHalfedges = &candidate->tracedHalfedges;
        if (mergeInto(target, other))
            return true;
    }
    std::printf("Merging failed\n");
    std::fflush(stdout);
    return false;
}
