#include "LeastSquares.h"

#include "Precondition.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <memory>

namespace
{

// A factor whose smallest and largest diagonal entries differ by more than this (CHOLMOD's
// rough reciprocal condition estimate) comes from a matrix that is singular up to rounding:
// a Cholesky factorisation of a singular positive semi-definite matrix usually runs through
// with a last pivot of rounding size instead of stopping.
const double singularConditionLimit = 1e-14;

void freeObject(cholmod_triplet** object, cholmod_common* common)
{
    cholmod_free_triplet(object, common);
}
void freeObject(cholmod_sparse** object, cholmod_common* common)
{
    cholmod_free_sparse(object, common);
}
void freeObject(cholmod_factor** object, cholmod_common* common)
{
    cholmod_free_factor(object, common);
}
void freeObject(cholmod_dense** object, cholmod_common* common)
{
    cholmod_free_dense(object, common);
}

// CHOLMOD factors small systems as LDLᵀ, which runs through an indefinite matrix; a pivot that
// is not positive means the matrix is not positive definite, as a failed LLᵀ would report.
bool pivotsPositive(const cholmod_factor* f)
{
    if (f->is_ll || f->is_super)
        return true;
    const int* columnStart = static_cast<const int*>(f->p);
    const double* values = static_cast<const double*>(f->x);
    for (size_t j = 0; j < f->n; ++j) {
        if (!(values[columnStart[j]] > 0.0))
            return false;
    }
    return true;
}

bool allFinite(const double* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// A thread count of a library found at run time (the BLAS is whichever the system provides, and
// CHOLMOD may or may not have been built with OpenMP): its getter and setter, null when absent.
struct ThreadControl {
    typedef int (*Get)();
    typedef void (*Set)(int);
    Get get;
    Set set;

    ThreadControl(const char* getter, const char* setter)
        : get(reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, getter)))
        , set(reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, setter)))
    {
    }
    bool present() const { return get && set; }
};

const ThreadControl& openBlasThreads()
{
    static const ThreadControl control("openblas_get_num_threads", "openblas_set_num_threads");
    return control;
}

// CHOLMOD's OpenMP loops ask for a fixed number of threads, which only the nesting limit
// overrides: with no active level allowed every parallel region runs on the calling thread.
const ThreadControl& openMpLevels()
{
    static const ThreadControl control("omp_get_max_active_levels", "omp_set_max_active_levels");
    return control;
}

// Runs the BLAS and CHOLMOD's OpenMP loops with `threads` threads for one scope (0: as they are)
// and puts them back afterwards.
class LibraryThreads
{
public:
    explicit LibraryThreads(int threads)
    {
        if (threads <= 0)
            return;
        const ThreadControl& blas = openBlasThreads();
        if (blas.present()) {
            blasBefore_ = blas.get();
            if (blasBefore_ != threads)
                blas.set(threads);
        }
        const ThreadControl& openMp = openMpLevels();
        if (openMp.present() && threads == 1) {
            levelsBefore_ = openMp.get();
            openMp.set(0);
        }
    }
    ~LibraryThreads()
    {
        if (blasBefore_ > 0)
            openBlasThreads().set(blasBefore_);
        if (levelsBefore_ >= 0)
            openMpLevels().set(levelsBefore_);
    }
    LibraryThreads(const LibraryThreads&) = delete;
    LibraryThreads& operator=(const LibraryThreads&) = delete;

private:
    int blasBefore_ = 0;
    int levelsBefore_ = -1;
};

