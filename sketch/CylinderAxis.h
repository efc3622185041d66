#pragma once

// The axis object of a cylinder piece: a straight axis (LinearCylinderAxis) or a Bezier curve
// (BezierCylinderAxis). Cylinders own their axes and delete them through this base.
class CylinderAxis
{
public:
    CylinderAxis() = default;
    CylinderAxis(const CylinderAxis&) = delete;
    CylinderAxis& operator=(const CylinderAxis&) = delete;
    virtual ~CylinderAxis() = default;
};
