/*
 * Tests TriangleGrid from the lattice arithmetic up to snapStroke, which turns a closed stroke
 * into a path of grid cells. The early tests fix cell keys, centres, neighbour order, the region
 * helpers and addCell; the snapping tests feed in synthetic loops from loopThrough and ellipse.
 * PlainSnap is a second, slower implementation that serves as the reference: it grows a region
 * from the centroid, smooths its edge and walks round the boundary, and its cells must match those
 * of snapStroke one by one. DeadEndCounter listens to Qt's messages to check what a failed walk
 * reports.
 */
#include "TriangleGrid.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace
{

using OpenMesh::Vec3d;

// Reduces a cell to column and row, so that comparisons ignore its token index and key and gtest
// can print the values.
std::pair<int, int> ij(const GridCell& c)
{
    return { c.i, c.j };
}

std::vector<std::pair<int, int>> ijs(const QVector<GridCell>& cells)
{
    std::vector<std::pair<int, int>> result;
    for (const GridCell& c : cells)
        result.push_back(ij(c));
    return result;
}

// A closed flat loop of n tokens through the points f(k), vertex k for token k.
MeshStroke loopThrough(int n, const std::function<Vec3d(int)>& f)
{
    MeshStroke stroke(nullptr);
    for (int k = 0; k < n; ++k)
        stroke.append(MeshStrokeToken(f(k), k));
    stroke.closed = true;
    stroke.computeCentroid();
    return stroke;
}

// A closed, flat ellipse of n tokens (vertex k for token k), rotated and moved off the origin.
MeshStroke ellipse(int n, double radius, double aspect, double rotation)
{
    // The aspect stretches the x axis alone, before the rotation: radius 10 with aspect 3 gives
    // half-axes of 30 and 10. The shift by (3, -2) follows the rotation, so token 0 of an
    // unrotated circle of radius 10 lies at (13, -2, 0).
    return loopThrough(n, [&](int k) {
        const double a = 2.0 * M_PI * k / n;
        const double x = radius * aspect * std::cos(a);
        const double y = radius * std::sin(a);
        return Vec3d(x * std::cos(rotation) - y * std::sin(rotation) + 3.0,
            x * std::sin(rotation) + y * std::cos(rotation) - 2.0, 0.0);
    });
}

// The snap as plainly as it can be written: the region and the boundary are lists searched
// by value, the boundary is pruned by a scan of all of it after every new cell, and the
// smoothing rebuilds the whole ring after every regrowth. The snap keeps its cells in tables and
// looks only where something changed; it must give the same cells as this.
class PlainSnap
{
public:
    // Keeps a reference, so the stroke must outlive this object. The region and boundary are not
    // reset between calls, so an object is good for one snap.
    explicit PlainSnap(const MeshStroke& stroke)
        : stroke_(stroke)
    {
    }

    // Like TriangleGrid::snapStroke; on success `grid` holds the path.
    bool snap(TriangleGrid& grid)
    {
        const int n = stroke_.tokens.size();
        if (n < 6)
            return false;
        // The spacing is the mean segment length, narrowed to float. Written as !(s > 0.0f), the
        // test below turns away zero, negative values and NaN alike.
        const float s = static_cast<float>(stroke_.meanSegmentLength());
        const Vec3d& centroid = stroke_.centroid;
        if (!std::isfinite(s) || !(s > 0.0f) || !std::isfinite(centroid[0]) || !std::isfinite(centroid[1])
            || !std::isfinite(centroid[2]))
            return false;
        const float oldSpacing = grid.spacing;
        const Vec3d oldOrigin = grid.origin;
        // Must come before any growth, because cellCentre, and with it the distance used to rank
        // cells, depends on the spacing and origin.
        grid.setup(s, centroid);
        grid_ = &grid;
        // A cell is as wide as a mean segment, so growth aims at a boundary with as many cells as
        // the stroke has tokens.
        limit_ = n;

        // The start is a hexagon of seven cells. The seed joins the region only, since its six
        // neighbours enclose it, and those six form the first boundary.
        const GridCell seed(0, 0);
        join(seed);
        for (const GridCell& r : around(seed)) {
            join(r);
            boundary_.push_back(r);
        }
        Queue queue;
        // Takes only the first candidate of each ring cell, although each has two. The choice
        // follows the order of around(), so changing that order can change the resulting path.
        for (const GridCell& r : around(seed)) {
            const std::vector<GridCell> candidates = candidatesOf(r);
            if (!candidates.empty())
                push(queue, candidates.front());
        }
        bool grown = grow(queue);

        // Smoothing starts here: cells just outside the region wait in pending, and those lying in
        // notches are taken in. Each is judged by how many of its six neighbours are still
        // outside.
        std::deque<GridCell> pending;
        for (const GridCell& r : ring())
            pending.push_back(r);
        while (grown && !pending.empty()) {
            const GridCell c = pending.front();
            pending.pop_front();
            // A cell can wait here more than once, or join the region while it waits.
            if (inRegion(c))
                continue;
            if (tooLarge()) {
                grown = false;
                break;
            }
            // A cell with no outside neighbour, or with four or more, matches none of the branches
            // below and is dropped.
            const std::vector<GridCell> outside = outsideOf(c);
            // Index of an outside neighbour that has five outside neighbours itself, meaning it
            // touches the region at a single cell. It is looked for only when the two outside
            // neighbours are next to each other.
            int e = -1;
            if (outside.size() == 2 && TriangleGrid::isNeighbour(outside[0], outside[1])) {
                for (int k = 0; k < 2 && e < 0; ++k) {
                    if (outsideOf(outside[k]).size() == 5)
                        e = k;
                }
            }
            // Taking in a cell this deep in a notch can enclose boundary cells and leave the
            // boundary below its target. Growth therefore resumes from the cell's own outside
            // neighbours, and pending is rebuilt because the ring may have changed anywhere.
            if (outside.size() == 1 || (outside.size() == 2 && e == -1)) {
                accept(c, pending);
                Queue refill;
                for (const GridCell& g : outsideOf(c))
                    push(refill, g);
                grown = grow(refill);
                pending.clear();
                for (const GridCell& r : ring())
                    pending.push_back(r);
            } else if (outside.size() == 2) {
                // Here one of the two outside neighbours touches the region at one cell only. It
                // is taken in right after c, without regrowth.
                accept(c, pending);
                accept(outside[static_cast<size_t>(e)], pending);
            } else if (outside.size() == 3) {
                auto near
                    = [](const GridCell& a, const GridCell& b) { return TriangleGrid::isNeighbour(a, b); };
                const GridCell &a = outside[0], &b = outside[1], &d = outside[2];
                // Each alternative tries another cell as the middle one, so c is accepted only if
                // its three outside neighbours form an unbroken run. Left, lower left and lower
                // right pass; left, lower right and upper right do not, as no two of them touch.
                if ((near(a, b) && near(b, d)) || (near(a, d) && near(d, b)) || (near(b, a) && near(a, d)))
                    accept(c, pending);
            }
        }
        int deadEnds = 0;
        // At least two cells are needed because walk[1] is read below to find the direction.
        const std::vector<GridCell> walk
            = grown && boundary_.size() >= 2 ? order(deadEnds) : std::vector<GridCell>();
        // A failure puts back the spacing and origin that setup replaced at the start.
        if (walk.empty() || deadEnds > 0) {
            grid.setup(oldSpacing, oldOrigin);
            return false;
        }
        grid.path.clear();
        grid.cells.clear();
        // Only the first cell is matched to its nearest token. The second cell then sets the
        // direction, by whether it lies closer to the token after or the token before; a tie
        // counts as forward.
        const int t0 = stroke_.closestToken(grid.cellCentre(walk[0]));
        const Vec3d second = grid.cellCentre(walk[1]);
        const int step = (second - stroke_.tokens[(t0 + 1) % n].position).sqrnorm()
                <= (second - stroke_.tokens[(t0 - 1 + n) % n].position).sqrnorm()
            ? 1
            : -1;
        for (size_t k = 0; k < walk.size(); ++k) {
            GridCell cell = walk[k];
            // Indices advance by one token per cell from t0, whatever token is nearest. The second
            // modulo repairs negative remainders: with n = 12, t0 = 2, step = -1 and k = 5, -3
            // becomes 9.
            cell.tokenIndex = ((t0 + static_cast<int>(k) * step) % n + n) % n;
            grid.addCell(cell);
        }
        return true;
    }

private:
    // std::priority_queue keeps on top the element its comparison ranks last, so a greater-than
    // order on the key serves the smallest distance first.
    typedef std::priority_queue<GridCell, std::vector<GridCell>, GridCellKeyGreater> Queue;
    // Cells within this many columns and rows of the centre are kept in arrays; the loops here
    // stay well inside.
    static const int reach = 512;

    static std::pair<int, int> key(const GridCell& c) { return { c.i, c.j }; }
    // The six neighbours in the lattice's order: left, lower left, lower right, right, upper
    // right, upper left.
    static std::array<GridCell, 6> around(const GridCell& c)
    {
        const int directions[6] = { 1, 6, 5, 4, 3, 2 };
        std::array<GridCell, 6> result;
        for (size_t k = 0; k < 6; ++k)
            result[k] = TriangleGrid::neighbour(c, directions[k]);
        return result;
    }
    // Maps a cell to its place in a table of 1024 by 1024, row by row: (0, 0) gives 512 * 1024 +
    // 512 = 524800. A cell out of reach fails the test, and the clamping keeps the index inside
    // the table so that the run can go on.
    static size_t slot(const GridCell& c)
    {
        EXPECT_TRUE(std::abs(c.i) < reach && std::abs(c.j) < reach) << "the plain snap left its arrays";
        const int i = std::max(-reach, std::min(reach - 1, c.i));
        const int j = std::max(-reach, std::min(reach - 1, c.j));
        return static_cast<size_t>(j + reach) * 2 * reach + static_cast<size_t>(i + reach);
    }
    bool inRegion(const GridCell& c) const { return region_[slot(c)] != 0; }
    // Joining a cell twice counts it once, so regionSize_ stays the number of distinct cells.
    void join(const GridCell& c)
    {
        regionSize_ += inRegion(c) ? 0 : 1;
        region_[slot(c)] = 1;
    }
    // Stops a region that keeps growing without reaching its target. The limit is 1144 cells for 6
    // tokens and 161000 for 200. The product is formed in 64 bits because four times the square of
    // a large token count exceeds an int.
    bool tooLarge() const { return regionSize_ > 4 * static_cast<qint64>(limit_) * limit_ + 1000; }
    // Keeps the order of around(), which decides the order in which the caller queues the cells.
    std::vector<GridCell> outsideOf(const GridCell& c) const
    {
        std::vector<GridCell> result;
        for (const GridCell& nb : around(c)) {
            if (!inRegion(nb))
                result.push_back(nb);
        }
        return result;
    }
    bool enclosed(const GridCell& c) const
    {
        const std::array<GridCell, 6> n = around(c);
        return std::all_of(n.begin(), n.end(), [this](const GridCell& nb) { return inRegion(nb); });
    }
    // The outside neighbours of c at the ends of runs of region cells round it.
    std::vector<GridCell> candidatesOf(const GridCell& c) const
    {
        // Example: for the cell left of the seed, the region cells are lower right, right and
        // upper right, at k = 2, 3 and 4. k = 2 starts the run and adds lower left, k = 4 ends it
        // and adds upper left, and k = 3 adds nothing. A region cell that stands alone, without
        // one before or after it, adds nothing either.
        const std::array<GridCell, 6> n = around(c);
        std::vector<GridCell> result;
        // A gap one cell wide is reached from the runs on both sides and must be listed once.
        auto add = [&](const GridCell& g) {
            if (std::none_of(
                    result.begin(), result.end(), [&](const GridCell& r) { return key(r) == key(g); }))
                result.push_back(g);
        };
        for (size_t k = 0; k < 6; ++k) {
            const bool here = inRegion(n[k]);
            // Adding 5 modulo 6 steps back by one without a negative index.
            const bool before = inRegion(n[(k + 5) % 6]);
            const bool after = inRegion(n[(k + 1) % 6]);
            if (here && before && !after)
                add(n[(k + 1) % 6]);
            else if (here && !before && after)
                add(n[(k + 5) % 6]);
        }
        return result;
    }
    // Takes the cell by value because its key is overwritten with the distance from its centre to
    // the stroke.
    void push(Queue& queue, GridCell g) const
    {
        g.key = stroke_.distanceTo(grid_->cellCentre(g));
        queue.push(g);
    }
    void prune()
    {
        // Runs backwards so that erasing an element does not shift those still to be checked. The
        // rest keep their order, on which order() depends for its start and its ties.
        for (int k = static_cast<int>(boundary_.size()) - 1; k >= 0; --k) {
            if (enclosed(boundary_[static_cast<size_t>(k)]))
                boundary_.erase(boundary_.begin() + k);
        }
    }
    // The cell joins before the pruning so that boundary cells it encloses drop out at once, and
    // it enters the boundary only afterwards. Its outside neighbours go to the back of the queue,
    // since their own counts have just changed.
    void accept(const GridCell& c, std::deque<GridCell>& pending)
    {
        join(c);
        prune();
        boundary_.push_back(c);
        for (const GridCell& nb : outsideOf(c))
            pending.push_back(nb);
    }
    // Lists each outside cell touching the boundary once, in the order in which the boundary cells
    // meet it. The order matters, because smoothing handles the cells in that sequence.
    std::vector<GridCell> ring() const
    {
        std::vector<GridCell> result;
        std::vector<char> seen(region_.size(), 0);
        for (const GridCell& b : boundary_) {
            for (const GridCell& nb : around(b)) {
                if (!inRegion(nb) && !seen[slot(nb)]) {
                    seen[slot(nb)] = 1;
                    result.push_back(nb);
                }
            }
        }
        return result;
    }
    // Takes the cell at the head of the queue until the boundary has limit_ cells, and returns
    // true at once if it already has. It fails when the region gets too large or when nothing is
    // left to add.
    bool grow(Queue& queue)
    {
        while (static_cast<int>(boundary_.size()) < limit_) {
            if (tooLarge())
                return false;
            // The candidates can run out before the target is met, as candidatesOf may return
            // none. The whole ring is then queued, and growth goes on from there.
            if (queue.empty()) {
                for (const GridCell& r : ring())
                    push(queue, r);
                if (queue.empty())
                    return false;
                continue;
            }
            const GridCell c = queue.top();
            queue.pop();
            // The same cell may have been queued by several neighbours; later copies are skipped.
            if (inRegion(c))
                continue;
            join(c);
            prune();
            boundary_.push_back(c);
            for (const GridCell& g : candidatesOf(c)) {
                // With c in the region, a candidate can be a hole whose six neighbours all belong
                // to it. It is filled at once and stays off the boundary, and the second pruning
                // removes cells that were on the boundary only because of that hole.
                if (enclosed(g)) {
                    join(g);
                    prune();
                } else {
                    push(queue, g);
                }
            }
        }
        return true;
    }
    // Walks greedily from the oldest boundary cell, moving to an unvisited neighbour that itself
    // has the fewest boundary neighbours. Sparsely connected cells are visited first because they
    // are the easiest to strand. The result has one entry for each boundary cell, but with repeats
    // if the walk gets stuck.
    std::vector<GridCell> order(int& deadEnds) const
    {
        std::vector<char> onBoundary(region_.size(), 0);
        for (const GridCell& b : boundary_)
            onBoundary[slot(b)] = 1;
        auto boundaryNeighbours = [&](const GridCell& c) {
            const std::array<GridCell, 6> n = around(c);
            return std::count_if(
                n.begin(), n.end(), [&](const GridCell& nb) { return onBoundary[slot(nb)] != 0; });
        };
        std::vector<GridCell> result;
        std::set<std::pair<int, int>> walked;
        GridCell current = boundary_.front();
        for (size_t pass = 0; pass < boundary_.size(); ++pass) {
            result.push_back(current);
            walked.insert(key(current));
            int best = -1;
            // One above the six neighbours a cell can have, so the first one found is accepted.
            // The strict comparison below gives ties to the cell earlier in the boundary.
            long fewest = 7;
            for (size_t k = 0; k < boundary_.size(); ++k) {
                const GridCell& b = boundary_[k];
                if (walked.count(key(b)) || !TriangleGrid::isNeighbour(current, b))
                    continue;
                const long count = boundaryNeighbours(b);
                if (count < fewest) {
                    fewest = count;
                    best = static_cast<int>(k);
                }
            }
            // With no unvisited neighbour the walk stays where it is, and each pass still to come
            // adds another dead end. The last pass is exempt, because by then there is nowhere
            // left to go.
            if (best >= 0)
                current = boundary_[static_cast<size_t>(best)];
            else if (pass + 1 < boundary_.size())
                ++deadEnds;
        }
        return result;
    }

    const MeshStroke& stroke_;
    TriangleGrid* grid_ = nullptr;
    int limit_ = 0;
    // One byte for each slot, nonzero for a cell in the region.
    std::vector<char> region_ = std::vector<char>(4 * reach * reach, 0);
    qint64 regionSize_ = 0;
    // Region cells not yet enclosed at the latest pruning, in the order they were accepted.
    std::vector<GridCell> boundary_;
};

TEST(TriangleGrid, CellKeysAndCentres)
{
    EXPECT_EQ(TriangleGrid::cellKey(GridCell(-3, 5)), QString("-3#5"));
    EXPECT_EQ(TriangleGrid::cellKey(GridCell(0, 0)), QString("0#0"));

    TriangleGrid grid;
    EXPECT_FLOAT_EQ(grid.spacing, 1.0f);
    EXPECT_TRUE(grid.path.isEmpty());
    // Rows lie spacing * sqrt(3) / 2 apart, and odd rows are shifted right by half a spacing. With
    // spacing 2 and origin (1, 1), cell (-1, 3) has x = 1 - 2 + 1 = 0 and y = 1 + 3 * sqrt(3).
    grid.setup(2.0f, Vec3d(1, 1, 0));
    const double tolerance = 1e-6;
    struct Case {
        GridCell cell;
        Vec3d centre;
    };
    const Case cases[] = {
        { GridCell(0, 0), Vec3d(1, 1, 0) },
        { GridCell(0, 1), Vec3d(2, 1 + std::sqrt(3.0), 0) },
        { GridCell(0, -1), Vec3d(2, 1 - std::sqrt(3.0), 0) },
        { GridCell(2, -2), Vec3d(5, 1 - 2 * std::sqrt(3.0), 0) },
        { GridCell(-1, 3), Vec3d(0, 1 + 3 * std::sqrt(3.0), 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TriangleGrid::cellKey(c.cell).toStdString());
        EXPECT_NEAR((grid.cellCentre(c.cell) - c.centre).norm(), 0.0, tolerance);
    }
}

TEST(TriangleGrid, NeighboursGoRoundTheCell)
{
    using V = std::vector<std::pair<int, int>>;
    // Because odd rows are shifted, the columns above and below depend on the row: cell (0, 0)
    // touches columns -1 and 0 there, cell (0, 1) touches columns 0 and 1.
    EXPECT_EQ(ijs(TriangleGrid::neighbours(GridCell(0, 0))),
        (V { { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, 0 }, { 0, 1 }, { -1, 1 } }));
    EXPECT_EQ(ijs(TriangleGrid::neighbours(GridCell(0, 1))),
        (V { { -1, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }));
    // Directions run from 1 to 6; a number on either side returns the cell itself.
    EXPECT_EQ(ij(TriangleGrid::neighbour(GridCell(4, -3), 0)), std::make_pair(4, -3));
    EXPECT_EQ(ij(TriangleGrid::neighbour(GridCell(4, -3), 7)), std::make_pair(4, -3));

    TriangleGrid grid;
    grid.setup(1.5f, Vec3d(-2, 0.5, 0));
    // Row -1 matters here: in C++ -1 % 2 is -1, so a parity test against 1 would take that row for
    // an even one.
    const GridCell cells[]
        = { GridCell(0, 0), GridCell(3, 1), GridCell(-2, -1), GridCell(5, -4), GridCell(-7, 7) };
    for (const GridCell& cell : cells) {
        SCOPED_TRACE(TriangleGrid::cellKey(cell).toStdString());
        const QVector<GridCell> n = TriangleGrid::neighbours(cell);
        ASSERT_EQ(n.size(), 6);
        for (int k = 0; k < 6; ++k) {
            // Equilateral lattice: every neighbour one spacing away, each next to the one after
            // it, and the relation is mutual.
            EXPECT_NEAR((grid.cellCentre(n[k]) - grid.cellCentre(cell)).norm(), 1.5, 1e-5);
            EXPECT_TRUE(TriangleGrid::isNeighbour(n[k], n[(k + 1) % 6]));
            EXPECT_TRUE(TriangleGrid::isNeighbour(n[k], cell));
        }
        EXPECT_FALSE(TriangleGrid::isNeighbour(cell, cell));
        EXPECT_FALSE(TriangleGrid::isNeighbour(cell, GridCell(cell.i + 2, cell.j)));
    }
}

TEST(TriangleGrid, RegionListHelpers)
{
    const GridCell seed(0, 0);
    GridCellList region { seed };
    EXPECT_EQ(TriangleGrid::countNeighboursNotIn(seed, {}), 6);
    region.append(TriangleGrid::neighbours(seed));
    const GridCellList boundary(TriangleGrid::neighbours(seed));

    // The second ring of a hexagon of seven cells has twelve cells.
    const QVector<GridCell> ring = TriangleGrid::ringOf(region, boundary);
    EXPECT_EQ(ring.size(), 12);
    std::set<std::pair<int, int>> distinct;
    for (const GridCell& c : ring) {
        distinct.insert(ij(c));
        EXPECT_FALSE(region.contains(c));
    }
    EXPECT_EQ(distinct.size(), 12u);

    // A seed-ring cell touches three region cells in a run: its candidates are the two outside
    // neighbours at the ends of that run.
    const GridCell left(-1, 0);
    // In numbers: (-1, 0) touches (-1, -1), (0, 0) and (-1, 1) in the region, and the cells beyond
    // the ends of that run are (-2, -1) and (-2, 1).
    const QVector<GridCell> candidates = TriangleGrid::growCandidates(left, region);
    ASSERT_EQ(candidates.size(), 2);
    for (const GridCell& c : candidates) {
        EXPECT_TRUE(TriangleGrid::isNeighbour(left, c));
        EXPECT_FALSE(region.contains(c));
        EXPECT_EQ(TriangleGrid::neighboursIn(c, region).size(), 2);
    }
    EXPECT_EQ(TriangleGrid::neighboursIn(left, region).size(), 3);
    EXPECT_EQ(TriangleGrid::neighboursNotIn(left, region).size(), 3);

    // Once the ring around it is in the region, a cell is interior and leaves the boundary.
    GridCellList wide = region;
    wide.append(ring);
    // Eighteen cells go in. The inner six are now surrounded, while each of the outer twelve still
    // has a neighbour outside the region of nineteen.
    GridCellList wideBoundary = boundary;
    wideBoundary.append(ring);
    TriangleGrid::pruneInterior(wideBoundary, wide);
    EXPECT_EQ(wideBoundary.size(), 12);
    for (const GridCell& c : boundary)
        EXPECT_FALSE(wideBoundary.contains(c));

    // Membership follows removal, also for a cell listed twice.
    GridCellList list { GridCell(1, 1), GridCell(2, 2), GridCell(1, 1) };
    // remove() takes an index. The first call leaves (2, 2) and the second (1, 1), so membership
    // has to count copies; forgetting the cell at its first removal would fail the next check.
    list.remove(0);
    EXPECT_TRUE(list.contains(GridCell(1, 1)));
    list.remove(1);
    EXPECT_FALSE(list.contains(GridCell(1, 1)));
    EXPECT_TRUE(list.contains(GridCell(2, 2)));
}

TEST(TriangleGrid, AddCellRefusesADuplicateKey)
{
    TriangleGrid grid;
    GridCell a(2, -1);
    a.tokenIndex = 7;
    ASSERT_TRUE(grid.addCell(a));
    EXPECT_EQ(ij(grid.minCell), std::make_pair(2, -1));
    EXPECT_EQ(ij(grid.maxCell), std::make_pair(2, -1));
    // The second argument is the position in the path: 0 inserts in front, and 99, past the end,
    // appends.
    ASSERT_TRUE(grid.addCell(GridCell(-1, 3), 0));
    ASSERT_TRUE(grid.addCell(GridCell(0, 0), 99));
    EXPECT_EQ(ijs(grid.path), (std::vector<std::pair<int, int>> { { -1, 3 }, { 2, -1 }, { 0, 0 } }));

    GridCell again(2, -1);
    again.tokenIndex = 1;
    // The refusal must leave no trace: path, cells and the stored token index 7 stay as they were.
    EXPECT_FALSE(grid.addCell(again, 0));
    EXPECT_EQ(grid.path.size(), 3);
    EXPECT_EQ(grid.cells.size(), 3);
    EXPECT_EQ(grid.cellByKey(GridCell(2, -1)).tokenIndex, 7);
    // The bounds are taken for column and row separately, so a corner need not be a cell of the
    // grid: -1 comes from (-1, 3) for the column and from (2, -1) for the row.
    EXPECT_EQ(ij(grid.minCell), std::make_pair(-1, -1));
    EXPECT_EQ(ij(grid.maxCell), std::make_pair(2, 3));
    EXPECT_TRUE(grid.hasCell(GridCell(0, 0)));
    EXPECT_FALSE(grid.hasCell(GridCell(0, 1)));
    // An unknown key yields a cell whose token index is -1, so callers can tell it from a stored
    // one.
    EXPECT_EQ(grid.cellByKey(GridCell(5, 5)).tokenIndex, -1);
    EXPECT_EQ(grid.pathCell(1).tokenIndex, 7);
}

TEST(TriangleGrid, SnapRefusesStrokesWithoutALattice)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        MeshStroke stroke;
    };
    std::vector<Case> cases;
    cases.push_back({ "five tokens", ellipse(5, 10, 1, 0) });
    // Coinciding tokens give a mean segment length of zero, and thus no usable spacing.
    cases.push_back({ "all tokens at one point", loopThrough(8, [](int) { return Vec3d(4, 4, 0); }) });
    MeshStroke withNan = ellipse(12, 10, 1, 0);
    withNan.tokens[3].position[1] = nan;
    // ellipse() computed the centroid before the point was changed, so it has to be computed
    // again.
    withNan.computeCentroid();
    cases.push_back({ "a point that is not a number", withNan });
    MeshStroke withInf = ellipse(12, 10, 1, 0);
    withInf.tokens[0].position[0] = inf;
    withInf.computeCentroid();
    cases.push_back({ "an infinite point", withInf });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleGrid grid;
        EXPECT_FALSE(grid.snapStroke(c.stroke));
        EXPECT_TRUE(grid.path.isEmpty());
        EXPECT_TRUE(grid.cells.isEmpty());
        // A refused stroke must leave a new grid with its default spacing and origin.
        EXPECT_FLOAT_EQ(grid.spacing, 1.0f);
        EXPECT_EQ(grid.origin, Vec3d(0, 0, 0));
    }
}

