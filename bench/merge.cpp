// Merging two skinned parts as attaching them does, from the models' update on: humanoid parts
// of about 1k, 5k and 20k vertices each (the part generator's build of the humanoid fixture
// outline, as the skinning benchmarks build theirs), the second turned half round about the view
// axis so that its right arm's tip meets the first one's and their round arm ends overlap.
//   BM_Merge  the KD models and bounding boxes of both parts, then PartMerger::merge (the loop
//             search, the stitching and copying, the seam smoothing, the local reskinning).
//   BM_Loops  the loop search alone, through the KD models (model 1) or through every face of the
//             other part, kept in a grid (model 0), as the merge falls back to.
// Counters, milliseconds per run: "models_ms", "loops_ms", "stitch_ms", "smooth_ms",
// "reskin_ms"; "no_kd" is 1 when only the search through every face found the loops; "vertices"
// of each part and "merged" of the merged part.
#include "BenchmarkMain.h"
#include "PartsAtScale.h"
#include "IntersectionLoops.h"
#include "MergingPart.h"
#include "PartMerger.h"
#include "Shape3d.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/frame.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace
{

const char* const kSizes[] = { "1k", "5k", "20k" };
// Ring spacings of the humanoid part for about 1k, 5k and 20k vertices.
const double kSpacings[] = { 8.4, PartsAtScale::humanoidRingSpacings[1], PartsAtScale::humanoidRingSpacings[3] };

// The part of a size with its skinning set-up finished, built once.
const Shape3d& partOfSize(int size)
{
    static std::map<int, std::unique_ptr<Shape3d>> parts;
    std::unique_ptr<Shape3d>& part = parts[size];
    if (!part) {
        part = PartsAtScale::part(PartsAtScale::Humanoid, 1.0, kSpacings[size]);
        part->finishSkinningSetup();
    }
    return *part;
}

// The limb tip furthest along x: the right arm's.
TorSkeletonJoint* rightTip(const Shape3d& shape)
{
    TorSkeletonJoint* tip = nullptr;
    for (TorSkeletonJoint* joint : shape.skeleton.joints) {
        if (joint->type == 0 && (!tip || joint->position[0] > tip->position[0]))
            tip = joint;
    }
    return tip;
}

MergingPart mergingPart(
    Shape3d& shape, const qglviewer::Frame& frame, TorSkeletonJoint* attachJoint = nullptr)
{
    MergingPart part;
    part.shape = &shape;
    part.frame = &frame;
    part.attachJoint = attachJoint;
    return part;
}

// Half a turn about the part's right tip, in the view plane: a copy of the part placed by it runs
// its right arm back along the part's own.
qglviewer::Frame turnedAboutTip(const Shape3d& part)
{
    const OpenMesh::Vec3d tip = rightTip(part)->position;
    return qglviewer::Frame(qglviewer::Vec(2.0 * tip[0], 2.0 * tip[1], 0.0),
        qglviewer::Quaternion(qglviewer::Vec(0.0, 0.0, 1.0), 3.14159265358979323846));
}

void BM_Merge(benchmark::State& state)
{
    const Shape3d& part = partOfSize(static_cast<int>(state.range(0)));
    qglviewer::Frame frameA;
    const qglviewer::Frame frameB = turnedAboutTip(part);
    double models = 0.0, loops = 0.0, stitch = 0.0, smooth = 0.0, reskin = 0.0, noKd = 0.0, merged = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Shape3d a(part);
        Shape3d b(part);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        a.updateModel();
        a.mesh.updateBoundingBox();
        b.updateModel();
        b.mesh.updateBoundingBox();
        models += millisecondsSince(start);
        PartMerger merger(mergingPart(a, frameA, rightTip(a)), mergingPart(b, frameB, rightTip(b)));
        if (!merger.merge()) {
            state.SkipWithError("the merge failed");
            break;
        }
        const PartMerger::Timings& t = merger.lastTimings();
        loops += t.loops;
        stitch += t.stitching;
        smooth += t.smoothing;
        reskin += t.reskinning;
        noKd += t.withoutModel ? 1.0 : 0.0;
        merged = static_cast<double>(a.mesh.n_vertices());
    }
    const benchmark::Counter::Flags average = benchmark::Counter::kAvgIterations;
    state.counters["models_ms"] = benchmark::Counter(models, average);
    state.counters["loops_ms"] = benchmark::Counter(loops, average);
    state.counters["stitch_ms"] = benchmark::Counter(stitch, average);
    state.counters["smooth_ms"] = benchmark::Counter(smooth, average);
    state.counters["reskin_ms"] = benchmark::Counter(reskin, average);
    state.counters["no_kd"] = benchmark::Counter(noKd, average);
    state.counters["vertices"] = static_cast<double>(part.mesh.n_vertices());
    state.counters["merged"] = merged;
    state.SetLabel(kSizes[state.range(0)]);
}

void BM_Loops(benchmark::State& state)
{
    const Shape3d& part = partOfSize(static_cast<int>(state.range(0)));
    const bool model = state.range(1) != 0;
    Shape3d a(part);
    Shape3d b(part);
    a.updateModel();
    b.updateModel();
    const qglviewer::Frame frameA;
    const qglviewer::Frame frameB = turnedAboutTip(part);
    const MergingPart target = mergingPart(a, frameA);
    const MergingPart other = mergingPart(b, frameB);
    for (auto _ : state) {
        std::list<IntersectionLoop> loopsA;
        std::list<IntersectionLoop> loopsB;
        const bool found = model ? findIntersectionLoops(target, other, loopsA, loopsB)
                                 : findIntersectionLoopsNoKD(target, other, loopsA, loopsB);
        if (!found) {
            state.SkipWithError("no loops");
            break;
        }
        benchmark::DoNotOptimize(loopsA);
    }
    state.counters["vertices"] = static_cast<double>(part.mesh.n_vertices());
    state.SetLabel(std::string(kSizes[state.range(0)]) + (model ? " KD models" : " every face"));
}

BENCHMARK(BM_Merge)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loops)
    ->ArgsProduct({ { 0, 1, 2 }, { 1, 0 } })
    ->ArgNames({ "size", "model" })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
