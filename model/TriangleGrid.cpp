#include "TriangleGrid.h"

#include "Precondition.h"

#include <QDebug>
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

// The region a stroke of `limit` points encloses is about limit² / 11 cells; far beyond that the
// growth has lost the stroke and is abandoned rather than left to run on.
int regionLimit(int limit)
{
    return 4 * limit * limit + 1000;
}

} // namespace

GridCellList::GridCellList(const QVector<GridCell>& cells)
{
    append(cells);
}

void GridCellList::append(const GridCell& cell)
{
    cells_.append(cell);
    ++counts_[keyOf(cell)];
}

void GridCellList::append(const QVector<GridCell>& cells)
{
    for (const GridCell& cell : cells)
        append(cell);
}

void GridCellList::remove(int index)
{
    const quint64 key = keyOf(cells_[index]);
    cells_.remove(index);
    auto count = counts_.find(key);
    if (--count.value() == 0)
        counts_.erase(count);
}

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
    static const int order[6] = { 1, 6, 5, 4, 3, 2 };
    QVector<GridCell> result;
    result.reserve(6);
    for (int direction : order)
        result.append(neighbour(cell, direction));
    return result;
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
    for (const GridCell& n : neighbours(cell)) {
        if (!list.contains(n))
            result.append(n);
    }
    return result;
}

QVector<GridCell> TriangleGrid::neighboursIn(const GridCell& cell, const GridCellList& list)
{
    QVector<GridCell> result;
    for (const GridCell& n : neighbours(cell)) {
        if (list.contains(n))
            result.append(n);
    }
    return result;
}

int TriangleGrid::countNeighboursNotIn(const GridCell& cell, const GridCellList& list)
{
    int count = 0;
    for (const GridCell& n : neighbours(cell)) {
        if (!list.contains(n))
            ++count;
    }
    return count;
}

QVector<GridCell> TriangleGrid::ringOf(const GridCellList& region, const GridCellList& boundary)
{
    GridCellList ring;
    ring.reserve(100);
    for (const GridCell& b : boundary) {
        for (const GridCell& n : neighbours(b)) {
            if (!region.contains(n) && !ring.contains(n))
                ring.append(n);
        }
    }
    return ring.cells();
}

void TriangleGrid::pruneInterior(GridCellList& boundary, const GridCellList& region)
{
    for (int k = boundary.size() - 1; k >= 0; --k) {
        if (countNeighboursNotIn(boundary[k], region) == 0)
            boundary.remove(k);
    }
}

void TriangleGrid::acceptCell(
    const GridCell& cell, GridCellList& region, GridCellList& boundary, QQueue<GridCell>& queue)
{
    region.append(cell);
    pruneInterior(boundary, region);
    boundary.append(cell);
    for (const GridCell& n : neighboursNotIn(cell, region))
        queue.enqueue(n);
}

QVector<GridCell> TriangleGrid::growCandidates(const GridCell& cell, const GridCellList& region)
{
    const QVector<GridCell> n = neighbours(cell);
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

bool TriangleGrid::grow(GridCellList& region, GridCellList& boundary, GridGrowthQueue queue, int limit,
    const MeshStroke& stroke) const
{
    while (boundary.size() < limit) {
        if (region.size() > regionLimit(limit))
            return false;
        if (queue.empty()) {
            // Refilled cells are ranked like every other: by their distance to the stroke.
            for (GridCell g : ringOf(region, boundary)) {
                g.key = stroke.distanceTo(cellCentre(g));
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
        pruneInterior(boundary, region);
        boundary.append(c);
        for (GridCell g : growCandidates(c, region)) {
            if (countNeighboursNotIn(g, region) == 0) {
                region.append(g);
                pruneInterior(boundary, region);
            } else {
                g.key = stroke.distanceTo(cellCentre(g));
                queue.push(g);
            }
        }
    }
    return true;
}

QVector<GridCell> TriangleGrid::orderBoundary(const GridCellList& cells, const GridCell& start)
{
    GridCellList result;
    result.reserve(cells.size());
    GridCell current = start;
    for (int pass = 0; pass < cells.size(); ++pass) {
        result.append(current);
        QVector<GridCell> candidates;
        for (const GridCell& c : cells) {
            if (isNeighbour(current, c) && !result.contains(c))
                candidates.append(c);
        }
        if (candidates.size() == 1) {
            current = candidates[0];
        } else if (candidates.size() > 1) {
            int best = 0;
            int fewest = neighboursIn(candidates[0], cells).size();
            for (int k = 1; k < candidates.size(); ++k) {
                const int count = neighboursIn(candidates[k], cells).size();
                if (count < fewest) {
                    fewest = count;
                    best = k;
                }
            }
            current = candidates[best];
        } else if (pass < cells.size() - 1) {
            qDebug() << "DeadEnd";
        }
    }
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
    region.append(seed);
    const QVector<GridCell> seedRing = neighbours(seed);
    region.append(seedRing);
    GridCellList boundary(seedRing);

    GridGrowthQueue queue;
    for (const GridCell& r : seedRing) {
        const QVector<GridCell> candidates = growCandidates(r, region);
        if (candidates.isEmpty())
            continue;
        GridCell g = candidates.first();
        g.key = stroke.distanceTo(cellCentre(g));
        queue.push(g);
    }
    bool grown = grow(region, boundary, queue, n, stroke);

    // Smoothing of the outline: fill notches, then grow back to the full boundary count.
    QQueue<GridCell> pending;
    for (const GridCell& c : ringOf(region, boundary))
        pending.enqueue(c);
    while (grown && !pending.isEmpty()) {
        const GridCell c = pending.dequeue();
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
            acceptCell(c, region, boundary, pending);
            GridGrowthQueue refill;
            for (GridCell g : neighboursNotIn(c, region)) {
                g.key = stroke.distanceTo(cellCentre(g));
                refill.push(g);
            }
            grown = grow(region, boundary, refill, n, stroke);
            pending.clear();
            for (const GridCell& r : ringOf(region, boundary))
                pending.enqueue(r);
        } else if (outside.size() == 2) {
            acceptCell(c, region, boundary, pending);
            acceptCell(outside[e], region, boundary, pending);
        } else if (outside.size() == 3) {
            const GridCell& a = outside[0];
            const GridCell& b = outside[1];
            const GridCell& d = outside[2];
            const bool chain = (isNeighbour(a, b) && isNeighbour(b, d))
                || (isNeighbour(a, d) && isNeighbour(d, b)) || (isNeighbour(b, a) && isNeighbour(a, d));
            if (chain)
                acceptCell(c, region, boundary, pending);
        }
    }
    if (!grown || boundary.size() < 2) {
        setup(oldSpacing, oldOrigin);
        return false;
    }

    const QVector<GridCell> walk = orderBoundary(boundary, boundary.first());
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
