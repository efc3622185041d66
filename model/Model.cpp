/*
 * Copies the mesh's points into entries and builds a kd tree over them to answer segment queries.
 * The tree is handed the entries themselves, so the two belong together: update() refills them and
 * has to be followed by buildTree() before the next query. A refused build leaves no tree behind,
 * and queries then answer without one.
 */
#include "Model.h"

#include "Precondition.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace Ovel
{

Model::Model(TriMesh* m)
    : mesh(m)
{
    VANDREL_PRECONDITION(m != nullptr);
}

Model::~Model()
{
    delete root;
}

void Model::update()
{
    entries.clear();
    entries.reserve(mesh->n_vertices());
    for (size_t i = 0; i < mesh->n_vertices(); ++i) {
        const int vertex = static_cast<int>(i);
        entries.push_back({ mesh->point(TriMesh::VertexHandle(vertex)), vertex, mesh });
    }
}

void Model::buildTree()
{
    const std::clock_t start = std::clock();
    std::printf("building the kd tree\n");
    delete root;
    root = nullptr;
    // Set before the points are checked, so that a refused build still passes the precondition in
    // visibleTest and gets the answer for a missing tree.
    built_ = true;
    for (const ModelVertex& entry : entries) {
        const OpenMesh::Vec3d& p = entry.point;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            // A split at NaN would send segments nowhere: without a tree every query answers
            // "visible", which costs a skinning solve some accuracy rather than the whole shape.
            std::printf("The kd tree was not built: vertex %d is not at a finite point\n", entry.vertex);
            return;
        }
    }
    leafCount_ = 0;
    faceMarks_.assign(mesh->n_faces(), -1);
    root = new KDTree(this, &entries, 0, static_cast<unsigned int>(entries.size()), nullptr);
    faceMarks_.clear();
    faceMarks_.shrink_to_fit();
    const double milliseconds = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("done in %g ms\n", milliseconds);
}

bool Model::visibleTest(
    const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, OpenMesh::Vec3d* hit, int* hitSide) const
{
    VANDREL_PRECONDITION(hit != nullptr);
    VANDREL_PRECONDITION(built_);
    // Reports -1 as the side and leaves hit unwritten.
    if (!root) {
        if (hitSide)
            *hitSide = -1;
        return true;
    }
    return root->visibleTest(from, to, hit, hitSide);
}

} // namespace Ovel
