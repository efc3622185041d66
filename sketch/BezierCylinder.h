#pragma once

#include "BezierCylinderAxis.h"
#include "Cylinder.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

// A curved piece of a branch's Bezier chain: a tube of varying radius round a cubic Bezier axis.
// Its radii and tangents are entries of the branch's Bezier lists, shared with the neighbouring
// piece, so dragging a handle where two pieces meet changes both.
class BezierCylinder : public Cylinder
{
public:
    // Every pointer is borrowed from the branch (axis samples, radius and tangent list entries);
    // `len0` and `len1` are the control handle lengths.
    BezierCylinder(OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, double* r0, double* r1, OpenMesh::Vec3d* dir0,
        OpenMesh::Vec3d* dir1, double len0, double len1);

    // The axis this piece made (the same object as `axis`).
    BezierCylinderAxis* bezierAxis() const { return static_cast<BezierCylinderAxis*>(axis); }

    // Handles p0 +- r0 w0 and p1 +- r1 w1, with w the tangent turned a quarter turn counter-
    // clockwise; a hit gives a RadDragger on that end's radius, outwards.
    PointDragger* pick(int x, int y, double& maxDist) override;
    // The tube's two side curves and the lines across its ends; appends the piece to
    // drawnDraggables.
    void draw() override;
    // Bezier pieces have no caps.
    void drawCaps() override { }
};
