/*
 * Manages shape changes, copies and column operations for a column-major matrix whose capacity
 * never shrinks. Allocation happens only in resize, which may leave values unset, so the
 * constructor and both assign methods fill every entry after calling it. Column operations rely on
 * each column being one contiguous run.
 */
#include "DenseMatrix.h"

#include "DenseVector.h"
#include "Precondition.h"

#include <algorithm>

DenseMatrix::DenseMatrix(int rows, int cols)
{
    resize(rows, cols);
    setZero();
}

void DenseMatrix::resize(int rows, int cols)
{
    VANDREL_PRECONDITION(rows >= 0 && cols >= 0);
    const int needed = rows * cols;
    if (needed > capacity_) {
        // The old block is freed first, so the two never exist together; with capacity 6, a 2 × 4
        // request allocates 12.
        values_.reset();
        capacity_ = std::max(2 * capacity_, needed);
        values_.reset(new double[static_cast<size_t>(capacity_)]);
    }
    rows_ = rows;
    cols_ = cols;
}

void DenseMatrix::setZero()
{
    std::fill(values_.get(), values_.get() + rows_ * cols_, 0.0);
}

void DenseMatrix::assign(const DenseMatrix& a)
{
    VANDREL_PRECONDITION(&a != this);
    resize(a.rows_, a.cols_);
    std::copy(a.values_.get(), a.values_.get() + a.rows_ * a.cols_, values_.get());
}

void DenseMatrix::assignTransposed(const DenseMatrix& a)
{
    // Transposing onto itself would overwrite entries still to be read.
    VANDREL_PRECONDITION(&a != this);
    resize(a.cols_, a.rows_);
    for (int r = 0; r < a.rows_; ++r)
        for (int c = 0; c < a.cols_; ++c)
            (*this)(c, r) = a(r, c);
}

double DenseMatrix::columnDot(const DenseVector& v, int c) const
{
    VANDREL_PRECONDITION(v.size() == rows_ && c >= 0 && c < cols_);
    return denseDot(rows_, column(c), 1, v.data(), 1);
}

void DenseMatrix::rotateAdjacentColumns(double c, double s, int k)
{
    rotateColumns(c, s, k, k + 1);
}

void DenseMatrix::rotateColumns(double c, double s, int k, int l)
{
    VANDREL_PRECONDITION(k >= 0 && k < cols_ && l >= 0 && l < cols_);
    double* a = column(k);
    double* b = column(l);
    for (int r = 0; r < rows_; ++r) {
        // Both old values are read first, because b's update needs a's value from before the
        // rotation.
        const double x = a[r];
        const double y = b[r];
        a[r] = c * x + s * y;
        b[r] = c * y - s * x;
    }
}

void DenseMatrix::setDiagonal(double x)
{
    for (int i = 0; i < std::min(rows_, cols_); ++i)
        (*this)(i, i) = x;
}
