/*
 * Turns the branch lists of a sketched shape into tables of which branch ends meet at each
 * junction triangle, then walks them to give the ring of branches round each group of junctions.
 * The constructor fills the branch lookups, then numbers the junctions, and links them last
 * because linking reads the lookups. nextLoop() picks an unreached junction and repeats nextPair()
 * until the ring closes; both write loopIds, which keeps a reached junction from starting another
 * ring.
 */
#include "BranchGraph.h"

#include "SketchedShape.h"

BranchGraph::BranchGraph(SketchedShape* shape)
    : shape(shape)
{
    const TriMesh* mesh = shape->mesh;
    // Without a mesh the face count is 0, so no junction is found and the mesh pointer is never
    // followed.
    const int faceCount = mesh ? static_cast<int>(mesh->n_faces()) : 0;
    faceBranch.assign(faceCount, 0);
    for (int j = 0; j < static_cast<int>(shape->branches.size()); ++j) {
        const std::vector<int>& faces = shape->branches[j].faces;
        if (faces.empty())
            continue;
        branchByEnds[{ faces.front(), faces.back() }] = j;
        for (int f : faces)
            if (f >= 0 && f < faceCount)
                faceBranch[f] = j;
    }
    for (int f = 0; f < faceCount; ++f) {
        if (shape->triangleClass(f) == 3 && shape->pruneMark(f) < 2) {
            junctions.push_back(f);
            junctionIndex[f] = junctionCount++;
        }
    }
    junctionPairs.assign(junctionCount, std::vector<std::pair<int, int>>(3, { 0, 0 }));
    for (int k = 0; k < junctionCount; ++k) {
        const int face = junctions[k];
        const TriMesh::HalfedgeHandle first = mesh->halfedge_handle(TriMesh::FaceHandle(face));
        TriMesh::HalfedgeHandle h = first;
        int m = 0;
        do {
            const int neighbour = mesh->face_handle(mesh->opposite_halfedge_handle(h)).idx();
            h = mesh->next_halfedge_handle(h);
            // A boundary edge has no neighbour and takes no slot; h has already moved on, so the
            // loop still comes to its end.
            if (neighbour < 0)
                continue;
            std::pair<int, int>& pair = junctionPairs[k][m++];
            if (shape->triangleClass(neighbour) == 2) {
                const int branch = faceBranch[neighbour];
                pair = { branch, endFace(branch, 0) == face ? 0 : 1 };
            } else {
                // The neighbour is not of class 2, so the branch is looked up by its end faces:
                // one running from face 7 to face 9 is found forward from 7, at end 0, and
                // backward from 9, at end 1.
                auto forward = branchByEnds.find({ face, neighbour });
                if (forward != branchByEnds.end()) {
                    pair = { forward->second, 0 };
                } else {
                    auto backward = branchByEnds.find({ neighbour, face });
                    if (backward != branchByEnds.end())
                        pair = { backward->second, 1 };
                }
            }
        } while (h != first && m < 3);
    }
    resetVisits();
}

void BranchGraph::resetVisits()
{
    loopIds.assign(junctionCount, -1);
    // The cursor must go back together with the marks, as nextLoop() only moves it forward.
    cursor = 0;
}

int BranchGraph::endFace(int branch, int end) const
{
    if (branch < 0 || branch >= static_cast<int>(shape->branches.size()))
        return -1;
    const std::vector<int>& faces = shape->branches[branch].faces;
    if (faces.empty())
        return -1;
    return end == 1 ? faces.back() : faces.front();
}

bool BranchGraph::nextPair(int branch, int end, int* nextBranch, int* nextEnd, int loopId)
{
    // Each pass through a connector reaches another junction; a tree has no more of them.
    for (int steps = 0; steps <= 3 * junctionCount; ++steps) {
        const auto junction = junctionIndex.find(endFace(branch, end));
        if (junction == junctionIndex.end())
            return false;
        const int k = junction->second;
        if (loopId >= 0)
            loopIds[k] = loopId;
        int position = -1;
        for (int i = 0; i < 3 && position < 0; ++i)
            if (junctionPairs[k][i].first == branch)
                position = i;
        if (position < 0)
            return false;
        // Slots follow the triangle's halfedges counter-clockwise; after slot 2 comes slot 0.
        const std::pair<int, int>& next = junctionPairs[k][(position + 1) % 3];
        *nextBranch = next.first;
        *nextEnd = next.second;
        if (next.first < 0 || next.first >= static_cast<int>(shape->branches.size()))
            return false;
        // A connector leads on to the junction at its far end; one that ends elsewhere is a
        // plain branch of the ring.
        if (!shape->branches[next.first].connector
            || junctionIndex.find(endFace(next.first, 1 - next.second)) == junctionIndex.end())
            return true;
        // Go on from the connector's far end: the next pass looks the connector up at that
        // junction and takes the slot after it.
        branch = next.first;
        end = 1 - next.second;
    }
    return false;
}

bool BranchGraph::nextLoop(std::vector<std::pair<int, int>>* loop, int loopId)
{
    while (cursor < junctionCount && loopIds[cursor] != -1)
        ++cursor;
    loop->clear();
    if (cursor >= junctionCount)
        return false;
    const int startJunction = cursor;
    // The group is taken whatever its walk gives, so that it is not offered again.
    if (loopId >= 0)
        loopIds[startJunction] = loopId;
    int b = 0;
    int e = 0;
    // Starting one step on from slot 0 makes the first entry a ring branch, since nextPair() does
    // not succeed on a connector between junctions. For a lone junction with plain branches 4, 5
    // and 6 in its slots the ring is 5, 6, 4, and the return to 5 closes it.
    bool stepped = nextPair(
        junctionPairs[startJunction][0].first, junctionPairs[startJunction][0].second, &b, &e, loopId);
    const int start = b;
    // A group of k junctions has k + 2 branches round it; a longer walk has lost its way.
    for (int steps = 0; stepped && steps <= 3 * junctionCount; ++steps) {
        loop->push_back({ b, e });
        stepped = nextPair(b, e, &b, &e, loopId);
        if (stepped && b == start)
            return true;
    }
    // The walk round this group failed: it stands alone, later groups are still offered.
    loop->clear();
    return true;
}
