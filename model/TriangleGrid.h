#pragma once

#include "MeshStroke.h"
#include "Precondition.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QHash>
#include <QString>
#include <QVector>

#include <deque>
#include <initializer_list>
#include <queue>
#include <vector>

// One cell of the triangle lattice: column i of row j. A plain value.
struct GridCell {
    int i = 0;
    int j = 0;
    // For a cell of the boundary path: the index of the stroke token it stands for; -1 otherwise.
    int tokenIndex = -1;
    // Priority in the growth queue: the distance of the cell's centre to the stroke.
    float key = 0.0f;

    GridCell() = default;
    GridCell(int column, int row)
        : i(column)
        , j(row)
    {
    }
};

// A value for every lattice cell, `missing` until it is set: held densely for the cells of a
// window (useWindow), by hash for the others. The snap asks about every cell of its region many
// times, and an array lookup is many times faster than a hash.
template <typename T> class GridCellTable
{
public:
    explicit GridCellTable(T missing = T())
        : missing_(missing)
    {
    }

    // The cells with minI <= i <= maxI and minJ <= j <= maxJ are held densely from now on; every
    // value goes back to `missing`.
    void useWindow(int minI, int minJ, int maxI, int maxJ)
    {
        VANDREL_PRECONDITION(minI <= maxI && minJ <= maxJ);
        windowI_ = minI;
        windowJ_ = minJ;
        columns_ = static_cast<unsigned>(maxI - minI + 1);
        rows_ = static_cast<unsigned>(maxJ - minJ + 1);
        dense_.assign(static_cast<size_t>(columns_) * rows_, missing_);
        outside_.clear();
    }
    T value(const GridCell& cell) const
    {
        const size_t slot = windowSlot(cell);
        if (slot != outsideWindow)
            return dense_[slot];
        return outside_.isEmpty() ? missing_ : outside_.value(keyOf(cell), missing_);
    }
    T& operator[](const GridCell& cell)
    {
        const size_t slot = windowSlot(cell);
        if (slot != outsideWindow)
            return dense_[slot];
        auto found = outside_.find(keyOf(cell));
        if (found == outside_.end())
            found = outside_.insert(keyOf(cell), missing_);
        return found.value();
    }

private:
    static constexpr size_t outsideWindow = ~static_cast<size_t>(0);

    static quint64 keyOf(const GridCell& cell)
    {
        return (static_cast<quint64>(static_cast<quint32>(cell.i)) << 32) | static_cast<quint32>(cell.j);
    }
    size_t windowSlot(const GridCell& cell) const
    {
        const unsigned di = static_cast<unsigned>(cell.i - windowI_);
        const unsigned dj = static_cast<unsigned>(cell.j - windowJ_);
        return di < columns_ && dj < rows_ ? static_cast<size_t>(dj) * columns_ + di : outsideWindow;
    }

    std::vector<T> dense_;
    int windowI_ = 0;
    int windowJ_ = 0;
    unsigned columns_ = 0;
    unsigned rows_ = 0;
    QHash<quint64, T> outside_;
    T missing_;
};

// A list of cells in order, with a membership test by i and j that takes constant time (the
// region of a long stroke holds thousands of cells and is asked about each neighbour).
class GridCellList
{
public:
    GridCellList() = default;
    GridCellList(const QVector<GridCell>& cells);
    GridCellList(std::initializer_list<GridCell> cells)
        : GridCellList(QVector<GridCell>(cells))
    {
    }

    void append(const GridCell& cell);
    void append(const QVector<GridCell>& cells);
    void remove(int index);
    void reserve(int size) { cells_.reserve(size); }
    // Counts the cells with minI <= i <= maxI and minJ <= j <= maxJ densely, which answers
    // contains() for them many times faster; for a list that will hold most cells of that window
    // (the region of a snap). Only while empty.
    void useWindow(int minI, int minJ, int maxI, int maxJ);
    bool contains(const GridCell& cell) const { return counts_.value(cell) > 0; }
    int size() const { return cells_.size(); }
    bool isEmpty() const { return cells_.isEmpty(); }
    const GridCell& operator[](int index) const { return cells_[index]; }
    const GridCell& first() const { return cells_.first(); }
    QVector<GridCell>::const_iterator begin() const { return cells_.begin(); }
    QVector<GridCell>::const_iterator end() const { return cells_.end(); }
    const QVector<GridCell>& cells() const { return cells_; }

private:
    QVector<GridCell> cells_;
    // How often each cell is in the list.
    GridCellTable<int> counts_;
};

// The boundary of a growing region: its cells in the order they joined, each cell once. A cell
// leaves it, the order of the others kept, in constant time; and after a cell joins the region
// only the boundary cells it can have enclosed are tested, so growing a region of N cells costs
// O(N) rather than O(N x boundary).
class GridBoundary
{
public:
    // Keeps the places of the cells in the window densely (as GridCellList::useWindow). Only
    // while empty.
    void useWindow(int minI, int minJ, int maxI, int maxJ);
    // Appends a cell that is not on the boundary.
    void append(const GridCell& cell);
    int size() const { return liveCount_; }
    // The cells in order.
    QVector<GridCell> cells() const;
    // The same into `out` (replacing its contents), which keeps its storage.
    void copyCells(std::vector<GridCell>& out) const;
    // After `added` joined the region: drops every boundary cell with no neighbour left outside the
    // region, exactly as TriangleGrid::pruneInterior would. Such a cell can only be a neighbour
    // of `added` or a cell appended since the last prune.
    void pruneAfterAdding(const GridCell& added, const GridCellList& region);

private:
    void removeAt(int slot);
    void pruneIfInterior(const GridCell& cell, const GridCellList& region);

