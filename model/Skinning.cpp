#include "Skinning.h"

#include "GeometryHelpers.h"
#include "LeastSquares.h"
#include "Model.h"
#include "Precondition.h"
#include "SettingsForm.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

namespace
{

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The targets of the vertex's outgoing halfedges in circulation order: its stored halfedge first,
// then from h to next(opposite(h)), until the walk is back or meets an invalid halfedge.
void ringOf(const TriMesh& mesh, int vertex, std::vector<int>& ring)
{
    ring.clear();
    const TriMesh::HalfedgeHandle start = mesh.halfedge_handle(TriMesh::VertexHandle(vertex));
    TriMesh::HalfedgeHandle h = start;
    // Bounded by the halfedge count so that damaged connectivity cannot loop forever.
    for (size_t steps = 0; h.is_valid() && steps < mesh.n_halfedges(); ++steps) {
        ring.push_back(mesh.to_vertex_handle(h).idx());
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
        if (h == start)
            break;
    }
}

} // namespace

// The equations of one solve, in the form one route needs.
struct SkinningSolver::Rows {
    // Rows multiplied by the denominator of their neighbour weights, for the symmetric solve
    // (which reads their upper triangle); else the rows as they are, for the normal equations.
    bool symmetric = false;
    // The solved vertices in ascending order: their records' index.
    std::vector<int> solved;
    // Per mesh vertex: its variable, or -1 when its weights are known (not solved, or pinned).
    std::vector<int> variableOf;
    // Per mesh vertex: whether it is a solved vertex lying on a bone it sees, or so near one
    // (within onBone) that its heat 1 / r² outweighs its neighbours by many orders of magnitude.
    // Its weights are 1 / n on its n bones and 0 on the others; it is kept out of the system,
    // whose condition it would ruin (the factorisation would be refused as singular).
    std::vector<char> pinned;
    // A millionth of the mean bone length: nearer than this, a vertex counts as on its bones.
    double onBone = 0.0;
    std::vector<TorSkeletonBone*> columns;
    int variables = 0;
    int rowCount = 0;
    std::vector<int> entryRow;
    std::vector<int> entryColumn;
    std::vector<double> entryValue;
    // rowCount × columns, column-major.
    std::vector<double> rhs;
};

namespace
{

// Whether the assembled entries (in row order) form a symmetric matrix: every off-diagonal value,
// duplicates summed, equals its mirror's to rounding.
bool entriesAreSymmetric(const std::vector<int>& rowOf, const std::vector<int>& columnOf,
    const std::vector<double>& valueOf, int rowCount)
{
    // Each row's (column, summed value) pairs, sorted by column.
    std::vector<size_t> start(static_cast<size_t>(rowCount) + 1, 0);
    for (int r : rowOf)
        ++start[static_cast<size_t>(r) + 1];
    for (size_t r = 0; r < static_cast<size_t>(rowCount); ++r)
        start[r + 1] += start[r];
    std::vector<std::pair<int, double>> entries(rowOf.size());
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t e = 0; e < rowOf.size(); ++e)
        entries[next[static_cast<size_t>(rowOf[e])]++] = { columnOf[e], valueOf[e] };
    std::vector<size_t> end(static_cast<size_t>(rowCount));
    for (size_t r = 0; r < static_cast<size_t>(rowCount); ++r) {
        auto first = entries.begin() + static_cast<long>(start[r]);
        auto last = entries.begin() + static_cast<long>(start[r + 1]);
        std::sort(first, last, [](const std::pair<int, double>& a, const std::pair<int, double>& b) {
            return a.first < b.first;
        });
        auto out = first;
        for (auto it = first; it != last; ++it) {
            if (out != first && (out - 1)->first == it->first)
                (out - 1)->second += it->second;
            else
                *out++ = *it;
        }
        end[r] = static_cast<size_t>(out - entries.begin());
    }
    for (size_t r = 0; r < static_cast<size_t>(rowCount); ++r) {
        for (size_t e = start[r]; e < end[r]; ++e) {
            const size_t c = static_cast<size_t>(entries[e].first);
            if (c <= r)
                continue;
            const auto first = entries.begin() + static_cast<long>(start[c]);
            const auto last = entries.begin() + static_cast<long>(end[c]);
            const auto mirror = std::lower_bound(first, last, std::make_pair(static_cast<int>(r), 0.0),
                [](const std::pair<int, double>& a, const std::pair<int, double>& b) {
                    return a.first < b.first;
                });
            if (mirror == last || mirror->first != static_cast<int>(r))
                return false;
            const double a = entries[e].second;
            const double b = mirror->second;
            if (!(std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b))))
                return false;
        }
    }
    return true;
}

} // namespace

