#include "Polyline3T.h"

OpenMesh::Vec3d segmentOffset(const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b)
{
    const OpenMesh::Vec3d d = b - a;
    const double t = ((p - a) | d) / (d | d);
    if (t >= 0.0 && t <= 1.0)
        return (p - a) - t * d;
    // Beyond an end, or a segment without length (t is then not a number).
    const OpenMesh::Vec3d fromA = p - a;
    const OpenMesh::Vec3d fromB = p - b;
    return fromA.sqrnorm() < fromB.sqrnorm() ? fromA : fromB;
}
