#include "TriangleGrid.h"

#include "Precondition.h"

#include <QDebug>
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace
{

bool isOdd(int j)
{
    return (j & 1) != 0;
}

bool sameCell(const GridCell& a, const GridCell& b)
{
    return a.i == b.i && a.j == b.j;
}

// The six neighbours in TriangleGrid::neighbours' order, without allocating: the growth asks for
// them millions of times.
std::array<GridCell, 6> neighbourRing(const GridCell& cell)
{
    const int o = isOdd(cell.j) ? 1 : 0;
    const int i = cell.i;
    const int j = cell.j;
    return { GridCell(i - 1, j), GridCell(i - 1 + o, j - 1), GridCell(i + o, j - 1), GridCell(i + 1, j),
        GridCell(i + o, j + 1), GridCell(i - 1 + o, j + 1) };
}

// No neighbour of the cell lies outside the list (countNeighboursNotIn is 0), found without
// looking further than the first outside neighbour.
bool enclosedBy(const GridCell& cell, const GridCellList& list)
{
    for (const GridCell& n : neighbourRing(cell)) {
        if (!list.contains(n))
            return false;
    }
    return true;
}

// Exactly one neighbour of the cell lies in the list (countNeighboursNotIn is 5).
bool touchesAtOneCell(const GridCell& cell, const GridCellList& list)
{
    int in = 0;
    for (const GridCell& n : neighbourRing(cell)) {
        if (list.contains(n) && ++in > 1)
            return false;
    }
    return in == 1;
}

// The region a stroke of `limit` points encloses is about limit² / 11 cells; far beyond that the
// growth has lost the stroke and is abandoned rather than left to run on.
// In 64 bits: the square of a token count above 23170 does not fit an int.
qint64 regionLimit(int limit)
{
    return 4 * static_cast<qint64>(limit) * limit + 1000;
}

} // namespace

GridCellList::GridCellList(const QVector<GridCell>& cells)
{
    append(cells);
}

void GridCellList::useWindow(int minI, int minJ, int maxI, int maxJ)
{
    VANDREL_PRECONDITION(cells_.isEmpty());
    counts_.useWindow(minI, minJ, maxI, maxJ);
}

void GridCellList::append(const GridCell& cell)
{
    cells_.append(cell);
    ++counts_[cell];
}

void GridCellList::append(const QVector<GridCell>& cells)
{
    for (const GridCell& cell : cells)
        append(cell);
}

void GridCellList::remove(int index)
{
    --counts_[cells_[index]];
    cells_.remove(index);
}

void GridBoundary::useWindow(int minI, int minJ, int maxI, int maxJ)
{
    VANDREL_PRECONDITION(slots_.empty());
    slotOf_.useWindow(minI, minJ, maxI, maxJ);
}

void GridBoundary::append(const GridCell& cell)
{
    int& slot = slotOf_[cell];
    VANDREL_PRECONDITION(slot < 0);
    slot = static_cast<int>(slots_.size());
    slots_.push_back(cell);
    live_.push_back(1);
    ++liveCount_;
    unchecked_.push_back(cell);
}

QVector<GridCell> GridBoundary::cells() const
{
    QVector<GridCell> result;
    result.reserve(size());
    for (size_t k = 0; k < slots_.size(); ++k) {
        if (live_[k])
            result.append(slots_[k]);
    }
    return result;
}

void GridBoundary::copyCells(std::vector<GridCell>& out) const
{
    out.resize(static_cast<size_t>(liveCount_));
    size_t kept = 0;
    for (size_t k = 0; k < slots_.size(); ++k) {
        if (live_[k])
            out[kept++] = slots_[k];
    }
}

void GridBoundary::removeAt(int slot)
{
    live_[static_cast<size_t>(slot)] = 0;
    slotOf_[slots_[static_cast<size_t>(slot)]] = -1;
    --liveCount_;
    // Keep the dead slots from outgrowing the live ones.
    if (slots_.size() > 64 && 2 * static_cast<size_t>(liveCount_) < slots_.size()) {
        size_t kept = 0;
        for (size_t k = 0; k < slots_.size(); ++k) {
            if (!live_[k])
                continue;
            slots_[kept] = slots_[k];
            slotOf_[slots_[kept]] = static_cast<int>(kept);
            ++kept;
        }
        slots_.resize(kept);
        live_.assign(kept, 1);
    }
}

