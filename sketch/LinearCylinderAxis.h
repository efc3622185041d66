#pragma once

#include "CylinderAxis.h"
#include "Draggable.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

// The straight axis of a piece between two samples of its branch's axis. Its two end points are
// handles: dragging one moves the branch's sample itself.
class LinearCylinderAxis : public CylinderAxis, public Draggable
{
public:
    // Both points are borrowed from the branch's axis, which outlives the piece.
    LinearCylinderAxis(OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1)
        : p0(p0)
        , p1(p1)
    {
    }

    // Handles p0, then p1; a hit gives a PtDragger on that end point.
    PointDragger* pick(int x, int y, double& maxDist) override;
    // One GL line from p0 to p1; appends the axis to drawnDraggables.
    virtual void draw();

    OpenMesh::Vec3d* p0;
    OpenMesh::Vec3d* p1;
};
