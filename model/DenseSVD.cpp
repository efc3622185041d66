#include "DenseSVD.h"

#include "DenseMatrix.h"
#include "DenseVector.h"
#include "Precondition.h"

#include <algorithm>
#include <cmath>

namespace
{

// (c, s) with c a + s b = hypot(a, b) and c b - s a = 0.
void givens(double a, double b, double& c, double& s, double& r)
{
    r = std::hypot(a, b);
    if (r == 0.0) {
        c = 1.0;
        s = 0.0;
        return;
    }
    c = a / r;
    s = b / r;
}

// Reflects x (n values at stride `stride`) onto a multiple of its first axis: x becomes the unit
// reflection vector v (zero when x is zero) and the result is the value x takes on that axis.
double householder(double* x, int n, int stride)
{
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
        squares += x[i * stride] * x[i * stride];
    const double beta = std::sqrt(squares);
    if (beta == 0.0)
        return 0.0;
    const double x0 = x[0];
    const double alpha = x0 >= 0.0 ? -beta : beta;
    x[0] = x0 - alpha;
    const double scale = 1.0 / std::sqrt(2.0 * beta * (beta + std::fabs(x0)));
    for (int i = 0; i < n; ++i)
        x[i * stride] *= scale;
    return alpha;
}

// a (m × n, m >= n) := the bidiagonal form's left factor u (m × n); d and e receive the
// diagonal and superdiagonal, v (n × n) the right factor.
void bidiagonalise(DenseMatrix& a, DenseVector& d, DenseVector& e, DenseMatrix& v)
{
    const int m = a.rows();
    const int n = a.cols();
    for (int k = 0; k < n; ++k) {
        // Column k below the diagonal, reflected onto the diagonal; the vector stays in column k.
        d[k] = householder(&a(k, k), m - k, 1);
        for (int j = k + 1; j < n; ++j) {
            const double s = denseDot(m - k, &a(k, k), 1, &a(k, j), 1);
            axpy(m - k, &a(k, k), 1, &a(k, j), 1, -2.0 * s);
        }
        if (k + 1 >= n)
            continue;
        if (k + 2 == n) {
            // One value beyond the diagonal: it is the superdiagonal as it stands.
            e[k] = a(k, k + 1);
            a(k, k + 1) = 0.0;
            continue;
        }
        // Row k right of the superdiagonal, reflected onto it; the vector stays in row k.
        e[k] = householder(&a(k, k + 1), n - k - 1, m);
        for (int i = k + 1; i < m; ++i) {
            const double s = denseDot(n - k - 1, &a(k, k + 1), m, &a(i, k + 1), m);
            axpy(n - k - 1, &a(k, k + 1), m, &a(i, k + 1), m, -2.0 * s);
        }
    }

    // v := the product of the row reflections, the last applied first.
    v.resize(n, n);
    v.setZero();
    v.setDiagonal(1.0);
    for (int k = n - 3; k >= 0; --k) {
        for (int j = k + 1; j < n; ++j) {
            const double s = denseDot(n - k - 1, &a(k, k + 1), m, &v(k + 1, j), 1);
            axpy(n - k - 1, &a(k, k + 1), m, &v(k + 1, j), 1, -2.0 * s);
        }
    }

    // a := the product of the column reflections times the first n unit columns, in place.
    for (int k = n - 1; k >= 0; --k) {
        for (int j = k + 1; j < n; ++j)
            a(k, j) = 0.0;
        for (int j = k + 1; j < n; ++j) {
            const double s = denseDot(m - k, &a(k, k), 1, &a(k, j), 1);
            axpy(m - k, &a(k, k), 1, &a(k, j), 1, -2.0 * s);
        }
        const double v0 = a(k, k);
        for (int i = k + 1; i < m; ++i)
            a(i, k) *= -2.0 * v0;
        a(k, k) = 1.0 - 2.0 * v0 * v0;
    }
}

// One implicit-shift QR sweep over the unreduced block lo .. hi of the bidiagonal (d, e), the
// rotations applied to the columns of u and v.
void qrSweep(DenseVector& d, DenseVector& e, int lo, int hi, DenseMatrix& u, DenseMatrix& v)
{
    // The Wilkinson shift: the eigenvalue of the trailing 2 × 2 block of BᵀB nearer its last
    // diagonal value.
    const double dm1 = d[hi - 1];
    const double dm = d[hi];
    const double fm1 = e[hi - 1];
    const double fm2 = hi - 2 >= lo ? e[hi - 2] : 0.0;
    const double t11 = dm1 * dm1 + fm2 * fm2;
    const double t12 = dm1 * fm1;
    const double t22 = dm * dm + fm1 * fm1;
    const double delta = (t11 - t22) / 2.0;
    const double denominator = delta + std::copysign(std::hypot(delta, t12), delta);
    const double mu = denominator == 0.0 ? t22 : t22 - t12 * t12 / denominator;

    double y = d[lo] * d[lo] - mu;
    double z = d[lo] * e[lo];
    for (int k = lo; k < hi; ++k) {
        double c, s, r;
        // From the right, on columns k and k + 1: zeroes the bulge above (or starts the sweep).
        givens(y, z, c, s, r);
        if (k > lo)
            e[k - 1] = r;
        const double dk = d[k];
        const double ek = e[k];
        const double dk1 = d[k + 1];
        d[k] = c * dk + s * ek;
        e[k] = c * ek - s * dk;
        double bulge = s * dk1;
        d[k + 1] = c * dk1;
        v.rotateAdjacentColumns(c, s, k);

        // From the left, on rows k and k + 1: zeroes the bulge below the diagonal.
        givens(d[k], bulge, c, s, r);
        d[k] = r;
        const double ek2 = e[k];
        const double dk2 = d[k + 1];
        e[k] = c * ek2 + s * dk2;
        d[k + 1] = c * dk2 - s * ek2;
        if (k + 1 < hi) {
            const double next = e[k + 1];
            bulge = s * next;
            e[k + 1] = c * next;
            y = e[k];
            z = bulge;
        }
        u.rotateAdjacentColumns(c, s, k);
    }
}

// d[k] is 0: rotates row k's superdiagonal value out along the row (left rotations with the rows
// below), then column k's value above out along the column (right rotations with the columns
// before), so that the bidiagonal splits at k.
void chaseZeroDiagonal(DenseVector& d, DenseVector& e, int k, int n, DenseMatrix& u, DenseMatrix& v)
{
    if (k + 1 < n && e[k] != 0.0) {
        double f = e[k];
        e[k] = 0.0;
        for (int j = k + 1; j < n && f != 0.0; ++j) {
            double c, s, r;
            givens(d[j], f, c, s, r);
            d[j] = r;
            if (j + 1 < n) {
                f = -s * e[j];
                e[j] = c * e[j];
            } else {
                f = 0.0;
            }
            u.rotateColumns(c, s, j, k);
        }
    }
    if (k > 0 && e[k - 1] != 0.0) {
        double f = e[k - 1];
        e[k - 1] = 0.0;
        for (int j = k - 1; j >= 0 && f != 0.0; --j) {
            double c, s, r;
            givens(d[j], f, c, s, r);
            d[j] = r;
            if (j > 0) {
                f = -s * e[j - 1];
                e[j - 1] = c * e[j - 1];
            } else {
                f = 0.0;
            }
            v.rotateColumns(c, s, j, k);
        }
    }
}

} // namespace

