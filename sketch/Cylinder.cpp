/*
 * Deletes the axis with its piece and turns a mouse position into a radius drag. Handle order
 * carries meaning: entries 0 and 1 change r0, entries 2 and 3 change r1.
 */
#include "Cylinder.h"

#include "RadDragger.h"

Cylinder::~Cylinder()
{
    delete axis;
}

PointDragger* Cylinder::pickRadiusHandle(const OpenMesh::Vec3d (&handles)[4],
    const OpenMesh::Vec3d (&directions)[4], double x, double y, double& maxDist)
{
    const OpenMesh::Vec3d mouse(x, y, 0.0);
    int hit = -1;
    for (int i = 0; i < 4; ++i) {
        const double distance = (mouse - handles[i]).norm();
        if (distance < maxDist) {
            maxDist = distance;
            hit = i;
        }
    }
    if (hit < 0)
        return nullptr;
    return new RadDragger(hit < 2 ? r0 : r1, directions[hit], x, y);
}
