/*
 * Looks up the front of worldViews at each call, so the context follows the list.
 */
#include "WorldContext.h"

#include "World.h"
#include "WorldView.h"

bool makeWorldContextCurrent()
{
    if (worldViews.empty())
        return false;
    WorldView* first = worldViews.front();
    if (!first->isValid())
        return false;
    first->makeCurrent();
    return true;
}
