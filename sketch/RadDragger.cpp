/*
 * Turns mouse steps into radius changes: (3, 4) along direction (0.6, 0.8) adds 5.
 */
#include "RadDragger.h"

RadDragger::RadDragger(double* radius, const OpenMesh::Vec3d& direction, int x, int y)
    : PointDragger(x, y)
    , radius(radius)
    , direction(direction)
{
}

void RadDragger::move(int x, int y)
{
    *radius += (x - lastX) * direction[0] + (y - lastY) * direction[1];
    lastX = x;
    lastY = y;
}
