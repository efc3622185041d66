/*
 * Keeps the undo history of the world's shape list and reverts one change per record. pushUndo
 * stores a record in undoList and points it at worldShapes. Undoing it edits that list and, for a
 * single added or removed shape, sets sketchingMode. A record that holds a view destroys it on
 * deletion, unless undo has handed it back to the world and nulled the pointer.
 */
#include "Undo.h"

#include "Precondition.h"
#include "ShapeView.h"
#include "World.h"

#include <QGLViewer/qglviewer.h>

#include <algorithm>
#include <iterator>

std::list<Undo*> undoList;

Undo::Undo()
    : shapes(&worldShapes)
{
}

Undo::~Undo() = default;

void AddUndo::undo()
{
    if (shapes->empty())
        return;
    ShapeView* last = shapes->back();
    shapes->pop_back();
    ShapeView::destroy(last);
    sketchingMode = shapes->empty() ? 1 : 0;
}

DeleteUndo::DeleteUndo(int index, ShapeView* view)
    : shapeView(view)
    , index(index)
{
    VANDREL_PRECONDITION(view != nullptr);
    // Out of the world, the view is drawn by nobody and moved by nobody.
    view->deleteDisplayLists();
    view->releaseFromViewers();
}

DeleteUndo::~DeleteUndo()
{
    if (shapeView)
        ShapeView::destroy(shapeView);
}

void DeleteUndo::undo()
{
    if (!shapeView)
        return;
    const int size = static_cast<int>(shapes->size());
    // std::next past the list's end is undefined, so index 7 with 3 shapes becomes 3 and inserts
    // at the end.
    const int at = std::clamp(index, 0, size);
    shapes->insert(std::next(shapes->begin(), at), shapeView);
    shapeView = nullptr;
    sketchingMode = 0;
}

GeneralUndo::GeneralUndo(int index, const ShapeView* view)
    : viewer(view->viewer)
    , snapshot(new ShapeView(*view))
    , index(index)
{
}

namespace
{

// A view that is not in the list gives the list's size, which GeneralUndo::undo rejects while the
// size is unchanged.
int positionInWorld(const ShapeView* view)
{
    const auto found = std::find(worldShapes.begin(), worldShapes.end(), view);
    return static_cast<int>(std::distance(worldShapes.begin(), found));
}

} // namespace

GeneralUndo::GeneralUndo(const ShapeView* view)
    : GeneralUndo(positionInWorld(view), view)
{
}

GeneralUndo::~GeneralUndo()
{
    if (snapshot)
        ShapeView::destroy(snapshot);
}

void GeneralUndo::undo()
{
    if (!snapshot || index < 0 || index >= static_cast<int>(shapes->size()))
        return;
    const auto at = std::next(shapes->begin(), index);
    ShapeView* changed = *at;
    // Compared before the destroy below, because the frame is part of the view.
    const bool manipulated = viewer && viewer->manipulatedFrame() == &changed->frame;
    ShapeView::destroy(changed);
    *at = snapshot;
    if (manipulated)
        viewer->setManipulatedFrame(&snapshot->frame);
    snapshot = nullptr;
}

CompositeUndo::~CompositeUndo()
{
    for (Undo* child : children)
        delete child;
}

void CompositeUndo::undo()
{
    for (Undo* child : children) {
        // pushUndo sets only the composite's own list pointer, so it is passed down here.
        child->shapes = shapes;
        child->undo();
    }
}

void pushUndo(Undo* record)
{
    VANDREL_PRECONDITION(record != nullptr);
    if (undoList.size() >= static_cast<size_t>(kUndoLimit)) {
        delete undoList.front();
        undoList.pop_front();
    }
    record->shapes = &worldShapes;
    undoList.push_back(record);
}

void clearUndoList()
{
    while (!undoList.empty()) {
        delete undoList.front();
        undoList.pop_front();
    }
}
