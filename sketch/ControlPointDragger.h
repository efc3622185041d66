#pragma once

#include "Draggable.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

// Moves a Bezier control point, stored as a handle length along a unit tangent from its end point,
// so that it follows the mouse while the end point stays. The first control point lies at
// p0 + length * direction, the second at p1 - length * direction (`subtract`).
class ControlPointDragger : public PointDragger
{
public:
    // `length` and `direction` are borrowed; `direction` is a unit vector and stays one.
    ControlPointDragger(double* length, OpenMesh::Vec3d* direction, bool subtract, int x, int y);

    // A control point dragged onto its end point gets length 0 and keeps its tangent.
    void move(int x, int y) override;

    double* length;
    OpenMesh::Vec3d* direction;
    bool subtract;
};
