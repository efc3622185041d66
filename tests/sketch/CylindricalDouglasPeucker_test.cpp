/*
 * Runs six fitters that cut the sampled axis of a branch into straight pieces with a radius at
 * either end. simplify splits down to a tolerance, simplifytoNum looks for a tolerance that gives
 * a wanted count, and fitCylinder fits one range of samples. The tests call them directly on
 * made-up samples, or reach them through fitCylinders on outlines, where the view and the settings
 * form choose the fitter. Pieces point into the axis vector, so the samples must stay in place
 * while the pieces are used. The fits print their counts, and some tests check that text.
 */
#include "CylindricalDouglasPeucker.h"
#include "LinearCylinder.h"
#include "OutlineFixtures.h"
#include "SettingsFixture.h"
#include "SketchViewer.h"
#include "SketchedShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;
// Takes the axis, side A and side B in that order. The caller owns the fitter that is returned.
typedef std::function<CylindricalDouglasPeucker*(std::vector<Vec>*, std::vector<Vec>*, std::vector<Vec>*)>
    Maker;

// Ties a fitter class to the settings that select it, so a test can build it directly through make
// or get it through choose().
struct FitterKind {
    std::string name;
    FitterChoice choice;
    bool axisOffset; // the settings form's simpleDP box
    Maker make;
};

template <class Fitter> Maker maker()
{
    return [](std::vector<Vec>* a, std::vector<Vec>* s, std::vector<Vec>* b) { return new Fitter(a, s, b); };
}

// Each choice appears twice, without and with the axis offset. The tests that loop over this table
// take up a new row without further changes, so their numbers have to hold for it too.
const std::vector<FitterKind> fitterKinds = {
    { "SimpleCylindricalDP", FitterChoice::Simple, false, maker<SimpleCylindricalDP>() },
    { "SimpleLinearCylindricalDP", FitterChoice::SimpleLinear, false, maker<SimpleLinearCylindricalDP>() },
    { "LinearCylindricalDP", FitterChoice::Linear, false, maker<LinearCylindricalDP>() },
    { "SimpleCylindricalSDP", FitterChoice::Simple, true, maker<SimpleCylindricalSDP>() },
    { "SimpleLinearCylindricalSDP", FitterChoice::SimpleLinear, true, maker<SimpleLinearCylindricalSDP>() },
    { "LinearCylindricalSDP", FitterChoice::Linear, true, maker<LinearCylindricalSDP>() },
};

// The 2D sketch view's fitter settings, fixed.
class FixedViewer : public SketchViewer
{
public:
    // Plain fields, so that a test can change the answers between two fits of the same shape.
    FitterChoice choice = FitterChoice::SimpleLinear;
    bool toNumber = true;
    FitterChoice fitterChoice() const override { return choice; }
    bool simplifyToNum() const override { return toNumber; }
};

// Samples of a straight tube along x: axis at y = 0, sides at y = +-halfWidth(x).
struct Tube {
    // Parallel vectors: index i is one cross section, with its centre and the outline points on
    // either side.
    std::vector<Vec> axis, sideA, sideB;
    // With the default spacing, 11 samples reach from x = 0 to x = 100.
    Tube(int samples, std::function<double(double)> halfWidth, double spacing = 10.0)
    {
        for (int i = 0; i < samples; ++i) {
            const double x = i * spacing;
            axis.emplace_back(x, 0, 0);
            sideA.emplace_back(x, halfWidth(x), 0);
            sideB.emplace_back(x, -halfWidth(x), 0);
        }
    }
    // The fitter is given the addresses of this tube's vectors, so the tube has to outlive it. The
    // caller deletes the fitter.
    CylindricalDouglasPeucker* fitter(const FitterKind& kind) { return kind.make(&axis, &sideA, &sideB); }
};

// The list owns its pieces. Clearing it afterwards lets the same list go into the next simplify
// without old pointers being counted or deleted again.
void deleteAll(std::list<Cylinder*>& pieces)
{
    for (Cylinder* piece : pieces)
        delete piece;
    pieces.clear();
}

