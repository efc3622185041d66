/*
 * Holds the sparse least squares solver to a plain dense one. Systems are kept as lists of
 * entries, which are fed to SparseLeastSquares and also summed into a Dense matrix, whose normal
 * equations denseSolve works out as the reference. The tests run through the ways of factoring
 * listed by everyMethod, then cover a second solve with a kept factorisation, the symmetric solve
 * and the systems that must be refused. In each test the CholmodCommon is created before the
 * systems that use it, and so is destroyed after them.
 */
#include "LeastSquares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// One coefficient of a matrix. A list may name the same row and column more than once, and the
// values then add up.
struct Entry {
    int row;
    int column;
    double value;
};

// A dense matrix, row-major.
struct Dense {
    int rows;
    int columns;
    std::vector<double> values;

    Dense(int r, int c)
        : rows(r)
        , columns(c)
        , values(static_cast<size_t>(r * c), 0.0)
    {
    }
    double& at(int r, int c) { return values[static_cast<size_t>(r * columns + c)]; }
    double at(int r, int c) const { return values[static_cast<size_t>(r * columns + c)]; }
};

Dense denseOf(const std::vector<Entry>& entries, int rows, int columns)
{
    Dense a(rows, columns);
    // Adding instead of assigning gives repeated entries their sum: the two entries at row 2,
    // column 2 of SmallSystem come to 1.25.
    for (const Entry& e : entries)
        a.at(e.row, e.column) += e.value;
    return a;
}

Dense transposeTimes(const Dense& a, const Dense& b)
{
    // Both arguments need the same number of rows. Called with a matrix twice it gives the normal
    // matrix, and with a right-hand side the matching right side of the normal equations.
    Dense result(a.columns, b.columns);
    for (int i = 0; i < a.columns; ++i)
        for (int j = 0; j < b.columns; ++j)
            for (int r = 0; r < a.rows; ++r)
                result.at(i, j) += a.at(r, i) * b.at(r, j);
    return result;
}

// Gaussian elimination with partial pivoting: the reference the sparse solves are held to.
Dense denseSolve(Dense m, Dense b)
{
    // The matrix must be square and have an inverse. Both arguments are taken by value because the
    // elimination overwrites them.
    const int n = m.rows;
    for (int c = 0; c < n; ++c) {
        // Dividing by the largest remaining value of the column keeps the factors f at or below 1
        // in size, which limits the growth of rounding errors.
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m.at(r, c)) > std::fabs(m.at(pivot, c)))
                pivot = r;
        for (int k = 0; k < n; ++k)
            std::swap(m.at(c, k), m.at(pivot, k));
        for (int k = 0; k < b.columns; ++k)
            std::swap(b.at(c, k), b.at(pivot, k));
        // Clears column c below the pivot; the right-hand sides get the same row operations, so
        // the solution stays the same.
        for (int r = c + 1; r < n; ++r) {
            const double f = m.at(r, c) / m.at(c, c);
            for (int k = c; k < n; ++k)
                m.at(r, k) -= f * m.at(c, k);
            for (int k = 0; k < b.columns; ++k)
                b.at(r, k) -= f * b.at(c, k);
        }
    }
    Dense x(n, b.columns);
    for (int k = 0; k < b.columns; ++k) {
        // Goes from the last row upwards, because row r needs the values of all the variables
        // after it.
        for (int r = n - 1; r >= 0; --r) {
            double s = b.at(r, k);
            for (int c = r + 1; c < n; ++c)
                s -= m.at(r, c) * x.at(c, k);
            x.at(r, k) = s / m.at(r, r);
        }
    }
    return x;
}

// A small overdetermined system in the manner of the smoothing: umbrella rows over a chain of
// five variables, one repeated (summed) entry, and positional rows with weights from 0 to 1000.
struct SmallSystem {
    // Rows 0 to 4 are the umbrella rows and 5 to 9 the positional ones, one of each per variable.
    // The sizes given to rhs repeat these numbers and must change with them.
    int rows = 10;
    int variables = 5;
    std::vector<Entry> entries;
    Dense rhs { 10, 2 };

    SmallSystem()
    {
        for (int i = 0; i < variables; ++i) {
            entries.push_back({ i, i, 1.0 });
            if (i > 0)
                entries.push_back({ i, i - 1, i + 1 < variables ? -0.5 : -1.0 });
            // The neighbours of an inner variable share the weight at -0.5 each, while an end has
            // one neighbour and gives it -1, so each umbrella row sums to zero before the extra
            // entry below.
            if (i + 1 < variables)
                entries.push_back({ i, i + 1, i > 0 ? -0.5 : -1.0 });
        }
        entries.push_back({ 2, 2, 0.25 }); // summed with the 1 above
        const double weights[] = { 1000.0, 0.0, 1.0, 0.01, 3.5 };
        for (int i = 0; i < variables; ++i) {
            entries.push_back({ variables + i, i, weights[i] });
            // Both sides of a positional row carry the weight: for i = 4 the target is 16 - 2 = 14
            // and the stored value 3.5 * 14 = 49. The weight 0 leaves variable 1 to its umbrella
            // rows alone.
            rhs.at(variables + i, 0) = weights[i] * (i * i - 2.0);
            rhs.at(variables + i, 1) = weights[i] * std::sin(i + 0.3);
        }
        // An umbrella row with a right-hand side other than zero, so that these rows contribute to
        // it too.
        rhs.at(1, 1) = 0.75;
    }

