#include "OutlineSimplification.h"

#include "GeometryHelpers.h"

#include <cmath>
#include <utility>

std::vector<OpenMesh::Vec3d> simplifyOutline(
    std::vector<OpenMesh::Vec3d> points, std::vector<qglviewer::Vec> outline)
{
    const size_t n = points.size();
    if (n < 3 || outline.size() < 2)
        return points;
    std::vector<bool> keep(n, false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<size_t, size_t>> ranges { { 0, n - 1 } };
    while (!ranges.empty()) {
        const size_t first = ranges.back().first;
        const size_t last = ranges.back().second;
        ranges.pop_back();
        if (last <= first + 1)
            continue;
        if (segmentAvoidsOutline(points[first], points[last], outline))
            continue;
        const OpenMesh::Vec3d& F = points[first];
        const OpenMesh::Vec3d& L = points[last];
        const double length = (L - F).norm();
        size_t farthest = first + 1;
        double largest = -1.0;
        for (size_t i = first + 1; i < last; ++i) {
            const OpenMesh::Vec3d& p = points[i];
            // Chord ends on one point: the distance from that point.
            const double distance = length > 0.0
                ? std::fabs(((L[0] - F[0]) * (F[1] - p[1]) - (L[1] - F[1]) * (F[0] - p[0])) / length)
                : (p - F).norm();
            if (distance >= largest) {
                largest = distance;
                farthest = i;
            }
        }
        keep[farthest] = true;
        ranges.push_back({ farthest, last });
        ranges.push_back({ first, farthest });
    }
    std::vector<OpenMesh::Vec3d> kept;
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back(points[i]);
    return kept;
}
