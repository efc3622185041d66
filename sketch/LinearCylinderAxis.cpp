/*
 * Makes both ends of a straight axis draggable, handing the dragger the borrowed point itself so
 * that a drag moves the branch's sample.
 */
#include "LinearCylinderAxis.h"

#include "PtDragger.h"

#include <GL/gl.h>

PointDragger* LinearCylinderAxis::pick(int x, int y, double& maxDist)
{
    const OpenMesh::Vec3d mouse(x, y, 0.0);
    OpenMesh::Vec3d* hit = nullptr;
    for (OpenMesh::Vec3d* end : { p0, p1 }) {
        const double distance = (mouse - *end).norm();
        // Strict against the distance p0 may just have lowered, so p0 wins a tie.
        if (distance < maxDist) {
            maxDist = distance;
            hit = end;
        }
    }
    return hit ? new PtDragger<OpenMesh::Vec3d>(hit, x, y) : nullptr;
}

void LinearCylinderAxis::draw()
{
    glBegin(GL_LINES);
    glVertex3dv(p0->data());
    glVertex3dv(p1->data());
    glEnd();
    addDrawnDraggable(this);
}