    void fill(SparseLeastSquares& system) const
    {
        // The system must have been made with this struct's rows and variables and with two
        // right-hand sides.
        for (const Entry& e : entries)
            system.addEntry(e.row, e.column, e.value);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < rhs.columns; ++c)
                system.setRightHandSide(r, c, rhs.at(r, c));
    }

    Dense reference() const
    {
        // Worked out afresh on each call, so a test may change rhs and ask again.
        const Dense a = denseOf(entries, rows, variables);
        return denseSolve(transposeTimes(a, a), transposeTimes(a, rhs));
    }
};

// A sparser, larger system from a fixed linear congruential sequence; every variable has a
// positional row, some rows are long (more entries than the room reserved for them).
struct ScatteredSystem {
    int rows = 60;
    int variables = 30;
    std::vector<Entry> entries;
    Dense rhs { 60, 3 };

    ScatteredSystem()
    {
        unsigned state = 12345;
        auto next = [&state]() {
            // The unsigned product wraps around by definition, and 15 bits of the state are scaled
            // to the range 0 to 1, both ends included.
            state = state * 1103515245u + 12345u;
            return static_cast<double>((state >> 16) & 0x7fff) / 32767.0;
        };
        for (int r = 0; r < variables; ++r) {
            // Rows 0, 7, 14, 21 and 28 get 12 entries and the other 25 get 3, which with the 30
            // positional ones makes 165. The braces below evaluate their values from left to
            // right, so the column is drawn before the value and the sequence is the same
            // everywhere.
            const int count = r % 7 == 0 ? 12 : 3;
            for (int e = 0; e < count; ++e)
                entries.push_back({ r, static_cast<int>(next() * (variables - 1)), next() * 2.0 - 1.0 });
            for (int c = 0; c < rhs.columns; ++c)
                rhs.at(r, c) = next() - 0.5;
        }
        for (int i = 0; i < variables; ++i) {
            // No weight is zero, so every variable is held by its own row and the normal matrix
            // has an inverse, which denseSolve relies on.
            const double w = i % 3 == 0 ? 100.0 : (i % 3 == 1 ? 1.0 : 0.05);
            entries.push_back({ variables + i, i, w });
            for (int c = 0; c < rhs.columns; ++c)
                rhs.at(variables + i, c) = w * (next() * 10.0 - 5.0);
        }
    }
};

// Every way of factoring, each of which must give the same solutions and the same failures.
struct NamedMethod {
    std::string name;
    LeastSquaresMethod method;
};

std::vector<NamedMethod> everyMethod()
{
    typedef LeastSquaresMethod M;
    // These names are looked up by the numeric value of the enumerators, so their order has to
    // follow that of the enums.
    const char* normalNames[] = { "AtA by the library", "AtA formed" };
    const char* factorisationNames[] = { "automatic", "simplicial", "supernodal" };
    const char* orderingNames[] = { "AMD", "METIS", "nested dissection", "library's orderings" };
    const char* supernodeNames[] = { "library's supernodes", "wide supernodes" };
    std::vector<NamedMethod> list;
    for (M::NormalMatrix normal : { M::NormalMatrix::Transpose, M::NormalMatrix::Product }) {
        for (M::Factorisation factorisation :
            { M::Factorisation::Automatic, M::Factorisation::Simplicial, M::Factorisation::Supernodal }) {
            for (M::Ordering ordering : { M::Ordering::Amd, M::Ordering::Metis, M::Ordering::NestedDissection,
                     M::Ordering::LibraryDefault }) {
                for (M::Supernodes supernodes : { M::Supernodes::LibraryDefault, M::Supernodes::Wide }) {
                    M method;
                    method.normalMatrix = normal;
                    method.factorisation = factorisation;
                    method.ordering = ordering;
                    method.supernodes = supernodes;
                    list.push_back({ std::string(normalNames[static_cast<int>(normal)]) + ", "
                            + factorisationNames[static_cast<int>(factorisation)] + ", "
                            + orderingNames[static_cast<int>(ordering)] + ", "
                            + supernodeNames[static_cast<int>(supernodes)],
                        method });
                }
            }
        }
    }
    // Everything but the thread count stays at its default here. With the 2 * 3 * 4 * 2 = 48
    // combinations above this makes 49 methods.
    M threaded;
    threaded.threads = 0;
    list.push_back({ "the libraries' own threads", threaded });
    return list;
}

