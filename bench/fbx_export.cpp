// FBX export of a built, skinned part, as saving a part under a name ending in ".fbx" runs it:
//   BM_FbxExport  the scene (mesh, skeleton, one cluster per bone, bind pose), its conversion for
//                 Assimp's writer and the ASCII file written beside the target and renamed.
// Parts: the humanoid outline at three sizes (about 1.5k, 6k and 24k vertices). Their weights are
// those of the finished skinning set-up; vertices it leaves without weights get the two nearest
// bones' (so every bone's cluster names every vertex, zeros included, as a solve writes them).
// Counters: "vertices" and "bones" of the part, "bytes" of the file, and the time per vertex. The
// program's console lines are discarded while the benchmarks run; the report goes to standard
// error.
#include "FbxExport.h"
#include "BenchmarkMain.h"
#include "PartsAtScale.h"
#include "SettingsForm.h"
#include "Shape3d.h"

#include <QFileInfo>
#include <QGLViewer/frame.h>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

const double kScales[] = { 2.0, 4.0, 8.0 };

// The part of one size, built once.
Shape3d* skinnedPart(int size)
{
    static std::unique_ptr<Shape3d> parts[3];
    if (!parts[size]) {
        parts[size] = PartsAtScale::part(
            PartsAtScale::Humanoid, kScales[size], settingsForm->ringSpacingSpinBox->value());
        if (parts[size])
            parts[size]->finishSkinningSetup();
    }
    return parts[size].get();
}

void BM_FbxExport(benchmark::State& state)
{
    const Shape3d* part = skinnedPart(int(state.range(0)));
    if (!part) {
        state.SkipWithError("no part");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("part.fbx");
    qglviewer::Frame frame;
    frame.setPosition(qglviewer::Vec(250.0, -120.0, 40.0));
    frame.setOrientation(qglviewer::Quaternion(qglviewer::Vec(0.3, 1.0, 0.2), 0.7));
    for (auto _ : state) {
        if (!exportFBX(*part, frame, path)) {
            state.SkipWithError("export failed");
            return;
        }
    }
    const double vertices = double(part->mesh.n_vertices());
    state.SetLabel("humanoid x" + std::to_string(kScales[state.range(0)]).substr(0, 3));
    state.counters["vertices"] = vertices;
    state.counters["bones"] = double(part->skeleton.bones.size());
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["time/vertex"] = benchmark::Counter(
        vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FbxExport)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