SkinningSolver::SkinningSolver(Shape3d* s)
    : shape(s)
{
    VANDREL_PRECONDITION(s != nullptr);
    shape->updateModel();
    vertices.reserve(static_cast<int>(shape->mesh.n_vertices()));
    bones.reserve(static_cast<int>(shape->skeleton.bones.size()));
}

SkinningSolver::SkinningSolver(Shape3d* s, const QHash<int, StraightVertexInfo>& presets)
    : shape(s)
    , vertices(presets)
{
    VANDREL_PRECONDITION(s != nullptr);
    shape->updateModel();
    bones.reserve(static_cast<int>(shape->skeleton.bones.size()));
}

SkinningSolver::~SkinningSolver() = default;

void SkinningSolver::findNearestBones(int vertex, StraightVertexInfo& record)
{
    VANDREL_PRECONDITION(vertex >= 0 && static_cast<size_t>(vertex) < shape->mesh.n_vertices());
    record.radius = 1e37;
    record.bones.clear();
    const OpenMesh::Vec3d p = shape->mesh.point(TriMesh::VertexHandle(vertex));
    struct Candidate {
        TorSkeletonBone* bone;
        OpenMesh::Vec3d closest;
        double distance;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(shape->skeleton.bones.size());
    for (TorSkeletonBone* bone : shape->skeleton.bones) {
        const OpenMesh::Vec3d c = closestPointOnSegment(p, bone->joint0->position, bone->joint1->position);
        const double d = (p - c).norm();
        record.radius = std::min(record.radius, d);
        candidates.push_back({ bone, c, d });
    }
    for (const Candidate& candidate : candidates) {
        if (!(record.radius * 1.0001 >= candidate.distance))
            continue;
        const OpenMesh::Vec3d& c = candidate.closest;
        if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) {
            record.bones.insert(candidate.bone);
            continue;
        }
        const OpenMesh::Vec3d step = p + 0.001 * (c - p) / (c - p).norm();
        OpenMesh::Vec3d hit;
        if (shape->model->visibleTest(step, c, &hit))
            record.bones.insert(candidate.bone);
    }
}

double SkinningSolver::cotangentSums(
    int vertex, bool straight, std::vector<int>& ring, std::vector<double>& sums) const
{
    const TriMesh& mesh = shape->mesh;
    ringOf(mesh, vertex, ring);
    const size_t k = ring.size();
    // Triangle j of the ring is (vertex, ring[j], ring[j + 1]); it is measured on the straight
    // positions when its three corners lie on the same limb segment.
    std::vector<char> onLimb(k, 0);
    if (straight) {
        auto segmentOf = [&](int v) { return mesh.property(vertexSegmentHandle, TriMesh::VertexHandle(v)); };
        const int segment = segmentOf(vertex);
        if (segment >= 100) {
            for (size_t j = 0; j < k; ++j)
                onLimb[j] = segmentOf(ring[j]) == segment && segmentOf(ring[(j + 1) % k]) == segment;
        }
    }
    auto at = [&](int v, size_t triangle) -> const OpenMesh::Vec3d& {
        const TriMesh::VertexHandle vh(v);
        return onLimb[triangle] ? mesh.property(straightPositionHandle, vh) : mesh.point(vh);
    };
    sums.clear();
    sums.reserve(k);
    double twiceArea = 0.0;
    for (size_t j = 0; j < k; ++j) {
        const size_t before = (j + k - 1) % k;
        const size_t after = (j + 1) % k;
        // The angle at ring[before] lies in triangle `before`, the one at ring[after] in triangle j;
        // on current points this is oneRingCotangentWeights' own arithmetic.
        const OpenMesh::Vec3d& centre = at(vertex, j);
        const OpenMesh::Vec3d& current = at(ring[j], j);
        const OpenMesh::Vec3d& next = at(ring[after], j);
        sums.push_back(cotangentAt(at(vertex, before), at(ring[before], before), at(ring[j], before))
            + cotangentAt(centre, next, current));
        twiceArea += ((next - centre) % (current - centre)).norm();
    }
    return 2.0 * twiceArea;
}

int SkinningSolver::straightenedNeighbourWeights(int vertex, std::vector<double>& weights)
{
    VANDREL_PRECONDITION(vertex >= 0 && static_cast<size_t>(vertex) < shape->mesh.n_vertices());
    VANDREL_PRECONDITION(vertexSegmentHandle.is_valid() && straightPositionHandle.is_valid());
    std::vector<int> ring;
    const double denominator = cotangentSums(vertex, true, ring, weights);
    for (double& w : weights)
        w /= denominator;
    return static_cast<int>(weights.size());
}