// Circles and ellipses of several sizes, point counts, aspect ratios and rotations: the path
// lies inside the stroke and reaches it, holds each cell once, and its token indices run round
// the stroke in one direction.
TEST(TriangleGrid, SnappedPathFollowsTheStroke)
{
    struct Case {
        int tokens;
        double radius;
        double aspect;
        double rotation;
    };
    // Six tokens is the shortest loop that can snap. The radii from 0.01 to 250 show that nothing
    // depends on an absolute length.
    const Case cases[] = {
        { 6, 1, 1, 0 },
        { 8, 0.01, 1, 0 },
        { 12, 10, 1, 0.2 },
        { 60, 10, 1, 0 },
        { 60, 250, 1, 1.0 },
        { 40, 10, 1.5, 0 },
        { 40, 10, 2, 0.7 },
        { 100, 5, 5, 1.1 },
        { 200, 10, 2, 2.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tokens << " tokens, radius " << c.radius << ", aspect "
                                        << c.aspect << ", rotation " << c.rotation);
        const MeshStroke stroke = ellipse(c.tokens, c.radius, c.aspect, c.rotation);
        TriangleGrid grid;
        ASSERT_TRUE(grid.snapStroke(stroke));
        EXPECT_FLOAT_EQ(grid.spacing, static_cast<float>(stroke.meanSegmentLength()));
        EXPECT_EQ(grid.origin, stroke.centroid);

        ASSERT_GE(grid.path.size(), 6);
        EXPECT_EQ(grid.cells.size(), grid.path.size());
        // Distance from the centroid to the farthest token. Cells may lie up to three spacings
        // beyond it, since the boundary follows the stroke only roughly.
        double reach = 0.0;
        for (const MeshStrokeToken& token : stroke.tokens)
            reach = std::max(reach, (token.position - stroke.centroid).norm());
        float nearest = std::numeric_limits<float>::max();
        int step = 0;
        for (int k = 0; k < grid.path.size(); ++k) {
            const GridCell& cell = grid.path[k];
            EXPECT_TRUE(grid.hasCell(cell));
            EXPECT_EQ(grid.cellByKey(cell).tokenIndex, cell.tokenIndex);
            EXPECT_GE(cell.i, grid.minCell.i);
            EXPECT_LE(cell.i, grid.maxCell.i);
            EXPECT_GE(cell.j, grid.minCell.j);
            EXPECT_LE(cell.j, grid.maxCell.j);
            // These two checks are fatal because the step computed below has meaning only for
            // valid indices.
            ASSERT_GE(cell.tokenIndex, 0);
            ASSERT_LT(cell.tokenIndex, c.tokens);
            // The region grows from the centroid towards the stroke and stops about there.
            const Vec3d centre = grid.cellCentre(cell);
            EXPECT_LT((centre - stroke.centroid).norm(), reach + 3 * grid.spacing);
            nearest = std::min(nearest, stroke.distanceTo(centre));
            if (k > 0) {
                // Adding the token count before the modulo handles the seam: with 60 tokens, going
                // from 59 to 0 gives 1, a forward step, and going from 0 to 59 gives 59, a
                // backward one. The first step found fixes the direction for the rest of the path.
                const int d = (cell.tokenIndex - grid.path[k - 1].tokenIndex + c.tokens) % c.tokens;
                const int thisStep = d == 1 ? 1 : (d == c.tokens - 1 ? -1 : 0);
                ASSERT_NE(thisStep, 0) << "token indices jump at path cell " << k;
                if (step == 0)
                    step = thisStep;
                EXPECT_EQ(thisStep, step);
            }
        }
        EXPECT_LT(nearest, grid.spacing);
    }
}

