// Outline to part, step by step, for ellipses, three- and five-armed stars and a humanoid at three
// sizes (half, once and twice the size of the test fixtures, outline points 5 pixels apart, so the
// point count grows with the size):
//   BM_Triangulation  triangulation, pruning and branch extraction of the outline;
//   BM_Fitting        the cylinder fitting of every branch (axes, Douglas-Peucker pieces, Bezier chain);
//   BM_PartBuild      the part build: rings, caps, junction patches, smoothing, normals, skeleton;
//   BM_Smoothing      the least-squares smoothing alone, on the built part's mesh (the meshing
//                     itself is the part build less this);
//   BM_OutlineToPart  all of it, as the sketch view runs it for a new outline.
// Counters: "points" of the outline, "vertices" of the part, and the time per output vertex.
//
// At scale, BM_ScaledPart builds the five-armed star and the humanoid at twice the fixture size
// with the ring spacing that gives parts of about 2k, 5k, 10k and 20k vertices. Its time is the
// whole build (triangulation, fitting, meshing and smoothing); its counters split it per output
// vertex into the stages (the smoothing timed by solving the built part's system again, the
// meshing being the part build less that), and after the runs the growth of each stage with the
// vertex count is fitted as a power of V and printed.
//
// The program's console lines are discarded while the benchmarks run; the report goes to standard
// error.
#include "PartMeshBuilder.h"
#include "PartsAtScale.h"
#include "BenchmarkMain.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "SketchedShape.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const double kScales[] = { 0.5, 1.0, 2.0 };

std::vector<qglviewer::Vec> outline(int kind, int size)
{
    return PartsAtScale::outline(static_cast<PartsAtScale::Outline>(kind), kScales[size]);
}

void label(benchmark::State& state, size_t points)
{
    state.SetLabel(std::string(PartsAtScale::outlineName(static_cast<PartsAtScale::Outline>(state.range(0))))
        + " x" + std::to_string(kScales[state.range(1)]).substr(0, 3));
    state.counters["points"] = static_cast<double>(points);
}