// The workspace settings of one analysis, put back afterwards, so that other users of the same
// workspace keep the library's defaults.
class AnalysisSettings
{
public:
    AnalysisSettings(cholmod_common* common, const LeastSquaresMethod& method)
        : common_(common)
        , supernodal_(common->supernodal)
        , nmethods_(common->nmethods)
        , ordering_(common->method[0].ordering)
        , postorder_(common->postorder)
    {
        std::copy(common->nrelax, common->nrelax + 3, nrelax_);
        typedef LeastSquaresMethod M;
        common->supernodal = method.factorisation == M::Factorisation::Simplicial
            ? CHOLMOD_SIMPLICIAL
            : (method.factorisation == M::Factorisation::Supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_AUTO);
        if (method.ordering == M::Ordering::LibraryDefault) {
            common->nmethods = 0;
        } else {
            // One ordering only: the default would also try METIS on the larger systems, whose
            // analysis costs more than its lower fill saves here.
            common->nmethods = 1;
            common->method[0].ordering = method.ordering == M::Ordering::Amd
                ? CHOLMOD_AMD
                : (method.ordering == M::Ordering::Metis ? CHOLMOD_METIS : CHOLMOD_NESDIS);
        }
        common->postorder = 1;
        if (method.supernodes == M::Supernodes::Wide) {
            // The library merges a supernode with its parent while the result has at most 4 columns,
            // or at most 16 or 48 with few enough zeros; these systems factor faster with blocks
            // of up to 16, 48 and 128 columns at the same zero fractions.
            common->nrelax[0] = 16;
            common->nrelax[1] = 48;
            common->nrelax[2] = 128;
        }
    }
    ~AnalysisSettings()
    {
        std::copy(nrelax_, nrelax_ + 3, common_->nrelax);
        common_->supernodal = supernodal_;
        common_->nmethods = nmethods_;
        common_->method[0].ordering = ordering_;
        common_->postorder = postorder_;
    }
    AnalysisSettings(const AnalysisSettings&) = delete;
    AnalysisSettings& operator=(const AnalysisSettings&) = delete;

private:
    cholmod_common* common_;
    int supernodal_;
    int nmethods_;
    int ordering_;
    int postorder_;
    size_t nrelax_[3];
};

} // namespace

template <typename T> void CholmodObject<T>::reset(T* object)
{
    if (object_)
        freeObject(&object_, common_);
    object_ = object;
}

template class CholmodObject<cholmod_triplet>;
template class CholmodObject<cholmod_sparse>;
template class CholmodObject<cholmod_factor>;
template class CholmodObject<cholmod_dense>;

CholmodCommon::CholmodCommon()
{
    started_ = cholmod_start(&common_) != 0;
    // The library's own messages would go to standard output beside ours; every result is
    // checked and reported by the callers instead.
    common_.print = 0;
}

CholmodCommon::~CholmodCommon()
{
    if (started_)
        cholmod_finish(&common_);
}

const char* leastSquaresStatusText(LeastSquaresStatus status)
{
    switch (status) {
    case LeastSquaresStatus::Solved:
        return "solved";
    case LeastSquaresStatus::OutOfMemory:
        return "out of memory";
    case LeastSquaresStatus::Singular:
        return "the system is singular";
    case LeastSquaresStatus::NotFinite:
        return "the system holds a value that is not a finite number";
    case LeastSquaresStatus::LibraryError:
        break;
    }
    return "the sparse solver reported an error";
}

SparseLeastSquares::SparseLeastSquares(
    CholmodCommon& common, int rows, int variables, int rhsColumns, int entriesPerRow)
    : common_(common.get())
    , rows_(rows)
    , variables_(variables)
    , rhsColumns_(rhsColumns)
    , triplets_(common.get())
    , rhs_(common.get())
    , matrix_(common.get())
    , factor_(common.get())
    , solution_(common.get())
{
    VANDREL_PRECONDITION(rows >= 0 && variables >= 0 && rhsColumns >= 0 && entriesPerRow >= 0);
    if (!common.started()) {
        allocationFailed_ = true;
        return;
    }
    const size_t room = static_cast<size_t>(rows) * static_cast<size_t>(entriesPerRow);
    triplets_.reset(cholmod_allocate_triplet(static_cast<size_t>(rows), static_cast<size_t>(variables),
        room > 0 ? room : 1, 0, CHOLMOD_REAL, common_));
    rhs_.reset(
        cholmod_zeros(static_cast<size_t>(rows), static_cast<size_t>(rhsColumns), CHOLMOD_REAL, common_));
    if (!triplets_ || !rhs_)
        allocationFailed_ = true;
}

SparseLeastSquares::~SparseLeastSquares() = default;

void SparseLeastSquares::setMethod(const LeastSquaresMethod& method)
{
    VANDREL_PRECONDITION(mode_ == Mode::None);
    method_ = method;
}