void GridBoundary::pruneIfInterior(const GridCell& cell, const GridCellList& region)
{
    const int slot = slotOf_.value(cell);
    if (slot >= 0 && enclosedBy(cell, region))
        removeAt(slot);
}

void GridBoundary::pruneAfterAdding(const GridCell& added, const GridCellList& region)
{
    // Every other boundary cell had a neighbour outside the region at the last prune; only
    // `added` has left the outside since.
    checking_.swap(unchecked_);
    unchecked_.clear();
    for (const GridCell& cell : checking_)
        pruneIfInterior(cell, region);
    pruneIfInterior(added, region);
    for (const GridCell& n : neighbourRing(added))
        pruneIfInterior(n, region);
}

namespace
{

// The distance from a point to a closed flat stroke, as MeshStroke::distanceTo gives it, through
// a hierarchy of bounding boxes over runs of consecutive segments (consecutive segments lie close
// together, so the runs make tight boxes): a box farther than the nearest segment found so far is
// not opened. About logarithmic in the token count per query, where measuring every segment made
// the growth of a region cubic.
class StrokeDistance
{
public:
    explicit StrokeDistance(const MeshStroke& stroke)
        : stroke_(stroke)
    {
        const int n = stroke.tokens.size();
        segments_ = stroke.closed && n > 1 ? n : std::max(0, n - 1);
        if (segments_ > 0)
            build(0, segments_);
        for (const MeshStrokeToken& token : stroke.tokens)
            flat_ = flat_ && token.position[2] == 0.0;
    }

    // `nearest`: a segment to measure first (or -1), which leaves every box farther than it
    // unopened; on return the nearest segment. The distance is the least over all segments
    // whatever the hint.
    float operator()(const OpenMesh::Vec3d& p, int& nearest) const
    {
        double best = DBL_MAX;
        if (segments_ > 0) {
            if (nearest >= 0 && nearest < segments_)
                best = squaredDistance(p, nearest);
            else
                nearest = -1;
            search(0, p, best, nearest);
        }
        return std::sqrt(static_cast<float>(best));
    }

private:
    struct Node {
        // Segments first .. last - 1; children (when not a leaf) at `left` and `left + 1`... held
        // as indices, -1 for a leaf.
        int first;
        int last;
        int left;
        int right;
        double minX, minY, maxX, maxY;
    };
    static const int leafSize = 4;

    const OpenMesh::Vec3d& start(int k) const { return stroke_.tokens[k].position; }
    const OpenMesh::Vec3d& end(int k) const
    {
        return stroke_.tokens[(k + 1) % stroke_.tokens.size()].position;
    }

    int build(int first, int last)
    {
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back(Node { first, last, -1, -1, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX });
        Node box = nodes_.back();
        for (int k = first; k < last; ++k) {
            for (const OpenMesh::Vec3d* q : { &start(k), &end(k) }) {
                box.minX = std::min(box.minX, (*q)[0]);
                box.minY = std::min(box.minY, (*q)[1]);
                box.maxX = std::max(box.maxX, (*q)[0]);
                box.maxY = std::max(box.maxY, (*q)[1]);
            }
        }
        if (last - first > leafSize) {
            const int middle = first + (last - first) / 2;
            box.left = build(first, middle);
            box.right = build(middle, last);
        }
        nodes_[static_cast<size_t>(index)] = box;
        return index;
    }

    // Squared distance from the point to the node's box in the plane of the stroke: no farther
    // than the point's distance to any of its segments.
    static double boxDistance(const Node& node, const OpenMesh::Vec3d& p)
    {
        const double dx = std::max({ node.minX - p[0], 0.0, p[0] - node.maxX });
        const double dy = std::max({ node.minY - p[1], 0.0, p[1] - node.maxY });
        return dx * dx + dy * dy;
    }