// Loops of the shapes the patches meet (round, long, noisy, star-shaped, pinched, unevenly
// spaced; either way round), up to a few hundred tokens: the snap gives the cells, token
// indices and bounds of the plain algorithm, and fails where it fails.
TEST(TriangleGrid, SnapGivesTheCellsOfThePlainAlgorithm)
{
    struct Case {
        std::string name;
        MeshStroke stroke;
    };
    std::vector<Case> cases;
    for (int n : { 6, 7, 9, 12, 24, 60, 150 }) {
        for (double aspect : { 1.0, 0.6, 3.0 })
            cases.push_back({ "ellipse of " + std::to_string(n) + ", aspect " + std::to_string(aspect),
                ellipse(n, 10, aspect, 0.3) });
    }
    cases.push_back({ "ellipse whose walk meets a dead end", ellipse(80, 10, 3, 0.3) });
    // Noisy loops: each point off the ellipse by up to `amount` segments, by a fixed seed. Some
    // of these make the smoothing's scan pass over boundary cells next to notches it fills later.
    struct Noise {
        int tokens;
        unsigned seed;
        double amount;
    };
    // The generator seed is seed * 1000 + tokens, so equal seeds with different token counts give
    // unrelated loops.
    const Noise noisy[] = { { 30, 1, 1.0 }, { 30, 2, 1.0 }, { 120, 1, 1.0 }, { 120, 2, 1.0 }, { 120, 3, 1.0 },
        { 90, 114, 0.5 }, { 120, 94, 0.5 }, { 120, 106, 0.5 } };
    for (const Noise& noise : noisy) {
        const int n = noise.tokens;
        // Raw generator output, so that the loop is the same with every standard library.
        std::mt19937 random(noise.seed * 1000 + static_cast<unsigned>(n));
        std::vector<double> offsets;
        // Two offsets for each token, x at 2k and y at 2k + 1. Dividing a 32-bit output by 2^32
        // gives a value from 0 up to but not including 1, which is then spread over -amount to
        // +amount.
        for (int k = 0; k < 2 * n; ++k)
            offsets.push_back((static_cast<double>(random()) / 4294967296.0 - 0.5) * 2.0 * noise.amount);
        const double segment = 2 * M_PI * 10 / n;
        cases.push_back({ "noisy loop of " + std::to_string(n) + ", seed " + std::to_string(noise.seed),
            loopThrough(n, [&](int k) {
                const double t = 2 * M_PI * k / n;
                return Vec3d(10 * std::cos(t) + segment * offsets[static_cast<size_t>(2 * k)],
                    7 * std::sin(t) + segment * offsets[static_cast<size_t>(2 * k + 1)], 0);
            }) });
    }
    for (int arms : { 3, 5 }) {
        for (int n : { 60, 200 })
            cases.push_back(
                { std::to_string(arms) + "-armed star of " + std::to_string(n), loopThrough(n, [&](int k) {
                     const double t = 2 * M_PI * k / n;
                     // The radius swings between 6 and 14, so the loop has deep bays between its
                     // arms.
                     const double r = 10 * (1 + 0.4 * std::cos(arms * t));
                     return Vec3d(r * std::cos(t), r * std::sin(t), 0);
                 }) });
    }
    // At the waist, where cos(t) is 0, the half-height falls to 6 * 0.3 = 1.8, which brings the
    // two sides close together.
    cases.push_back({ "dumbbell of 200", loopThrough(200, [](int k) {
                         const double t = 2 * M_PI * k / 200;
                         return Vec3d(
                             15 * std::cos(t), 6 * std::sin(t) * (0.3 + 0.7 * std::pow(std::cos(t), 2)), 0);
                     }) });
    cases.push_back({ "unevenly spaced loop of 100", loopThrough(100, [](int k) {
                         // The sine term makes the parameter advance at between 0.5 and 1.5 times
                         // its average rate, so points bunch up and spread out without the loop
                         // turning back on itself.
                         const double t = 2 * M_PI * k / 100 + 0.5 * std::sin(6 * M_PI * k / 100) / 3;
                         return Vec3d(10 * std::cos(t), 8 * std::sin(t), 0);
                     }) });
    cases.push_back({ "clockwise ellipse of 90", loopThrough(90, [](int k) {
                         const double t = -2 * M_PI * k / 90;
                         return Vec3d(12 * std::cos(t) + 4, 5 * std::sin(t), 0);
                     }) });

    int snapped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleGrid grid;
        TriangleGrid plainGrid;
        const bool ok = grid.snapStroke(c.stroke);
        // Both must agree on success before the paths are compared. After a refusal both paths are
        // empty, and the loop over cells has nothing to check.
        ASSERT_EQ(ok, PlainSnap(c.stroke).snap(plainGrid));
        snapped += ok ? 1 : 0;
        // Compared exactly, not within a tolerance: a slightly different spacing or origin would
        // move the centres and could change which cell is nearest to the stroke.
        EXPECT_EQ(grid.spacing, plainGrid.spacing);
        EXPECT_EQ(grid.origin, plainGrid.origin);
        ASSERT_EQ(grid.path.size(), plainGrid.path.size());
        for (int k = 0; k < grid.path.size(); ++k) {
            EXPECT_EQ(ij(grid.path[k]), ij(plainGrid.path[k])) << "path cell " << k;
            EXPECT_EQ(grid.path[k].tokenIndex, plainGrid.path[k].tokenIndex) << "path cell " << k;
        }
        EXPECT_EQ(ij(grid.minCell), ij(plainGrid.minCell));
        EXPECT_EQ(ij(grid.maxCell), ij(plainGrid.maxCell));
    }
    // Most of them snap: the comparison is about paths, not only about refusals.
    EXPECT_GT(snapped, static_cast<int>(cases.size()) * 3 / 4);
}