void SparseLeastSquares::addEntry(int row, int column, double value)
{
    VANDREL_PRECONDITION(row >= 0 && row < rows_ && column >= 0 && column < variables_);
    VANDREL_PRECONDITION(mode_ == Mode::None);
    if (allocationFailed_)
        return;
    cholmod_triplet* t = triplets_.get();
    if (t->nnz == t->nzmax) {
        // More entries than the estimate: grow rather than write past the end.
        if (!cholmod_reallocate_triplet(2 * t->nzmax + 16, t, common_)) {
            allocationFailed_ = true;
            return;
        }
    }
    static_cast<int*>(t->i)[t->nnz] = row;
    static_cast<int*>(t->j)[t->nnz] = column;
    static_cast<double*>(t->x)[t->nnz] = value;
    ++t->nnz;
}

int SparseLeastSquares::entryCount() const
{
    return triplets_ ? static_cast<int>(triplets_->nnz) : 0;
}

void SparseLeastSquares::setRightHandSide(int row, int column, double value)
{
    VANDREL_PRECONDITION(row >= 0 && row < rows_ && column >= 0 && column < rhsColumns_);
    if (rhs_)
        static_cast<double*>(rhs_->x)[row + static_cast<size_t>(column) * rhs_->d] = value;
}

void SparseLeastSquares::addRightHandSide(int row, int column, double value)
{
    VANDREL_PRECONDITION(row >= 0 && row < rows_ && column >= 0 && column < rhsColumns_);
    if (rhs_)
        static_cast<double*>(rhs_->x)[row + static_cast<size_t>(column) * rhs_->d] += value;
}

double SparseLeastSquares::rightHandSide(int row, int column) const
{
    VANDREL_PRECONDITION(row >= 0 && row < rows_ && column >= 0 && column < rhsColumns_);
    return rhs_ ? static_cast<const double*>(rhs_->x)[row + static_cast<size_t>(column) * rhs_->d] : 0.0;
}

LeastSquaresStatus SparseLeastSquares::libraryStatus() const
{
    return common_->status == CHOLMOD_OUT_OF_MEMORY ? LeastSquaresStatus::OutOfMemory
                                                    : LeastSquaresStatus::LibraryError;
}

LeastSquaresStatus SparseLeastSquares::factor(Mode mode)
{
    VANDREL_PRECONDITION(mode_ == Mode::None);
    mode_ = mode;
    // Nothing to factor: solve() then gives the empty solution.
    if (variables_ == 0)
        return LeastSquaresStatus::Solved;
    if (allocationFailed_)
        return LeastSquaresStatus::OutOfMemory;
    if (!allFinite(static_cast<const double*>(triplets_->x), triplets_->nnz))
        return LeastSquaresStatus::NotFinite;

    if (mode == Mode::Symmetric) {
        // CHOLMOD folds a lower-triangle entry of a symmetric triplet matrix onto its mirror
        // and sums it there; dropping them keeps each coefficient counted once.
        cholmod_triplet* t = triplets_.get();
        const int* ti = static_cast<const int*>(t->i);
        const int* tj = static_cast<const int*>(t->j);
        size_t kept = 0;
        for (size_t e = 0; e < t->nnz; ++e) {
            if (ti[e] > tj[e])
                continue;
            static_cast<int*>(t->i)[kept] = ti[e];
            static_cast<int*>(t->j)[kept] = tj[e];
            static_cast<double*>(t->x)[kept] = static_cast<double*>(t->x)[e];
            ++kept;
        }
        t->nnz = kept;
        t->stype = 1;
    }

    // matrix_ is A for the symmetric variant and Aᵀ for the normal equations (it forms AᵀB).
    // The factored matrix is matrix_ itself (for Aᵀ, unsymmetric, the library factors
    // Aᵀ(Aᵀ)ᵀ = AᵀA), or the upper triangle of AᵀA formed here.
    CholmodObject<cholmod_sparse> product(common_);
    if (mode == Mode::Normal && method_.normalMatrix == LeastSquaresMethod::NormalMatrix::Product) {
        product.reset(formNormalMatrix());
        triplets_.reset();
        if (!product)
            return libraryStatus();
        // Finite entries can still overflow in their products.
        if (!allFinite(static_cast<const double*>(product->x), cholmod_nnz(product.get(), common_)))
            return LeastSquaresStatus::NotFinite;
    } else {
        CholmodObject<cholmod_sparse> a(common_);
        a.reset(cholmod_triplet_to_sparse(triplets_.get(), triplets_->nnz, common_));
        triplets_.reset();
        if (!a)
            return libraryStatus();
        if (mode == Mode::Normal) {
            matrix_.reset(cholmod_transpose(a.get(), 1, common_));
            a.reset();
        } else {
            matrix_.reset(a.release());
        }
        if (!matrix_)
            return libraryStatus();
    }
    cholmod_sparse* factored = product ? product.get() : matrix_.get();

    {
        AnalysisSettings settings(common_, method_);
        factor_.reset(
            analysis_ ? analysis_->symbolicFactorFor(factored) : cholmod_analyze(factored, common_));
    }
    if (!factor_)
        return libraryStatus();
    {
        LibraryThreads threads(method_.threads);
        cholmod_factorize(factored, factor_.get(), common_);
    }
    return checkFactor();
}

