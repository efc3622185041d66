// Skinning weights of humanoid parts of about 2k, 5k, 10k and 20k vertices (the part generator's
// build of the humanoid fixture outline at four ring spacings):
//   BM_CompleteSkinning   completeSkinning, every vertex searching for its nearest bones;
//   BM_OptimizedSkinning  optimizedSkinning with the part's own limb records, as finishing the
//                         skinning set-up runs it;
//   BM_SkinningSteps      either, step by step: the KD build, the nearest bones, the assembly,
//                         the factorisation, the solve and the writing of the weights (counters,
//                         milliseconds per run; "symmetric" is 1 when the square system was
//                         solved as a symmetric one, not through the normal equations).
// "first" solves analyse the pattern afresh (the shape's kept symbolic analysis is dropped before
// each run); "repeat" solves reuse it, as a shape skinned again with unchanged connectivity does.
// Counters: "vertices" and "bones" of the part.
#include "Skinning.h"
#include "BenchmarkMain.h"
#include "PartsAtScale.h"
#include "LeastSquares.h"
#include "Shape3d.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace
{

const char* const kSizes[] = { "2k", "5k", "10k", "20k" };

Shape3d* partOfSize(int size)
{
    static std::map<int, std::unique_ptr<Shape3d>> parts;
    std::unique_ptr<Shape3d>& part = parts[size];
    if (!part)
        part = PartsAtScale::part(PartsAtScale::Humanoid, 1.0, PartsAtScale::humanoidRingSpacings[size]);
    return part.get();
}

void describe(benchmark::State& state, const Shape3d& part, bool first, const char* what = "")
{
    state.SetLabel(std::string(kSizes[state.range(0)]) + (first ? " first" : " repeat") + what);
    state.counters["vertices"] = static_cast<double>(part.mesh.n_vertices());
    state.counters["bones"] = static_cast<double>(part.skeleton.bones.size());
}

// Drops the kept analysis before a "first" run, outside the timing.
void prepare(benchmark::State& state, Shape3d& part, bool first)
{
    if (!first)
        return;
    state.PauseTiming();
    part.skinningAnalysis().clear();
    state.ResumeTiming();
}

void BM_CompleteSkinning(benchmark::State& state)
{
    Shape3d* part = partOfSize(static_cast<int>(state.range(0)));
    const bool first = state.range(1) != 0;
    completeSkinning(part); // the kept analysis, for the repeats
    for (auto _ : state) {
        prepare(state, *part, first);
        completeSkinning(part);
    }
    describe(state, *part, first);
}

void BM_OptimizedSkinning(benchmark::State& state)
{
    Shape3d* part = partOfSize(static_cast<int>(state.range(0)));
    const bool first = state.range(1) != 0;
    auto solve = [&] {
        optimizedSkinning(part, part->straightInfo, part->vertexSegmentHandle, part->straightPositionHandle);
    };
    solve();
    for (auto _ : state) {
        prepare(state, *part, first);
        solve();
    }
    describe(state, *part, first);
}

void BM_SkinningSteps(benchmark::State& state)
{
    Shape3d* part = partOfSize(static_cast<int>(state.range(0)));
    const bool first = state.range(1) != 0;
    const bool optimised = state.range(2) != 0;
    double kd = 0.0, nearest = 0.0, assembly = 0.0, factorisation = 0.0, solve = 0.0, writing = 0.0;
    double symmetric = 0.0;
    completeSkinning(part);
    for (auto _ : state) {
        prepare(state, *part, first);
        auto start = std::chrono::steady_clock::now();
        std::unique_ptr<SkinningSolver> solver(
            optimised ? new SkinningSolver(part, part->straightInfo) : new SkinningSolver(part));
        kd += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        solver->vertexSegmentHandle = part->vertexSegmentHandle;
        solver->straightPositionHandle = part->straightPositionHandle;
        for (int v = 0; v < static_cast<int>(part->mesh.n_vertices()); ++v) {
            if (!optimised || !part->straightInfo.contains(v))
                solver->findNearestBones(v, solver->vertices[v]);
        }
        for (TorSkeletonBone* bone : part->skeleton.bones)
            solver->bones.insert(bone);
        nearest += millisecondsSince(start);
        if (!solver->solve())
            state.SkipWithError("the solve failed");
        const SkinningSolver::Timings& t = solver->lastTimings();
        assembly += t.assembly;
        factorisation += t.factorisation;
        solve += t.solve;
        writing += t.writing;
        symmetric += t.symmetric ? 1.0 : 0.0;
    }
    const benchmark::Counter::Flags average = benchmark::Counter::kAvgIterations;
    state.counters["kd_ms"] = benchmark::Counter(kd, average);
    state.counters["nearest_ms"] = benchmark::Counter(nearest, average);
    state.counters["assembly_ms"] = benchmark::Counter(assembly, average);
    state.counters["factor_ms"] = benchmark::Counter(factorisation, average);
    state.counters["solve_ms"] = benchmark::Counter(solve, average);
    state.counters["write_ms"] = benchmark::Counter(writing, average);
    // 1 when every run took the symmetric solve.
    state.counters["symmetric"] = benchmark::Counter(symmetric, average);
    describe(state, *part, first, optimised ? " optimised" : " complete");
}

BENCHMARK(BM_CompleteSkinning)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames({ "size", "first" })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizedSkinning)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames({ "size", "first" })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinningSteps)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames({ "size", "first", "optimised" })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
