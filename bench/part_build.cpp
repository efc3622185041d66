// Outline to part, step by step, for ellipses, three- and five-armed stars and a humanoid at three
// sizes (half, once and twice the size of the test fixtures, outline points 5 pixels apart, so the
// point count grows with the size):
//   BM_Triangulation  triangulation, pruning and branch extraction of the outline;
//   BM_Fitting        the cylinder fitting of every branch (axes, Douglas-Peucker pieces, Bezier chain);
//   BM_PartBuild      the part build: rings, caps, junction patches, smoothing, normals, skeleton;
//   BM_Smoothing      the least-squares smoothing alone, on the built part's mesh (the meshing
//                     itself is the part build less this);
//   BM_OutlineToPart  all of it, as the sketch view runs it for a new outline.
// Counters: "points" of the outline, "vertices" of the part, and the time per output vertex. The
// program's console lines are discarded while the benchmarks run; the report goes to standard
// error.
#include "OutlineFixtures.h"
#include "PartMeshBuilder.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "SketchedShape.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

const double pi = 3.14159265358979323846;
const double kScales[] = { 0.5, 1.0, 2.0 };

std::vector<qglviewer::Vec> ellipse(double s)
{
    const double a = 150.0 * s;
    const double b = 40.0 * s;
    // Ramanujan's perimeter, for points about 5 apart.
    const double perimeter = pi * (3.0 * (a + b) - std::sqrt((3.0 * a + b) * (a + 3.0 * b)));
    return OutlineFixtures::ellipse(a, b, static_cast<int>(std::lround(perimeter / 5.0)));
}

std::vector<qglviewer::Vec> star(int arms, double s)
{
    std::vector<OutlineFixtures::Arm> list;
    for (int k = 0; k < arms; ++k)
        list.push_back({ pi / 2.0 + k * 2.0 * pi / arms, 140.0 * s, 20.0 * s });
    return OutlineFixtures::armedOutline(list, 5.0);
}

std::vector<qglviewer::Vec> humanoid(double s)
{
    const double degree = pi / 180.0;
    return OutlineFixtures::armedOutline(
        { { 90.0 * degree, 70.0 * s, 28.0 * s }, { 10.0 * degree, 150.0 * s, 14.0 * s },
            { 170.0 * degree, 150.0 * s, 14.0 * s }, { 250.0 * degree, 170.0 * s, 18.0 * s },
            { 290.0 * degree, 170.0 * s, 18.0 * s } },
        5.0);
}

std::vector<qglviewer::Vec> outline(int kind, int size)
{
    const double s = kScales[size];
    switch (kind) {
    case 0:
        return ellipse(s);
    case 1:
        return star(3, s);
    case 2:
        return star(5, s);
    default:
        return humanoid(s);
    }
}

const char* const kKinds[] = { "ellipse", "three-armed star", "five-armed star", "humanoid" };

void label(benchmark::State& state, size_t points)
{
    state.SetLabel(
        std::string(kKinds[state.range(0)]) + " x" + std::to_string(kScales[state.range(1)]).substr(0, 3));
    state.counters["points"] = static_cast<double>(points);
}

void perVertex(benchmark::State& state, size_t vertices)
{
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["time/vertex"] = benchmark::Counter(static_cast<double>(vertices),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::unique_ptr<SketchedShape> analysed(const std::vector<qglviewer::Vec>& points, bool fit)
{
    std::unique_ptr<SketchedShape> sketch(new SketchedShape(nullptr, points));
    if (sketch->triangulatePolygon() && sketch->pruneTriangulation() && !sketch->singleJunction) {
        sketch->extractBranches();
        if (fit)
            sketch->fitCylinders(0);
    }
    return sketch;
}

void BM_Triangulation(benchmark::State& state)
{
    const std::vector<qglviewer::Vec> points
        = outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::unique_ptr<SketchedShape> sketch = analysed(points, false);
        benchmark::DoNotOptimize(sketch->branches.data());
    }
    label(state, points.size());
}

void BM_Fitting(benchmark::State& state)
{
    const std::vector<qglviewer::Vec> points
        = outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::unique_ptr<SketchedShape> sketch = analysed(points, false);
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
    std::unique_ptr<SketchedShape> sketch = analysed(points, true);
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
    std::unique_ptr<SketchedShape> sketch = analysed(points, true);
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
        std::unique_ptr<SketchedShape> sketch = analysed(points, true);
        std::unique_ptr<Shape3d> part(sketch->buildShape3d());
        vertices = part ? part->mesh.n_vertices() : 0;
    }
    label(state, points.size());
    perVertex(state, vertices);
}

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qSetGlobalQHashSeed(0);
    QApplication application(argc, argv);
    // The builds read the settings form: its defaults, as at start-up.
    ScopedSettingsForm settings;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Keep the builds' console lines out of the report.
    std::fflush(stdout);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
        dup2(quiet, STDOUT_FILENO);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
