#include "BezierCylinder.h"

#include "RadDragger.h"

#include <GL/gl.h>
#include <cmath>

namespace
{

OpenMesh::Vec3d perpendicular2d(const OpenMesh::Vec3d& v)
{
    return OpenMesh::Vec3d(-v[1], v[0], v[2]);
}

} // namespace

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
    const OpenMesh::Vec3d handles[4] = { p0 + *r0 * w0, p0 - *r0 * w0, p1 + *r1 * w1, p1 - *r1 * w1 };
    const OpenMesh::Vec3d directions[4] = { w0, -w0, w1, -w1 };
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

void BezierCylinder::draw()
{
    const BezierControlPts& controls = bezierAxis()->controlPoints;
    const OpenMesh::Vec3d& p0 = *bezierAxis()->p0;
    const OpenMesh::Vec3d& p1 = *bezierAxis()->p1;
    const OpenMesh::Vec3d c0 = controls.c0();
    const OpenMesh::Vec3d c1 = controls.c1();
    const OpenMesh::Vec3d w0 = perpendicular2d(*controls.dir0);
    const OpenMesh::Vec3d w1 = perpendicular2d(*controls.dir1);

    // The side curves' inner control points lie on the lines from the crossing X of the two end
    // normals through c0 and c1, so the tube narrows or widens towards X as a bent tube does.
    OpenMesh::Vec3d m0 = w0;
    OpenMesh::Vec3d m1 = w1;
    const OpenMesh::Vec3d normalsCross = OpenMesh::cross(w0, w1);
    const double crossSquared = normalsCross.sqrnorm();
    if (std::fabs(OpenMesh::dot(w0, w1)) < 1.0 && crossSquared > 0.0) {
        const double s = OpenMesh::dot(OpenMesh::cross(p1 - p0, w1), normalsCross) / crossSquared;
        const OpenMesh::Vec3d X = p0 + s * w0;
        const double s0 = OpenMesh::dot(w0, X - p0);
        const double s1 = OpenMesh::dot(w1, X - p1);
        // X on an end point gives no direction there: keep the end normals.
        const double tiny = 1e-9;
        if (std::fabs(s0) > tiny && std::fabs(s1) > tiny) {
            m0 = (X - c0) / s0;
            m1 = (X - c1) / s1;
        }
    }
    const double radius0 = *r0;
    const double radius1 = *r1;
    drawBezierCurve(p0 + radius0 * w0, c0 + radius0 * m0, c1 + radius1 * m1, p1 + radius1 * w1);
    drawBezierCurve(p0 - radius0 * w0, c0 - radius0 * m0, c1 - radius1 * m1, p1 - radius1 * w1);

    const OpenMesh::Vec3d ends[4]
        = { p0 + radius0 * w0, p0 - radius0 * w0, p1 + radius1 * w1, p1 - radius1 * w1 };
    glBegin(GL_LINES);
    for (const OpenMesh::Vec3d& end : ends)
        glVertex3dv(end.data());
    glEnd();
    drawnDraggables.push_back(this);
}
