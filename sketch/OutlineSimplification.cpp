/*
 * Thins a polyline by replacing runs of points with straight chords wherever the chord stays clear
 * of the outline. A chord that meets the outline is split at the point farthest from it, and both
 * halves are tried again. Distance only chooses where to split; the crossing test alone decides
 * whether to.
 */
#include "OutlineSimplification.h"

#include <cmath>
#include <utility>

namespace
{

// Whether the segments p0 p1 and q0 q1 meet, ends included, in single precision; parallel and
// degenerate segments never do.
bool segmentIntersection2d(
    const qglviewer::Vec& p0, const qglviewer::Vec& p1, const qglviewer::Vec& q0, const qglviewer::Vec& q1)
{
    const float dpx = static_cast<float>(p1.x) - static_cast<float>(p0.x);
    const float dpy = static_cast<float>(p1.y) - static_cast<float>(p0.y);
    const float dqx = static_cast<float>(q1.x) - static_cast<float>(q0.x);
    const float dqy = static_cast<float>(q1.y) - static_cast<float>(q0.y);
    const float den = dqy * dpx - dqx * dpy;
    if (std::fabs(den) <= 1e-9f)
        return false;
    const float ox = static_cast<float>(q0.x) - static_cast<float>(p0.x);
    const float oy = static_cast<float>(q0.y) - static_cast<float>(p0.y);
    // s and u are the fractions along p and q where the two lines meet. For p from (0, 0) to (4,
    // 0) and q from (1, -1) to (1, 3), den is 16 and both are 0.25, so the segments meet.
    const float s = (dqy * ox - dqx * oy) / den;
    const float u = (dpy * ox - dpx * oy) / den;
    return s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// Whether the segment a b, taken at z = 0, crosses no edge of the closed outline.
bool segmentAvoidsOutline(
    const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b, const std::vector<qglviewer::Vec>& outline)
{
    const qglviewer::Vec p0(static_cast<float>(a[0]), static_cast<float>(a[1]), 0.0f);
    const qglviewer::Vec p1(static_cast<float>(b[0]), static_cast<float>(b[1]), 0.0f);
    for (size_t i = 0; i + 1 < outline.size(); ++i)
        if (segmentIntersection2d(p0, p1, outline[i], outline[i + 1]))
            return false;
    // The loop stops at the last stored point, so the closing edge is tested here; back() and
    // front() need the non-empty outline that simplifyOutline ensures.
    return !segmentIntersection2d(p0, p1, outline.back(), outline.front());
}

} // namespace

std::vector<OpenMesh::Vec3d> simplifyOutline(
    std::vector<OpenMesh::Vec3d> points, std::vector<qglviewer::Vec> outline)
{
    const size_t n = points.size();
    if (n < 3 || outline.size() < 2)
        return points;
    std::vector<bool> keep(n, false);
    keep.front() = keep.back() = true;
    // Index ranges still to be tried, used as a stack in place of recursion; both ends of each
    // range are already marked as kept.
    std::vector<std::pair<size_t, size_t>> ranges { { 0, n - 1 } };
    while (!ranges.empty()) {
        const size_t first = ranges.back().first;
        const size_t last = ranges.back().second;
        ranges.pop_back();
        // Neighbouring points have nothing between them to split at, so the range ends here
        // without a crossing test.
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
            // Starting from -1, even a point on the chord (distance 0) is taken; at equal
            // distances the later point wins.
            if (distance >= largest) {
                largest = distance;
                farthest = i;
            }
        }
        keep[farthest] = true;
        // Both halves share the split point and are shorter than the range, so the loop ends.
        ranges.push_back({ farthest, last });
        ranges.push_back({ first, farthest });
    }
    std::vector<OpenMesh::Vec3d> kept;
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back(points[i]);
    return kept;
}