// Counts the "DeadEnd" lines on the debug output while it lives.
class DeadEndCounter
{
public:
    // Qt has one message handler for the whole process. The previous one is kept and put back by
    // the destructor, so that later tests get their output again.
    DeadEndCounter()
    {
        previous_ = qInstallMessageHandler(&DeadEndCounter::handle);
        count() = 0;
    }
    ~DeadEndCounter() { qInstallMessageHandler(previous_); }
    // Static because Qt takes a plain function pointer, which cannot carry an object. Counters
    // alive at the same time would share this number, and constructing one resets it.
    static int& count()
    {
        static int lines = 0;
        return lines;
    }

private:
    // Messages are not passed on to the previous handler, so other debug output is swallowed while
    // a counter lives.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (message.contains("DeadEnd"))
            ++count();
    }
    QtMessageHandler previous_;
};

TEST(TriangleGrid, AWalkIntoADeadEndFailsTheSnapAndSaysSoOnce)
{
    // This ellipse's boundary has a spur: the walk round it gets stuck with cells left over.
    const MeshStroke stuck = ellipse(80, 10, 3, 0.3);
    TriangleGrid grid;
    DeadEndCounter deadEnds;
    EXPECT_FALSE(grid.snapStroke(stuck));
    EXPECT_EQ(DeadEndCounter::count(), 1);
    EXPECT_TRUE(grid.path.isEmpty());
    EXPECT_FLOAT_EQ(grid.spacing, 1.0f);
    EXPECT_EQ(grid.origin, Vec3d(0, 0, 0));

    // A walk that goes round says nothing.
    DeadEndCounter::count() = 0;
    EXPECT_TRUE(grid.snapStroke(ellipse(80, 10, 3, 0.0)));
    EXPECT_EQ(DeadEndCounter::count(), 0);
}

