#include "BasicStroke.h"
#include "SettingsFixture.h"
#include "StrokePaths.h"

#include <QGLViewer/vec.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using qglviewer::Vec;
using namespace StrokePaths;

namespace
{

const double kPi = 3.14159265358979323846;

std::vector<Vec> line(Vec from, Vec to, int samples)
{
    return mousePath([=](double u) { return from + u * (to - from); }, samples);
}

// Pairs of non-adjacent segments of the open polyline that cross.
int selfCrossings(const std::vector<Vec>& points)
{
    int crossings = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        for (size_t j = i + 2; j + 1 < points.size(); ++j)
            if (segmentsCross(points[i], points[i + 1], points[j], points[j + 1]))
                ++crossings;
    return crossings;
}

class BasicStrokeTest : public ::testing::Test
{
protected:
    void setSettings(double stepSize, int fairing)
    {
        settings.form().sketchStepSizeSpinBox->setValue(stepSize);
        settings.form().fairingSpinBox->setValue(fairing);
    }

    ScopedSettingsForm settings;
};

TEST_F(BasicStrokeTest, PointsAreEvenlySpacedAtTheStepSize)
{
    struct Row {
        std::string name;
        double stepSize;
        std::vector<Vec> path;
    };
    const std::vector<Row> rows = {
        { "line in one-pixel moves", 5.0, line(Vec(0, 0, 0), Vec(300, 0, 0), 300) },
        { "diagonal in jumps of four spacings", 5.0, line(Vec(10, 20, 0), Vec(210, 170, 0), 12) },
        { "large step", 20.0, line(Vec(0, 0, 0), Vec(0, -400, 0), 400) },
        { "three-quarter circle", 5.0,
            mousePath(
                [](double u) { return Vec(100 * std::cos(1.5 * kPi * u), 100 * std::sin(1.5 * kPi * u), 0); },
                150) },
        { "wave", 3.0, mousePath([](double u) { return Vec(400 * u, 30 * std::sin(6 * kPi * u), 0); }, 400) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without fairing the spacing is the sampling's alone.
        setSettings(row.stepSize, 0);
        BasicStroke stroke(nullptr);
        draw(stroke, row.path);
        ASSERT_GE(stroke.pointCount(), 10);
        EXPECT_TRUE(samePoint(stroke.point(0), row.path.front()));
        // The second point is taken unconditionally; every later one is at least one spacing
        // from its predecessor. Being the first sample past it, it is at most 1.625 spacings out
        // (the farthest first sample of a piece that starts 1.5 spacings short of the mouse).
        for (int i = 1; i < stroke.numSegments(); ++i) {
            const double length = stroke.segment(i).norm();
            EXPECT_GE(length, row.stepSize * (1 - 1e-6)) << "segment " << i;
            EXPECT_LE(length, row.stepSize * 1.7) << "segment " << i;
        }
        // The stroke ends close behind the mouse.
        EXPECT_LT((stroke.point(stroke.numSegments()) - row.path.back()).norm(), 2 * row.stepSize);
    }
}

TEST_F(BasicStrokeTest, PiecesBetweenSparseMouseSamplesJoinSmoothly)
{
    // Mouse samples 31 pixels apart on a circle: chords between them would turn 18 degrees at
    // every sample, while each piece leaves along the stroke's last segment.
    setSettings(5.0, 0);
    BasicStroke stroke(nullptr);
    draw(stroke,
        mousePath(
            [](double u) { return Vec(100 * std::cos(1.5 * kPi * u), 100 * std::sin(1.5 * kPi * u), 0); },
            15));
    ASSERT_GT(stroke.pointCount(), 50);
    for (int i = 2; i < stroke.numSegments(); ++i) {
        const Vec a = stroke.segment(i - 1), b = stroke.segment(i);
        const double turn = std::acos(std::min(1.0, (a * b) / (a.norm() * b.norm())));
        EXPECT_LT(turn, 16 * kPi / 180) << "at point " << i;
    }
}

TEST_F(BasicStrokeTest, FairingKeepsTheSpacingEven)
{
    setSettings(5.0, 16);
    BasicStroke stroke(nullptr);
    draw(stroke,
        mousePath(
            [](double u) { return Vec(100 * std::cos(1.5 * kPi * u), 100 * std::sin(1.5 * kPi * u), 0); },
            150));
    ASSERT_GE(stroke.pointCount(), 40);
    for (int i = 1; i < stroke.numSegments(); ++i) {
        const double length = stroke.segment(i).norm();
        EXPECT_GT(length, 5.0 * 0.8) << "segment " << i;
        EXPECT_LT(length, 5.0 * 1.7) << "segment " << i;
    }
    // Smoothing pulls a convex arc inwards by a few pixels, never outwards.
    for (int i = 0; i < stroke.pointCount(); ++i) {
        EXPECT_GT(stroke.point(i).norm(), 95.0) << "point " << i;
        EXPECT_LT(stroke.point(i).norm(), 100.05) << "point " << i;
    }
}

TEST_F(BasicStrokeTest, MovesTooShortOrOutsideDrawingAddNothing)
{
    struct Row {
        std::string name;
        bool begun;
        std::vector<Vec> moves;
        int expectedCount;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Row> rows = {
        { "same point", true, { Vec(0, 0, 0), Vec(1e-6, 0, 0) }, 1 },
        { "1.4 spacings", true, { Vec(7, 0, 0) }, 1 },
        { "1.4 then 1.6 spacings from the stored point", true, { Vec(7, 0, 0), Vec(8, 0, 0) }, 2 },
        { "several short moves measured from the stored point", true,
            { Vec(3, 0, 0), Vec(6, 0, 0), Vec(9, 0, 0) }, 2 },
        { "not begun", false, { Vec(50, 0, 0), Vec(100, 0, 0) }, 0 },
        { "not a number", true, { Vec(std::nan(""), 0, 0), Vec(0, inf, 0) }, 1 },
    };
    setSettings(5.0, 16);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BasicStroke stroke(nullptr);
        if (row.begun)
            stroke.begin(Vec(0, 0, 0));
        for (const Vec& p : row.moves)
            stroke.addPoint(p);
        EXPECT_EQ(stroke.pointCount(), row.expectedCount);
        EXPECT_TRUE(allFinite(stroke.points));
    }

    BasicStroke ended(nullptr);
    draw(ended, line(Vec(0, 0, 0), Vec(100, 0, 0), 100));
    const int count = ended.pointCount();
    ended.addPoint(Vec(200, 0, 0));
    EXPECT_EQ(ended.pointCount(), count);
    ended.clear();
    EXPECT_EQ(ended.pointCount(), 0);
    EXPECT_FALSE(ended.drawing);
}

TEST_F(BasicStrokeTest, RetracingErasesWhatTheStrokeDoublesBackOver)
{
    struct Row {
        std::string name;
        Vec direction; // unit direction of the diagonal
        double forward;
        double back; // distance of the turning point from the start
    };
    const std::vector<Row> rows = {
        { "back to the middle", Vec(1, 1, 0) / std::sqrt(2.0), 150, 75 },
        { "back to the middle, shallow", Vec(2, 1, 0) / std::sqrt(5.0), 150, 60 },
        { "back to the start", Vec(-1, 1, 0) / std::sqrt(2.0), 150, 0 },
    };
    for (int fairing : { 0, 16 }) {
        setSettings(5.0, fairing);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name + ", fairing " + std::to_string(fairing));
            const Vec start(40, 30, 0);
            std::vector<Vec> path = line(start, start + row.forward * row.direction, 150);
            const std::vector<Vec> back
                = line(start + row.forward * row.direction, start + row.back * row.direction, 150);
            path.insert(path.end(), back.begin() + 1, back.end());
            BasicStroke stroke(nullptr);
            draw(stroke, path);
            ASSERT_GE(stroke.pointCount(), 1);
            EXPECT_TRUE(samePoint(stroke.point(0), start));
            // The stroke still runs one way only, and ends at the turning point: the mouse's
            // last 1.5 spacings back are too short to be sampled, everything before is erased.
            for (int i = 1; i < stroke.pointCount(); ++i)
                EXPECT_GT(stroke.segment(i - 1) * row.direction, 0.0) << "segment " << i - 1;
            const double reach = (stroke.point(stroke.numSegments()) - start) * row.direction;
            EXPECT_LE(reach, row.back + 5.0 * 1.7);
            EXPECT_GE(reach, row.back);
            if (row.back == 0) {
                EXPECT_EQ(stroke.pointCount(), 1);
            }
        }
    }
}

