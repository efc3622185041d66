/*
 * Sets z to 0 in each point before measuring, so depth has no influence on a pick. The two
 * searches start their best distance at the limit and keep an index that stays -1 until a
 * candidate beats it, while parameterOnSegment locates a point along a single segment.
 */
#include "ScreenPicking.h"

#include "GeometryHelpers.h"

namespace
{

OpenMesh::Vec3d flat(const OpenMesh::Vec3d& p)
{
    return OpenMesh::Vec3d(p[0], p[1], 0.0);
}

} // namespace

int nearestPointWithin(const std::vector<OpenMesh::Vec3d>& points, const OpenMesh::Vec3d& m, double limit)
{
    int nearest = -1;
    double best = limit;
    for (size_t i = 0; i < points.size(); ++i) {
        const double d = (flat(points[i]) - flat(m)).norm();
        // With limit 10, distances 12, 7 and 7 give index 1.
        if (d < best) {
            best = d;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

int nearestSegmentWithin(const std::vector<std::pair<OpenMesh::Vec3d, OpenMesh::Vec3d>>& segments,
    const OpenMesh::Vec3d& m, double limit)
{
    int nearest = -1;
    double best = limit;
    for (size_t i = 0; i < segments.size(); ++i) {
        const double d = pointSegmentDistance(flat(m), flat(segments[i].first), flat(segments[i].second));
        if (d < best) {
            best = d;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

bool parameterOnSegment(
    const OpenMesh::Vec3d& s0, const OpenMesh::Vec3d& s1, const OpenMesh::Vec3d& m, double* t)
{
    const OpenMesh::Vec3d a = flat(s0);
    const OpenMesh::Vec3d b = flat(s1);
    const OpenMesh::Vec3d p = flat(m);
    const OpenMesh::Vec3d d = b - a;
    const double length = d.norm();
    // A negative dot product means p lies past b or before a. For a = (0, 0), b = (10, 0), p = (4,
    // 3) they are 60 and 40, the closest point is (4, 0) and t is 0.4. On refusal *t is left
    // unwritten.
    if (!(length > 0.0) || (b - p).dot(d) < 0.0 || (p - a).dot(d) < 0.0)
        return false;
    *t = (closestPointOnSegment(p, a, b) - a).norm() / length;
    return true;
}
