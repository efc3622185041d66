/*
 * Provides reusable vector storage and strided loops that work on raw runs of doubles. Growth
 * drops the contents, so the constructor zeroes after resizing. Kernel callers must keep all n
 * strided values inside their buffers.
 */
#include "DenseVector.h"

#include "Precondition.h"

#include <algorithm>
#include <cmath>

DenseVector::DenseVector(int size)
{
    resize(size);
    setZero();
}

void DenseVector::resize(int size)
{
    VANDREL_PRECONDITION(size >= 0);
    if (size > capacity_) {
        values_.reset();
        // With capacity 10, a request for 11 allocates 20.
        capacity_ = std::max(2 * capacity_, size);
        values_.reset(new double[static_cast<size_t>(capacity_)]);
    }
    size_ = size;
}

void DenseVector::setZero()
{
    std::fill(values_.get(), values_.get() + size_, 0.0);
}

void DenseVector::scale(double s)
{
    for (int i = 0; i < size_; ++i)
        values_[i] *= s;
}

double DenseVector::infinityNorm() const
{
    double largest = 0.0;
    // A NaN entry leaves the result unchanged, since std::max keeps its first argument when the
    // comparison is false.
    for (int i = 0; i < size_; ++i)
        largest = std::max(largest, std::fabs(values_[i]));
    return largest;
}

double denseDot(int n, const double* x, int incx, const double* y, int incy)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += x[i * incx] * y[i * incy];
    return sum;
}

void scaledCopy(int n, const double* x, int incx, double* y, int incy, double s)
{
    for (int i = 0; i < n; ++i)
        y[i * incy] = s * x[i * incx];
}

void axpy(int n, const double* x, int incx, double* y, int incy, double s)
{
    for (int i = 0; i < n; ++i)
        y[i * incy] += s * x[i * incx];
}