    // Every cell that joined since the last compaction, in order; `live_` tells which are still
    // on the boundary.
    std::vector<GridCell> slots_;
    std::vector<char> live_;
    int liveCount_ = 0;
    // Slot of every live cell, -1 for the others.
    GridCellTable<int> slotOf_ { -1 };
    // Cells appended since the last prune (they may have joined without an outside neighbour).
    std::vector<GridCell> unchecked_;
    std::vector<GridCell> checking_;
};

// Orders the growth queue so that its top is the cell with the smallest key.
struct GridCellKeyGreater {
    bool operator()(const GridCell& a, const GridCell& b) const { return a.key > b.key; }
};

// The queue of cells by which the region grows: a binary min-heap on `key`.
typedef std::priority_queue<GridCell, std::vector<GridCell>, GridCellKeyGreater> GridGrowthQueue;

// A lattice of equilateral triangles in the plane of a flat mesh stroke (z = 0), with the closed
// chain of cells that snapStroke finds along the stroke. Cell (i, j) lies in row j; odd rows
// (negative ones too) are shifted right by half the spacing, so that every cell has six
// neighbours at the same distance. A short-lived value: construct, snap one stroke, read the
// path, destroy.
//
// A cell is "in" a list when an entry has the same i and j (only i and j count, never tokenIndex
// or key).
class TriangleGrid
{
public:
    // Spacing 1 at the origin, no path.
    TriangleGrid();

    // Sets the spacing s, half of it, the row height (sqrt(3) / 2 × s) and the position of
    // cell (0, 0).
    void setup(float spacing, const OpenMesh::Vec3d& origin);

    // The text "i#j" (for cell (-3, 5): "-3#5"): the key of every map from cells to data.
    static QString cellKey(const GridCell& cell);
    // Centre of the cell in the stroke's plane.
    OpenMesh::Vec3d cellCentre(const GridCell& cell) const;

    // The neighbour in direction 1 left, 2 upper left, 3 upper right, 4 right, 5 lower right,
    // 6 lower left; the cell itself for any other direction. Carries only i and j.
    static GridCell neighbour(const GridCell& cell, int direction);
    // The six neighbours, going round: left, lower left, lower right, right, upper right,
    // upper left (each next to the one before it, the last next to the first).
    static QVector<GridCell> neighbours(const GridCell& cell);
    // b is one of the six neighbours of a.
    static bool isNeighbour(const GridCell& a, const GridCell& b);
    // The neighbours of the cell that are (not) in the list, in neighbour order.
    static QVector<GridCell> neighboursNotIn(const GridCell& cell, const GridCellList& list);
    static QVector<GridCell> neighboursIn(const GridCell& cell, const GridCellList& list);
    static int countNeighboursNotIn(const GridCell& cell, const GridCellList& list);

    // Every cell next to a cell of the boundary that is not in the region, once each, in the
    // order found (boundary cells in order, their neighbours in neighbour order).
    static QVector<GridCell> ringOf(const GridCellList& region, const GridCellList& boundary);
    // Drops from the boundary (scanning from its end) every cell with no neighbour outside the
    // region.
    static void pruneInterior(GridCellList& boundary, const GridCellList& region);
    // Adds the cell to the region and the boundary and queues its outside neighbours.
    static void acceptCell(
        const GridCell& cell, GridCellList& region, GridBoundary& boundary, std::deque<GridCell>& queue);
    // The outside neighbours of the cell that touch a run of at least two region cells round it.
    static QVector<GridCell> growCandidates(const GridCell& cell, const GridCellList& region);
    // Orders the cells into a walk from `start` through neighbouring cells; where the walk has
    // no unvisited neighbour left it repeats its cell and counts a dead end in `deadEnds` (when
    // given). Linear in the number of cells.
    static QVector<GridCell> orderBoundary(
        const GridCellList& cells, const GridCell& start, int* deadEnds = nullptr);

    // Puts a cell on the path (appended when `position` is -1 or past the end, else inserted
    // there) and records it by key. False, and nothing changes, when its key is already there.
    bool addCell(const GridCell& cell, int position = -1);
    // The cell is a path cell.
    bool hasCell(const GridCell& cell) const;
    // The stored path cell with the cell's i and j (with its tokenIndex); a default cell when none.
    GridCell cellByKey(const GridCell& cell) const;
    GridCell pathCell(int index) const;

    // Snaps a closed, flat stroke onto the lattice: spacing := its mean segment length, origin :=
    // its centroid (computeCentroid must have run); a region grows round the origin until its
    // boundary counts as many cells as the stroke has tokens, its outline is smoothed, and its
    // boundary cells become `path` in walk order, each with the index of its token (consecutive
    // path cells take consecutive tokens, forwards or backwards round the stroke). The path
    // may still repeat or skip tokens; callers check it before use.
    // False, with the grid unchanged, for fewer than 6 tokens or a stroke without extent or with
    // a point that is not finite.
    bool snapStroke(const MeshStroke& stroke);

    // The boundary walk of the last snap, in walk order.
    QVector<GridCell> path;
    float spacing;
    float halfSpacing;
    float rowHeight;
    OpenMesh::Vec3d origin;
    // The cells of `path` by cellKey, each with its tokenIndex.
    QHash<QString, GridCell> cells;
    // The smallest and the largest i and j over `path` (only i and j are meaningful).
    GridCell minCell;
    GridCell maxCell;
};
