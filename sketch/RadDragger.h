#pragma once

#include "Draggable.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

// Changes a cylinder radius by the mouse motion projected on the handle's outward direction, so
// dragging the handle outwards widens the piece. The radius is not clamped: dragged across the
// axis it becomes negative and the handle lies on the other side.
class RadDragger : public PointDragger
{
public:
    // `radius` is borrowed; `direction` is the handle's outward unit direction.
    RadDragger(double* radius, const OpenMesh::Vec3d& direction, int x, int y);

    void move(int x, int y) override;

    double* radius;
    OpenMesh::Vec3d direction;
};
