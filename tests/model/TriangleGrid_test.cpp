#include "TriangleGrid.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace
{

using OpenMesh::Vec3d;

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

// A closed, flat ellipse of n tokens (vertex k for token k), rotated and moved off the origin.
MeshStroke ellipse(int n, double radius, double aspect, double rotation)
{
    MeshStroke stroke(nullptr);
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        const double x = radius * aspect * std::cos(a);
        const double y = radius * std::sin(a);
        stroke.append(MeshStrokeToken(Vec3d(x * std::cos(rotation) - y * std::sin(rotation) + 3.0,
                                          x * std::sin(rotation) + y * std::cos(rotation) - 2.0, 0.0),
            k));
    }
    stroke.closed = true;
    stroke.computeCentroid();
    return stroke;
}

TEST(TriangleGrid, CellKeysAndCentres)
{
    EXPECT_EQ(TriangleGrid::cellKey(GridCell(-3, 5)), QString("-3#5"));
    EXPECT_EQ(TriangleGrid::cellKey(GridCell(0, 0)), QString("0#0"));

    TriangleGrid grid;
    EXPECT_FLOAT_EQ(grid.spacing, 1.0f);
    EXPECT_TRUE(grid.path.isEmpty());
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
    EXPECT_EQ(ijs(TriangleGrid::neighbours(GridCell(0, 0))),
        (V { { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, 0 }, { 0, 1 }, { -1, 1 } }));
    EXPECT_EQ(ijs(TriangleGrid::neighbours(GridCell(0, 1))),
        (V { { -1, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }));
    EXPECT_EQ(ij(TriangleGrid::neighbour(GridCell(4, -3), 0)), std::make_pair(4, -3));
    EXPECT_EQ(ij(TriangleGrid::neighbour(GridCell(4, -3), 7)), std::make_pair(4, -3));

    TriangleGrid grid;
    grid.setup(1.5f, Vec3d(-2, 0.5, 0));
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
    GridCellList wideBoundary = boundary;
    wideBoundary.append(ring);
    TriangleGrid::pruneInterior(wideBoundary, wide);
    EXPECT_EQ(wideBoundary.size(), 12);
    for (const GridCell& c : boundary)
        EXPECT_FALSE(wideBoundary.contains(c));

    // Membership follows removal, also for a cell listed twice.
    GridCellList list { GridCell(1, 1), GridCell(2, 2), GridCell(1, 1) };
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
    ASSERT_TRUE(grid.addCell(GridCell(-1, 3), 0));
    ASSERT_TRUE(grid.addCell(GridCell(0, 0), 99));
    EXPECT_EQ(ijs(grid.path), (std::vector<std::pair<int, int>> { { -1, 3 }, { 2, -1 }, { 0, 0 } }));

    GridCell again(2, -1);
    again.tokenIndex = 1;
    EXPECT_FALSE(grid.addCell(again, 0));
    EXPECT_EQ(grid.path.size(), 3);
    EXPECT_EQ(grid.cells.size(), 3);
    EXPECT_EQ(grid.cellByKey(GridCell(2, -1)).tokenIndex, 7);
    EXPECT_EQ(ij(grid.minCell), std::make_pair(-1, -1));
    EXPECT_EQ(ij(grid.maxCell), std::make_pair(2, 3));
    EXPECT_TRUE(grid.hasCell(GridCell(0, 0)));
    EXPECT_FALSE(grid.hasCell(GridCell(0, 1)));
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
    MeshStroke collapsed(nullptr);
    for (int k = 0; k < 8; ++k)
        collapsed.append(MeshStrokeToken(Vec3d(4, 4, 0), k));
    collapsed.closed = true;
    collapsed.computeCentroid();
    cases.push_back({ "all tokens at one point", collapsed });
    MeshStroke withNan = ellipse(12, 10, 1, 0);
    withNan.tokens[3].position[1] = nan;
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
            ASSERT_GE(cell.tokenIndex, 0);
            ASSERT_LT(cell.tokenIndex, c.tokens);
            // The region grows from the centroid towards the stroke and stops about there.
            const Vec3d centre = grid.cellCentre(cell);
            EXPECT_LT((centre - stroke.centroid).norm(), reach + 3 * grid.spacing);
            nearest = std::min(nearest, stroke.distanceTo(centre));
            if (k > 0) {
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

// Counts the "DeadEnd" lines on the debug output while it lives.
class DeadEndCounter
{
public:
    DeadEndCounter()
    {
        previous_ = qInstallMessageHandler(&DeadEndCounter::handle);
        count() = 0;
    }
    ~DeadEndCounter() { qInstallMessageHandler(previous_); }
    static int& count()
    {
        static int lines = 0;
        return lines;
    }

private:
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
    MeshStroke stroke(nullptr);
    const double length = 11900.0;
    const double radius = 3.0;
    const double arc = M_PI * radius;
    const double step = (2.0 * length + 2.0 * arc) / n;
    for (int k = 0; k < n; ++k) {
        double t = k * step;
        Vec3d p;
        if (t < length) {
            p = Vec3d(t, -radius, 0);
        } else if ((t -= length) < arc) {
            const double a = -M_PI / 2 + t / radius;
            p = Vec3d(length + radius * std::cos(a), radius * std::sin(a), 0);
        } else if ((t -= arc) < length) {
            p = Vec3d(length - t, radius, 0);
        } else {
            const double a = M_PI / 2 + (t - length) / radius;
            p = Vec3d(radius * std::cos(a), radius * std::sin(a), 0);
        }
        stroke.append(MeshStrokeToken(p, k));
    }
    stroke.closed = true;
    stroke.computeCentroid();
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
        EXPECT_TRUE(TriangleGrid::isNeighbour(grid.path[k], grid.path[(k + 1) % 60])) << k;
        tokens.insert(grid.path[k].tokenIndex);
    }
    EXPECT_EQ(tokens.size(), 60u);

    // A second snap replaces the path.
    const MeshStroke small = ellipse(12, 3, 1, 0);
    ASSERT_TRUE(grid.snapStroke(small));
    EXPECT_LT(grid.path.size(), 20);
    EXPECT_EQ(grid.cells.size(), grid.path.size());
}

} // namespace