class FittingTest : public ::testing::Test
{
protected:
    // Stops before fitting, so a test can set the view and the form first. The checks are EXPECTs
    // because a fatal ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<SketchedShape> analysed(const std::vector<qglviewer::Vec>& outline)
    {
        std::unique_ptr<SketchedShape> shape(new SketchedShape(&viewer, outline));
        EXPECT_TRUE(shape->triangulatePolygon());
        EXPECT_TRUE(shape->pruneTriangulation());
        shape->extractBranches();
        return shape;
    }

    // Both parts are needed: the view's choice picks the family, the checkbox picks its variant
    // with the axis offset. Setting one alone would leave the other from the previous kind.
    void choose(const FitterKind& kind)
    {
        viewer.choice = kind.choice;
        settings.form().simpleDP->setChecked(kind.axisOffset);
    }

    ScopedSettingsForm settings;
    FixedViewer viewer;
};

TEST_F(FittingTest, PiecesCoverTheAxisInOrderWithRadiiOfTheMeasuredHalfWidths)
{
    struct Outline {
        std::string name;
        std::vector<qglviewer::Vec> points;
        int limbs;
    };
    const std::vector<Outline> outlines = {
        { "ellipse", OutlineFixtures::ellipse(), 1 },
        { "rectangle", OutlineFixtures::rectangle(200.0, 50.0), 1 },
        { "star", OutlineFixtures::threeArmedStar(), 3 },
    };
    for (const FitterKind& kind : fitterKinds) {
        choose(kind);
        for (const Outline& outline : outlines) {
            // 0 fits with the fixed tolerance; 3 asks for a number of pieces, because the view
            // simplifies to a number here.
            for (int n : { 0, 3 }) {
                SCOPED_TRACE(kind.name + " on " + outline.name + " with n = " + std::to_string(n));
                std::unique_ptr<SketchedShape> shape = analysed(outline.points);
                shape->fitCylinders(n);
                int limbs = 0;
                for (SketchBranch& branch : shape->branches) {
                    if (branch.connector) {
                        EXPECT_TRUE(branch.linearCylinders.empty());
                        continue;
                    }
                    ++limbs;
                    const int samples = static_cast<int>(branch.axis.size());
                    // The loop below would pass without a single check on an empty list, and the
                    // last comparison needs a real end.
                    ASSERT_FALSE(branch.linearCylinders.empty());
                    // From sample 2 to sample n - 3, each piece starting where the last one ended.
                    const Vec* expectedStart = &branch.axis[2];
                    for (Cylinder* cylinder : branch.linearCylinders) {
                        LinearCylinder* piece = static_cast<LinearCylinder*>(cylinder);
                        // Compares addresses, so a piece that starts on another sample with equal
                        // coordinates, or on a copy, would fail.
                        ASSERT_EQ(piece->linearAxis()->p0, expectedStart);
                        // Both pointers lie in the axis vector, so their order is the order of the
                        // samples. This rules out empty and reversed pieces.
                        ASSERT_GT(piece->linearAxis()->p1, piece->linearAxis()->p0);
                        expectedStart = piece->linearAxis()->p1;
                        // The distance from the start of the vector turns the pointer back into a
                        // sample index.
                        const int first = static_cast<int>(piece->linearAxis()->p0 - branch.axis.data());
                        const int last = static_cast<int>(piece->linearAxis()->p1 - branch.axis.data());
                        double narrowest = 1e300, widest = 0.0;
                        for (int k = first; k <= last; ++k) {
                            // Measured from side to side, so the value is right even where the
                            // axis is not centred between them.
                            const double half = (branch.sideA[k] - branch.sideB[k]).norm() / 2.0;
                            narrowest = std::min(narrowest, half);
                            widest = std::max(widest, half);
                        }
                        // A fitted radius lies about the range of the piece's half widths. The
                        // fitted lines of the linear fitters reach beyond it at the ends of a long
                        // piece on a curved outline, by less than half the width.
                        const bool fittedLine = kind.choice == FitterChoice::Linear;
                        // For a widest half width of 25 this allows 12.5 with fitted lines and 3.5
                        // with the other fitters.
                        const double margin = fittedLine ? 0.5 * widest : 0.1 * widest + 1.0;
                        for (double radius : { *piece->r0, *piece->r1 }) {
                            EXPECT_GT(radius, narrowest - margin);
                            EXPECT_LT(radius, widest + margin);
                        }
                        EXPECT_NEAR(piece->normal.norm(), 1.0, 1e-9);
                    }
                    // The two samples at either end of the axis belong to no piece: with 11
                    // samples, the pieces run from index 2 to index 8.
                    EXPECT_EQ(expectedStart, &branch.axis[samples - 3]);
                }
                EXPECT_EQ(limbs, outline.limbs);
            }
        }
    }
}