void SkinningSolver::assemble(Rows& rows)
{
    VANDREL_PRECONDITION(settingsForm != nullptr);
    const double smoothing = settingsForm->skinSmoothSpinBox->value();
    const bool straight = straightened && vertexSegmentHandle.is_valid() && straightPositionHandle.is_valid();
    const int b = static_cast<int>(rows.columns.size());
    const bool symmetric = rows.symmetric;

    rows.rowCount = rows.variables + (symmetric ? 0 : static_cast<int>(borderVertices.size()));
    rows.rhs.assign(static_cast<size_t>(rows.rowCount) * static_cast<size_t>(b), 0.0);
    rows.entryRow.clear();
    rows.entryColumn.clear();
    rows.entryValue.clear();
    const size_t room = static_cast<size_t>(rows.rowCount) * 7;
    rows.entryRow.reserve(room);
    rows.entryColumn.reserve(room);
    rows.entryValue.reserve(room);
    auto add = [&](int row, int column, double value) {
        rows.entryRow.push_back(row);
        rows.entryColumn.push_back(column);
        rows.entryValue.push_back(value);
    };
    auto rhs = [&](int row, int j) -> double& {
        return rows
            .rhs[static_cast<size_t>(row) + static_cast<size_t>(j) * static_cast<size_t>(rows.rowCount)];
    };
    // The known weight of bone column j at vertex u: the pinned one, else its current one.
    auto known = [&](int u, int j) {
        if (rows.pinned[static_cast<size_t>(u)]) {
            const QSet<TorSkeletonBone*>& own = vertices.constFind(u)->bones;
            return own.contains(rows.columns[static_cast<size_t>(j)]) ? 1.0 / own.size() : 0.0;
        }
        return shape->skinningWeight(u, rows.columns[static_cast<size_t>(j)]);
    };
    auto heatOf = [](const StraightVertexInfo& record) {
        return record.radius == 0.0 ? 1e34 : 1.0 / (record.radius * record.radius);
    };

    std::vector<int> ring;
    std::vector<double> sums;
    // The neighbour terms of one equation: entries for the solved neighbours, right-hand-side
    // terms for the known ones. Returns the sum of the weights used.
    auto neighbourTerms = [&](int row, int vertex, double factor, double& denominator) {
        denominator = cotangentSums(vertex, straight, ring, sums);
        if (ring.empty())
            denominator = 1.0;
        double total = 0.0;
        for (size_t t = 0; t < ring.size(); ++t) {
            // The normal equations take the neighbour weight itself; the symmetric rows are those
            // rows times the denominator.
            double w = symmetric ? sums[t] : sums[t] / denominator;
            if (factor != 1.0)
                w *= factor;
            total += w;
            const int u = ring[t];
            const int column = rows.variableOf[static_cast<size_t>(u)];
            if (column >= 0) {
                add(row, column, -w);
            } else {
                for (int j = 0; j < b; ++j)
                    rhs(row, j) += w * known(u, j);
            }
        }
        return total;
    };

    for (int v : rows.solved) {
        const int row = rows.variableOf[static_cast<size_t>(v)];
        if (row < 0)
            continue;
        const StraightVertexInfo& record = vertices[v];
        const double heat = heatOf(record);
        const double heatBones = static_cast<double>(record.bones.size()) * heat;
        double denominator = 1.0;
        const double total = neighbourTerms(row, v, smoothing, denominator);
        const double scale = symmetric ? denominator : 1.0;
        add(row, row, heatBones * scale + total);
        for (int j = 0; j < b; ++j) {
            if (record.bones.contains(rows.columns[static_cast<size_t>(j)]))
                rhs(row, j) += heat * scale;
        }
    }
    if (symmetric)
        return;

    // Border rows: the equation of a vertex whose weights stay, its own weights on the right.
    int row = rows.variables;
    for (auto it = borderVertices.cbegin(); it != borderVertices.cend(); ++it, ++row) {
        const int v = it.key();
        const double heat = heatOf(it.value());
        double denominator = 1.0;
        const double total = neighbourTerms(row, v, 1.0, denominator);
        const double diagonal = static_cast<double>(it.value().bones.size()) * heat + total;
        for (int j = 0; j < b; ++j) {
            TorSkeletonBone* bone = rows.columns[static_cast<size_t>(j)];
            rhs(row, j) -= shape->skinningWeight(v, bone) * diagonal;
            if (it.value().bones.contains(bone))
                rhs(row, j) += heat;
        }
    }
}

