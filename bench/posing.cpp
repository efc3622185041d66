// Posing by skinning of humanoid parts of about 2k, 5k, 10k and 20k vertices (the part generator's
// build of the humanoid fixture outline at four ring spacings, weights from the optimised solve),
// every bone turned away from the rest pose:
//   BM_DeformPoints   Shape3d::deform on a copy of the part without normals: the points alone,
//                     the weight cache built, each bone's transform once per call;
//   BM_Deform         the whole deform, normals updated;
//   BM_NormalUpdate   the face and vertex normal update on its own;
//   BM_CacheRebuild   deform right after the weights were marked changed: the cache rebuilt from
//                     the maps, then the points.
// Argument "method": 1 linear blend, 2 dual quaternions. Counters: "vertices", "bones" and the
// mean number of bones with a non-zero weight per vertex.
#include "BenchmarkMain.h"
#include "PartsAtScale.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace
{

const char* const kSizes[] = { "2k", "5k", "10k", "20k" };

// The skinned part of a size, posed: every bone turned about its first joint.
Shape3d* posedPart(int size)
{
    static std::map<int, std::unique_ptr<Shape3d>> parts;
    std::unique_ptr<Shape3d>& part = parts[size];
    if (!part) {
        part = PartsAtScale::part(PartsAtScale::Humanoid, 1.0, PartsAtScale::humanoidRingSpacings[size]);
        part->finishSkinningSetup();
        int k = 0;
        for (TorSkeletonBone* bone : part->skeleton.bones) {
            const qglviewer::Vec axis(1.0, 0.5 * (k % 3), 0.25 * (k % 2));
            bone->orientation = qglviewer::Quaternion(axis, 0.2 + 0.1 * (k % 4));
            ++k;
        }
    }
    return part.get();
}

void describe(benchmark::State& state, const Shape3d& part)
{
    state.SetLabel(
        std::string(kSizes[state.range(1)]) + (state.range(0) == 2 ? " dual quaternions" : " linear blend"));
    state.counters["vertices"] = static_cast<double>(part.mesh.n_vertices());
    state.counters["bones"] = static_cast<double>(part.skeleton.bones.size());
    size_t entries = 0;
    for (TriMesh::VertexHandle vh : part.mesh.all_vertices()) {
        for (const auto& entry : part.mesh.property(part.skinningWeightsHandle, vh))
            entries += entry.second != 0.0;
    }
    state.counters["weights/vertex"] = static_cast<double>(entries) / part.mesh.n_vertices();
}

// A copy of the posed part without normals, for which deform has no normals to update.
std::unique_ptr<Shape3d> withoutNormals(int size)
{
    std::unique_ptr<Shape3d> copy(new Shape3d(*posedPart(size)));
    while (copy->mesh.has_face_normals())
        copy->mesh.release_face_normals();
    while (copy->mesh.has_vertex_normals())
        copy->mesh.release_vertex_normals();
    return copy;
}

void BM_DeformPoints(benchmark::State& state)
{
    const int method = static_cast<int>(state.range(0));
    const std::unique_ptr<Shape3d> part = withoutNormals(static_cast<int>(state.range(1)));
    Shape3d& copy = *part;
    copy.deform(method);
    for (auto _ : state) {
        copy.deform(method);
        benchmark::ClobberMemory();
    }
    describe(state, copy);
}

void BM_Deform(benchmark::State& state)
{
    const int method = static_cast<int>(state.range(0));
    Shape3d* part = posedPart(static_cast<int>(state.range(1)));
    part->deform(method);
    for (auto _ : state) {
        part->deform(method);
        benchmark::ClobberMemory();
    }
    describe(state, *part);
}

void BM_NormalUpdate(benchmark::State& state)
{
    Shape3d* part = posedPart(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        part->mesh.update_face_normals();
        part->mesh.update_vertex_normals();
        benchmark::ClobberMemory();
    }
    describe(state, *part);
}

void BM_CacheRebuild(benchmark::State& state)
{
    const int method = static_cast<int>(state.range(0));
    const std::unique_ptr<Shape3d> part = withoutNormals(static_cast<int>(state.range(1)));
    Shape3d& copy = *part;
    for (auto _ : state) {
        copy.skinningWeightsChanged();
        copy.deform(method);
        benchmark::ClobberMemory();
    }
    describe(state, copy);
}

void sizesAndMethods(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgsProduct({ { 1, 2 }, { 0, 1, 2, 3 } })
        ->ArgNames({ "method", "size" })
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DeformPoints)->Apply(sizesAndMethods);
BENCHMARK(BM_Deform)->Apply(sizesAndMethods);
BENCHMARK(BM_NormalUpdate)
    ->ArgsProduct({ { 0 }, { 0, 1, 2, 3 } })
    ->ArgNames({ "method", "size" })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheRebuild)->Apply(sizesAndMethods);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
