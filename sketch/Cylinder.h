#pragma once

#include "CylinderAxis.h"
#include "Draggable.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

// One piece of a branch's cylinder chain: an axis object and a radius at each end. Its radius
// handles are grabbed through Draggable::pick once the piece has been drawn. Points are in the
// outline's pixel coordinates (z = 0).
class Cylinder : public Draggable
{
public:
    // Takes ownership of `axis`. The radii are pointers so that Bezier pieces can share them;
    // whether the piece owns them is up to the concrete class.
    Cylinder(CylinderAxis* axis, double* r0, double* r1)
        : axis(axis)
        , r0(r0)
        , r1(r1)
    {
    }
    Cylinder(const Cylinder&) = delete;
    Cylinder& operator=(const Cylinder&) = delete;
    // Deletes the axis.
    ~Cylinder() override;

    // Draws the piece with the caller's GL state and lists it in drawnDraggables (once).
    virtual void draw() = 0;
    // Draws end disks where the kind of piece has them; registers nothing.
    virtual void drawCaps() = 0;

    // Owned.
    CylinderAxis* axis;
    // The radius at the first and at the second end; may point to the same value.
    double* r0;
    double* r1;

protected:
    // The radius handles of a piece: the two sides at the first end, then the two at the second,
    // each with the direction in which dragging it grows its radius. Returns a dragger for the
    // handle nearest to (x, y) strictly within maxDist (the first at equal distance), lowering
    // maxDist to its distance; null when none is that near.
    PointDragger* pickRadiusHandle(const OpenMesh::Vec3d (&handles)[4],
        const OpenMesh::Vec3d (&directions)[4], double x, double y, double& maxDist);
};
