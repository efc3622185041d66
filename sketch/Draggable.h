#pragma once

#include <list>

class PointDragger;

// Anything that can be grabbed with the mouse: the cylinder handles of the 2D sketch view and the
// skeleton handles of the 3D views. Positions are compared in the handle's own coordinates, which
// for the sketch are the widget pixels the outline was drawn in (z = 0).
class Draggable
{
public:
    Draggable() = default;
    Draggable(const Draggable&) = default;
    Draggable& operator=(const Draggable&) = default;
    // Also takes the object out of drawnDraggables, so that no press can reach it once deleted.
    virtual ~Draggable();

    // Measures the distance from (x, y, 0) to each handle in the object's fixed order; a handle is
    // hit when strictly nearer than `maxDist`, and a hit lowers `maxDist` to its distance. Returns a
    // new dragger for the last hit (the nearest, the first at equal distance), which the caller
    // owns until its release(); null and `maxDist` unchanged when nothing is hit.
    virtual PointDragger* pick(int x, int y, double& maxDist) = 0;
};

// Follows the mouse after a successful pick, writing through its pointers into the data it moves.
class PointDragger
{
public:
    PointDragger(int x, int y)
        : lastX(x)
        , lastY(y)
    {
    }
    PointDragger(const PointDragger&) = delete;
    PointDragger& operator=(const PointDragger&) = delete;
    virtual ~PointDragger() = default;

    // Moves the target by the mouse motion since the last call (or the press), then remembers (x, y).
    virtual void move(int x, int y) = 0;
    // The button went up: the dragger deletes itself. Do not use it afterwards.
    virtual void release();

    // The mouse position of the last call (the press position at first).
    int lastX;
    int lastY;
};

// The handles drawn in the last repaint of the 2D sketch view, in drawing order. The view empties
// it at the start of every repaint and the draw operations append their objects. It owns nothing.
extern std::list<Draggable*> drawnDraggables;

// Appends `draggable` to drawnDraggables unless it is listed already: a handle drawn in two passes
// (filled, then outlined) is asked once, at its first place.
void addDrawnDraggable(Draggable* draggable);

// What a left press in the 2D sketch view does with the listed handles: asks each draggable of
// `draggables` in order, keeps the dragger of the nearest handle strictly within `maxDist` (the
// first at equal distance) and releases the others at once. Returns it (the caller owns it), or
// null when no handle is near enough.
PointDragger* pickNearestDraggable(const std::list<Draggable*>& draggables, int x, int y, double maxDist);
