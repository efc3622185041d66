#pragma once

#include "Draggable.h"

// Moves a point by the mouse motion in x and y; the third coordinate is untouched. `Point` is
// anything indexable with three doubles: OpenMesh::VectorT<double, 3> for a cylinder axis end, or
// double[3] for the 2D sketch view's pan offset.
template <class Point> class PtDragger : public PointDragger
{
public:
    // `target` is borrowed and must outlive the dragger; (x, y) is the press position.
    PtDragger(Point* target, int x, int y)
        : PointDragger(x, y)
        , target(target)
    {
    }

    void move(int x, int y) override
    {
        (*target)[0] += x - lastX;
        (*target)[1] += y - lastY;
        lastX = x;
        lastY = y;
    }

    Point* target;
};
