// Least-squares smoothing: of a closed tube of rings, the shape of a part's limb
// (BM_LeastSquaresSmooth), and of built parts with each way of factoring the system
// (BM_PartSmoothing), which is how the default factorisation method was chosen: the humanoid at
// twice the fixture size with the ring spacing for about 2k, 5k, 10k and 20k vertices, and at the
// fixture size with the default spacing (about 400 vertices).
#include "LeastSquares.h"
#include "PartsAtScale.h"
#include "BenchmarkMain.h"
#include "SettingsForm.h"
#include "Shape3d.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

void buildClosedTube(Shape3d& shape, int ringPoints, int rings)
{
    std::vector<std::vector<TriMesh::VertexHandle>> handles(static_cast<size_t>(rings));
    for (int k = 0; k < rings; ++k) {
        for (int i = 0; i < ringPoints; ++i) {
            const double a = 2.0 * M_PI * i / ringPoints;
            const double r = 1.0 + 0.05 * std::sin(5.0 * a + k);
            const TriMesh::VertexHandle vh
                = shape.addVertex(OpenMesh::Vec3d(0.3 * k, r * std::cos(a), r * std::sin(a)));
            shape.mesh.property(shape.positionWeightHandle, vh) = 1.0;
            handles[static_cast<size_t>(k)].push_back(vh);
        }
    }
    for (int k = 0; k + 1 < rings; ++k) {
        for (int i = 0; i < ringPoints; ++i) {
            const int j = (i + 1) % ringPoints;
            const auto& a = handles[static_cast<size_t>(k)];
            const auto& b = handles[static_cast<size_t>(k + 1)];
            shape.mesh.add_face(a[i], a[j], b[j]);
            shape.mesh.add_face(a[i], b[j], b[i]);
        }
    }
    // Close both ends with a fan round a tip vertex.
    const TriMesh::VertexHandle start = shape.addVertex(OpenMesh::Vec3d(-0.3, 0, 0));
    const TriMesh::VertexHandle end = shape.addVertex(OpenMesh::Vec3d(0.3 * rings, 0, 0));
    for (int i = 0; i < ringPoints; ++i) {
        const int j = (i + 1) % ringPoints;
        shape.mesh.add_face(handles.front()[j], handles.front()[i], start);
        shape.mesh.add_face(handles.back()[i], handles.back()[j], end);
    }
}

void BM_LeastSquaresSmooth(benchmark::State& state)
{
    Shape3d shape;
    buildClosedTube(shape, 32, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        shape.leastSquaresSmooth();
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = static_cast<double>(shape.mesh.n_vertices());
}
BENCHMARK(BM_LeastSquaresSmooth)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

// The ways of factoring compared; the first is the default.
struct NamedMethod {
    const char* name;
    LeastSquaresMethod method;
};

std::vector<NamedMethod> methods()
{
    typedef LeastSquaresMethod M;
    std::vector<NamedMethod> list(8);
    list[0].name = "default";
    list[1].name = "AtA by the library";
    list[1].method.normalMatrix = M::NormalMatrix::Transpose;
    list[2].name = "simplicial";
    list[2].method.factorisation = M::Factorisation::Simplicial;
    list[3].name = "supernodal";
    list[3].method.factorisation = M::Factorisation::Supernodal;
    list[4].name = "library's orderings";
    list[4].method.ordering = M::Ordering::LibraryDefault;
    list[5].name = "METIS";
    list[5].method.ordering = M::Ordering::Metis;
    list[6].name = "library's threads";
    list[6].method.threads = 0;
    list[7].name = "library's supernodes";
    list[7].method.supernodes = M::Supernodes::LibraryDefault;
    return list;
}

// The built part for a vertex count (0: the fixture size at the default spacing), kept for the
// whole run; the smoothing moves its points, which changes nothing in the system's structure.
Shape3d* partOf(int vertices)
{
    static std::map<int, std::unique_ptr<Shape3d>> parts;
    std::unique_ptr<Shape3d>& part = parts[vertices];
    if (!part) {
        const double scale = vertices > 0 ? 2.0 : 1.0;
        const double spacing = vertices > 0
            ? PartsAtScale::ringSpacingFor(PartsAtScale::Humanoid, scale, vertices)
            : settingsForm->ringSpacingSpinBox->value();
        part = PartsAtScale::part(PartsAtScale::Humanoid, scale, spacing);
    }
    return part.get();
}

void BM_PartSmoothing(benchmark::State& state)
{
    Shape3d* part = partOf(static_cast<int>(state.range(0)));
    if (!part) {
        state.SkipWithError("no part");
        return;
    }
    const NamedMethod method = methods()[static_cast<size_t>(state.range(1))];
    for (auto _ : state) {
        part->leastSquaresSmooth(method.method);
        benchmark::ClobberMemory();
    }
    const double vertices = static_cast<double>(part->mesh.n_vertices());
    state.SetLabel(method.name);
    state.counters["vertices"] = vertices;
    state.counters["time/vertex"] = benchmark::Counter(
        vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PartSmoothing)
    ->ArgsProduct({ { 0, 2000, 5000, 10000, 20000 }, { 0, 1, 2, 3, 4, 5, 6, 7 } })
    ->ArgNames({ "vertices", "method" })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
