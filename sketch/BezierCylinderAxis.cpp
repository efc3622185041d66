/*
 * Draws a cubic Bezier curve as a GL polyline; the axis works out its control points anew for each
 * draw.
 */
#include "BezierCylinderAxis.h"

#include <GL/gl.h>

void drawBezierCurve(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& c0, const OpenMesh::Vec3d& c1,
    const OpenMesh::Vec3d& p1)
{
    GLdouble controls[12];
    const OpenMesh::Vec3d* points[4] = { &p0, &c0, &c1, &p1 };
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            controls[3 * i + k] = (*points[i])[k];
    // Stride 3 and order 4 match the packed array, where point i starts at 3 * i.
    glMap1d(GL_MAP1_VERTEX_3, 0.0, 1.0, 3, 4, controls);
    glEnable(GL_MAP1_VERTEX_3);
    glMapGrid1f(100, 0.0f, 1.0f);
    glEvalMesh1(GL_LINE, 0, 100);
    // The caller's GL state stays as it was: no evaluator is left on.
    glDisable(GL_MAP1_VERTEX_3);
}

void BezierCylinderAxis::draw()
{
    drawBezierCurve(*p0, controlPoints.c0(), controlPoints.c1(), *p1);
    addDrawnDraggable(this);
}