void SparseLeastSquares::Compressed::fill(
    int lines, size_t count, const int* line, const int* other, const double* values)
{
    start.assign(static_cast<size_t>(lines) + 1, 0);
    for (size_t e = 0; e < count; ++e)
        ++start[line[e] + 1];
    for (int l = 0; l < lines; ++l)
        start[l + 1] += start[l];
    index.resize(count);
    value.resize(count);
    std::vector<int> next(start.begin(), start.end() - 1);
    for (size_t e = 0; e < count; ++e) {
        const int q = next[line[e]]++;
        index[q] = other[e];
        value[q] = values[e];
    }
}

void SparseLeastSquares::Compressed::transpose(const Compressed& source, int lines)
{
    start.assign(static_cast<size_t>(lines) + 1, 0);
    for (int i : source.index)
        ++start[i + 1];
    for (int l = 0; l < lines; ++l)
        start[l + 1] += start[l];
    index.resize(source.index.size());
    value.resize(source.index.size());
    std::vector<int> next(start.begin(), start.end() - 1);
    const int sourceLines = static_cast<int>(source.start.size()) - 1;
    for (int l = 0; l < sourceLines; ++l) {
        for (int q = source.start[l]; q < source.start[l + 1]; ++q) {
            const int p = next[source.index[q]]++;
            index[p] = l;
            value[p] = source.value[q];
        }
    }
}