bool SkinningSolver::solveRows(Rows& rows, std::vector<double>& solution)
{
    const int b = static_cast<int>(rows.columns.size());
    solution.clear();
    if (rows.variables == 0 || b == 0)
        return true;
    SymbolicAnalysis& analysis = shape->skinningAnalysis();
    auto fill = [&](SparseLeastSquares& system) {
        for (size_t e = 0; e < rows.entryValue.size(); ++e)
            system.addEntry(rows.entryRow[e], rows.entryColumn[e], rows.entryValue[e]);
        for (int j = 0; j < b; ++j) {
            for (int r = 0; r < rows.rowCount; ++r) {
                const double value
                    = rows.rhs[static_cast<size_t>(r) + static_cast<size_t>(j) * rows.rowCount];
                if (value != 0.0)
                    system.setRightHandSide(r, j, value);
            }
        }
    };
    auto read = [&](const SparseLeastSquares& system) {
        solution.resize(static_cast<size_t>(rows.variables) * static_cast<size_t>(b));
        for (int j = 0; j < b; ++j)
            for (int v = 0; v < rows.variables; ++v)
                solution[static_cast<size_t>(v) + static_cast<size_t>(j) * rows.variables]
                    = system.solution(v, j);
    };

    LeastSquaresStatus status = LeastSquaresStatus::Singular;
    if (rows.symmetric) {
        auto start = std::chrono::steady_clock::now();
        SparseLeastSquares system(analysis.common(), rows.variables, rows.variables, b);
        fill(system);
        timings_.assembly += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        const int reusesBefore = analysis.reuses();
        status = system.factorSymmetric(analysis);
        timings_.factorisation += millisecondsSince(start);
        timings_.reusedAnalysis = analysis.reuses() > reusesBefore;
        if (status == LeastSquaresStatus::Solved) {
            start = std::chrono::steady_clock::now();
            status = system.solve();
            if (status == LeastSquaresStatus::Solved)
                read(system);
            timings_.solve += millisecondsSince(start);
            timings_.symmetric = status == LeastSquaresStatus::Solved;
        }
        if (status == LeastSquaresStatus::Solved)
            return true;
        // Rounding can refuse a symmetric factorisation that the normal equations still solve.
        rows.symmetric = false;
        start = std::chrono::steady_clock::now();
        assemble(rows);
        timings_.assembly += millisecondsSince(start);
    }
    auto start = std::chrono::steady_clock::now();
    SparseLeastSquares system(analysis.common(), rows.rowCount, rows.variables, b);
    fill(system);
    timings_.assembly += millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    status = system.solveNormalEquations();
    if (status == LeastSquaresStatus::Solved)
        read(system);
    timings_.factorisation += millisecondsSince(start);
    if (status == LeastSquaresStatus::Solved)
        return true;
    std::printf("Skinning failed: %s\n", leastSquaresStatusText(status));
    return false;
}

void SkinningSolver::writeWeights(const Rows& rows, const std::vector<double>& solution)
{
    const bool compare = settingsForm->compareSkinningCheckBox->isChecked();
    TriMesh& mesh = shape->mesh;
    double largest = 0.0;
    SkinningWeights before;
    for (int v : rows.solved) {
        const TriMesh::VertexHandle vh(v);
        SkinningWeights& weights = mesh.property(shape->skinningWeightsHandle, vh);
        if (compare)
            before = weights;
        const int variable = rows.variableOf[static_cast<size_t>(v)];
        const StraightVertexInfo& record = *vertices.constFind(v);
        for (size_t j = 0; j < rows.columns.size(); ++j) {
            TorSkeletonBone* bone = rows.columns[j];
            double x = 0.0;
            if (variable >= 0)
                x = solution[static_cast<size_t>(variable) + j * static_cast<size_t>(rows.variables)];
            else
                x = record.bones.contains(bone) ? 1.0 / record.bones.size() : 0.0;
            // Also turns a NaN into 0: no stored weight is ever negative or NaN.
            weights[bone] = x > 0.0 ? x : 0.0;
        }
        shape->normalizeVertexSkinningWeights(v);
        if (!compare)
            continue;
        for (const auto& entry : weights) {
            const auto old = before.find(entry.first);
            const double difference
                = old == before.end() ? entry.second : std::fabs(entry.second - old->second);
            largest = std::max(largest, difference);
        }
    }
    shape->skinningWeightsChanged();
    if (compare) {
        std::printf("Maximum difference between skinnings: %g\n", largest);
        settingsForm->compareSkinningCheckBox->setChecked(false);
    }
}