    // segmentOffset(p, start, end).sqrnorm(), worked out in the plane when the points lie in it:
    // the terms in z are then zeros that change no sum, so the value is the same to the bit.
    double squaredDistance(const OpenMesh::Vec3d& p, int k) const
    {
        const OpenMesh::Vec3d& a = start(k);
        const OpenMesh::Vec3d& b = end(k);
        if (!flat_ || p[2] != 0.0)
            return segmentOffset(p, a, b).sqrnorm();
        const double dx = b[0] - a[0];
        const double dy = b[1] - a[1];
        const double px = p[0] - a[0];
        const double py = p[1] - a[1];
        const double t = (px * dx + py * dy) / (dx * dx + dy * dy);
        if (t >= 0.0 && t <= 1.0) {
            const double rx = px - t * dx;
            const double ry = py - t * dy;
            return rx * rx + ry * ry;
        }
        // Beyond an end, or a segment without length (t is then not a number).
        const double qx = p[0] - b[0];
        const double qy = p[1] - b[1];
        return std::min(px * px + py * py, qx * qx + qy * qy);
    }

    void search(int index, const OpenMesh::Vec3d& p, double& best, int& nearest) const
    {
        const Node& node = nodes_[static_cast<size_t>(index)];
        if (node.left < 0) {
            for (int k = node.first; k < node.last; ++k) {
                const double d = squaredDistance(p, k);
                if (d < best) {
                    best = d;
                    nearest = k;
                }
            }
            return;
        }
        // The nearer box first, so that the farther one is often not opened at all.
        const double toLeft = boxDistance(nodes_[static_cast<size_t>(node.left)], p);
        const double toRight = boxDistance(nodes_[static_cast<size_t>(node.right)], p);
        const int nearer = toLeft <= toRight ? node.left : node.right;
        const int farther = toLeft <= toRight ? node.right : node.left;
        if (std::min(toLeft, toRight) < best)
            search(nearer, p, best, nearest);
        if (std::max(toLeft, toRight) < best)
            search(farther, p, best, nearest);
    }

    const MeshStroke& stroke_;
    int segments_ = 0;
    // Every token lies in the plane z = 0.
    bool flat_ = true;
    std::vector<Node> nodes_;
};

} // namespace

TriangleGrid::TriangleGrid()
{
    setup(1.0f, OpenMesh::Vec3d(0.0, 0.0, 0.0));
}

void TriangleGrid::setup(float s, const OpenMesh::Vec3d& o)
{
    spacing = s;
    halfSpacing = s * 0.5f;
    rowHeight = static_cast<float>(std::sqrt(3.0)) * s * 0.5f;
    origin = o;
    path.reserve(1000);
    cells.reserve(1000);
}

QString TriangleGrid::cellKey(const GridCell& cell)
{
    return QString::number(cell.i) + QLatin1Char('#') + QString::number(cell.j);
}

OpenMesh::Vec3d TriangleGrid::cellCentre(const GridCell& cell) const
{
    const double shift = isOdd(cell.j) ? static_cast<double>(halfSpacing) : 0.0;
    return OpenMesh::Vec3d(static_cast<double>(spacing) * cell.i + shift + origin[0],
        static_cast<double>(rowHeight) * cell.j + origin[1], origin[2]);
}

GridCell TriangleGrid::neighbour(const GridCell& cell, int direction)
{
    const int o = isOdd(cell.j) ? 1 : 0;
    const int i = cell.i;
    const int j = cell.j;
    switch (direction) {
    case 1:
        return GridCell(i - 1, j);
    case 2:
        return GridCell(i - 1 + o, j + 1);
    case 3:
        return GridCell(i + o, j + 1);
    case 4:
        return GridCell(i + 1, j);
    case 5:
        return GridCell(i + o, j - 1);
    case 6:
        return GridCell(i - 1 + o, j - 1);
    default:
        return GridCell(i, j);
    }
}

QVector<GridCell> TriangleGrid::neighbours(const GridCell& cell)
{
    const std::array<GridCell, 6> round = neighbourRing(cell);
    return QVector<GridCell>(round.begin(), round.end());
}

