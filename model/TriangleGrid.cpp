#include "TriangleGrid.h"

#include "Precondition.h"

#include <QDebug>
#include <QSet>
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
    VANDREL_PRECONDITION(cells_.isEmpty() && minI <= maxI && minJ <= maxJ);
    windowI_ = minI;
    windowJ_ = minJ;
    windowColumns_ = static_cast<unsigned>(maxI - minI + 1);
    windowRows_ = static_cast<unsigned>(maxJ - minJ + 1);
    windowCounts_.assign(static_cast<size_t>(windowColumns_) * windowRows_, 0);
}

void GridCellList::append(const GridCell& cell)
{
    cells_.append(cell);
    const int slot = windowSlot(cell);
    if (slot >= 0)
        ++windowCounts_[static_cast<size_t>(slot)];
    else
        ++counts_[keyOf(cell)];
}

void GridCellList::append(const QVector<GridCell>& cells)
{
    for (const GridCell& cell : cells)
        append(cell);
}

void GridCellList::remove(int index)
{
    const int slot = windowSlot(cells_[index]);
    const quint64 key = keyOf(cells_[index]);
    cells_.remove(index);
    if (slot >= 0) {
        --windowCounts_[static_cast<size_t>(slot)];
        return;
    }
    auto count = counts_.find(key);
    if (--count.value() == 0)
        counts_.erase(count);
}

GridBoundary::GridBoundary(const QVector<GridCell>& cells)
{
    for (const GridCell& cell : cells)
        append(cell);
}

void GridBoundary::append(const GridCell& cell)
{
    VANDREL_PRECONDITION(!contains(cell));
    index_.insert(keyOf(cell), slots_.size());
    slots_.append(cell);
    live_.append(true);
    unchecked_.append(cell);
}

QVector<GridCell> GridBoundary::cells() const
{
    QVector<GridCell> result;
    result.reserve(size());
    for (int k = 0; k < slots_.size(); ++k) {
        if (live_[k])
            result.append(slots_[k]);
    }
    return result;
}

void GridBoundary::removeAt(int slot)
{
    live_[slot] = false;
    index_.remove(keyOf(slots_[slot]));
    // Keep the dead slots from outgrowing the live ones.
    if (slots_.size() > 64 && 2 * index_.size() < slots_.size()) {
        QVector<GridCell> kept;
        kept.reserve(index_.size());
        for (int k = 0; k < slots_.size(); ++k) {
            if (live_[k])
                kept.append(slots_[k]);
        }
        slots_ = kept;
        live_ = QVector<bool>(kept.size(), true);
        for (int k = 0; k < kept.size(); ++k)
            index_[keyOf(kept[k])] = k;
    }
}

void GridBoundary::pruneIfInterior(const GridCell& cell, const GridCellList& region)
{
    const auto found = index_.constFind(keyOf(cell));
    if (found != index_.constEnd() && TriangleGrid::countNeighboursNotIn(cell, region) == 0)
        removeAt(found.value());
}

void GridBoundary::pruneAfterAdding(const GridCell& added, const GridCellList& region)
{
    // Every other boundary cell had a neighbour outside the region at the last prune; only
    // `added` has left the outside since.
    const QVector<GridCell> unchecked = unchecked_;
    unchecked_.clear();
    for (const GridCell& cell : unchecked)
        pruneIfInterior(cell, region);
    pruneIfInterior(added, region);
    for (const GridCell& n : neighbourRing(added))
        pruneIfInterior(n, region);
}

// The distance from a point to a closed flat stroke, as MeshStroke::distanceTo gives it, through
// a hierarchy of bounding boxes over runs of consecutive segments (consecutive segments lie close
// together, so the runs make tight boxes): a box farther than the nearest segment found so far is
// not opened. About logarithmic in the token count per query, where measuring every segment made
// the growth of a region cubic.
class TriangleGrid::StrokeDistance
{
public:
    explicit StrokeDistance(const MeshStroke& stroke)
        : stroke_(stroke)
    {
        const int n = stroke.tokens.size();
        segments_ = stroke.closed && n > 1 ? n : std::max(0, n - 1);
        if (segments_ > 0)
            build(0, segments_);
    }

