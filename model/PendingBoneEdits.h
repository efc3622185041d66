#pragma once

#include <list>
#include <set>

class Shape3d;
class TorSkeletonJoint;

// The skeleton and skinning edits a merge needs of the bone-edit work, behind one seam.

// Removes the skeleton's leaf chains whose bones carry no vertex's largest weight, keeping the
// joints of `keep` and both joints of every bone that does; the weights of removed bones are
// erased from every map.
void pruneSkeletonKeeping(Shape3d& shape, const std::set<TorSkeletonJoint*>& keep);
// Solves the weights again in a region grown around the seed vertices.
void reskinAroundSeeds(Shape3d& shape, const std::list<int>& seeds);