void perVertex(benchmark::State& state, size_t vertices)
{
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["time/vertex"] = benchmark::Counter(static_cast<double>(vertices),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Triangulation(benchmark::State& state)
{
    const std::vector<qglviewer::Vec> points
        = outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::unique_ptr<SketchedShape> sketch = PartsAtScale::analysed(points, false);
        benchmark::DoNotOptimize(sketch->branches.data());
    }
    label(state, points.size());
}

void BM_Fitting(benchmark::State& state)
{
    const std::vector<qglviewer::Vec> points
        = outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::unique_ptr<SketchedShape> sketch = PartsAtScale::analysed(points, false);
    for (auto _ : state) {
        sketch->fitCylinders(0);
        benchmark::ClobberMemory();
    }
    label(state, points.size());
}

void BM_PartBuild(benchmark::State& state)
{
    const std::vector<qglviewer::Vec> points
        = outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::unique_ptr<SketchedShape> sketch = PartsAtScale::analysed(points, true);
    size_t vertices = 0;
    for (auto _ : state) {
        std::unique_ptr<Shape3d> part(generatePartMesh(sketch.get()));
        vertices = part ? part->mesh.n_vertices() : 0;
    }
    label(state, points.size());
    perVertex(state, vertices);
}

void BM_Smoothing(benchmark::State& state)
{
    const std::vector<qglviewer::Vec> points
        = outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::unique_ptr<SketchedShape> sketch = PartsAtScale::analysed(points, true);
    std::unique_ptr<Shape3d> part(generatePartMesh(sketch.get()));
    if (!part) {
        state.SkipWithError("no part");
        return;
    }
    for (auto _ : state) {
        part->leastSquaresSmooth();
        benchmark::ClobberMemory();
    }
    label(state, points.size());
    perVertex(state, part->mesh.n_vertices());
}

void BM_OutlineToPart(benchmark::State& state)
{
    const std::vector<qglviewer::Vec> points
        = outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    size_t vertices = 0;
    for (auto _ : state) {
        std::unique_ptr<SketchedShape> sketch = PartsAtScale::analysed(points, true);
        std::unique_ptr<Shape3d> part(sketch->buildShape3d());
        vertices = part ? part->mesh.n_vertices() : 0;
    }
    label(state, points.size());
    perVertex(state, vertices);
}

// --- Parts at scale ---

const int kScaledKinds[] = { PartsAtScale::FiveArmedStar, PartsAtScale::Humanoid };
const int kTargetVertices[] = { 2000, 5000, 10000, 20000 };
const char* const kStages[] = { "triangulation", "fitting", "meshing", "smoothing" };

void BM_ScaledPart(benchmark::State& state)
{
    const PartsAtScale::Outline kind = static_cast<PartsAtScale::Outline>(state.range(0));
    const double spacing = PartsAtScale::ringSpacingFor(kind, 2.0, static_cast<int>(state.range(1)));
    const double defaultSpacing = settingsForm->ringSpacingSpinBox->value();
    settingsForm->ringSpacingSpinBox->setValue(spacing);
    const std::vector<qglviewer::Vec> points = PartsAtScale::outline(kind, 2.0);
    double stage[4] = { 0.0, 0.0, 0.0, 0.0 };
    size_t vertices = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::unique_ptr<SketchedShape> sketch = PartsAtScale::analysed(points, false);
        const double triangulation = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        sketch->fitCylinders(0);
        const double fitting = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        std::unique_ptr<Shape3d> part(sketch->buildShape3d());
        const double building = millisecondsSince(start);
        state.SetIterationTime((triangulation + fitting + building) / 1000.0);
        if (!part) {
            state.SkipWithError("no part");
            return;
        }
        start = std::chrono::steady_clock::now();
        part->leastSquaresSmooth();
        const double smoothing = millisecondsSince(start);
        vertices = part->mesh.n_vertices();
        stage[0] += triangulation;
        stage[1] += fitting;
        stage[2] += building - smoothing;
        stage[3] += smoothing;
    }
    settingsForm->ringSpacingSpinBox->setValue(defaultSpacing);
    state.SetLabel(std::string(PartsAtScale::outlineName(kind)) + " x2, ring spacing "
        + std::to_string(spacing).substr(0, 5));
    perVertex(state, vertices);
    // Microseconds per output vertex of each stage (its milliseconds times 1000).
    for (int k = 0; k < 4; ++k)
        state.counters[std::string(kStages[k]).substr(0, 4) + " us/v"] = benchmark::Counter(
            1e3 * stage[k] / static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ScaledPart)
    ->ArgsProduct({ { kScaledKinds[0], kScaledKinds[1] },
        { kTargetVertices[0], kTargetVertices[1], kTargetVertices[2], kTargetVertices[3] } })
    ->ArgNames({ "outline", "vertices" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The console report, plus the growth of BM_ScaledPart per outline: the exponent b of a least
// squares fit of time = a V^b over its runs, for the whole build and for each stage.
class GrowthReporter : public benchmark::ConsoleReporter
{
public:
    // In colour only on a terminal.
    GrowthReporter()
        : ConsoleReporter(isatty(STDERR_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_name.function_name != "BM_ScaledPart" || run.error_occurred
                || run.run_type != Run::RT_Iteration)
                continue;
            const auto vertices = run.counters.find("vertices");
            if (vertices == run.counters.end() || !(vertices->second.value > 0.0))
                continue;
            Sample sample;
            sample.vertices = vertices->second.value;
            sample.seconds[0] = run.GetAdjustedRealTime() * 1e-3;
            for (int k = 0; k < 4; ++k) {
                const auto c = run.counters.find(std::string(kStages[k]).substr(0, 4) + " us/v");
                sample.seconds[k + 1]
                    = c == run.counters.end() ? 0.0 : c->second.value * 1e-6 * sample.vertices;
            }
            samples_[run.report_label.substr(0, run.report_label.find(','))].push_back(sample);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& entry : samples_) {
            if (entry.second.size() < 2)
                continue;
            std::ostream& out = GetOutputStream();
            out << "Growth of the build of the " << entry.first << " over " << entry.second.front().vertices
                << "-" << entry.second.back().vertices << " vertices: V^" << exponent(entry.second, 0);
            for (int k = 0; k < 4; ++k)
                out << ", " << kStages[k] << " V^" << exponent(entry.second, k + 1);
            out << "\n";
        }
    }

private:
    struct Sample {
        double vertices;
        // The whole build, then each stage.
        double seconds[5];
    };

    static double exponent(const std::vector<Sample>& samples, int which)
    {
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        int n = 0;
        for (const Sample& s : samples) {
            if (!(s.seconds[which] > 0.0))
                continue;
            const double x = std::log(s.vertices);
            const double y = std::log(s.seconds[which]);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            ++n;
        }
        const double d = n * sxx - sx * sx;
        return n >= 2 && d > 0.0 ? std::round(100.0 * (n * sxy - sx * sy) / d) / 100.0 : 0.0;
    }

    std::map<std::string, std::vector<Sample>> samples_;
};

void everyOutline(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1, 2 } })
        ->ArgNames({ "outline", "size" })
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Triangulation)->Apply(everyOutline);
BENCHMARK(BM_Fitting)->Apply(everyOutline);
BENCHMARK(BM_PartBuild)->Apply(everyOutline);
BENCHMARK(BM_Smoothing)->Apply(everyOutline);
BENCHMARK(BM_OutlineToPart)->Apply(everyOutline);

} // namespace

int main(int argc, char** argv)
{
    GrowthReporter reporter;
    return runBenchmarks(argc, argv, &reporter);
}
