#pragma once

#include "Shape3d.h"

// The skinning-weight solves. Each writes, for every vertex it solves, an entry for every bone of
// the solve (zeros included), clamps negative weights to 0 and scales the vertex's map to sum 1.

// Weights for every vertex and every bone of `shape`, from its current points and joint
// positions. Runs after the rest pose and rest positions are recorded.
void completeSkinning(Shape3d* shape);

// As completeSkinning, but the vertices with a record in `presets` (the shape's straightInfo)
// keep its radius and bones instead of searching for their nearest bones, and neighbour weights
// may be measured on the straightened limb through the two build-time properties. Runs only
// while both properties exist and the skeleton has a bone.
void optimizedSkinning(Shape3d* shape, const QHash<int, StraightVertexInfo>& presets,
    OpenMesh::VPropHandleT<int> vertexSegmentHandle,
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> straightPositionHandle);