TEST_F(BasicStrokeTest, FigureEightLosesTheLoopAfterItsCrossing)
{
    // Lemniscate from its right end, through the centre, round the left lobe and back through
    // the centre, stopping short of the start.
    const Vec centre(300, 200, 0);
    const std::vector<Vec> path = mousePath(
        [&](double u) {
            const double t = 1.9 * kPi * u;
            const double k = 1 + std::sin(t) * std::sin(t);
            return centre + Vec(150 * std::cos(t) / k, 150 * std::sin(t) * std::cos(t) / k, 0);
        },
        600);
    for (int fairing : { 0, 16 }) {
        SCOPED_TRACE("fairing " + std::to_string(fairing));
        setSettings(5.0, fairing);
        BasicStroke stroke(nullptr);
        draw(stroke, path);
        EXPECT_EQ(selfCrossings(stroke.points), 0);
        EXPECT_TRUE(samePoint(stroke.point(0), path.front()));
        // The left lobe, drawn after the first pass through the centre, is gone.
        double closest = 1e9;
        for (int i = 0; i < stroke.pointCount(); ++i) {
            EXPECT_GT(stroke.point(i).x, centre.x - 5.0) << "point " << i;
            closest = std::min(closest, (stroke.point(i) - centre).norm());
        }
        // The corner at the crossing stays sharp without fairing; fairing rounds it off.
        EXPECT_LT(closest, fairing == 0 ? 1.0 : 15.0);
        // The stroke went on from the crossing along the rest of the right lobe.
        EXPECT_LT((stroke.point(stroke.numSegments()) - path.back()).norm(), 2 * 5.0);
        EXPECT_LT(stroke.point(stroke.numSegments()).y, centre.y);
    }
}

