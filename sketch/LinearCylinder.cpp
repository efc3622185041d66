/*
 * Gives a straight cylinder piece its radii, its mouse handles and its drawing. Picking and
 * drawing both work out the handle points afresh from the axis ends and radii, so a dragged sample
 * or radius shows at the next call. They use the normal turned from the current axis, not the
 * stored one, which stays as the fitter gave it.
 */
#include "LinearCylinder.h"


#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

LinearCylinder::LinearCylinder(
    double r0, double r1, OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, const OpenMesh::Vec3d& normal)
    : Cylinder(new LinearCylinderAxis(p0, p1), new double(r0), new double(r1))
    , normal(normal)
{
}

LinearCylinder::LinearCylinder(
    double r, OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, const OpenMesh::Vec3d& normal)
    : Cylinder(new LinearCylinderAxis(p0, p1), nullptr, nullptr)
    , normal(normal)
{
    // Both pointers name one double, so a write through either changes both ends; the destructor
    // relies on this equality.
    r0 = r1 = new double(r);
}

LinearCylinder::~LinearCylinder()
{
    // With a shared radius r0 is skipped here, or the same double would be deleted twice.
    if (r0 != r1)
        delete r0;
    delete r1;
}

OpenMesh::Vec3d LinearCylinder::handleNormal() const
{
    const OpenMesh::Vec3d d = *linearAxis()->p1 - *linearAxis()->p0;
    const double length = d.norm();
    // With a zero normal the two handles of an end fall on its axis point, and no division by zero
    // occurs.
    if (length == 0.0)
        return OpenMesh::Vec3d(0.0, 0.0, 0.0);
    return OpenMesh::Vec3d(-d[1], d[0], 0.0) / length;
}

PointDragger* LinearCylinder::pick(int x, int y, double& maxDist)
{
    const OpenMesh::Vec3d n = handleNormal();
    const OpenMesh::Vec3d& p0 = *linearAxis()->p0;
    const OpenMesh::Vec3d& p1 = *linearAxis()->p1;
    const OpenMesh::Vec3d handles[4] = { p0 + *r0 * n, p0 - *r0 * n, p1 + *r1 * n, p1 - *r1 * n };
    const OpenMesh::Vec3d directions[4] = { n, -n, n, -n };
    return pickRadiusHandle(handles, directions, x, y, maxDist);
}

void LinearCylinder::draw()
{
    const OpenMesh::Vec3d n = handleNormal();
    const OpenMesh::Vec3d& p0 = *linearAxis()->p0;
    const OpenMesh::Vec3d& p1 = *linearAxis()->p1;
    // The p1 corners run minus then plus, the reverse of pick, so that the quad goes round its
    // edge; in pick's order two sides would cross.
    const OpenMesh::Vec3d corners[4] = { p0 + *r0 * n, p0 - *r0 * n, p1 - *r1 * n, p1 + *r1 * n };
    glBegin(GL_QUADS);
    for (const OpenMesh::Vec3d& corner : corners)
        glVertex3dv(corner.data());
    glEnd();
    addDrawnDraggable(this);
}

void LinearCylinder::drawCaps()
{
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    const OpenMesh::Vec3d* ends[2] = { linearAxis()->p0, linearAxis()->p1 };
    const double radii[2] = { *r0, *r1 };
    for (int i = 0; i < 2; ++i) {
        glPushMatrix();
        glTranslatef(static_cast<float>((*ends[i])[0]), static_cast<float>((*ends[i])[1]), 0.0f);
        // A radius dragged across the axis is negative; its disk is as wide.
        gluDisk(quadric, 0.0, std::fabs(radii[i]), 30, 1);
        glPopMatrix();
    }
    gluDeleteQuadric(quadric);
}