bool TriangleGrid::isNeighbour(const GridCell& a, const GridCell& b)
{
    for (int direction = 1; direction <= 6; ++direction) {
        if (sameCell(neighbour(a, direction), b))
            return true;
    }
    return false;
}

namespace
{

// At most six cells (some neighbours of one cell), without allocating: the growth asks for such
// lists hundreds of thousands of times.
class CellSix
{
public:
    void append(const GridCell& cell) { cells_[static_cast<size_t>(size_++)] = cell; }
    bool contains(const GridCell& cell) const
    {
        for (int k = 0; k < size_; ++k) {
            if (sameCell(cells_[static_cast<size_t>(k)], cell))
                return true;
        }
        return false;
    }
    int size() const { return size_; }
    const GridCell& operator[](int k) const { return cells_[static_cast<size_t>(k)]; }
    const GridCell* begin() const { return cells_.data(); }
    const GridCell* end() const { return cells_.data() + size_; }
    QVector<GridCell> toVector() const { return QVector<GridCell>(begin(), end()); }

private:
    std::array<GridCell, 6> cells_;
    int size_ = 0;
};

// The neighbours of the cell that are (`in`) or are not in the list, in neighbour order.
CellSix neighboursWhere(const GridCell& cell, const GridCellList& list, bool in)
{
    CellSix result;
    for (const GridCell& n : neighbourRing(cell)) {
        if (list.contains(n) == in)
            result.append(n);
    }
    return result;
}

CellSix candidatesAround(const GridCell& cell, const GridCellList& region)
{
    const std::array<GridCell, 6> n = neighbourRing(cell);
    bool inRegion[6];
    for (int k = 0; k < 6; ++k)
        inRegion[k] = region.contains(n[static_cast<size_t>(k)]);
    CellSix result;
    for (int k = 0; k < 6; ++k) {
        const int prev = k == 0 ? 5 : k - 1;
        const int next = k == 5 ? 0 : k + 1;
        if (inRegion[k] && inRegion[prev] && !inRegion[next]) {
            if (!result.contains(n[static_cast<size_t>(next)]))
                result.append(n[static_cast<size_t>(next)]);
        } else if (inRegion[k] && !inRegion[prev] && inRegion[next]) {
            if (!result.contains(n[static_cast<size_t>(prev)]))
                result.append(n[static_cast<size_t>(prev)]);
        }
    }
    return result;
}

} // namespace

QVector<GridCell> TriangleGrid::neighboursNotIn(const GridCell& cell, const GridCellList& list)
{
    return neighboursWhere(cell, list, false).toVector();
}

QVector<GridCell> TriangleGrid::neighboursIn(const GridCell& cell, const GridCellList& list)
{
    return neighboursWhere(cell, list, true).toVector();
}

int TriangleGrid::countNeighboursNotIn(const GridCell& cell, const GridCellList& list)
{
    int count = 0;
    for (const GridCell& n : neighbourRing(cell)) {
        if (!list.contains(n))
            ++count;
    }
    return count;
}

namespace
{

QVector<GridCell> ringAround(const GridCellList& region, const QVector<GridCell>& boundary)
{
    GridCellList ring;
    ring.reserve(100);
    for (const GridCell& b : boundary) {
        for (const GridCell& n : neighbourRing(b)) {
            if (!region.contains(n) && !ring.contains(n))
                ring.append(n);
        }
    }
    return ring.cells();
}

// The cells of TriangleGrid::ringOf(region, boundary) in the same order, made one at a time as
// the smoothing asks for them: the boundary is copied when the scan starts, each cell is made
// when it is reached, and a cell that joined the region meanwhile is passed over (the full list
// would hold it, and the smoothing would pass it over). A scan that finds its cell early so
// costs only what it looked at, where building the whole ring after every regrowth made the
// smoothing cubic in the token count.
//
// Every regrowth starts the scan again from the first boundary cell, so most of each scan walks
// boundary cells whose ring cells the scan before left as they were. Whether the smoothing acts
// on a cell depends only on the region within two steps of it; so when no cell joined the
// region within three steps of a boundary cell since a scan last walked all of its ring, its
// ring cells would be left as they are again, and the scan passes it over. Its ring cells still
// count as made, so that every cell that is made comes in the order and at the state of the
// full scan: a cell next to a boundary cell passed over in this scan is not made again.
// (Cells are "near" a change by blocks of 8 x 8, which only makes the test coarser.)
class RingScan
{
public:
    RingScan(int minI, int minJ, int maxI, int maxJ)
    {
        stamps_.useWindow(minI, minJ, maxI, maxJ);
        walked_.useWindow(minI, minJ, maxI, maxJ);
        changed_.useWindow(blockOf(minI), blockOf(minJ), blockOf(maxI), blockOf(maxJ));
    }

