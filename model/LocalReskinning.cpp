#include "LocalReskinning.h"

#include "Precondition.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "Skinning.h"

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <queue>
#include <utility>
#include <vector>

namespace
{

// What the region growth writes into "weight of the positional constraint" for the debug drawing.
const double kSeedMarker = 500.0;
const double kGrownMarker = 300.0;
const double kShortBudgetMarker = 200.0;
const double kReachedMarker = 400.0;
// A grown vertex whose budget is below this is marked as such.
const double kShortBudget = 15.0;
// Weights at or below this do not count towards a vertex's dominant bones.
const double kNegligibleWeight = 0.01;

void printElapsed(const char* text, const QElapsedTimer& timer)
{
    std::printf("%s%lld ms\n", text, static_cast<long long>(timer.elapsed()));
}

} // namespace

bool SkinningSolver::prepareVertex(int vertex)
{
    VANDREL_PRECONDITION(vertex >= 0 && static_cast<size_t>(vertex) < shape->mesh.n_vertices());
    StraightVertexInfo& record = vertices[vertex];
    findNearestBones(vertex, record);

    const SkinningWeights& weights
        = shape->mesh.property(shape->skinningWeightsHandle, TriMesh::VertexHandle(vertex));
    int counted = 0;
    double negligible = 0.0;
    for (const auto& entry : weights) {
        if (entry.second > kNegligibleWeight)
            ++counted;
        else
            negligible += entry.second;
    }
    const double threshold = counted >= 1 ? (1.0 - negligible) / counted : 1.0;

    QSet<TorSkeletonBone*> dominant;
    for (const auto& entry : weights) {
        if (entry.second >= threshold)
            dominant.insert(entry.first);
    }
    for (TorSkeletonBone* bone : record.bones) {
        if (!dominant.contains(bone)) {
            bones.unite(record.bones);
            return true;
        }
    }
    bones.unite(dominant);
    return false;
}

void SkinningSolver::growLocalRegion(const std::list<int>& seeds)
{
    VANDREL_PRECONDITION(settingsForm != nullptr);
    TriMesh& mesh = shape->mesh;
    const int vertexCount = static_cast<int>(mesh.n_vertices());
    const double factor = settingsForm->reskinningRegSpinBox->value();
    QElapsedTimer timer;
    timer.start();

    QSet<int> visited;
    visited.reserve(vertexCount);
    std::vector<int> frontier;
    std::vector<int> nextFrontier;
    // Largest budget on top, ties to the larger vertex index.
    std::priority_queue<std::pair<double, int>> heap;

    auto usable = [&](int v) {
        return v >= 0 && v < vertexCount && !mesh.status(TriMesh::VertexHandle(v)).deleted();
    };
    auto mark = [&](int v, double marker) {
        mesh.property(shape->positionWeightHandle, TriMesh::VertexHandle(v)) = marker;
    };
    auto distance = [&](int a, int b) {
        return (mesh.point(TriMesh::VertexHandle(a)) - mesh.point(TriMesh::VertexHandle(b))).norm();
    };
    // The neighbours of v, outgoing halfedges in circulation order, that may still enter the region.
    std::vector<int> ring;
    auto openNeighbours = [&](int v) -> const std::vector<int>& {
        ring.clear();
        for (TriMesh::HalfedgeHandle h : mesh.voh_range(TriMesh::VertexHandle(v))) {
            const int u = mesh.to_vertex_handle(h).idx();
            if (usable(u) && !visited.contains(u))
                ring.push_back(u);
        }
        return ring;
    };

    for (int seed : seeds) {
        if (!usable(seed) || visited.contains(seed))
            continue;
        visited.insert(seed);
        prepareVertex(seed);
        frontier.push_back(seed);
        mark(seed, kSeedMarker);
    }

    // Growth: through the neighbours whose weights disagree with their nearest bones; the others
    // wait on the heap with what is left of the budget.
    while (!frontier.empty()) {
        for (int q : frontier) {
            const double budget = vertices.value(q).radius * factor;
            if (budget < kShortBudget)
                mark(q, kShortBudgetMarker);
            for (int u : openNeighbours(q)) {
                // A vertex taken up earlier in this loop is not taken again.
                if (visited.contains(u))
                    continue;
                if (!vertices.contains(u) && prepareVertex(u)) {
                    visited.insert(u);
                    nextFrontier.push_back(u);
                    mark(u, kGrownMarker);
                    continue;
                }
                const double left = budget - distance(q, u);
                if (left >= 0.0)
                    heap.push(std::make_pair(left, u));
            }
        }
        frontier.clear();
        std::swap(frontier, nextFrontier);
    }
    printElapsed(" DFS finished in : ", timer);

    // Distance: every vertex within the budget left, measured along the edges.
    while (!heap.empty()) {
        const std::pair<double, int> top = heap.top();
        heap.pop();
        const int e = top.second;
        if (visited.contains(e))
            continue;
        visited.insert(e);
        if (!vertices.contains(e))
            findNearestBones(e, vertices[e]);
        mark(e, kReachedMarker);
        for (int u : openNeighbours(e)) {
            const double left = top.first - distance(e, u);
            if (left >= 0.0)
                heap.push(std::make_pair(left, u));
        }
    }
    printElapsed(" DFS and Dijkstra finished in : ", timer);

    // The ring just outside the region keeps its weights and adds its equations.
    borderVertices.reserve(std::max(vertices.size(), 1));
    std::vector<int> solved;
    solved.reserve(static_cast<size_t>(vertices.size()));
    for (auto it = vertices.cbegin(); it != vertices.cend(); ++it)
        solved.push_back(it.key());
    for (int v : solved) {
        for (TriMesh::HalfedgeHandle h : mesh.voh_range(TriMesh::VertexHandle(v))) {
            const int u = mesh.to_vertex_handle(h).idx();
            if (!usable(u) || vertices.contains(u) || borderVertices.contains(u))
                continue;
            StraightVertexInfo& record = borderVertices[u];
            findNearestBones(u, record);
            record.index = -1;
        }
    }

    // Without a vertex or a bone to solve there is nothing to write: every weight stays.
    if (!vertices.isEmpty() && !bones.isEmpty())
        solve();
    printElapsed("Complete local reskinning done in : ", timer);
    shape->highlightedBones = bones;
}

void localReskinning(Shape3d* shape, const std::list<int>& seeds)
{
    VANDREL_PRECONDITION(shape != nullptr);
    SkinningSolver solver(shape);
    solver.growLocalRegion(seeds);
}
