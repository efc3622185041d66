// Least-squares smoothing of a closed tube of rings, the shape of a part's limb.
#include "Shape3d.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

} // namespace

BENCHMARK_MAIN();