    void restart(const GridBoundary& boundary)
    {
        boundary.copyCells(boundary_);
        cell_ = 0;
        direction_ = 6;
        passedOver_ = false;
        ++stamp_;
        queued.clear();
    }

    // The next cell of the ring not in the region, then the queued cells; false when done.
    // `mayPass`: boundary cells whose ring would be left as it is may be passed over (the
    // smoothing must see every cell once the region is too large, as it then stops at the
    // next one).
    bool next(GridCell& out, const GridCellList& region, bool mayPass)
    {
        for (;;) {
            if (direction_ == 6) {
                // The ring cells of the cell before have all been made and looked at.
                if (cell_ > 0 && !passedOver_)
                    walked_[boundary_[cell_ - 1]] = 2 * stamp_;
                while (mayPass && cell_ < boundary_.size() && quiet(boundary_[cell_])) {
                    walked_[boundary_[cell_]] = 2 * stamp_ + 1;
                    passedOver_ = true;
                    ++cell_;
                }
                if (cell_ == boundary_.size())
                    break;
                ring_ = neighbourRing(boundary_[cell_++]);
                direction_ = 0;
                passedOver_ = false;
            }
            const GridCell& n = ring_[static_cast<size_t>(direction_++)];
            if (!region.contains(n) && mark(n) && !besidePassedOver(n)) {
                out = n;
                return true;
            }
        }
        if (queued.empty())
            return false;
        out = queued.front();
        queued.pop_front();
        return true;
    }

    // Notes the cells that joined the region since the last call as changes of this scan.
    void regionGrew(const GridCellList& region)
    {
        for (; seen_ < region.size(); ++seen_) {
            const GridCell& c = region[seen_];
            for (int bj = blockOf(c.j - 3); bj <= blockOf(c.j + 3); ++bj) {
                for (int bi = blockOf(c.i - 3); bi <= blockOf(c.i + 3); ++bi)
                    changed_[GridCell(bi, bj)] = stamp_;
            }
        }
    }

    // The cells queued after the ring (by acceptCell).
    std::deque<GridCell> queued;

private:
    static int blockOf(int v) { return (v >= 0 ? v : v - 7) / 8; }

    // True when the cell was not yet made in this scan.
    bool mark(const GridCell& cell)
    {
        unsigned& stamp = stamps_[cell];
        if (stamp == stamp_)
            return false;
        stamp = stamp_;
        return true;
    }

    // A scan walked the whole ring of the boundary cell, and no cell has joined the region near
    // it since that scan began.
    bool quiet(const GridCell& cell) const
    {
        const unsigned walked = walked_.value(cell) / 2;
        return walked != 0 && changed_.value(GridCell(blockOf(cell.i), blockOf(cell.j))) < walked;
    }

    // The cell is next to a boundary cell passed over earlier in this scan (its ring cells count
    // as made).
    bool besidePassedOver(const GridCell& cell) const
    {
        for (const GridCell& n : neighbourRing(cell)) {
            if (walked_.value(n) == 2 * stamp_ + 1)
                return true;
        }
        return false;
    }