bool SkinningSolver::solve()
{
    timings_ = Timings();
    const TriMesh& mesh = shape->mesh;
    const size_t n = mesh.n_vertices();
    Rows rows;
    for (auto it = vertices.cbegin(); it != vertices.cend(); ++it) {
        if (it.key() >= 0 && static_cast<size_t>(it.key()) < n)
            rows.solved.push_back(it.key());
    }
    std::sort(rows.solved.begin(), rows.solved.end());
    std::printf("Vertices involved in skinning%d\n", static_cast<int>(rows.solved.size()));

    const auto start = std::chrono::steady_clock::now();
    rows.variableOf.assign(n, -1);
    rows.pinned.assign(n, 0);
    double boneLengths = 0.0;
    for (const TorSkeletonBone* bone : shape->skeleton.bones)
        boneLengths += (bone->joint1->position - bone->joint0->position).norm();
    if (!shape->skeleton.bones.empty())
        rows.onBone = 1e-6 * boneLengths / static_cast<double>(shape->skeleton.bones.size());
    for (size_t i = 0; i < rows.solved.size(); ++i) {
        const int v = rows.solved[i];
        StraightVertexInfo& record = vertices[v];
        record.index = static_cast<int>(i);
        if (record.radius <= rows.onBone && !record.bones.isEmpty())
            rows.pinned[static_cast<size_t>(v)] = 1;
        else
            rows.variableOf[static_cast<size_t>(v)] = rows.variables++;
    }
    rows.columns.assign(bones.cbegin(), bones.cend());
    std::sort(rows.columns.begin(), rows.columns.end(), std::less<TorSkeletonBone*>());
    std::printf("Bones involved in skinning%d\n", static_cast<int>(rows.columns.size()));

    rows.symmetric = borderVertices.isEmpty() && !normalEquationsOnly;
    assemble(rows);
    if (rows.symmetric
        && !entriesAreSymmetric(rows.entryRow, rows.entryColumn, rows.entryValue, rows.rowCount)) {
        // An open or non-manifold ring (taken as closed) weighs an edge differently from its two
        // ends: the rows are not symmetric, and only the normal equations solve them as they are.
        rows.symmetric = false;
        assemble(rows);
    }
    timings_.assembly = millisecondsSince(start);

    std::vector<double> solution;
    if (!solveRows(rows, solution))
        return false;
    const auto writing = std::chrono::steady_clock::now();
    writeWeights(rows, solution);
    timings_.writing = millisecondsSince(writing);
    return true;
}

namespace
{

// Finds the nearest bones of every vertex without a record yet, solves for every bone and, when
// the solve succeeds, prints "<kind> skinning done in : <ms> ms".
void solveWholeShape(SkinningSolver& solver, const char* kind)
{
    QElapsedTimer timer;
    timer.start();
    const int n = static_cast<int>(solver.shape->mesh.n_vertices());
    for (int v = 0; v < n; ++v) {
        if (!solver.vertices.contains(v))
            solver.findNearestBones(v, solver.vertices[v]);
    }
    for (TorSkeletonBone* bone : solver.shape->skeleton.bones)
        solver.bones.insert(bone);
    if (solver.solve())
        std::printf("%s skinning done in : %lld ms\n", kind, static_cast<long long>(timer.elapsed()));
}

} // namespace

void completeSkinning(Shape3d* shape)
{
    VANDREL_PRECONDITION(shape != nullptr);
    // Without bones there is nothing to bind to: a sphere part keeps its empty maps.
    if (shape->skeleton.bones.empty())
        return;
    SkinningSolver solver(shape);
    solveWholeShape(solver, "Complete");
}

void optimizedSkinning(Shape3d* shape, const QHash<int, StraightVertexInfo>& presets,
    OpenMesh::VPropHandleT<int> vertexSegmentHandle,
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> straightPositionHandle)
{
    VANDREL_PRECONDITION(shape != nullptr);
    VANDREL_PRECONDITION(settingsForm != nullptr);
    if (shape->skeleton.bones.empty())
        return;
    // The presets keep their radius and bones: solveWholeShape only searches for the others.
    SkinningSolver solver(shape, presets);
    solver.vertexSegmentHandle = vertexSegmentHandle;
    solver.straightPositionHandle = straightPositionHandle;
    solver.straightened = settingsForm->skinUniformCheckBox->isChecked();
    if (solver.straightened)
        std::printf("skinning in straightened pose\n");
    solveWholeShape(solver, "Optimized");
}
