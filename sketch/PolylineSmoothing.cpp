/*
 * Solves the smoothing equations in linear time by elimination and back substitution, with one
 * template serving points and scalars.
 */
#include "PolylineSmoothing.h"

namespace
{

// One forward and one backward sweep of the tridiagonal system.
template <class Value> void smooth(std::vector<Value>& p, double alpha)
{
    const size_t n = p.size();
    if (n < 3)
        return;
    const double c = (1.0 - alpha) / 2.0;
    std::vector<Value> r(n);
    std::vector<double> g(n, 0.0);
    r[0] = p[0];
    for (size_t i = 1; i + 1 < n; ++i) {
        // Eliminating x[i - 1] leaves x[i] = r[i] + g[i] * x[i + 1]. For alpha = 0, g runs 0, 1/2,
        // 2/3.
        const double denominator = 1.0 - c * g[i - 1];
        r[i] = (alpha * p[i] + c * r[i - 1]) / denominator;
        g[i] = c / denominator;
    }
    // Runs backwards because p[i + 1] must already be final; p[n - 1] is the fixed end.
    for (size_t i = n - 2; i >= 1; --i)
        p[i] = r[i] + g[i] * p[i + 1];
}

} // namespace

void smoothPolyline(std::vector<OpenMesh::Vec3d>& points, double alpha)
{
    smooth(points, alpha);
}

void smoothSequence(std::vector<double>& values, double alpha)
{
    smooth(values, alpha);
}