    // The scan that last made each cell.
    GridCellTable<unsigned> stamps_ { 0u };
    unsigned stamp_ = 0;
    // Twice the last scan that walked each boundary cell's whole ring, plus one when that scan
    // passed it over.
    GridCellTable<unsigned> walked_ { 0u };
    bool passedOver_ = false;
    // The last scan during which a cell joined the region near each block of 8 x 8 cells.
    GridCellTable<unsigned> changed_ { 0u };
    int seen_ = 0;
    std::vector<GridCell> boundary_;
    size_t cell_ = 0;
    std::array<GridCell, 6> ring_;
    int direction_ = 6;
};

// The distance of each cell's centre to the stroke, measured once per snap: the growth ranks a
// cell each time it becomes a candidate, and most cells become one several times.
class CellDistances
{
public:
    CellDistances(const TriangleGrid& grid, const MeshStroke& stroke, int minI, int minJ, int maxI, int maxJ)
        : grid_(grid)
        , distance_(stroke)
    {
        cache_.useWindow(minI, minJ, maxI, maxJ);
    }

    float operator()(const GridCell& cell)
    {
        float& d = cache_[cell];
        if (d < 0.0f)
            d = distance_(grid_.cellCentre(cell), nearest_);
        return d;
    }

private:
    const TriangleGrid& grid_;
    StrokeDistance distance_;
    // The segment nearest to the cell measured last: cells are measured near the one before,
    // so it is a close first guess.
    int nearest_ = -1;
    // -1 until measured.
    GridCellTable<float> cache_ { -1.0f };
};

// Grows the region from the queue (nearest to the stroke first) until the boundary holds `limit`
// cells. False when the region grew past any size a stroke of `limit` points can need (the
// growth is then abandoned). The queue is used up.
bool growRegion(
    GridCellList& region, GridBoundary& boundary, GridGrowthQueue& queue, int limit, CellDistances& distance)
{
    while (boundary.size() < limit) {
        if (region.size() > regionLimit(limit))
            return false;
        if (queue.empty()) {
            // Refilled cells are ranked like every other: by their distance to the stroke.
            for (GridCell g : ringAround(region, boundary.cells())) {
                g.key = distance(g);
                queue.push(g);
            }
            if (queue.empty())
                return false;
            continue;
        }
        const GridCell c = queue.top();
        queue.pop();
        if (region.contains(c))
            continue;
        region.append(c);
        boundary.pruneAfterAdding(c, region);
        boundary.append(c);
        for (GridCell g : candidatesAround(c, region)) {
            if (enclosedBy(g, region)) {
                region.append(g);
                boundary.pruneAfterAdding(g, region);
            } else {
                g.key = distance(g);
                queue.push(g);
            }
        }
    }
    return true;
}

} // namespace

QVector<GridCell> TriangleGrid::ringOf(const GridCellList& region, const GridCellList& boundary)
{
    return ringAround(region, boundary.cells());
}

void TriangleGrid::pruneInterior(GridCellList& boundary, const GridCellList& region)
{
    for (int k = boundary.size() - 1; k >= 0; --k) {
        if (countNeighboursNotIn(boundary[k], region) == 0)
            boundary.remove(k);
    }
}

void TriangleGrid::acceptCell(
    const GridCell& cell, GridCellList& region, GridBoundary& boundary, std::deque<GridCell>& queue)
{
    region.append(cell);
    boundary.pruneAfterAdding(cell, region);
    boundary.append(cell);
    for (const GridCell& n : neighboursWhere(cell, region, false))
        queue.push_back(n);
}

QVector<GridCell> TriangleGrid::growCandidates(const GridCell& cell, const GridCellList& region)
{
    return candidatesAround(cell, region).toVector();
}

