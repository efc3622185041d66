/*
 * Checks how SVG path data becomes sampled outlines: first the split of the text into tokens, then
 * the walk that follows the commands and returns sub-paths, the names of what it did not read, and
 * a refusal that is empty when the path is accepted. Straight runs are compared with points spaced
 * 5 apart, curves with a directly evaluated Bezier or an equivalent absolute path. A refused path
 * is expected to return no sub-paths, not even those completed before the bad part.
 */
#include "SvgPathTokens.h"
#include "SvgPathWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

typedef std::vector<std::vector<qglviewer::Vec>> SubPaths;

// The points a straight run adds after `from`: `count` steps to `to`, `to` last.
std::vector<qglviewer::Vec> run(qglviewer::Vec from, qglviewer::Vec to, int count)
{
    std::vector<qglviewer::Vec> points;
    // Counting from 1 leaves out `from`, which the caller already has as the end of the previous
    // run; a count of 0 adds nothing.
    for (int k = 1; k <= count; ++k)
        points.push_back(from + (to - from) * (double(k) / count));
    return points;
}

// A polyline sampled every 5 units along its axis-parallel or evenly divisible sides.
std::vector<qglviewer::Vec> polyline(const std::vector<qglviewer::Vec>& corners)
{
    std::vector<qglviewer::Vec> points = { corners.front() };
    for (size_t i = 1; i < corners.size(); ++i) {
        // Cut to a whole number of steps: a side of 100 gives 20 steps of 5, but one of 12 would
        // give 2 steps of 6, so sides should be multiples of 5.
        const int count = int((corners[i] - corners[i - 1]).norm() / 5.0);
        for (const qglviewer::Vec& p : run(corners[i - 1], corners[i], count))
            points.push_back(p);
    }
    return points;
}

qglviewer::Vec at(double x, double y)
{
    return qglviewer::Vec(x, y, 0.0);
}

std::string describe(const SubPaths& paths)
{
    std::string text;
    for (const std::vector<qglviewer::Vec>& path : paths) {
        text += "[";
        for (const qglviewer::Vec& p : path)
            text += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
        text += " ]";
    }
    return text;
}

::testing::AssertionResult samePaths(const SubPaths& expected, const SubPaths& actual, double tolerance)
{
    // `same` also guards the indexing: both loops stop once it turns false, so elements are read
    // only after the sizes are known to match. z has to be exactly 0, whatever the tolerance.
    bool same = expected.size() == actual.size();
    for (size_t s = 0; same && s < expected.size(); ++s) {
        same = expected[s].size() == actual[s].size();
        for (size_t i = 0; same && i < expected[s].size(); ++i)
            same = (expected[s][i] - actual[s][i]).norm() <= tolerance && actual[s][i].z == 0.0;
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "expected " << describe(expected) << "\n  actual " << describe(actual);
}

} // namespace

TEST(SvgPathTokens, LettersStandAloneSignsStartNumbersAndExponentsKeepTheirSigns)
{
    struct Row {
        const char* data;
        QStringList tokens;
    };
    // Letters such as M, L, C, S and z split off even when glued to numbers, while h, v and a do
    // not, so `0h10v5a1` stays one token. A sign starts a new number unless it follows an
    // exponent's e: `4e-2-7` gives `4e-2` and `-7`.
    const Row rows[] = {
        { "M10,20L-5-6", { "M", "10", "20", "L", "-5", "-6" } },
        { " m 1\t2\n3 ", { "m", "1", "2", "3" } },
        { "c1.5,2+3", { "c", "1.5", "2", "3" } },
        { "1e-5 2E+3 4e-2-7", { "1e-5", "2E+3", "4e-2", "-7" } },
        { "100z M0 0Z", { "100", "z", "M", "0", "0", "Z" } },
        { "s1S2C3l4", { "s", "1", "S", "2", "C", "3", "l", "4" } },
        { "M0,0h10v5a1", { "M", "0", "0h10v5a1" } },
        { "", {} },
    };
    for (const Row& row : rows)
        EXPECT_EQ(svgPathTokens(QString::fromLatin1(row.data)), row.tokens) << row.data;
}