TEST_F(BasicStrokeTest, LoopCutKeepsTheEarliestCrossedSegment)
{
    struct Row {
        std::string name;
        double stepSize;
        std::vector<Vec> drawn; // the stroke so far
        Vec mouse;
        int keptBefore; // points before the crossed segment's end that survive
        double crossingY; // the crossed segment lies on this line
        double crossingX0; // between these x
        double crossingX1;
    };
    const std::vector<Row> rows = {
        // One long new segment crosses both horizontal legs; the first one wins.
        { "two legs crossed at once", 50.0,
            { Vec(0, 0, 0), Vec(200, 0, 0), Vec(200, 10, 0), Vec(0, 10, 0), Vec(0, 20, 0) }, Vec(60, -120, 0),
            1, 0.0, 0.0, 200.0 },
        { "very first segment", 5.0, { Vec(0, 0, 0), Vec(10, 0, 0), Vec(10, 10, 0), Vec(5, 10, 0) },
            Vec(5, -30, 0), 1, 0.0, 0.0, 10.0 },
        { "middle segment", 5.0,
            { Vec(0, 0, 0), Vec(10, 0, 0), Vec(20, 0, 0), Vec(30, 0, 0), Vec(30, 10, 0), Vec(15, 10, 0) },
            Vec(15, -30, 0), 2, 0.0, 10.0, 20.0 },
    };
    setSettings(5.0, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.form().sketchStepSizeSpinBox->setValue(row.stepSize);
        BasicStroke stroke(nullptr);
        stroke.begin(row.drawn.front());
        stroke.points = row.drawn;
        stroke.addPoint(row.mouse);
        ASSERT_GE(stroke.pointCount(), row.keptBefore + 2);
        for (int i = 0; i < row.keptBefore; ++i)
            EXPECT_TRUE(samePoint(stroke.point(i), row.drawn[i])) << "point " << i;
        const Vec crossing = stroke.point(row.keptBefore);
        EXPECT_NEAR(crossing.y, row.crossingY, 1e-3);
        EXPECT_GE(crossing.x, row.crossingX0 - 1e-3);
        EXPECT_LE(crossing.x, row.crossingX1 + 1e-3);
        // Everything after the crossing is new, below the crossed line.
        for (int i = row.keptBefore + 1; i < stroke.pointCount(); ++i)
            EXPECT_LT(stroke.point(i).y, row.crossingY) << "point " << i;
        EXPECT_EQ(selfCrossings(stroke.points), 0);
    }
}

TEST_F(BasicStrokeTest, DegenerateGeometryNeverAddsDuplicatesOrNaN)
{
    struct Row {
        std::string name;
        std::vector<Vec> drawn;
        Vec mouse;
        int firstChecked; // the fixture's own repeated points come before this index
    };
    const std::vector<Row> rows = {
        // Runs straight down x = 0 and crosses the first segment exactly at the first point.
        { "crossing on an existing point",
            { Vec(0, 0, 0), Vec(10, 0, 0), Vec(10, 20, 0), Vec(0, 20, 0), Vec(0, 15, 0) }, Vec(0, -30, 0),
            0 },
        // A repeated last point gives the next piece no direction to leave along.
        { "repeated last point", { Vec(0, 0, 0), Vec(10, 0, 0), Vec(10, 0, 0) }, Vec(10, 40, 0), 2 },
        { "all points equal", { Vec(5, 5, 0), Vec(5, 5, 0) }, Vec(40, 5, 0), 1 },
    };
    setSettings(5.0, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BasicStroke stroke(nullptr);
        stroke.begin(row.drawn.front());
        stroke.points = row.drawn;
        const Vec lastMouse = row.mouse + Vec(3, -30, 0);
        stroke.addPoint(row.mouse);
        stroke.addPoint(lastMouse);
        ASSERT_TRUE(allFinite(stroke.points));
        // The stroke keeps growing towards the mouse.
        EXPECT_LT((stroke.point(stroke.numSegments()) - lastMouse).norm(), 5.0 * 1.7);
        for (int i = row.firstChecked; i + 1 < stroke.pointCount(); ++i)
            EXPECT_FALSE(samePoint(stroke.point(i), stroke.point(i + 1))) << "points " << i << ", " << i + 1;
    }
}