void expectSolution(const SparseLeastSquares& system, const Dense& expected, double tolerance)
{
    for (int v = 0; v < expected.rows; ++v)
        for (int c = 0; c < expected.columns; ++c)
            EXPECT_NEAR(system.solution(v, c), expected.at(v, c), tolerance)
                << "variable " << v << " column " << c;
}

TEST(SparseLeastSquares, NormalEquationsMatchDenseSolveWithEveryMethod)
{
    CholmodCommon common;
    ASSERT_TRUE(common.started());
    const SmallSystem small;
    const ScatteredSystem scattered;
    const Dense dense = denseOf(scattered.entries, scattered.rows, scattered.variables);
    const Dense scatteredReference
        = denseSolve(transposeTimes(dense, dense), transposeTimes(dense, scattered.rhs));
    for (const NamedMethod& method : everyMethod()) {
        // Adds the method's name to each failure below, which would otherwise look the same for
        // all 49.
        SCOPED_TRACE(method.name);
        SparseLeastSquares a(common, small.rows, small.variables, 2);
        small.fill(a);
        a.setMethod(method.method);
        ASSERT_EQ(a.solveNormalEquations(), LeastSquaresStatus::Solved);
        expectSolution(a, small.reference(), 1e-10);

        // Room for one entry per row only: the long rows must make the store grow.
        SparseLeastSquares b(common, scattered.rows, scattered.variables, 3, 1);
        for (const Entry& e : scattered.entries)
            b.addEntry(e.row, e.column, e.value);
        for (int r = 0; r < scattered.rows; ++r)
            for (int c = 0; c < 3; ++c)
                b.addRightHandSide(r, c, scattered.rhs.at(r, c));
        // The count expected is that of the addEntry calls, 165, and it must survive the growth of
        // the store.
        EXPECT_EQ(b.entryCount(), static_cast<int>(scattered.entries.size()));
        b.setMethod(method.method);
        ASSERT_EQ(b.solveNormalEquations(), LeastSquaresStatus::Solved);
        expectSolution(b, scatteredReference, 1e-10);
    }
}

TEST(SparseLeastSquares, KeptFactorisationSolvesANewRightHandSide)
{
    CholmodCommon common;
    SmallSystem small;
    SparseLeastSquares system(common, small.rows, small.variables, 2);
    small.fill(system);
    ASSERT_EQ(system.solveNormalEquations(), LeastSquaresStatus::Solved);

    // Only the right-hand side changes. The normal matrix does not depend on it, so the
    // factorisation from the first solve still fits, and small.rhs is changed alongside so that
    // reference() gives the new answer.
    for (int r = 0; r < small.rows; ++r) {
        small.rhs.at(r, 0) = 3.0 - r;
        small.rhs.at(r, 1) = r % 2 ? 0.5 : -2.0;
        system.setRightHandSide(r, 0, small.rhs.at(r, 0));
        system.setRightHandSide(r, 1, small.rhs.at(r, 1));
    }
    EXPECT_DOUBLE_EQ(system.rightHandSide(4, 0), -1.0);
    ASSERT_EQ(system.solve(), LeastSquaresStatus::Solved);
    expectSolution(system, small.reference(), 1e-10);
}

TEST(SparseLeastSquares, SymmetricSolveUsesTheUpperTriangleOnly)
{
    // An unsymmetric coefficient pattern like that of the cut patch: row k holds -1/N_k towards
    // its neighbours, and only the coefficients on and above the diagonal define the matrix.
    const int n = 5;
    // Large enough to keep the matrix positive definite: in the symmetric form the off-diagonal
    // sizes of row 3 add up to 1/4 + 1/2 + 1/5 = 0.95, the largest such sum, still below the 1 on
    // the diagonal.
    const double valence[n] = { 3, 4, 2, 5, 4 };
    const int edges[][2] = { { 0, 1 }, { 0, 2 }, { 1, 3 }, { 2, 3 }, { 3, 4 }, { 1, 4 } };
    std::vector<Entry> entries;
    for (int k = 0; k < n; ++k)
        entries.push_back({ k, k, 1.0 });
    for (const auto& e : edges) {
        // The edges name the smaller index first, so this is the coefficient that counts. For edge
        // 0, 1 it is -1/3, while the one below the diagonal is -1/4; a solver that read the lower
        // triangle would give another solution.
        entries.push_back({ e[0], e[1], -1.0 / valence[e[0]] });
        entries.push_back({ e[1], e[0], -1.0 / valence[e[1]] });
    }
    Dense symmetric(n, n);
    for (const Entry& e : entries) {
        if (e.row <= e.column) {
            symmetric.at(e.row, e.column) += e.value;
            if (e.row != e.column)
                symmetric.at(e.column, e.row) += e.value;
        }
    }
    Dense rhs(n, 4);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 4; ++c)
            rhs.at(r, c) = std::cos(r * 1.7 + c) * (c + 1);

    CholmodCommon common;
    SparseLeastSquares system(common, n, n, 4);
    for (const Entry& e : entries)
        system.addEntry(e.row, e.column, e.value);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 4; ++c)
            system.setRightHandSide(r, c, rhs.at(r, c));
    ASSERT_EQ(system.solveSymmetric(), LeastSquaresStatus::Solved);
    expectSolution(system, denseSolve(symmetric, rhs), 1e-10);
}

