/*
 * Holds the shared list of drawn handles and settles which one a press grabs, each pick narrowing
 * the distance the next must beat.
 */
#include "Draggable.h"

#include <algorithm>

std::list<Draggable*> drawnDraggables;

Draggable::~Draggable()
{
    drawnDraggables.remove(this);
}

void addDrawnDraggable(Draggable* draggable)
{
    if (std::find(drawnDraggables.begin(), drawnDraggables.end(), draggable) == drawnDraggables.end())
        drawnDraggables.push_back(draggable);
}

void PointDragger::release()
{
    delete this;
}

PointDragger* pickNearestDraggable(const std::list<Draggable*>& draggables, int x, int y, double maxDist)
{
    PointDragger* chosen = nullptr;
    for (Draggable* draggable : draggables) {
        PointDragger* dragger = draggable->pick(x, y, maxDist);
        if (!dragger)
            continue;
        // After a hit at distance 5 the next must be under 5, so any later dragger replaces this
        // one.
        if (chosen)
            chosen->release();
        chosen = dragger;
    }
    return chosen;
}