// The sides are 50 apart, so the half width is 25 along the tube; the allowed 2.5 is a tenth of
// that.
TEST_F(FittingTest, RectangleOfHalfWidthTwentyFiveGivesRadiiNearTwentyFive)
{
    testing::internal::CaptureStdout();
    for (const FitterKind& kind : fitterKinds) {
        SCOPED_TRACE(kind.name);
        choose(kind);
        std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::rectangle(200.0, 50.0));
        shape->fitCylinders(2);
        ASSERT_EQ(shape->branches.size(), 1u);
        for (Cylinder* cylinder : shape->branches[0].linearCylinders) {
            EXPECT_NEAR(*cylinder->r0, 25.0, 2.5);
            EXPECT_NEAR(*cylinder->r1, 25.0, 2.5);
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(FittingTest, SmallerToleranceGivesMorePieces)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::ellipse(150.0, 60.0));
    // Run for the axis and side samples that it leaves on the branch. Its pieces are removed
    // below, because the fitters are then called directly.
    shape->fitCylinders(0);
    ASSERT_EQ(shape->branches.size(), 1u);
    SketchBranch& branch = shape->branches[0];
    branch.deleteCylinders();
    for (const FitterKind& kind : fitterKinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CylindricalDouglasPeucker> fitter(
            kind.make(&branch.axis, &branch.sideA, &branch.sideB));
        int previous = 0;
        std::vector<int> counts;
        // Each tolerance is a tenth of the one before. As it shrinks, the number of pieces may
        // stay the same but must not fall.
        for (double eps : { 5000.0, 500.0, 50.0, 5.0, 0.5 }) {
            std::list<Cylinder*> pieces;
            const int count = fitter->simplify(eps, pieces);
            // Holds because the list starts out empty: the returned count is the number of pieces
            // added by this call.
            EXPECT_EQ(count, static_cast<int>(pieces.size()));
            EXPECT_GE(count, previous) << "eps " << eps;
            previous = count;
            counts.push_back(count);
            deleteAll(pieces);
        }
        // Without this, a fitter that gave the same count for every tolerance would pass.
        EXPECT_GT(counts.back(), counts.front());
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(FittingTest, CountChoiceFollowsTheViewAndTheSlider)
{
    std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::ellipse(150.0, 60.0));
    shape->fitCylinders(0);
    SketchBranch& branch = shape->branches[0];
    // Gives the expected counts by calling the fitter directly on the branch's own samples, with
    // the class that belongs to the view's starting choice. The pieces are deleted at once, since
    // only the count matters.
    auto countWith = [&](double eps) {
        SimpleLinearCylindricalDP fitter(&branch.axis, &branch.sideA, &branch.sideB);
        std::list<Cylinder*> pieces;
        const int count = fitter.simplify(eps, pieces);
        deleteAll(pieces);
        return count;
    };
    testing::internal::CaptureStdout();
    // 500 is the tolerance that a count of 0 stands for, as the first two cases show with either
    // setting of the view.
    const int atFixedTolerance = countWith(500.0);
    const int atTwelve = countWith(12.0);
    testing::internal::GetCapturedStdout();

    struct Case {
        std::string name;
        bool toNumber;
        int n;
        int expected;
    };
    const std::vector<Case> cases = {
        { "0 is the fixed tolerance whatever the view says", true, 0, atFixedTolerance },
        { "0 without simplifying to a number", false, 0, atFixedTolerance },
        { "a number of pieces", true, 4, 4 },
        { "slider 3 without simplifying to a number is tolerance 12", false, 3, atTwelve },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer.toNumber = c.toNumber;
        testing::internal::CaptureStdout();
        // The same shape is fitted again in each case, so the exact size below also shows that a
        // new fit replaces the earlier pieces.
        shape->fitCylinders(c.n);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(static_cast<int>(branch.linearCylinders.size()), c.expected);
        EXPECT_NE(output.find(std::to_string(c.expected) + " cylinders added!\n"), std::string::npos)
            << output;
        // Only a search for a number reports the tolerance it found, so the line is looked for in
        // that case alone.
        if (c.toNumber && c.n > 0) {
            EXPECT_NE(
                output.find(" epsilon gave " + std::to_string(c.n) + " cylinders\n"), std::string::npos);
        }
    }
}

TEST_F(FittingTest, ConnectorsGetNoPiecesAndNoCountLine)
{
    std::unique_ptr<SketchedShape> shape = analysed(OutlineFixtures::humanoid());
    testing::internal::CaptureStdout();
    shape->fitCylinders(0);
    const std::string output = testing::internal::GetCapturedStdout();
    int limbs = 0, connectors = 0;
    for (const SketchBranch& branch : shape->branches) {
        if (branch.connector) {
            ++connectors;
            EXPECT_TRUE(branch.linearCylinders.empty());
            EXPECT_TRUE(branch.bezierCylinders.empty());
        } else {
            ++limbs;
        }
    }
    // Makes sure that the outline has connectors at all; otherwise the checks in the loop would
    // have tested nothing.
    EXPECT_GT(connectors, 0);
    size_t lines = 0;
    // Counts the matches by searching on from one character after the last one. There must be one
    // line for each limb.
    for (size_t at = output.find(" cylinders added!\n"); at != std::string::npos;
         at = output.find(" cylinders added!\n", at + 1))
        ++lines;
    EXPECT_EQ(static_cast<int>(lines), limbs);
    // Position 0 means that the output begins with this text, not merely that it occurs.
    EXPECT_EQ(output.find("before dp :"), 0u);
}

// Samples 2 to 27 leave 25 gaps, so 1000 pieces cannot be had. The search has to end by itself and
// hand back what it reached.
TEST_F(FittingTest, UnreachableTargetStopsWhenTheIntervalIsSpent)
{
    // The half width swings between 5 and 15, so smaller tolerances keep finding something to
    // split.
    Tube tube(30, [](double x) { return 10.0 + 5.0 * std::sin(x / 20.0); });
    std::unique_ptr<CylindricalDouglasPeucker> fitter(
        new SimpleLinearCylindricalDP(&tube.axis, &tube.sideA, &tube.sideB));
    std::list<Cylinder*> pieces;
    testing::internal::CaptureStdout();
    const int count = fitter->simplifytoNum(1000, pieces);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count, static_cast<int>(pieces.size()));
    EXPECT_LE(count, 25) << "at most one piece per pair of neighbouring samples 2 .. 27";
    // The message has to name the count that was reached, not the 1000 that was asked for.
    EXPECT_NE(output.find(" epsilon gave " + std::to_string(count) + " cylinders\n"), std::string::npos);
    deleteAll(pieces);
}