cholmod_sparse* SparseLeastSquares::formNormalMatrix()
{
    const cholmod_triplet* t = triplets_.get();
    const int n = variables_;

    // A by columns, then by rows from that, so that each row's columns come out ascending.
    Compressed columns;
    columns.fill(n, t->nnz, static_cast<const int*>(t->j), static_cast<const int*>(t->i),
        static_cast<const double*>(t->x));
    rowsOfA_.transpose(columns, rows_);

    // Column k of AᵀA on and below the diagonal: every row r with an entry a_rk adds a_rk a_rj for
    // each of its entries a_rj with j >= k. Repeated entries need no summing first: the products
    // of all their pairs add up to the product of their sums. A row of l entries adds at most
    // l (l + 1) / 2 of them.
    size_t room = 0;
    for (int r = 0; r < rows_; ++r) {
        const size_t l = static_cast<size_t>(rowsOfA_.start[r + 1] - rowsOfA_.start[r]);
        room += l * (l + 1) / 2;
    }
    std::vector<int> lowerStart(static_cast<size_t>(n) + 1, 0);
    std::unique_ptr<int[]> lowerIndex(new int[room]);
    std::unique_ptr<double[]> lowerValue(new double[room]);
    std::vector<double> sum(static_cast<size_t>(n), 0.0);
    std::vector<int> seenIn(static_cast<size_t>(n), -1);
    const int* rowStart = rowsOfA_.start.data();
    const int* rowColumn = rowsOfA_.index.data();
    const double* rowValue = rowsOfA_.value.data();
    int filled = 0;
    for (int k = 0; k < n; ++k) {
        const int first = filled;
        for (int q = columns.start[k]; q < columns.start[k + 1]; ++q) {
            const int r = columns.index[q];
            const double v = columns.value[q];
            for (int p = rowStart[r + 1] - 1; p >= rowStart[r] && rowColumn[p] >= k; --p) {
                const int j = rowColumn[p];
                if (seenIn[j] != k) {
                    seenIn[j] = k;
                    sum[j] = 0.0;
                    lowerIndex[filled++] = j;
                }
                sum[j] += rowValue[p] * v;
            }
        }
        for (int e = first; e < filled; ++e)
            lowerValue[e] = sum[lowerIndex[e]];
        lowerStart[k + 1] = filled;
    }

    // Its upper triangle by transposing, straight into the library's matrix: walking the columns
    // in order hands every column of the upper triangle its rows in ascending order.
    cholmod_sparse* product = cholmod_allocate_sparse(static_cast<size_t>(n), static_cast<size_t>(n),
        std::max<size_t>(static_cast<size_t>(filled), 1), 1, 1, 1, CHOLMOD_REAL, common_);
    if (!product)
        return nullptr;
    int* upperStart = static_cast<int*>(product->p);
    int* upperRow = static_cast<int*>(product->i);
    double* upperValue = static_cast<double*>(product->x);
    std::fill(upperStart, upperStart + n + 1, 0);
    for (int e = 0; e < filled; ++e)
        ++upperStart[lowerIndex[e] + 1];
    for (int j = 0; j < n; ++j)
        upperStart[j + 1] += upperStart[j];
    std::vector<int> next(upperStart, upperStart + n);
    for (int k = 0; k < n; ++k) {
        for (int e = lowerStart[k]; e < lowerStart[k + 1]; ++e) {
            const int p = next[lowerIndex[e]]++;
            upperRow[p] = k;
            upperValue[p] = lowerValue[e];
        }
    }
    return product;
}

void SparseLeastSquares::multiplyTransposeByRightHandSide(cholmod_dense* right) const
{
    for (int c = 0; c < rhsColumns_; ++c) {
        const double* b = static_cast<const double*>(rhs_->x) + static_cast<size_t>(c) * rhs_->d;
        double* y = static_cast<double*>(right->x) + static_cast<size_t>(c) * right->d;
        for (int r = 0; r < rows_; ++r) {
            // Most rows of a smoothing have no right-hand side.
            const double br = b[r];
            if (br == 0.0)
                continue;
            for (int p = rowsOfA_.start[r]; p < rowsOfA_.start[r + 1]; ++p)
                y[rowsOfA_.index[p]] += rowsOfA_.value[p] * br;
        }
    }
}

LeastSquaresStatus SparseLeastSquares::checkFactor()
{
    const cholmod_factor* f = factor_.get();
    if (common_->status == CHOLMOD_NOT_POSDEF || f->minor < f->n || !pivotsPositive(f)) {
        factor_.reset();
        return LeastSquaresStatus::Singular;
    }
    if (common_->status < CHOLMOD_OK) {
        const LeastSquaresStatus status = libraryStatus();
        factor_.reset();
        return status;
    }
    const double rcond = cholmod_rcond(factor_.get(), common_);
    if (rcond < 0.0) {
        factor_.reset();
        return LeastSquaresStatus::LibraryError;
    }
    if (!(rcond >= singularConditionLimit)) {
        factor_.reset();
        return LeastSquaresStatus::Singular;
    }
    return LeastSquaresStatus::Solved;
}

LeastSquaresStatus SparseLeastSquares::solveNormalEquations()
{
    VANDREL_PRECONDITION(rows_ >= variables_);
    const LeastSquaresStatus status = factor(Mode::Normal);
    return status == LeastSquaresStatus::Solved ? solve() : status;
}

LeastSquaresStatus SparseLeastSquares::solveSymmetric()
{
    VANDREL_PRECONDITION(rows_ == variables_);
    const LeastSquaresStatus status = factor(Mode::Symmetric);
    return status == LeastSquaresStatus::Solved ? solve() : status;
}