    float operator()(const OpenMesh::Vec3d& p) const
    {
        double best = DBL_MAX;
        if (segments_ > 0)
            search(0, p, best);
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

    void search(int index, const OpenMesh::Vec3d& p, double& best) const
    {
        const Node& node = nodes_[static_cast<size_t>(index)];
        if (node.left < 0) {
            for (int k = node.first; k < node.last; ++k)
                best = std::min(best, segmentOffset(p, start(k), end(k)).sqrnorm());
            return;
        }
        // The nearer box first, so that the farther one is often not opened at all.
        const double toLeft = boxDistance(nodes_[static_cast<size_t>(node.left)], p);
        const double toRight = boxDistance(nodes_[static_cast<size_t>(node.right)], p);
        const int nearer = toLeft <= toRight ? node.left : node.right;
        const int farther = toLeft <= toRight ? node.right : node.left;
        if (std::min(toLeft, toRight) < best)
            search(nearer, p, best);
        if (std::max(toLeft, toRight) < best)
            search(farther, p, best);
    }

    const MeshStroke& stroke_;
    int segments_ = 0;
    std::vector<Node> nodes_;
};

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

QVector<GridCell> TriangleGrid::neighboursNotIn(const GridCell& cell, const GridCellList& list)
{
    QVector<GridCell> result;
    for (const GridCell& n : neighbourRing(cell)) {
        if (!list.contains(n))
            result.append(n);
    }
    return result;
}

QVector<GridCell> TriangleGrid::neighboursIn(const GridCell& cell, const GridCellList& list)
{
    QVector<GridCell> result;
    for (const GridCell& n : neighbourRing(cell)) {
        if (list.contains(n))
            result.append(n);
    }
    return result;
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

} // namespace

namespace
{

// The cells of TriangleGrid::ringOf(region, boundary) in the same order, made one at a time as
// the smoothing asks for them: the boundary is copied when the scan starts, each cell is made
// when it is reached, and a cell that joined the region meanwhile is passed over (the full list
// would hold it, and the smoothing would pass it over). A scan that finds its cell early so
// costs only what it looked at, where building the whole ring after every regrowth made the
// smoothing cubic in the token count.
class RingScan
{
public:
    RingScan(int minI, int minJ, int maxI, int maxJ)
        : minI_(minI)
        , minJ_(minJ)
        , columns_(static_cast<unsigned>(maxI - minI + 1))
        , rows_(static_cast<unsigned>(maxJ - minJ + 1))
        , stamps_(static_cast<size_t>(columns_) * rows_, 0)
    {
    }

    void restart(const GridBoundary& boundary)
    {
        boundary_ = boundary.cells();
        cell_ = 0;
        direction_ = 0;
        ++stamp_;
        outside_.clear();
        queued.clear();
    }

    // The next cell of the ring not in the region, then the queued cells; false when done.
    bool next(GridCell& out, const GridCellList& region)
    {
        while (cell_ < boundary_.size()) {
            const GridCell n = neighbourRing(boundary_[cell_])[static_cast<size_t>(direction_)];
            if (++direction_ == 6) {
                direction_ = 0;
                ++cell_;
            }
            if (!region.contains(n) && mark(n)) {
                out = n;
                return true;
            }
        }
        if (queued.isEmpty())
            return false;
        out = queued.dequeue();
        return true;
    }

    // The cells queued after the ring (by acceptCell).
    QQueue<GridCell> queued;

private:
    // True when the cell was not yet made in this scan.
    bool mark(const GridCell& cell)
    {
        const unsigned di = static_cast<unsigned>(cell.i - minI_);
        const unsigned dj = static_cast<unsigned>(cell.j - minJ_);
        if (di < columns_ && dj < rows_) {
            unsigned& stamp = stamps_[static_cast<size_t>(dj) * columns_ + di];
            if (stamp == stamp_)
                return false;
            stamp = stamp_;
            return true;
        }
        const quint64 key
            = (static_cast<quint64>(static_cast<quint32>(cell.i)) << 32) | static_cast<quint32>(cell.j);
        if (outside_.contains(key))
            return false;
        outside_.insert(key);
        return true;
    }

    int minI_;
    int minJ_;
    unsigned columns_;
    unsigned rows_;
    std::vector<unsigned> stamps_;
    unsigned stamp_ = 0;
    QSet<quint64> outside_;
    QVector<GridCell> boundary_;
    int cell_ = 0;
    int direction_ = 0;
};

} // namespace

QVector<GridCell> TriangleGrid::ringOf(const GridCellList& region, const GridCellList& boundary)
{
    return ringAround(region, boundary.cells());
}

QVector<GridCell> TriangleGrid::ringOf(const GridCellList& region, const GridBoundary& boundary)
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
    const GridCell& cell, GridCellList& region, GridBoundary& boundary, QQueue<GridCell>& queue)
{
    region.append(cell);
    boundary.pruneAfterAdding(cell, region);
    boundary.append(cell);
    for (const GridCell& n : neighboursNotIn(cell, region))
        queue.enqueue(n);
}

