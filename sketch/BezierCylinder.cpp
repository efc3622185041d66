/*
 * Places the radius handles and the outline of a curved tube piece. pick() and draw() both work
 * afresh from the shared end points, radii and tangents. sideCurves() turns these into two cubic
 * control polygons, whose first and last points are the handle positions used in pick(), so the
 * drawn corners are what the mouse grabs.
 */
#include "BezierCylinder.h"

#include "GeometryHelpers.h"

#include <GL/gl.h>
#include <cmath>

BezierCylinder::BezierCylinder(OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, double* r0, double* r1,
    OpenMesh::Vec3d* dir0, OpenMesh::Vec3d* dir1, double len0, double len1)
    : Cylinder(new BezierCylinderAxis(p0, p1, dir0, dir1, len0, len1), r0, r1)
{
}

PointDragger* BezierCylinder::pick(int x, int y, double& maxDist)
{
    const BezierControlPts& controls = bezierAxis()->controlPoints;
    const OpenMesh::Vec3d w0 = perpendicular2d(*controls.dir0);
    const OpenMesh::Vec3d w1 = perpendicular2d(*controls.dir1);
    const OpenMesh::Vec3d& p0 = *bezierAxis()->p0;
    const OpenMesh::Vec3d& p1 = *bezierAxis()->p1;
    // pickRadiusHandle() ties entries 0 and 1 to r0 and entries 2 and 3 to r1, so both arrays must
    // keep this order.
    const OpenMesh::Vec3d handles[4] = { p0 + *r0 * w0, p0 - *r0 * w0, p1 + *r1 * w1, p1 - *r1 * w1 };
    const OpenMesh::Vec3d directions[4] = { w0, -w0, w1, -w1 };
    return pickRadiusHandle(handles, directions, x, y, maxDist);
}

void BezierCylinder::sideCurves(OpenMesh::Vec3d left[4], OpenMesh::Vec3d right[4]) const
{
    const BezierControlPts& controls = bezierAxis()->controlPoints;
    const OpenMesh::Vec3d& p0 = *bezierAxis()->p0;
    const OpenMesh::Vec3d& p1 = *bezierAxis()->p1;
    const OpenMesh::Vec3d c0 = controls.c0();
    const OpenMesh::Vec3d c1 = controls.c1();
    const OpenMesh::Vec3d w0 = perpendicular2d(*controls.dir0);
    const OpenMesh::Vec3d w1 = perpendicular2d(*controls.dir1);

    // Inside, the sides follow the lines from X, where the end normals cross, through the control
    // points, so the tube narrows towards X as a bent tube does.
    OpenMesh::Vec3d m0 = w0;
    OpenMesh::Vec3d m1 = w1;
    const OpenMesh::Vec3d normalsCross = OpenMesh::cross(w0, w1);
    const double crossSquared = normalsCross.sqrnorm();
    // Parallel end normals have no single crossing point; the offsets then stay w0 and w1, and a
    // division by zero is avoided.
    if (std::fabs(OpenMesh::dot(w0, w1)) < 1.0 && crossSquared > 0.0) {
        const double s = OpenMesh::dot(OpenMesh::cross(p1 - p0, w1), normalsCross) / crossSquared;
        const OpenMesh::Vec3d X = p0 + s * w0;
        const double s0 = OpenMesh::dot(w0, X - p0);
        const double s1 = OpenMesh::dot(w1, X - p1);
        const double tiny = 1e-9;
        if (std::fabs(s0) > tiny && std::fabs(s1) > tiny) {
            // The scale makes the offset reach X when the radius equals s0. With p0 (0, 0), w0 (0,
            // 1), X (0, 10) and c0 (2, 0), m0 is (-0.2, 1), so radius 2 puts left[1] at (1.6, 2).
            m0 = (X - c0) / s0;
            m1 = (X - c1) / s1;
        }
    }
    const double radius0 = *r0;
    const double radius1 = *r1;
    left[0] = p0 + radius0 * w0;
    left[1] = c0 + radius0 * m0;
    left[2] = c1 + radius1 * m1;
    left[3] = p1 + radius1 * w1;
    right[0] = p0 - radius0 * w0;
    right[1] = c0 - radius0 * m0;
    right[2] = c1 - radius1 * m1;
    right[3] = p1 - radius1 * w1;
}

void BezierCylinder::draw()
{
    OpenMesh::Vec3d left[4], right[4];
    sideCurves(left, right);
    drawBezierCurve(left[0], left[1], left[2], left[3]);
    drawBezierCurve(right[0], right[1], right[2], right[3]);
    glBegin(GL_LINES);
    glVertex3dv(left[0].data());
    glVertex3dv(right[0].data());
    glVertex3dv(left[3].data());
    glVertex3dv(right[3].data());
    glEnd();
    addDrawnDraggable(this);
}
