// Snapping a flat loop onto the triangle grid, and a whole junction fill (snap, patch, solves).
#include "GridMeshAdaptor.h"
#include "MeshStroke.h"
#include "Shape3d.h"
#include "TriangleGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

// Times the grid snap alone and then a whole junction fill, both on ellipses with half-axes 10 and
// 6 sampled at n equal angles. The snap takes a closed MeshStroke; the fill takes two vertex loops
// of a mesh that is rebuilt for each iteration.
MeshStroke circle(int n)
{
    MeshStroke stroke(nullptr);
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        stroke.append(MeshStrokeToken(OpenMesh::Vec3d(10 * std::cos(a), 6 * std::sin(a), 0), k));
    }
    stroke.closed = true;
    stroke.computeCentroid();
    return stroke;
}

void BM_SnapStroke(benchmark::State& state)
{
    const MeshStroke stroke = circle(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new grid for each pass, so no snap starts from what an earlier one left; its
        // construction is timed too.
        TriangleGrid grid;
        benchmark::DoNotOptimize(grid.snapStroke(stroke));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SnapStroke)
    ->Arg(24)
    ->Arg(60)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1600)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_GridFillJunction(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The fill reports its snap on standard output; keep that out of the results.
    std::fflush(stdout);
    // Keeps the real standard output so that it can be put back for the benchmark report.
    const int savedOutput = dup(1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    for (auto _ : state) {
        // The fill gets a mutable shape, so each pass builds its own with the clock stopped.
        state.PauseTiming();
        Shape3d shape;
        std::vector<int> loops[2];
        for (int side = 0; side < 2; ++side) {
            for (int k = 0; k < n; ++k) {
                const double a = 2.0 * M_PI * k / n;
                loops[side].push_back(
                    shape.addVertex(OpenMesh::Vec3d(10 * std::cos(a), 6 * std::sin(a), side ? 1.0 : -1.0))
                        .idx());
            }
        }
        // Joins the loops, at z -1 and 1, by a band of 2n triangles, leaving both ends open. The
        // modulo closes the ring: with n = 24, k = 23 pairs with j = 0, giving 48 triangles.
        for (int k = 0; k < n; ++k) {
            const int j = (k + 1) % n;
            shape.mesh.add_face(TriMesh::VertexHandle(loops[0][k]), TriMesh::VertexHandle(loops[0][j]),
                TriMesh::VertexHandle(loops[1][j]));
            shape.mesh.add_face(TriMesh::VertexHandle(loops[0][k]), TriMesh::VertexHandle(loops[1][j]),
                TriMesh::VertexHandle(loops[1][k]));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(gridFillJunction(&shape, loops[0], loops[1], 1));
    }
    // Flush before restoring, or text still buffered would come out in the report.
    std::fflush(stdout);
    dup2(savedOutput, 1);
    close(quiet);
    close(savedOutput);
}
BENCHMARK(BM_GridFillJunction)->Arg(24)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