TEST(TriangleGrid, ALoopOf24000TokensSnapsThoughItsSquareOverflowsAnInt)
{
    // 24000 tokens round a long, narrow stadium: the region stays small while the token count
    // squared passes what an int holds.
    const int n = 24000;
    const double length = 11900.0;
    const double radius = 3.0;
    const double arc = M_PI * radius;
    // The perimeter is about 23819, so the tokens lie roughly 0.992 apart and only a few rows of
    // cells fit into the width of 6.
    const double step = (2.0 * length + 2.0 * arc) / n;
    const MeshStroke stroke = loopThrough(n, [&](int k) {
        // t is the distance travelled along the outline: bottom edge, right arc, top edge, left
        // arc. The conditions below subtract each finished section from t as they go, so their
        // order must not change.
        double t = k * step;
        if (t < length)
            return Vec3d(t, -radius, 0);
        if ((t -= length) < arc) {
            const double a = -M_PI / 2 + t / radius;
            return Vec3d(length + radius * std::cos(a), radius * std::sin(a), 0);
        }
        if ((t -= arc) < length)
            return Vec3d(length - t, radius, 0);
        const double a = M_PI / 2 + (t - length) / radius;
        return Vec3d(radius * std::cos(a), radius * std::sin(a), 0);
    });
    TriangleGrid grid;
    ASSERT_TRUE(grid.snapStroke(stroke));
    EXPECT_GT(grid.path.size(), n / 2);
    EXPECT_EQ(grid.cells.size(), grid.path.size());
}

TEST(TriangleGrid, CircleOfSixtySnapsToAClosedWalkOfSixtyCells)
{
    const MeshStroke stroke = ellipse(60, 20, 1, 0);
    TriangleGrid grid;
    ASSERT_TRUE(grid.snapStroke(stroke));
    ASSERT_EQ(grid.path.size(), 60);
    std::set<int> tokens;
    for (int k = 0; k < 60; ++k) {
        // The modulo also compares the last cell with the first. PlainSnap's walk does not check
        // that the two meet, so this confirms that the path really closes.
        EXPECT_TRUE(TriangleGrid::isNeighbour(grid.path[k], grid.path[(k + 1) % 60])) << k;
        tokens.insert(grid.path[k].tokenIndex);
    }
    // Stepping one token per cell over 60 cells uses each token exactly once.
    EXPECT_EQ(tokens.size(), 60u);

    // A second snap replaces the path.
    const MeshStroke small = ellipse(12, 3, 1, 0);
    ASSERT_TRUE(grid.snapStroke(small));
    EXPECT_LT(grid.path.size(), 20);
    EXPECT_EQ(grid.cells.size(), grid.path.size());
}

} // namespace
