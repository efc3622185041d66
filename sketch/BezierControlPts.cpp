/*
 * Computes, picks and draws the inner control points of a Bezier axis. c0() and c1() rebuild the
 * positions on each call, so a drag that changes a length or tangent shows at the next pick or
 * draw.
 */
#include "BezierControlPts.h"

#include "BezierCylinderAxis.h"
#include "ControlPointDragger.h"

#include <GL/gl.h>

OpenMesh::Vec3d BezierControlPts::c0() const
{
    return *owner->p0 + len0 * *dir0;
}

OpenMesh::Vec3d BezierControlPts::c1() const
{
    return *owner->p1 - len1 * *dir1;
}

PointDragger* BezierControlPts::pick(int x, int y, double& maxDist)
{
    const OpenMesh::Vec3d mouse(x, y, 0.0);
    int hit = -1;
    const OpenMesh::Vec3d handles[2] = { c0(), c1() };
    for (int i = 0; i < 2; ++i) {
        // A hit lowers maxDist, so at equal distances c0 keeps the hit.
        const double distance = (mouse - handles[i]).norm();
        if (distance < maxDist) {
            maxDist = distance;
            hit = i;
        }
    }
    // The dragger writes through these pointers, so it must not outlive this object or the
    // tangents.
    if (hit == 0)
        return new ControlPointDragger(&len0, dir0, false, x, y);
    if (hit == 1)
        return new ControlPointDragger(&len1, dir1, true, x, y);
    return nullptr;
}

void BezierControlPts::draw()
{
    const OpenMesh::Vec3d first = c0();
    const OpenMesh::Vec3d second = c1();
    glBegin(GL_LINES);
    glVertex3dv(owner->p0->data());
    glVertex3dv(first.data());
    glVertex3dv(second.data());
    glVertex3dv(owner->p1->data());
    glEnd();
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    glVertex3dv(first.data());
    glVertex3dv(second.data());
    glEnd();
    addDrawnDraggable(this);
}