bool computeSVD(const DenseMatrix& a, DenseMatrix& u, DenseVector& w, DenseMatrix& v)
{
    // The superdiagonal: one work vector for the whole process, which runs the solver on one
    // thread.
    static DenseVector superdiagonal;

    const bool transposed = a.rows() < a.cols();
    // `left` receives the tall working copy and becomes its left factor, `right` its right factor.
    DenseMatrix& left = transposed ? v : u;
    DenseMatrix& right = transposed ? u : v;
    VANDREL_PRECONDITION(&a != &left && &a != &right && &u != &v);
    const int n = std::min(a.rows(), a.cols());
    w.resize(n);
    w.setZero();
    for (int c = 0; c < a.cols(); ++c) {
        for (int r = 0; r < a.rows(); ++r) {
            if (!std::isfinite(a(r, c)))
                return false;
        }
    }
    if (transposed)
        left.assignTransposed(a);
    else
        left.assign(a);
    superdiagonal.resize(std::max(n - 1, 0));
    if (n == 0) {
        right.resize(0, 0);
        return true;
    }
    DenseVector& d = w;
    DenseVector& e = superdiagonal;
    bidiagonalise(left, d, e, right);

    double largest = d.infinityNorm();
    for (int i = 0; i + 1 < n; ++i)
        largest = std::max(largest, std::fabs(e[i]));
    const double eps = 1e-15 * largest;
    const int maxSweeps = 30 * n;
    for (int sweep = 0;; ++sweep) {
        for (int i = n - 2; i >= 0; --i) {
            if (std::fabs(e[i]) <= eps)
                e[i] = 0.0;
        }
        int hi = n - 2;
        while (hi >= 0 && e[hi] == 0.0)
            --hi;
        if (hi < 0)
            return true;
        if (sweep >= maxSweeps) {
            w.setZero();
            return false;
        }
        // The unreduced block holds the diagonal lo .. hi + 1.
        int lo = hi;
        while (lo > 0 && e[lo - 1] != 0.0)
            --lo;
        int zero = -1;
        for (int k = lo; k <= hi + 1; ++k) {
            if (std::fabs(d[k]) <= eps) {
                d[k] = 0.0;
                zero = k;
                break;
            }
        }
        if (zero >= 0)
            chaseZeroDiagonal(d, e, zero, n, left, right);
        else
            qrSweep(d, e, lo, hi + 1, left, right);
    }
}
