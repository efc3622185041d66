/*
 * Solves small symmetric systems built on a path graph and checks that one SymbolicAnalysis can
 * serve several of them. The analysis outlives the systems: it supplies the common object each
 * system is built on, and factorSymmetric takes it again to reuse or replace what it holds.
 * Entries and right-hand side go in first, then factorSymmetric, then solve, after which
 * pathResidual rebuilds A x - b from the formula without reading the matrix back.
 */
#include "LeastSquares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// A path graph's Laplacian plus `shift` on the diagonal (positive definite for shift > 0), n × n,
// entries in both triangles, and the right-hand side 1, 2, 3, ...
void fillPath(SparseLeastSquares& system, int n, double shift, double scale)
{
    for (int i = 0; i < n; ++i) {
        double degree = 0.0;
        for (int j : { i - 1, i + 1 }) {
            if (j < 0 || j >= n)
                continue;
            system.addEntry(i, j, -scale);
            degree += scale;
        }
        // Without the shift each row sums to zero, so a constant vector is in the null space. For
        // n = 30 and scale 1, eliminating from row 0 gives pivots 1, 2 - 1 = 1, and so on, until
        // the last is 1 - 1 = 0.
        system.addEntry(i, i, degree + shift);
        system.setRightHandSide(i, 0, i + 1.0);
    }
}

// The residual |A x - b| at its largest row, for the system fillPath makes.
double pathResidual(const SparseLeastSquares& system, int n, double shift, double scale)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        double row = (shift + (i > 0 ? scale : 0.0) + (i + 1 < n ? scale : 0.0)) * system.solution(i, 0);
        if (i > 0)
            row -= scale * system.solution(i - 1, 0);
        if (i + 1 < n)
            row -= scale * system.solution(i + 1, 0);
        largest = std::max(largest, std::fabs(row - (i + 1.0)));
    }
    return largest;
}

TEST(SymbolicAnalysis, SamePatternIsAnalysedOnceAndSolvedWithEveryNewValue)
{
    SymbolicAnalysis analysis;
    struct Row {
        // The counters expected after a row are running totals over the loop, so the order of the
        // rows matters.
        int n;
        double shift;
        double scale;
        int analyses;
        int reuses;
    };
    const Row rows[] = {
        { 40, 0.5, 1.0, 1, 0 }, // first
        { 40, 2.0, 3.0, 1, 1 }, // other values, same pattern
        { 41, 0.5, 1.0, 2, 1 }, // another pattern
        { 41, 0.1, 7.0, 2, 2 },
    };
    for (const Row& row : rows) {
        SparseLeastSquares system(analysis.common(), row.n, row.n, 1);
        fillPath(system, row.n, row.shift, row.scale);
        ASSERT_EQ(LeastSquaresStatus::Solved, system.factorSymmetric(analysis));
        ASSERT_EQ(LeastSquaresStatus::Solved, system.solve());
        EXPECT_LT(pathResidual(system, row.n, row.shift, row.scale), 1e-10);
        EXPECT_EQ(row.analyses, analysis.analyses());
        EXPECT_EQ(row.reuses, analysis.reuses());
    }
    // Forgotten: analysed again.
    analysis.clear();
    SparseLeastSquares system(analysis.common(), 41, 41, 1);
    fillPath(system, 41, 0.1, 7.0);
    ASSERT_EQ(LeastSquaresStatus::Solved, system.factorSymmetric(analysis));
    // The counter went from 2 to 3, so clear() drops the stored pattern but keeps the count.
    EXPECT_EQ(3, analysis.analyses());
}

TEST(SymbolicAnalysis, MatrixThatIsNotPositiveDefiniteIsRefusedAndTheAnalysisStaysUsable)
{
    SymbolicAnalysis analysis;
    {
        // Zero shift: the Laplacian alone is singular.
        SparseLeastSquares system(analysis.common(), 30, 30, 1);
        fillPath(system, 30, 0.0, 1.0);
        EXPECT_EQ(LeastSquaresStatus::Singular, system.factorSymmetric(analysis));
    }
    SparseLeastSquares system(analysis.common(), 30, 30, 1);
    fillPath(system, 30, 1.0, 1.0);
    ASSERT_EQ(LeastSquaresStatus::Solved, system.factorSymmetric(analysis));
    ASSERT_EQ(LeastSquaresStatus::Solved, system.solve());
    EXPECT_LT(pathResidual(system, 30, 1.0, 1.0), 1e-10);
    // The refused factorisation had already analysed the pattern, and the second system, with the
    // same pattern, picks that up.
    EXPECT_EQ(1, analysis.reuses());
}

TEST(SymbolicAnalysis, EmptySystemIsSolved)
{
    SymbolicAnalysis analysis;
    SparseLeastSquares system(analysis.common(), 0, 0, 2);
    EXPECT_EQ(LeastSquaresStatus::Solved, system.factorSymmetric(analysis));
    EXPECT_EQ(LeastSquaresStatus::Solved, system.solve());
    // With no rows there is nothing to analyse, yet both calls must still report Solved.
    EXPECT_EQ(0, analysis.analyses());
}

} // namespace
