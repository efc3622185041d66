#pragma once

#include <list>

class Shape3d;

// Re-solves the skinning weights of a skinned shape in a region grown around `seeds` (vertex
// indices) after an edit there (a bone split or collapse, a merge), the rest of the mesh keeping
// its weights bit for bit: SkinningSolver::growLocalRegion on a solver made for the call. Runs
// right after the edit has recorded the shape's rest pose and rest positions. A solve that fails
// keeps every weight as it was.
void localReskinning(Shape3d* shape, const std::list<int>& seeds);