QVector<GridCell> TriangleGrid::orderBoundary(const GridCellList& cells, const GridCell& start, int* deadEnds)
{
    VANDREL_PRECONDITION(cells.size() == 0 || cells.contains(start));
    // Position of every cell in the list (-1 for the others), so that the neighbours of the walk's
    // cell are found without a scan and still taken in list order.
    GridCellTable<int> position(-1);
    for (int k = 0; k < cells.size(); ++k) {
        int& at = position[cells[k]];
        VANDREL_PRECONDITION(at < 0);
        at = k;
    }

    GridCellList result;
    result.reserve(cells.size());
    int stuck = 0;
    GridCell current = start;
    for (int pass = 0; pass < cells.size(); ++pass) {
        result.append(current);
        // The neighbours of the cell that are in the list and not yet walked, in list order.
        std::vector<int> found;
        for (const GridCell& n : neighbourRing(current)) {
            const int at = position.value(n);
            if (at >= 0 && !result.contains(n))
                found.push_back(at);
        }
        std::sort(found.begin(), found.end());
        if (found.size() == 1) {
            current = cells[found[0]];
        } else if (found.size() > 1) {
            int best = found[0];
            int fewest = neighboursIn(cells[found[0]], cells).size();
            for (size_t k = 1; k < found.size(); ++k) {
                const int count = neighboursIn(cells[found[k]], cells).size();
                if (count < fewest) {
                    fewest = count;
                    best = found[k];
                }
            }
            current = cells[best];
        } else if (pass < cells.size() - 1) {
            ++stuck;
        }
    }
    if (deadEnds)
        *deadEnds = stuck;
    return result.cells();
}

bool TriangleGrid::addCell(const GridCell& cell, int position)
{
    const QString key = cellKey(cell);
    if (cells.contains(key))
        return false;
    const bool first = cells.isEmpty();
    if (position == -1 || position >= path.size())
        path.append(cell);
    else
        path.insert(position, cell);
    cells.insert(key, cell);
    if (first) {
        minCell = GridCell(cell.i, cell.j);
        maxCell = GridCell(cell.i, cell.j);
    } else {
        minCell.i = std::min(minCell.i, cell.i);
        minCell.j = std::min(minCell.j, cell.j);
        maxCell.i = std::max(maxCell.i, cell.i);
        maxCell.j = std::max(maxCell.j, cell.j);
    }
    return true;
}

bool TriangleGrid::hasCell(const GridCell& cell) const
{
    return cells.contains(cellKey(cell));
}

GridCell TriangleGrid::cellByKey(const GridCell& cell) const
{
    return cells.value(cellKey(cell), GridCell());
}

GridCell TriangleGrid::pathCell(int index) const
{
    VANDREL_PRECONDITION(index >= 0 && index < path.size());
    return path[index];
}