TEST(SvgPathWalk, FollowsMovetoLinetoAndClosepathAndRefusesWhatCannotBeAnOutline)
{
    struct Row {
        const char* name;
        const char* data;
        SubPaths expected;
        bool refused;
    };
    // After `L 3 0` adds nothing, `L 10 0` is still sampled from the last kept point (0, 0), a
    // length of 10 that gives 5 and 10. Incomplete data is not a refusal: what was read before it
    // is kept, which for `M 10` is nothing.
    const Row rows[] = {
        { "a square at spacing 5 has 20 points per side and the start",
            "M 0 0 L 100 0 L 100 100 L 0 100 L 0 0",
            { polyline({ at(0, 0), at(100, 0), at(100, 100), at(0, 100), at(0, 0) }) }, false },
        { "relative linetos", "m 10 10 l 5 0 5 0", { { at(10, 10), at(15, 10), at(20, 10) } }, false },
        { "further moveto groups are linetos", "m 10 10 5 0 5 0", { { at(10, 10), at(15, 10), at(20, 10) } },
            false },
        { "a segment shorter than the spacing adds nothing", "M 0 0 L 3 0 L 10 0",
            { { at(0, 0), at(5, 0), at(10, 0) } }, false },
        { "two movetos make two sub-paths", "M 0 0 L 10 0 M 50 50 L 50 60",
            { { at(0, 0), at(5, 0), at(10, 0) }, { at(50, 50), at(50, 55), at(50, 60) } }, false },
        { "signs glued to numbers", "M-10-10L0-10", { { at(-10, -10), at(-5, -10), at(0, -10) } }, false },
        { "an exponent with a minus", "M 5e-1 0 L 10.5 0", { { at(0.5, 0), at(5.5, 0), at(10.5, 0) } },
            false },
        { "an exponent with a plus", "M 0 0 L 1e+1 0", { { at(0, 0), at(5, 0), at(10, 0) } }, false },
        { "a closepath glued to a number", "M 0 0 L 10 0 L 10 10z",
            { { at(0, 0), at(5, 0), at(10, 0), at(10, 5), at(10, 10) } }, false },
        { "a relative moveto after a closepath starts from the sub-path's start",
            "M 50 50 L 60 50 z m 10 0 l 10 0",
            { { at(50, 50), at(55, 50), at(60, 50) }, { at(60, 50), at(65, 50), at(70, 50) } }, false },
        { "drawing before the first moveto is skipped", "L 10 10 C 1 2 3 4 5 6 M 0 0 L 10 0",
            { { at(0, 0), at(5, 0), at(10, 0) } }, false },
        { "a group cut off by the end keeps what came before", "M 0 0 L 10 0 L 20",
            { { at(0, 0), at(5, 0), at(10, 0) } }, false },
        { "a group cut off by a command letter ends the path", "M 0 0 L 10 L 20 0 M 5 5", { { at(0, 0) } },
            false },
        { "a moveto without its y", "M 10", {}, false },
        { "empty data", "", {}, false },
        { "a number that is not finite", "M 0 0 L nan 0", {}, true },
        { "an infinite number", "M 0 0 L 10 0 M 0 0 L inf 0", {}, true },
        { "a number beyond single precision", "M 0 0 L 1e39 0", {}, true },
        { "relative steps that end beyond 1e6", "M 0 0 l 600000 0 l 600000 0", {}, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SvgPathWalk walk = walkSvgPath(QString::fromLatin1(row.data), 5.0);
        EXPECT_EQ(!walk.refusal.isEmpty(), row.refused) << walk.refusal.toStdString();
        EXPECT_TRUE(samePaths(row.expected, walk.subPaths, 1e-4));
    }
    // The count is written out so that it does not rest on polyline(): 4 sides of 20 points and
    // the start make 81. rows[0] has to remain the square.
    EXPECT_EQ(walkSvgPath(QString::fromLatin1(rows[0].data), 5.0).subPaths.at(0).size(), 81u);
}

TEST(SvgPathWalk, ASubPathOfMoreThanAHundredThousandPointsRefusesItsPath)
{
    // 499995 / 5 is 99999 steps, and the start makes 100000 points, exactly the limit.
    const SvgPathWalk longest = walkSvgPath(QStringLiteral("M 0 0 L 499995 0"), 5.0);
    ASSERT_EQ(longest.subPaths.size(), 1u);
    EXPECT_EQ(longest.subPaths[0].size(), size_t(kMaxSvgSubPathPoints));
    EXPECT_TRUE(longest.refusal.isEmpty());

    // The first line has 100000 whole steps plus the start, one point too many; the second fills
    // the limit and then adds a point; the curve's ends are 900000 apart, far more than the limit
    // can cover at spacing 5.
    for (const char* data :
        { "M 0 0 L 500001 0", "M 0 0 L 499995 0 L 499995 5", "M 0 0 C 0 900000 900000 900000 900000 0" }) {
        const SvgPathWalk walk = walkSvgPath(QString::fromLatin1(data), 5.0);
        EXPECT_TRUE(walk.subPaths.empty()) << data;
        EXPECT_EQ(walk.refusal, QStringLiteral("a sub-path of more than 100000 points")) << data;
    }
}

TEST(SvgPathWalk, CurvesAreSampledAtLeastTheSpacingApartAndTheirEndIsNotSampled)
{
    const qglviewer::Vec p0 = at(0, 0), c1 = at(0, 100), c2 = at(100, 100), p3 = at(100, 0);
    auto bezier = [&](double t) {
        const double s = 1.0 - t;
        return s * s * s * p0 + 3.0 * s * s * t * c1 + 3.0 * s * t * t * c2 + t * t * t * p3;
    };
    for (double spacing : { 5.0, 2.5, 12.0 }) {
        SCOPED_TRACE(spacing);
        const SvgPathWalk walk = walkSvgPath(QStringLiteral("M 0 0 C 0 100 100 100 100 0"), spacing);
        ASSERT_EQ(walk.subPaths.size(), 1u);
        const std::vector<qglviewer::Vec>& points = walk.subPaths[0];
        ASSERT_GT(points.size(), 10u);
        EXPECT_EQ(points.front(), p0);
        for (size_t i = 1; i < points.size(); ++i) {
            const double gap = (points[i] - points[i - 1]).norm();
            EXPECT_GE(gap, spacing * (1.0 - 1e-6)) << i;
            EXPECT_LE(gap, spacing * 1.1) << i;
            double nearest = 1e9;
            // The curve moves fastest at its ends, 3 * 100 units per unit of t, so neighbouring
            // reference points are at most 300 / 4000 = 0.075 apart. A sample on the curve is then
            // within about 0.0375 of one, inside the 0.05 allowed.
            for (int k = 0; k <= 4000; ++k)
                nearest = std::min(nearest, (bezier(k / 4000.0) - points[i]).norm());
            EXPECT_LT(nearest, 0.05) << i;
        }
        const double toEnd = (points.back() - p3).norm();
        EXPECT_GT(toEnd, 0.0);
        EXPECT_LT(toEnd, spacing * 1.1);
    }
}

TEST(SvgPathWalk, RelativeAndSmoothCurvesMatchTheirAbsoluteForms)
{
    struct Row {
        const char* name;
        const char* data;
        const char* same;
    };
    // The reflected control point is twice the current point minus the last control point: (50, 0)
    // and (50, 50) give (50, -50). Relative offsets count from the point where their curve starts,
    // so from (60, 10) the pair `50 -50` means (110, -40).
    const Row rows[] = {
        { "S after M starts on the current point", "M 0 0 S 50 100 100 0", "M 0 0 C 0 0 50 100 100 0" },
        { "S after L starts on the current point", "M 0 0 L 20 0 S 50 100 100 0",
            "M 0 0 L 20 0 C 20 0 50 100 100 0" },
        { "S after C reflects the last control point", "M 0 0 C 0 50 50 50 50 0 S 100 -50 100 0",
            "M 0 0 C 0 50 50 50 50 0 C 50 -50 100 -50 100 0" },
        { "relative c and s", "m 10 10 c 0 50 50 50 50 0 s 50 -50 50 0",
            "M 10 10 C 10 60 60 60 60 10 C 60 -40 110 -40 110 10" },
        { "further groups of a curve", "M 0 0 C 0 50 50 50 50 0 50 -50 100 -50 100 0",
            "M 0 0 C 0 50 50 50 50 0 C 50 -50 100 -50 100 0" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SvgPathWalk walk = walkSvgPath(QString::fromLatin1(row.data), 5.0);
        const SvgPathWalk expected = walkSvgPath(QString::fromLatin1(row.same), 5.0);
        ASSERT_EQ(expected.subPaths.size(), 1u);
        // Without a minimum length, two walks that both lost most of the curve could still compare
        // equal.
        EXPECT_GT(expected.subPaths[0].size(), 20u);
        EXPECT_TRUE(samePaths(expected.subPaths, walk.subPaths, 1e-3));
    }
}

TEST(SvgPathWalk, NamesWhatItDoesNotReadOnceInOrder)
{
    // h and v are skipped without moving the current point, so `L 10 0` still runs from (0, 0).
    // `10h5` is a single token, so its lineto goes back to (0, 0) before the next one runs to 20.
    // The second h adds no second entry.
    const SvgPathWalk walk
        = walkSvgPath(QStringLiteral("M 0 0 h 10 v 10 h 5 L 10 0 L 10h5 0 L 20 0 q 1 2"), 5.0);
    EXPECT_EQ(walk.unread,
        QStringList({ "the \"h\" command", "the \"v\" command", "tokens that are not numbers",
            "the \"q\" command" }));
    // The unread token counts as 0; the rest is read.
    EXPECT_TRUE(samePaths(
        { { at(0, 0), at(5, 0), at(10, 0), at(5, 0), at(0, 0), at(5, 0), at(10, 0), at(15, 0), at(20, 0) } },
        walk.subPaths, 1e-4));
    // Numbers that no command takes are skipped without a word.
    EXPECT_TRUE(walkSvgPath(QStringLiteral("M 0 0 L 10 0 z 7 8"), 5.0).unread.isEmpty());
}