// Each row of the table is a system that has no unique solution or cannot be solved; each must
// report its failure and give no solution.
TEST(SparseLeastSquares, FailuresAreReported)
{
    struct Case {
        const char* name;
        int rows;
        int variables;
        bool symmetric;
        std::vector<Entry> entries;
        LeastSquaresStatus expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Umbrella rows of a closed ring of six with no positional rows: translations are free.
    std::vector<Entry> ring;
    // Each row sums to 1 - 0.5 - 0.5 = 0, so adding a constant to all the variables changes
    // nothing. Adding 5 modulo 6 gives the previous index without going negative: 0 leads to 5.
    for (int i = 0; i < 6; ++i) {
        ring.push_back({ i, i, 1.0 });
        ring.push_back({ i, (i + 1) % 6, -0.5 });
        ring.push_back({ i, (i + 5) % 6, -0.5 });
    }
    // The zeros are added as real entries, so each variable has a positional row in the pattern
    // that still does not hold it.
    std::vector<Entry> ringWithZeroWeights = ring;
    for (int i = 0; i < 6; ++i)
        ringWithZeroWeights.push_back({ 6 + i, i, 0.0 });
    // The two equal columns give a normal matrix with 5 in all four places. The indefinite matrix,
    // with 1 on the diagonal and 2 beside it, has the eigenvalues 3 and -1: it has an inverse, yet
    // it must be reported as Singular too.
    const std::vector<Case> cases = {
        { "a variable without any entry", 3, 3, false, { { 0, 0, 1.0 }, { 1, 1, 2.0 } },
            LeastSquaresStatus::Singular },
        { "a closed ring with zero positional weights", 12, 6, false, ringWithZeroWeights,
            LeastSquaresStatus::Singular },
        { "two equal columns", 3, 2, false, { { 0, 0, 1.0 }, { 0, 1, 1.0 }, { 1, 0, 2.0 }, { 1, 1, 2.0 } },
            LeastSquaresStatus::Singular },
        { "an indefinite symmetric matrix", 2, 2, true, { { 0, 0, 1.0 }, { 0, 1, 2.0 }, { 1, 1, 1.0 } },
            LeastSquaresStatus::Singular },
        { "a singular symmetric matrix", 6, 6, true, ring, LeastSquaresStatus::Singular },
        { "a NaN entry", 2, 2, false, { { 0, 0, 1.0 }, { 1, 1, nan } }, LeastSquaresStatus::NotFinite },
        { "an infinite entry", 2, 2, true, { { 0, 0, inf }, { 1, 1, 1.0 } }, LeastSquaresStatus::NotFinite },
    };
    CholmodCommon common;
    // All the cases share one CholmodCommon, so a failed factorisation must leave it fit for the
    // next system.
    for (const NamedMethod& method : everyMethod()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(method.name + ": " + c.name);
            SparseLeastSquares system(common, c.rows, c.variables, 3);
            for (const Entry& e : c.entries)
                system.addEntry(e.row, e.column, e.value);
            // These values are finite, so a NotFinite status in this table comes from the matrix
            // entries.
            for (int r = 0; r < c.rows; ++r)
                system.setRightHandSide(r, 0, 1.0 + r);
            system.setMethod(method.method);
            const LeastSquaresStatus status
                = c.symmetric ? system.solveSymmetric() : system.solveNormalEquations();
            EXPECT_EQ(status, c.expected);
            EXPECT_NE(std::string(leastSquaresStatusText(status)), "solved");
        }
    }
}

TEST(SparseLeastSquares, NonFiniteRightHandSideIsRefused)
{
    CholmodCommon common;
    const SmallSystem small;
    SparseLeastSquares system(common, small.rows, small.variables, 2);
    small.fill(system);
    // Has to follow fill(), which sets every right-hand side and would overwrite the NaN. The
    // matrix itself can be solved, as the tests above show, so the refusal is due to this one
    // value.
    system.setRightHandSide(7, 1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(system.solveNormalEquations(), LeastSquaresStatus::NotFinite);
}

} // namespace
