#pragma once

class Shape3d;

// Gives every vertex of the shape whose weight map is empty (a part build leaves them to the
// first skinning solve) a map over all bones: the two bones nearest to the vertex weighted by
// inverse distance, every other bone 0, the map summing to 1. Maps that hold weights are kept.
// Nothing for a shape without bones.
void weighNearestBones(Shape3d& shape);
