#pragma once

#include <memory>

// A dense vector of doubles that keeps its storage: resizing within the capacity only changes
// the size, so that a solver run hundreds of times per mouse move allocates once.
class DenseVector
{
public:
    DenseVector() = default;
    // `size` zeros.
    explicit DenseVector(int size);
    DenseVector(const DenseVector&) = delete;
    DenseVector& operator=(const DenseVector&) = delete;

    // Within the capacity only the size changes (the values stay); beyond it the old values are
    // dropped and max(2 × capacity, size) doubles are allocated, their values unset.
    void resize(int size);
    int size() const { return size_; }
    int capacity() const { return capacity_; }

    double* data() { return values_.get(); }
    const double* data() const { return values_.get(); }
    double& operator[](int i) { return values_[i]; }
    double operator[](int i) const { return values_[i]; }

    // Every value := 0.
    void setZero();
    // Every value × s.
    void scale(double s);
    // The largest |value|; 0 when empty.
    double infinityNorm() const;

private:
    int size_ = 0;
    int capacity_ = 0;
    std::unique_ptr<double[]> values_;
};

// Kernels on strided runs of doubles: n values, x[0], x[incx], x[2 incx], ...

// Σ x_i y_i.
double denseDot(int n, const double* x, int incx, const double* y, int incy);
// y_i := s x_i.
void scaledCopy(int n, const double* x, int incx, double* y, int incy, double s);
// y_i += s x_i.
void axpy(int n, const double* x, int incx, double* y, int incy, double s);