TEST_F(FittingTest, EachFitterSplitsAtAMisfitSampleOnlyBelowItsError)
{
    // A straight tube 10 wide on either side whose middle sample is moved up by 2 with its sides.
    // The outline misfit there is about 8, the axis offset misfit 3 x 2^2 = 12; once split there,
    // every misfit left is below 6.
    for (const FitterKind& kind : fitterKinds) {
        SCOPED_TRACE(kind.name);
        // The pieces cover samples 2 to 8, so sample 5 is the middle one and lies 30 from either
        // end.
        Tube tube(11, [](double) { return 10.0; });
        // All three points of the cross section move together, so the half width stays 10 and only
        // the position is off.
        for (std::vector<Vec>* samples : { &tube.axis, &tube.sideA, &tube.sideB })
            (*samples)[5][1] += 2.0;
        std::unique_ptr<CylindricalDouglasPeucker> fitter(tube.fitter(kind));
        std::list<Cylinder*> pieces;
        // 20 is above both kinds of misfit, about 8 and 12, so one piece is enough for every
        // fitter.
        EXPECT_EQ(fitter->simplify(20.0, pieces), 1);
        deleteAll(pieces);
        // 6 is below both, so each fitter splits at sample 5 and gets the pieces 2 to 5 and 5 to
        // 8.
        EXPECT_EQ(fitter->simplify(6.0, pieces), 2);
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(static_cast<LinearCylinder*>(pieces.front())->linearAxis()->p1, &tube.axis[5]);
        deleteAll(pieces);
        // Samples nearer than sqrt(eps) to an end take no part: with samples 1 apart the same
        // misfit next to the first end (2.24 from it, below sqrt(6)) splits nothing.
        Tube dense(
            11, [](double) { return 10.0; }, 1.0);
        for (std::vector<Vec>* samples : { &dense.axis, &dense.sideA, &dense.sideB })
            (*samples)[3][1] += 2.0;
        std::unique_ptr<CylindricalDouglasPeucker> denseFitter(dense.fitter(kind));
        // Sample 3 lies 1 along and 2 up from the first end, sqrt(1 + 4) = 2.24 away, while
        // sqrt(6) is 2.45. It is therefore left out and the tube stays in one piece.
        EXPECT_EQ(denseFitter->simplify(6.0, pieces), 1);
        deleteAll(pieces);
    }
}

