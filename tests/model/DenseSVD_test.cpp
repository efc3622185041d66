/*
 * Exercises the dense matrix and vector kernels, the growth of their storage and the decomposition
 * a = u diag(w) vᵀ. The factors are not compared with stored ones, because their signs and the
 * directions for zero singular values are free; a is rebuilt from them instead, and their columns
 * are checked for orthonormality. computeSVD resizes the u, w and v it is handed and reports
 * failure by its return value, so shapes and capacities are tested along with the numbers.
 */
#include "DenseMatrix.h"
#include "DenseSVD.h"
#include "DenseVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{

// |a - u diag(w) vᵀ| at its largest entry.
double reconstructionError(
    const DenseMatrix& a, const DenseMatrix& u, const DenseVector& w, const DenseMatrix& v)
{
    double largest = 0.0;
    for (int r = 0; r < a.rows(); ++r) {
        for (int c = 0; c < a.cols(); ++c) {
            double sum = 0.0;
            // The sum runs over the singular values alone, so u and v need no more than w.size()
            // columns.
            for (int k = 0; k < w.size(); ++k)
                sum += u(r, k) * w[k] * v(c, k);
            largest = std::max(largest, std::fabs(a(r, c) - sum));
        }
    }
    return largest;
}

// The largest entry of |mᵀ m - I|.
double orthonormalityError(const DenseMatrix& m)
{
    double largest = 0.0;
    for (int i = 0; i < m.cols(); ++i) {
        for (int j = 0; j < m.cols(); ++j) {
            double dot = 0.0;
            for (int r = 0; r < m.rows(); ++r)
                dot += m(r, i) * m(r, j);
            largest = std::max(largest, std::fabs(dot - (i == j ? 1.0 : 0.0)));
        }
    }
    return largest;
}

TEST(DenseKernels, StridedRunsAndGivensRotations)
{
    const double x[] = { 1, 2, 3, 4, 5, 6 };
    double y[] = { 1, 1, 1, 1, 1, 1 };
    EXPECT_EQ(1.0 + 3.0 + 5.0, denseDot(3, x, 2, y, 1));
    // The strides pick x[0] = 1 and x[3] = 4 and add their doubles to y[0] and y[2], giving 1 + 2
    // = 3 and 1 + 8 = 9. Small whole numbers keep the comparison exact.
    axpy(2, x, 3, y, 2, 2.0);
    EXPECT_EQ((std::vector<double> { 3, 1, 9, 1, 1, 1 }), std::vector<double>(y, y + 6));
    scaledCopy(3, x, 1, y, 1, -1.0);
    EXPECT_EQ(-3.0, y[2]);

    DenseVector v(4);
    v[1] = -7.0;
    v[3] = 2.0;
    EXPECT_EQ(7.0, v.infinityNorm());
    v.scale(0.5);
    EXPECT_EQ(-3.5, v[1]);
    EXPECT_EQ(0.0, DenseVector().infinityNorm());

    DenseMatrix m(2, 3);
    m(0, 0) = 1;
    m(1, 0) = 2;
    m(0, 1) = 3;
    m(1, 1) = 4;
    DenseVector e(2);
    e[0] = 1;
    e[1] = 1;
    EXPECT_EQ(7.0, m.columnDot(e, 1));
    m.rotateAdjacentColumns(0.0, 1.0, 0); // a := b, b := -a
    EXPECT_EQ(3.0, m(0, 0));
    EXPECT_EQ(-1.0, m(0, 1));
    // The first index plays a here: column 2, still zero from construction, takes (3, 4) from
    // column 0, which becomes the negated zeros.
    m.rotateColumns(0.0, 1.0, 2, 0);
    EXPECT_EQ(0.0, m(0, 0));
    EXPECT_EQ(3.0, m(0, 2));
    DenseMatrix t;
    t.assignTransposed(m);
    EXPECT_EQ(3, t.rows());
    EXPECT_EQ(m(1, 2), t(2, 1));
    t.setDiagonal(9.0);
    EXPECT_EQ(9.0, t(1, 1));
}