LeastSquaresStatus SparseLeastSquares::solve()
{
    VANDREL_PRECONDITION(mode_ != Mode::None);
    solution_.reset();
    if (variables_ == 0 || rhsColumns_ == 0)
        return LeastSquaresStatus::Solved;
    if (!factor_)
        return allocationFailed_ ? LeastSquaresStatus::OutOfMemory : LeastSquaresStatus::LibraryError;
    if (!allFinite(static_cast<const double*>(rhs_->x), rhs_->nzmax))
        return LeastSquaresStatus::NotFinite;

    CholmodObject<cholmod_dense> right(common_);
    if (mode_ == Mode::Normal) {
        right.reset(cholmod_zeros(
            static_cast<size_t>(variables_), static_cast<size_t>(rhsColumns_), CHOLMOD_REAL, common_));
        if (!right)
            return libraryStatus();
        if (!rowsOfA_.start.empty()) {
            multiplyTransposeByRightHandSide(right.get());
        } else {
            double one[2] = { 1.0, 0.0 };
            double zero[2] = { 0.0, 0.0 };
            if (!cholmod_sdmult(matrix_.get(), 0, one, zero, rhs_.get(), right.get(), common_))
                return libraryStatus();
        }
    }
    CholmodObject<cholmod_dense> x(common_);
    LibraryThreads threads(method_.threads);
    x.reset(
        cholmod_solve(CHOLMOD_A, factor_.get(), mode_ == Mode::Normal ? right.get() : rhs_.get(), common_));
    if (!x)
        return libraryStatus();
    if (!allFinite(static_cast<const double*>(x->x), x->nzmax))
        return LeastSquaresStatus::NotFinite;
    solution_.reset(x.release());
    return LeastSquaresStatus::Solved;
}

double SparseLeastSquares::solution(int variable, int column) const
{
    VANDREL_PRECONDITION(variable >= 0 && variable < variables_ && column >= 0 && column < rhsColumns_);
    VANDREL_PRECONDITION(solution_);
    return static_cast<const double*>(solution_->x)[variable + static_cast<size_t>(column) * solution_->d];
}

LeastSquaresStatus SparseLeastSquares::factorSymmetric(SymbolicAnalysis& analysis)
{
    VANDREL_PRECONDITION(rows_ == variables_);
    VANDREL_PRECONDITION(analysis.common().get() == common_);
    analysis_ = &analysis;
    const LeastSquaresStatus status = factor(Mode::Symmetric);
    analysis_ = nullptr;
    return status;
}

SymbolicAnalysis::SymbolicAnalysis()
    : symbolic_(common_.get())
{
}

SymbolicAnalysis::~SymbolicAnalysis() = default;

void SymbolicAnalysis::clear()
{
    symbolic_.reset();
    columnStarts_.clear();
    rowIndices_.clear();
}

bool SymbolicAnalysis::holdsPatternOf(const cholmod_sparse* matrix) const
{
    if (!symbolic_ || !matrix->packed || !matrix->sorted || matrix->ncol + 1 != columnStarts_.size())
        return false;
    const int* p = static_cast<const int*>(matrix->p);
    const int* i = static_cast<const int*>(matrix->i);
    const size_t entries = static_cast<size_t>(p[matrix->ncol]);
    return entries == rowIndices_.size() && std::equal(columnStarts_.begin(), columnStarts_.end(), p)
        && std::equal(rowIndices_.begin(), rowIndices_.end(), i);
}

cholmod_factor* SymbolicAnalysis::symbolicFactorFor(cholmod_sparse* matrix)
{
    cholmod_common* common = common_.get();
    if (holdsPatternOf(matrix)) {
        ++reuses_;
        return cholmod_copy_factor(symbolic_.get(), common);
    }
    clear();
    ++analyses_;
    cholmod_factor* fresh = cholmod_analyze(matrix, common);
    if (!fresh || !matrix->packed || !matrix->sorted)
        return fresh;
    cholmod_factor* kept = cholmod_copy_factor(fresh, common);
    if (!kept)
        return fresh;
    symbolic_.reset(kept);
    const int* p = static_cast<const int*>(matrix->p);
    const int* i = static_cast<const int*>(matrix->i);
    columnStarts_.assign(p, p + matrix->ncol + 1);
    rowIndices_.assign(i, i + p[matrix->ncol]);
    return fresh;
}
