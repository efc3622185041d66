#pragma once

#include "BezierControlPts.h"
#include "LinearCylinderAxis.h"

// The curved axis of a Bezier piece: the cubic Bezier curve (p0, c0, c1, p1). Its end points are
// handles as for a straight axis; the inner control points are the embedded `controlPoints`.
class BezierCylinderAxis : public LinearCylinderAxis
{
public:
    // End points and tangents are borrowed from the branch.
    BezierCylinderAxis(OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, OpenMesh::Vec3d* dir0, OpenMesh::Vec3d* dir1,
        double len0, double len1)
        : LinearCylinderAxis(p0, p1)
        , controlPoints(dir0, dir1, len0, len1, this)
    {
    }

    // The curve through a GL evaluator in 100 segments; appends the axis to drawnDraggables.
    void draw() override;

    BezierControlPts controlPoints;
};

// Draws the cubic Bezier curve of four control points with the one-dimensional GL evaluator,
// 100 line segments.
void drawBezierCurve(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& c0, const OpenMesh::Vec3d& c1,
    const OpenMesh::Vec3d& p1);
