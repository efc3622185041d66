#pragma once

#include <map>
#include <utility>
#include <vector>

class SketchedShape;

// Which branches of a sketched shape meet at which junction, counter-clockwise, and the walk
// round the ring of branches of a group of junctions joined by connector branches. A junction of
// the graph is a junction triangle that pruning left untouched (mark 0). Branch ends are 0 for a
// branch's first face and 1 for its last face.
class BranchGraph
{
public:
    // Builds every table from the shape's current branches, mesh, classes and marks (borrowed).
    explicit BranchGraph(SketchedShape* shape);
    BranchGraph(const BranchGraph&) = delete;
    BranchGraph& operator=(const BranchGraph&) = delete;

    // Forgets which junctions the loop walks have reached.
    void resetVisits();

    // One step counter-clockwise round the junction at end `end` of `branch`: the next branch
    // there with the end at which it touches, passing through connector branches to the junction
    // at their far end. Marks every junction it passes with `loopId` when that is 0 or more.
    // False when the end is not at a junction of the graph, the branch is not listed there, or the
    // steps through connectors do not end.
    bool nextPair(int branch, int end, int* nextBranch, int* nextEnd, int loopId);

    // The ring of (branch, end) pairs round the next junction group no loop has reached yet,
    // counter-clockwise, marking its junctions with `loopId` (pass 0 or more, a new id per call).
    // False, with `loop` empty, when every group has been reached. When the walk round the group
    // fails, the group is still taken and `loop` is left empty, so that the next call goes on with
    // the next group.
    bool nextLoop(std::vector<std::pair<int, int>>* loop, int loopId);

    // The face at end `end` of `branch`; -1 for a branch index out of range.
    int endFace(int branch, int end) const;

    // Borrowed.
    SketchedShape* shape;
    // Junction face index -> junction index.
    std::map<int, int> junctionIndex;
    // Junction index -> junction face index, in face index order.
    std::vector<int> junctions;
    // Per face: the last branch containing it; 0 for a face in no branch.
    std::vector<int> faceBranch;
    // (first face, last face) -> branch index; a later branch with the same ends replaces it.
    std::map<std::pair<int, int>, int> branchByEnds;
    // Per junction, three (branch, end) pairs in the order of the junction triangle's halfedges.
    std::vector<std::vector<std::pair<int, int>>> junctionPairs;
    int junctionCount = 0;
    // Per junction: -1, or the id of the loop that reached it.
    std::vector<int> loopIds;
    // The first junction not yet known to be reached.
    int cursor = 0;
};
