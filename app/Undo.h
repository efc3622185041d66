#pragma once

#include <list>
#include <vector>

class QGLViewer;
class ShapeView;

// The world's undo history: each record knows how to revert one change of worldShapes. Records are
// undone strictly newest first, so each finds the world as it was right after its own change.
// Positions are 0-based positions in worldShapes; the size of the list means "at the end".
class Undo
{
public:
    Undo();
    virtual ~Undo();
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

    virtual void undo() = 0;

    // The world's shape list; set at construction and again by pushUndo.
    std::list<ShapeView*>* shapes;
};

// A shape appended at the end of the world.
class AddUndo : public Undo
{
public:
    // Removes and destroys the last shape view; the world turns to sketching mode when that leaves
    // it empty, editing mode otherwise.
    void undo() override;
};

// A shape view taken out of the world. The record owns it until it is undone.
class DeleteUndo : public Undo
{
public:
    // Takes `view` (already removed from the world, or about to be) and deletes its display lists.
    DeleteUndo(int index, ShapeView* view);
    ~DeleteUndo() override;

    // Puts the view back before the element at `index` (at the end when the index is past the
    // end) and turns the world to editing mode.
    void undo() override;

    ShapeView* shapeView;
    int index;
};

// A shape view about to change: a deep copy of it as it is now, put back in its place by undo.
class GeneralUndo : public Undo
{
public:
    // The view at `index` of the world, about to change.
    GeneralUndo(int index, const ShapeView* view);
    // The same, at the view's position in the world (found from the front).
    explicit GeneralUndo(const ShapeView* view);
    ~GeneralUndo() override;

    // Destroys the view at `index` and puts the snapshot in its place; the recorded viewer goes on
    // manipulating the snapshot when it manipulated the view. A position outside the world (which
    // an undo in order never meets) leaves the world as it is.
    void undo() override;

    // The view's viewer when the record was made.
    QGLViewer* viewer;
    ShapeView* snapshot;
    int index;
};

// Several records undone together, in list order. Owns them.
class CompositeUndo : public Undo
{
public:
    ~CompositeUndo() override;
    void undo() override;

    std::vector<Undo*> children;
};

// The history, oldest first; at most kUndoLimit records, owned.
extern std::list<Undo*> undoList;
const int kUndoLimit = 20;

// Appends a record; when the history is full the oldest record is deleted first (destroying any
// shape view it still holds).
void pushUndo(Undo* record);
// Deletes every record, oldest first.
void clearUndoList();