QVector<GridCell> TriangleGrid::growCandidates(const GridCell& cell, const GridCellList& region)
{
    const std::array<GridCell, 6> n = neighbourRing(cell);
    bool inRegion[6];
    for (int k = 0; k < 6; ++k)
        inRegion[k] = region.contains(n[k]);
    GridCellList result;
    for (int k = 0; k < 6; ++k) {
        const int prev = k == 0 ? 5 : k - 1;
        const int next = k == 5 ? 0 : k + 1;
        if (inRegion[k] && inRegion[prev] && !inRegion[next]) {
            if (!result.contains(n[next]))
                result.append(n[next]);
        } else if (inRegion[k] && !inRegion[prev] && inRegion[next]) {
            if (!result.contains(n[prev]))
                result.append(n[prev]);
        }
    }
    return result.cells();
}

bool TriangleGrid::grow(GridCellList& region, GridBoundary& boundary, GridGrowthQueue queue, int limit,
    const StrokeDistance& distance) const
{
    while (boundary.size() < limit) {
        if (region.size() > regionLimit(limit))
            return false;
        if (queue.empty()) {
            // Refilled cells are ranked like every other: by their distance to the stroke.
            for (GridCell g : ringOf(region, boundary)) {
                g.key = distance(cellCentre(g));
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
        for (GridCell g : growCandidates(c, region)) {
            if (countNeighboursNotIn(g, region) == 0) {
                region.append(g);
                boundary.pruneAfterAdding(g, region);
            } else {
                g.key = distance(cellCentre(g));
                queue.push(g);
            }
        }
    }
    return true;
}

QVector<GridCell> TriangleGrid::orderBoundary(const GridCellList& cells, const GridCell& start, int* deadEnds)
{
    VANDREL_PRECONDITION(cells.size() == 0 || cells.contains(start));
    // Position of every cell in the list, so that the neighbours of the walk's cell are found
    // without a scan and still taken in list order.
    QHash<quint64, int> position;
    position.reserve(cells.size());
    auto keyOf = [](const GridCell& c) {
        return (static_cast<quint64>(static_cast<quint32>(c.i)) << 32) | static_cast<quint32>(c.j);
    };
    for (int k = 0; k < cells.size(); ++k) {
        VANDREL_PRECONDITION(!position.contains(keyOf(cells[k])));
        position.insert(keyOf(cells[k]), k);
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
            const auto at = position.constFind(keyOf(n));
            if (at != position.constEnd() && !result.contains(n))
                found.push_back(at.value());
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
    GridBoundary boundary(seedRing);
    const StrokeDistance distance(stroke);

    GridGrowthQueue queue;
    for (const GridCell& r : seedRing) {
        const QVector<GridCell> candidates = growCandidates(r, region);
        if (candidates.isEmpty())
            continue;
        GridCell g = candidates.first();
        g.key = distance(cellCentre(g));
        queue.push(g);
    }
    bool grown = grow(region, boundary, queue, n, distance);

    // Smoothing of the outline: fill notches, then grow back to the full boundary count.
    RingScan pending(window[0], window[1], window[2], window[3]);
    pending.restart(boundary);
    GridCell c;
    while (grown && pending.next(c, region)) {
        if (region.contains(c))
            continue;
        if (region.size() > regionLimit(n)) {
            grown = false;
            break;
        }
        const QVector<GridCell> outside = neighboursNotIn(c, region);
        int e = -1;
        if (outside.size() == 2 && isNeighbour(outside[0], outside[1])) {
            for (int k = 0; k < 2; ++k) {
                if (countNeighboursNotIn(outside[k], region) == 5) {
                    e = k;
                    break;
                }
            }
        }
        if (outside.size() == 1 || (outside.size() == 2 && e == -1)) {
            acceptCell(c, region, boundary, pending.queued);
            GridGrowthQueue refill;
            for (GridCell g : neighboursNotIn(c, region)) {
                g.key = distance(cellCentre(g));
                refill.push(g);
            }
            grown = grow(region, boundary, refill, n, distance);
            pending.restart(boundary);
        } else if (outside.size() == 2) {
            acceptCell(c, region, boundary, pending.queued);
            acceptCell(outside[e], region, boundary, pending.queued);
        } else if (outside.size() == 3) {
            const GridCell& a = outside[0];
            const GridCell& b = outside[1];
            const GridCell& d = outside[2];
            const bool chain = (isNeighbour(a, b) && isNeighbour(b, d))
                || (isNeighbour(a, d) && isNeighbour(d, b)) || (isNeighbour(b, a) && isNeighbour(a, d));
            if (chain)
                acceptCell(c, region, boundary, pending.queued);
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
