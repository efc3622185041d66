#pragma once

#include "Cylinder.h"
#include "LinearCylinderAxis.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

// A straight piece of a branch's cylinder chain, made by the Douglas-Peucker fitters: an axis
// between two samples of the branch's axis and a radius at each end, which it owns.
class LinearCylinder : public Cylinder
{
public:
    // Two radii. `p0` and `p1` are borrowed samples of the branch's axis; `normal` is the in-plane
    // unit normal of the axis chosen by the fitter (its error functions read it).
    LinearCylinder(
        double r0, double r1, OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, const OpenMesh::Vec3d& normal);
    // One radius shared by both ends: dragging either end's radius handle widens both.
    LinearCylinder(double r, OpenMesh::Vec3d* p0, OpenMesh::Vec3d* p1, const OpenMesh::Vec3d& normal);
    ~LinearCylinder() override;

    // The axis this piece made (the same object as `axis`).
    LinearCylinderAxis* linearAxis() const { return static_cast<LinearCylinderAxis*>(axis); }

    // Handles p0 + r0 n, p0 - r0 n, p1 + r1 n, p1 - r1 n, with n the axis turned a quarter turn
    // counter-clockwise; a hit gives a RadDragger on that end's radius, outwards.
    PointDragger* pick(int x, int y, double& maxDist) override;
    // One GL quad through the four handle points; appends the piece to drawnDraggables.
    void draw() override;
    // A filled disk of each end's radius round each end point (30 slices); registers nothing.
    void drawCaps() override;

    OpenMesh::Vec3d normal;

private:
    // (-d.y, d.x, 0) / |d| for d = p1 - p0; zero for an axis of no length.
    OpenMesh::Vec3d handleNormal() const;
};