TEST_F(BasicStrokeTest, FairingTouchesOnlyOlderPointsOfALongEnoughStroke)
{
    const std::vector<Vec> path
        = mousePath([](double u) { return Vec(300 * u, 40 * std::sin(4 * kPi * u), 0); }, 300);
    for (int fairing : { 0, 3, 16 }) {
        SCOPED_TRACE("fairing " + std::to_string(fairing));
        setSettings(4.0, fairing);
        BasicStroke stroke(nullptr);
        stroke.begin(path.front());
        int moved = 0;
        for (size_t m = 1; m < path.size(); ++m) {
            const std::vector<Vec> before = stroke.points;
            stroke.addPoint(path[m]);
            const int n = stroke.pointCount();
            ASSERT_GE(n, int(before.size())) << "no retrace or loop on this path";
            for (size_t i = 0; i < before.size(); ++i) {
                if (samePoint(before[i], stroke.points[i]))
                    continue;
                ++moved;
                // Fairing needs more than fairing + 3 points and spares the three newest.
                EXPECT_GT(n, fairing + 3);
                EXPECT_LE(int(i), n - 4);
                EXPECT_GE(int(i), int(before.size()) - 3 - fairing);
            }
        }
        if (fairing == 0) {
            EXPECT_EQ(moved, 0);
        } else {
            EXPECT_GT(moved, 0);
        }
    }
}

TEST_F(BasicStrokeTest, FairingSmoothsAJitteredStroke)
{
    // A horizontal line with a tooth every ten pixels.
    std::vector<Vec> path;
    for (int x = 0; x <= 400; ++x)
        path.push_back(Vec(x, (x / 10) % 2 == 0 ? 0.0 : 6.0, 0));
    auto roughness = [](const BasicStroke& stroke, int newestKept) {
        double sum = 0;
        for (int i = 1; i + newestKept < stroke.numSegments(); ++i)
            sum += std::fabs(stroke.point(i + 1).y - 2 * stroke.point(i).y + stroke.point(i - 1).y);
        return sum;
    };
    setSettings(3.0, 0);
    BasicStroke raw(nullptr);
    draw(raw, path);
    setSettings(3.0, 8);
    BasicStroke faired(nullptr);
    draw(faired, path);
    EXPECT_LT(roughness(faired, 12), 0.5 * roughness(raw, 12));
}

TEST_F(BasicStrokeTest, PointAtPassesThroughThePointsAndResampleKeepsTheStart)
{
    setSettings(5.0, 16);
    BasicStroke stroke(nullptr);
    draw(stroke,
        mousePath(
            [](double u) { return Vec(100 * std::cos(1.5 * kPi * u), 100 * std::sin(1.5 * kPi * u), 0); },
            150));
    const int count = stroke.pointCount();
    ASSERT_GT(count, 20);
    stroke.step = 1.0f / float(count + 1);
    // At the knots the curve passes through the points; between them it stays near the arc.
    for (int i = 1; i + 2 < count; ++i) {
        EXPECT_LT((stroke.pointAt(float(i) * stroke.step) - stroke.point(i)).norm(), 1e-3) << "knot " << i;
        const Vec middle = (stroke.point(i) + stroke.point(i + 1)) / 2;
        EXPECT_LT((stroke.pointAt((float(i) + 0.5f) * stroke.step) - middle).norm(), 0.5) << "between " << i;
    }

    const Vec first = stroke.point(0);
    for (int n : { 0, 1, 2, 40 }) {
        SCOPED_TRACE("resample " + std::to_string(n));
        BasicStroke copy = stroke;
        copy.resample(n);
        ASSERT_EQ(copy.pointCount(), std::max(n, 1));
        EXPECT_TRUE(samePoint(copy.point(0), first));
        EXPECT_TRUE(allFinite(copy.points));
    }
    BasicStroke empty(nullptr);
    empty.resample(5);
    EXPECT_EQ(empty.pointCount(), 0);
}

} // namespace