TEST_F(FittingTest, LinearFitTakesTheHeightOfTheFittedSideLineAtEachEnd)
{
    struct Case {
        std::string name;
        std::function<double(double)> above, below; // side A's y and side B's -y along x
        // The lines are read at x = 20 and x = 80: 10 + 0.1 * 20 = 12 and 10 + 0.1 * 80 = 18 for
        // the taper. Off centre, the two sides are averaged: (12 + 8) / 2 = 10.
        double r0, r1; // expected over samples 2 .. 8 (x 20 .. 80)
    };
    const std::vector<Case> cases = {
        { "tapering", [](double x) { return 10.0 + 0.1 * x; }, [](double x) { return 10.0 + 0.1 * x; }, 12.0,
            18.0 },
        { "steeply widening", [](double x) { return 5.0 + 0.5 * x; }, [](double x) { return 5.0 + 0.5 * x; },
            15.0, 45.0 },
        { "off centre", [](double) { return 12.0; }, [](double) { return 8.0; }, 10.0, 10.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec> axis, sideA, sideB;
        for (int i = 0; i < 11; ++i) {
            const double x = 10.0 * i;
            axis.emplace_back(x, 0, 0);
            sideA.emplace_back(x, c.above(x), 0);
            sideB.emplace_back(x, -c.below(x), 0);
        }
        // The same radii are expected from both variants: the axis offset must not change the fit
        // of a single piece.
        for (bool axisOffset : { false, true }) {
            std::unique_ptr<CylindricalDouglasPeucker> fitter(axisOffset
                    ? static_cast<CylindricalDouglasPeucker*>(new LinearCylindricalSDP(&axis, &sideA, &sideB))
                    : new LinearCylindricalDP(&axis, &sideA, &sideB));
            // Both bounds are included, and the caller owns the piece.
            std::unique_ptr<LinearCylinder> piece(fitter->fitCylinder(2, 8));
            ASSERT_NE(piece, nullptr);
            EXPECT_NEAR(*piece->r0, c.r0, 1e-9);
            EXPECT_NEAR(*piece->r1, c.r1, 1e-9);
            // Compares addresses: the two ends have separate numbers even when the values are
            // equal, as in the off centre case.
            EXPECT_NE(piece->r0, piece->r1);
        }
    }
}

TEST_F(FittingTest, DegenerateSamplesGiveNoPieceAndNoNonsense)
{
    {
        SCOPED_TRACE("a fitted line across the axis: the end widths instead");
        // The axis is only 0.01 long while the sides move out from 0.1 to 100, so a line fitted to
        // a side runs almost at right angles to the axis. Its height at the ends would be
        // meaningless; the measured half widths 0.1 and 100 are expected.
        std::vector<Vec> axis = { { 0, 0, 0 }, { 0.01, 0, 0 } };
        std::vector<Vec> sideA = { { 0, 0.1, 0 }, { 0.01, 100, 0 } };
        std::vector<Vec> sideB = { { 0, -0.1, 0 }, { 0.01, -100, 0 } };
        LinearCylindricalDP fitter(&axis, &sideA, &sideB);
        std::unique_ptr<LinearCylinder> piece(fitter.fitCylinder(0, 1));
        ASSERT_NE(piece, nullptr);
        EXPECT_NEAR(*piece->r0, 0.1, 1e-9);
        EXPECT_NEAR(*piece->r1, 100.0, 1e-9);
    }
    for (const FitterKind& kind : fitterKinds) {
        SCOPED_TRACE(kind.name);
        {
            SCOPED_TRACE("every sample in one place");
            std::vector<Vec> axis(10, Vec(5, 5, 0)), sideA(10, Vec(5, 15, 0)), sideB(10, Vec(5, -5, 0));
            std::unique_ptr<CylindricalDouglasPeucker> fitter(kind.make(&axis, &sideA, &sideB));
            // With both ends in one place the axis has no direction, so there is no piece to build
            // and the caller must expect a null pointer.
            EXPECT_EQ(fitter->fitCylinder(2, 7), nullptr);
            std::list<Cylinder*> pieces;
            // Even a tolerance of 0 must not lead to endless splitting here, and the search for a
            // number has to give up in the same way.
            EXPECT_EQ(fitter->simplify(0.0, pieces), 0);
            EXPECT_EQ(fitter->simplifytoNum(3, pieces), 0);
            EXPECT_TRUE(pieces.empty());
        }
        {
            SCOPED_TRACE("an axis that comes back to where it started");
            std::vector<Vec> axis, sideA, sideB;
            for (int i = 0; i <= 20; ++i) {
                // One turn takes 16 steps and starts at sample 2, so sample 18 falls back on
                // sample 2 apart from rounding. With 21 samples these are the first and the last
                // that the pieces use.
                const double angle = 2.0 * 3.14159265358979 * (i - 2) / 16.0;
                const Vec p(100 * std::cos(angle), 100 * std::sin(angle), 0);
                axis.push_back(p);
                // Sides at 1.1 and 0.9 times the radius of 100 put them 10 to either side of the
                // axis.
                sideA.push_back(p * 1.1);
                sideB.push_back(p * 0.9);
            }
            std::unique_ptr<CylindricalDouglasPeucker> fitter(kind.make(&axis, &sideA, &sideB));
            std::list<Cylinder*> pieces;
            const int count = fitter->simplify(500.0, pieces);
            // A single piece would join two points that practically coincide, so the range has to
            // be split even though the tolerance is large.
            EXPECT_GT(count, 1);
            for (Cylinder* cylinder : pieces) {
                LinearCylinder* piece = static_cast<LinearCylinder*>(cylinder);
                EXPECT_GT((*piece->linearAxis()->p1 - *piece->linearAxis()->p0).norm(), 0.0);
                EXPECT_TRUE(std::isfinite(*piece->r0) && std::isfinite(*piece->r1));
            }
            deleteAll(pieces);
        }
        {
            SCOPED_TRACE("a side point that is not a number");
            Tube tube(11, [](double) { return 10.0; });
            // Comparisons with a NaN are false, which can upset a search for the largest misfit or
            // a test for when to stop. Nothing is asked of the pieces; the fit just has to return
            // and leave a list that can be deleted.
            tube.sideA[4][1] = std::nan("");
            std::unique_ptr<CylindricalDouglasPeucker> fitter(tube.fitter(kind));
            std::list<Cylinder*> pieces;
            fitter->simplify(5.0, pieces);
            deleteAll(pieces);
        }
    }
    {
        SCOPED_TRACE("side steps straight across the axis: one radius from the plain mean");
        // The sides go from 8 to 12 without moving along x, so their steps have no length in the
        // axis direction to weight a mean with. The plain mean (8 + 12) / 2 = 10 is expected
        // instead.
        std::vector<Vec> axis = { { 0, 0, 0 }, { 10, 0, 0 } };
        std::vector<Vec> sideA = { { 0, 8, 0 }, { 0, 12, 0 } };
        std::vector<Vec> sideB = { { 0, -8, 0 }, { 0, -12, 0 } };
        SimpleCylindricalDP fitter(&axis, &sideA, &sideB);
        std::unique_ptr<LinearCylinder> piece(fitter.fitCylinder(0, 1));
        ASSERT_NE(piece, nullptr);
        // Compares addresses: this fitter gives a piece one radius that both ends share, unlike
        // the linear one, which keeps two.
        EXPECT_EQ(piece->r0, piece->r1);
        EXPECT_NEAR(*piece->r0, 10.0, 1e-9);
    }
}

} // namespace
