#pragma once

#include <list>

class ShapeView;

// Merging whole shape views of the world: the shape view side of PartMerger.

// Merges `other` into `target` (PartMerger with the views' shapes, frames and attach joints;
// `other`'s attachKeptJoints survive its pruning), then re-centres `target`'s frame on the merged
// mesh and drops its pointers into bones and joints the merge removed. mergeViewer := target's
// viewer. Both shapes' KD models and bounding boxes must be current and their skinning set-ups
// finished. `other` is left changed on success and is meant to be destroyed; on failure neither
// changes. Returns whether the parts were merged.
bool mergeParts(ShapeView* target, ShapeView* other);

// Ctrl+M: merges into `target` the first other part of `shapes` (list order) that it overlaps.
// Each candidate's skinning set-up is finished and a copy of it is merged, so the candidate itself
// stays in the world as it was. Prints "Merging failed\n" when no part could be merged. Records
// no undo (the caller does) and rebuilds no display list. Returns whether a part was merged.
bool mergeWithAnyPart(ShapeView* target, const std::list<ShapeView*>& shapes);