TEST(DenseStorage, ResizeKeepsTheStorageWithinItsCapacity)
{
    DenseMatrix m(4, 4);
    EXPECT_EQ(16, m.capacity());
    m.resize(4, 3);
    EXPECT_EQ(16, m.capacity());
    // 20 entries exceed 16, and the capacity goes to 32, twice the old one. The vector below goes
    // from 3 to exactly 10, where doubling would fall short.
    m.resize(5, 4);
    EXPECT_EQ(32, m.capacity());
    DenseVector v(3);
    v.resize(2);
    EXPECT_EQ(3, v.capacity());
    v.resize(10);
    EXPECT_EQ(10, v.capacity());
}

TEST(DenseSVD, RebuildsThreeRowMatricesOfEveryWidthAndRank)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> entry(-100.0, 100.0);
    for (int n = 1; n <= 6; ++n) {
        for (int rank = 0; rank <= std::min(3, n); ++rank) {
            for (int trial = 0; trial < 20; ++trial) {
                // A sum of `rank` random outer products, so rank-deficient matrices come out exactly.
                DenseMatrix a(3, n);
                for (int k = 0; k < rank; ++k) {
                    double left[3];
                    for (double& x : left)
                        x = entry(random);
                    for (int c = 0; c < n; ++c) {
                        // Scaled to -1..1, so an entry of a stays within 3 * 100 * 1 = 300, the
                        // size that the absolute tolerances below have to suit.
                        const double right = entry(random) / 100.0;
                        for (int r = 0; r < 3; ++r)
                            a(r, c) += left[r] * right;
                    }
                }
                // Sized as the inverse-kinematics solver sizes them.
                DenseMatrix u(3, 3);
                DenseVector w(std::min(3, n));
                DenseMatrix v(n, n);
                const std::string name = "3 x " + std::to_string(n) + ", rank " + std::to_string(rank);
                ASSERT_TRUE(computeSVD(a, u, w, v)) << name;
                const int k = std::min(3, n);
                EXPECT_EQ(k, w.size()) << name;
                EXPECT_EQ(3, u.rows()) << name;
                EXPECT_EQ(k, u.cols()) << name;
                EXPECT_EQ(n, v.rows()) << name;
                EXPECT_EQ(k, v.cols()) << name;
                // The factors shrink in place: for n = 1, u ends as 3 x 1 and still has room for
                // its 9 entries.
                EXPECT_EQ(9, u.capacity()) << name;
                EXPECT_EQ(n * n, v.capacity()) << name;
                EXPECT_LT(reconstructionError(a, u, w, v), 1e-11) << name;
                EXPECT_LT(orthonormalityError(u), 1e-12) << name;
                // This holds for rank 0 too, so columns that belong to zero singular values must
                // still be unit and mutually perpendicular.
                EXPECT_LT(orthonormalityError(v), 1e-12) << name;
                int nonZero = 0;
                for (int i = 0; i < w.size(); ++i)
                    nonZero += std::fabs(w[i]) > 1e-9;
                EXPECT_EQ(rank, nonZero) << name;
            }
        }
    }
}

TEST(DenseSVD, TallMatrixAndZeroMatrix)
{
    DenseMatrix a(5, 2);
    for (int r = 0; r < 5; ++r) {
        a(r, 0) = r + 1.0;
        a(r, 1) = (r - 2.0) * (r - 2.0);
    }
    // Left empty, so that computeSVD has to size them. The same objects then serve the 3 x 4 zero
    // matrix, and nothing of the first result may linger in the second.
    DenseMatrix u;
    DenseVector w;
    DenseMatrix v;
    ASSERT_TRUE(computeSVD(a, u, w, v));
    EXPECT_EQ(5, u.rows());
    EXPECT_EQ(2, u.cols());
    EXPECT_LT(reconstructionError(a, u, w, v), 1e-12);

    DenseMatrix zero(3, 4);
    ASSERT_TRUE(computeSVD(zero, u, w, v));
    EXPECT_EQ(0.0, w.infinityNorm());
    EXPECT_LT(orthonormalityError(u), 1e-15);
}

TEST(DenseSVD, StopsOnAValueThatIsNotANumber)
{
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        DenseMatrix a(3, 4);
        a(0, 0) = 1.0;
        a(2, 3) = bad;
        DenseMatrix u(3, 3);
        DenseVector w(3);
        DenseMatrix v(4, 4);
        EXPECT_FALSE(computeSVD(a, u, w, v));
        // A failed call leaves no partial result in w: its largest magnitude is 0.
        EXPECT_EQ(0.0, w.infinityNorm());
    }
}

} // namespace
