#include "ControlPointDragger.h"

ControlPointDragger::ControlPointDragger(
    double* length, OpenMesh::Vec3d* direction, bool subtract, int x, int y)
    : PointDragger(x, y)
    , length(length)
    , direction(direction)
    , subtract(subtract)
{
}

void ControlPointDragger::move(int x, int y)
{
    const OpenMesh::Vec3d motion(x - lastX, y - lastY, 0.0);
    OpenMesh::Vec3d handle = *length * *direction;
    handle = subtract ? handle - motion : handle + motion;
    const double newLength = handle.norm();
    *length = newLength;
    // Without a length there is no direction to take; the old tangent stays a unit vector.
    if (newLength > 1e-12)
        *direction = handle / newLength;
    lastX = x;
    lastY = y;
}
