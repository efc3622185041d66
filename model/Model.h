#pragma once

#include "KDTree.h"
#include "TriMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <vector>

namespace Ovel
{

// The KD model of a mesh: answers whether a straight segment crosses the mesh's surface, and
// where and from which side. Used by the skinning solve (does a vertex see a bone?) and by the
// merging of parts (where does an edge of one part pierce the other?).
//
// Life cycle: construct over a mesh, update() (entries from the current points), buildTree(),
// then visibleTest() any number of times; after the mesh changes, update() and buildTree() again
// (Shape3d::updateModel does both). A query sees the mesh as it was at the last buildTree.
class Model
{
public:
    // No entries and no tree. `mesh` is not owned and must outlive the model.
    explicit Model(TriMesh* mesh);
    // Deletes the tree.
    virtual ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // entries := one per vertex index 0 .. n_vertices - 1 in order (deleted vertices included),
    // with the current points.
    void update();
    // Builds a new tree over every entry (reordering them), printing "building the kd tree" before
    // and "done in <ms> ms" after. A point that is not a finite number makes the build refuse,
    // with a message: the model then has no tree and every query answers "visible".
    void buildTree();
    // KDTree::visibleTest of the root: true when the segment crosses no face near it. `hit` is
    // required, `hitSide` may be null. Only after buildTree.
    bool visibleTest(const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, OpenMesh::Vec3d* hit,
        int* hitSide = nullptr) const;

    std::vector<ModelVertex> entries;
    // Not owned.
    TriMesh* mesh;
    // Owned; null before the first buildTree and after a refused one.
    KDTree* root = nullptr;

private:
    friend class ::KDTree;

    bool built_ = false;
    // Scratch of the tree build: the last leaf that took each face, and the number of leaves.
    std::vector<int> faceMarks_;
    int leafCount_ = 0;
};

} // namespace Ovel
