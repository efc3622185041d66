/*
 * Smooths the mesh with one sparse least-squares solve for all vertices, balancing each vertex's
 * pull towards its neighbours' mean against its weighted pull to its current point. x, y and z
 * share the matrix as three right-hand sides.
 */
#include "LeastSquares.h"
#include "Shape3d.h"

#include <cstdio>

void Shape3d::leastSquaresSmooth()
{
    leastSquaresSmooth(LeastSquaresMethod());
}

void Shape3d::leastSquaresSmooth(const LeastSquaresMethod& method)
{
    const int n = static_cast<int>(mesh.n_vertices());
    if (n == 0)
        return;

    // Rows 0 .. n-1: the umbrella Laplacian of vertex i; rows n .. 2n-1: its positional row.
    CholmodCommon common;
    SparseLeastSquares system(common, 2 * n, n, 3);
    for (int i = 0; i < n; ++i) {
        const TriMesh::VertexHandle vh(i);
        const double valence = static_cast<double>(mesh.valence(vh));
        // With valence 4 each neighbour gets -0.25, cancelling the diagonal 1; an isolated vertex
        // never reaches the division.
        for (TriMesh::ConstVertexOHalfedgeIter h = mesh.cvoh_iter(vh); h.is_valid(); ++h)
            system.addEntry(i, mesh.to_vertex_handle(*h).idx(), -1.0 / valence);
        system.addEntry(i, i, 1.0);
    }
    for (int i = 0; i < n; ++i) {
        const TriMesh::VertexHandle vh(i);
        const double w = mesh.property(positionWeightHandle, vh);
        const OpenMesh::Vec3d& p = mesh.point(vh);
        // Scaling both sides by w makes the squared error count w * w: weight 2 holds four times
        // as hard as 1, and 0 not at all.
        system.addEntry(n + i, i, w);
        for (int c = 0; c < 3; ++c)
            system.setRightHandSide(n + i, c, w * p[c]);
    }

    system.setMethod(method);
    const LeastSquaresStatus status = system.solveNormalEquations();
    // Points are written only after a successful solve, so a failure leaves the mesh as it was.
    if (status != LeastSquaresStatus::Solved) {
        std::printf("Smoothing failed: %s\n", leastSquaresStatusText(status));
        return;
    }
    for (int i = 0; i < n; ++i)
        mesh.point(TriMesh::VertexHandle(i))
            = OpenMesh::Vec3d(system.solution(i, 0), system.solution(i, 1), system.solution(i, 2));
}
