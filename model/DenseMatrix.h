#pragma once

#include <memory>

class DenseVector;

// A dense matrix of doubles, column-major (entry (r, c) at c × rows + r), that keeps its storage
// as DenseVector does: resizing within the capacity only changes the shape.
class DenseMatrix
{
public:
    DenseMatrix() = default;
    // rows × cols zeros.
    DenseMatrix(int rows, int cols);
    DenseMatrix(const DenseMatrix&) = delete;
    DenseMatrix& operator=(const DenseMatrix&) = delete;

    // Within the capacity only the shape changes (values then sit where the new shape puts them);
    // beyond it the old values are dropped and max(2 × capacity, rows × cols) doubles are
    // allocated, their values unset.
    void resize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int capacity() const { return capacity_; }

    double& operator()(int r, int c) { return values_[c * rows_ + r]; }
    double operator()(int r, int c) const { return values_[c * rows_ + r]; }
    // The first value of column c; the column's values follow one another.
    double* column(int c) { return values_.get() + c * rows_; }
    const double* column(int c) const { return values_.get() + c * rows_; }

    // Every value := 0.
    void setZero();
    // This matrix := a (taking a's shape).
    void assign(const DenseMatrix& a);
    // This matrix := aᵀ (taking the transposed shape).
    void assignTransposed(const DenseMatrix& a);
    // Column c · v (v of `rows` values).
    double columnDot(const DenseVector& v, int c) const;
    // The Givens rotation of columns k and k + 1: a := c a + s b, b := c b - s a.
    void rotateAdjacentColumns(double c, double s, int k);
    // The same on columns k and l.
    void rotateColumns(double c, double s, int k, int l);
    // Every diagonal value := x (the others unchanged).
    void setDiagonal(double x);

private:
    int rows_ = 0;
    int cols_ = 0;
    int capacity_ = 0;
    std::unique_ptr<double[]> values_;
};