bool TriangleGrid::snapStroke(const MeshStroke& stroke)
{
    const int n = stroke.tokens.size();
    if (n < 6)
        return false;
    const float s = static_cast<float>(stroke.meanSegmentLength());
    // A stroke without extent, or with a point that is not finite, gives no lattice.
    if (!std::isfinite(s) || !(s > 0.0f))
        return false;
    const OpenMesh::Vec3d& centroid = stroke.centroid;
    if (!std::isfinite(centroid[0]) || !std::isfinite(centroid[1]) || !std::isfinite(centroid[2]))
        return false;

    const float oldSpacing = spacing;
    const OpenMesh::Vec3d oldOrigin = origin;
    setup(s, centroid);

    const GridCell seed(0, 0);
    GridCellList region;
    region.reserve(1000);
    int window[4];
    {
        // The region stays about inside the stroke: its cells there are counted densely.
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        for (const MeshStrokeToken& token : stroke.tokens) {
            minX = std::min(minX, token.position[0] - origin[0]);
            minY = std::min(minY, token.position[1] - origin[1]);
            maxX = std::max(maxX, token.position[0] - origin[0]);
            maxY = std::max(maxY, token.position[1] - origin[1]);
        }
        // At most 1024 cells to each side (a window of 16 MB): a larger region counts its
        // outer cells by hash.
        auto cellsAlong = [](double extent, double step) {
            return std::min(1020.0, std::ceil(std::fabs(extent) / step));
        };
        const int margin = 4;
        window[0] = -static_cast<int>(cellsAlong(minX, spacing)) - margin;
        window[1] = -static_cast<int>(cellsAlong(minY, rowHeight)) - margin;
        window[2] = static_cast<int>(cellsAlong(maxX, spacing)) + margin;
        window[3] = static_cast<int>(cellsAlong(maxY, rowHeight)) + margin;
        region.useWindow(window[0], window[1], window[2], window[3]);
    }
    region.append(seed);
    const QVector<GridCell> seedRing = neighbours(seed);
    region.append(seedRing);
    GridBoundary boundary;
    boundary.useWindow(window[0], window[1], window[2], window[3]);
    for (const GridCell& r : seedRing)
        boundary.append(r);
    CellDistances distance(*this, stroke, window[0], window[1], window[2], window[3]);

    GridGrowthQueue queue;
    for (const GridCell& r : seedRing) {
        const CellSix candidates = candidatesAround(r, region);
        if (candidates.size() == 0)
            continue;
        GridCell g = candidates[0];
        g.key = distance(g);
        queue.push(g);
    }
    bool grown = growRegion(region, boundary, queue, n, distance);

    // Smoothing of the outline: fill notches, then grow back to the full boundary count.
    RingScan pending(window[0], window[1], window[2], window[3]);
    pending.regionGrew(region);
    pending.restart(boundary);
    GridCell c;
    while (grown && pending.next(c, region, region.size() <= regionLimit(n))) {
        if (region.contains(c))
            continue;
        if (region.size() > regionLimit(n)) {
            grown = false;
            break;
        }
        const CellSix outside = neighboursWhere(c, region, false);
        int e = -1;
        if (outside.size() == 2 && isNeighbour(outside[0], outside[1])) {
            for (int k = 0; k < 2; ++k) {
                if (touchesAtOneCell(outside[k], region)) {
                    e = k;
                    break;
                }
            }
        }
        if (outside.size() == 1 || (outside.size() == 2 && e == -1)) {
            acceptCell(c, region, boundary, pending.queued);
            GridGrowthQueue refill;
            for (GridCell g : neighboursWhere(c, region, false)) {
                g.key = distance(g);
                refill.push(g);
            }
            grown = growRegion(region, boundary, refill, n, distance);
            pending.regionGrew(region);
            pending.restart(boundary);
        } else if (outside.size() == 2) {
            acceptCell(c, region, boundary, pending.queued);
            acceptCell(outside[e], region, boundary, pending.queued);
            pending.regionGrew(region);
        } else if (outside.size() == 3) {
            const GridCell& a = outside[0];
            const GridCell& b = outside[1];
            const GridCell& d = outside[2];
            const bool chain = (isNeighbour(a, b) && isNeighbour(b, d))
                || (isNeighbour(a, d) && isNeighbour(d, b)) || (isNeighbour(b, a) && isNeighbour(a, d));
            if (chain) {
                acceptCell(c, region, boundary, pending.queued);
                pending.regionGrew(region);
            }
        }
    }
    if (!grown || boundary.size() < 2) {
        setup(oldSpacing, oldOrigin);
        return false;
    }

    const GridCellList boundaryCells(boundary.cells());
    int deadEnds = 0;
    const QVector<GridCell> walk = orderBoundary(boundaryCells, boundaryCells.first(), &deadEnds);
    if (deadEnds > 0) {
        // The walk would repeat a cell and miss another: no path stands for the stroke.
        qDebug() << "DeadEnd";
        setup(oldSpacing, oldOrigin);
        return false;
    }
    path = QVector<GridCell>();
    cells = QHash<QString, GridCell>();
    path.reserve(1000);
    cells.reserve(1000);

    const int t0 = stroke.closestToken(cellCentre(walk[0]));
    const int prev = (t0 - 1 + n) % n;
    const int next = (t0 + 1) % n;
    const OpenMesh::Vec3d second = cellCentre(walk[1]);
    const int step = (second - stroke.tokens[next].position).sqrnorm()
            <= (second - stroke.tokens[prev].position).sqrnorm()
        ? 1
        : -1;
    for (int k = 0; k < walk.size(); ++k) {
        GridCell cell = walk[k];
        cell.tokenIndex = (((t0 + k * step) % n) + n) % n;
        addCell(cell, -1);
    }
    return true;
}
