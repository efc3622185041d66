#pragma once

#include "Draggable.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

class BezierCylinderAxis;

// The two inner control points of a Bezier axis, stored as handle lengths along the unit tangents
// at its ends: c0 = p0 + len0 * dir0 and c1 = p1 - len1 * dir1. Embedded in its axis.
class BezierControlPts : public Draggable
{
public:
    // The tangents are borrowed (they are entries of the branch's Bezier direction list).
    BezierControlPts(
        OpenMesh::Vec3d* dir0, OpenMesh::Vec3d* dir1, double len0, double len1, BezierCylinderAxis* owner)
        : dir0(dir0)
        , dir1(dir1)
        , len0(len0)
        , len1(len1)
        , owner(owner)
    {
    }
    BezierControlPts(const BezierControlPts&) = delete;
    BezierControlPts& operator=(const BezierControlPts&) = delete;

    OpenMesh::Vec3d c0() const;
    OpenMesh::Vec3d c1() const;

    // Handles c0, then c1; a hit gives a ControlPointDragger on that handle's length and tangent.
    PointDragger* pick(int x, int y, double& maxDist) override;
    // GL lines p0 to c0 and c1 to p1, then c0 and c1 as points of size 3; appends the object to
    // drawnDraggables.
    virtual void draw();

    OpenMesh::Vec3d* dir0;
    OpenMesh::Vec3d* dir1;
    double len0;
    double len1;
    BezierCylinderAxis* owner;
};
