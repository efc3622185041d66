#pragma once

#include <cholmod.h>
#include <vector>

// Sparse least squares through CHOLMOD. A user states its rows as entries of a sparse matrix A
// (m rows, n variables) and a dense right-hand side B (m rows, k columns, zero where no row sets
// it), then either
// - solves the normal equations AᵀA X = AᵀB, which minimises |A x_c - b_c|² for every column c
//   of B with one factorisation (Aᵀ is factored, which CHOLMOD turns into AᵀA), or
// - solves a square system A X = B directly, A taken as symmetric from its upper triangle.
// Every CHOLMOD result is checked; a failed step leaves the solution empty and says why.

// The CHOLMOD workspace: started on construction (library defaults, except that the library
// itself prints nothing: failures are reported through the results below) and finished on
// destruction. Every CHOLMOD object made with it must be freed before it is destroyed.
class CholmodCommon
{
public:
    CholmodCommon();
    ~CholmodCommon();
    CholmodCommon(const CholmodCommon&) = delete;
    CholmodCommon& operator=(const CholmodCommon&) = delete;

    cholmod_common* get() { return &common_; }
    // cholmod_start succeeded.
    bool started() const { return started_; }

private:
    cholmod_common common_;
    bool started_;
};

// Owns one CHOLMOD object (triplet, sparse, factor or dense matrix) made in a workspace and frees
// it there; the workspace must outlive it. Null when empty.
template <typename T> class CholmodObject
{
public:
    explicit CholmodObject(cholmod_common* common)
        : common_(common)
    {
    }
    ~CholmodObject() { reset(); }
    CholmodObject(const CholmodObject&) = delete;
    CholmodObject& operator=(const CholmodObject&) = delete;

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Frees the held object and takes ownership of `object` (which may be null).
    void reset(T* object = nullptr);
    // Gives up ownership: the caller frees the returned object.
    T* release()
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

private:
    cholmod_common* common_;
    T* object_ = nullptr;
};

enum class LeastSquaresStatus {
    Solved,
    // An allocation failed or the workspace could not be started.
    OutOfMemory,
    // The matrix to factor is not positive definite, or so close to singular that the solution
    // would be meaningless: for the normal equations, some variable is not fixed by the rows.
    Singular,
    // The rows or the right-hand side hold a value that is not finite, or the solution does.
    NotFinite,
    // Any other failure reported by the library.
    LibraryError,
};

// The reason for a status as the end of a sentence, for messages such as
// "Smoothing failed: the system is singular\n". "solved" for Solved.
const char* leastSquaresStatusText(LeastSquaresStatus status);

// How a system is factored. Every choice gives the same solution up to rounding; they differ only
// in speed. The defaults are what the smoothing benchmark measured fastest on this program's
// systems (parts of 60 to 20k vertices, the grid patches); the others are there to compare with.
struct LeastSquaresMethod {
    // For the normal equations: hand Aᵀ to the library, which forms AᵀA inside the analysis and
    // the factorisation, or form the upper triangle of the square symmetric AᵀA here, column by
    // column from A's rows, and factor that (AᵀB is formed from A's rows too, so that neither Aᵀ
    // nor a transposed copy is made).
    enum class NormalMatrix { Transpose, Product };
    // Column by column (simplicial), by dense blocks through the BLAS (supernodal), or the
    // library's choice from the flop count per factor entry, which matches the measured
    // crossover (a few hundred variables for these systems).
    enum class Factorisation { Automatic, Simplicial, Supernodal };
    // The fill-reducing ordering: minimum degree (AMD), METIS's or CHOLMOD's own nested
    // dissection (a little less fill, many times the analysis time), or the library's default
    // (AMD, then METIS as well when the fill looks high, keeping the better).
    enum class Ordering { Amd, Metis, NestedDissection, LibraryDefault };

    // The supernodal factorisation's dense blocks: as the library amalgamates supernodes, or
    // merged into wider blocks (more explicit zeros, fewer and larger BLAS calls).
    enum class Supernodes { LibraryDefault, Wide };

    NormalMatrix normalMatrix = NormalMatrix::Product;
    Factorisation factorisation = Factorisation::Automatic;
    Ordering ordering = Ordering::Amd;
    Supernodes supernodes = Supernodes::Wide;
    // Threads of the BLAS (when it is OpenBLAS) and of CHOLMOD's OpenMP loops during the
    // factorisation and the solve; 0 leaves both libraries at their own defaults. One is fastest:
    // the dense blocks of these systems are too small for threads to pay.
    int threads = 1;
};

class SymbolicAnalysis;

// One least-squares system: assembly, factorisation and solve. Short-lived, made on the stack by
// each solve and used once; the factorisation is kept, so that further right-hand sides can be
// solved with it (call setRightHandSide/addRightHandSide again, then solve()).
//
// Indices are 0-based: row 0 .. rows-1, variable (column of A) 0 .. variables-1, right-hand side
// column 0 .. rhsColumns-1. Entries at the same (row, column) are summed.
class SparseLeastSquares
{
public:
    // Room is reserved for entriesPerRow × rows entries of A; the store grows when more are
    // added. An allocation failure here is remembered and reported by the factorisation.
    SparseLeastSquares(CholmodCommon& common, int rows, int variables, int rhsColumns, int entriesPerRow = 8);
    ~SparseLeastSquares();
    SparseLeastSquares(const SparseLeastSquares&) = delete;
    SparseLeastSquares& operator=(const SparseLeastSquares&) = delete;

    int rows() const { return rows_; }
    int variables() const { return variables_; }
    int rhsColumns() const { return rhsColumns_; }

    // Appends the entry value at (row, column) of A. Only before the factorisation.
    void addEntry(int row, int column, double value);
    // Number of entries appended so far.
    int entryCount() const;

    // B(row, column) := value, or += value.
    void setRightHandSide(int row, int column, double value);
    void addRightHandSide(int row, int column, double value);
    double rightHandSide(int row, int column) const;

    // How the next factorisation is done (default: LeastSquaresMethod's defaults). Only before
    // the factorisation.
    void setMethod(const LeastSquaresMethod& method);

    // Factors AᵀA (A of any shape with rows >= variables) and solves AᵀA X = AᵀB.
    LeastSquaresStatus solveNormalEquations();
    // Factors the square matrix A (rows == variables) taken as symmetric: only entries with
    // row <= column are used, each standing for itself and its mirror; entries below the
    // diagonal are ignored. Then solves A X = B. A matrix that is not positive definite is
    // reported as Singular.
    LeastSquaresStatus solveSymmetric();
    // Factors the square matrix A as solveSymmetric() does, without solving (solve() then solves),
    // taking the fill-reducing ordering and symbolic analysis from `analysis` when it holds those
    // of exactly this matrix's pattern, and keeping them there otherwise. The system must have
    // been made on analysis.common().
    LeastSquaresStatus factorSymmetric(SymbolicAnalysis& analysis);
    // Solves again with the kept factorisation against the current right-hand side.
    LeastSquaresStatus solve();

    // After a Solved result: X(variable, column).
    double solution(int variable, int column) const;

private:
    enum class Mode { None, Normal, Symmetric };

    LeastSquaresStatus factor(Mode mode);
    // A sparse matrix by lines (rows or columns): the entries of line l are start[l] ..
    // start[l + 1] - 1, each with the index along the other dimension and its value.
    struct Compressed {
        std::vector<int> start;
        std::vector<int> index;
        std::vector<double> value;
        // From `count` entries (line[e], other[e], values[e]); the entries of a line keep their
        // order.
        void fill(int lines, size_t count, const int* line, const int* other, const double* values);
        // The transpose of `source`, whose indices lie below `lines`: line i lists every line of
        // `source` with an entry at i, in ascending order.
        void transpose(const Compressed& source, int lines);
    };

    // The upper triangle of AᵀA from the triplets, which it keeps as rowsOfA_ (each row's columns
    // ascending) for AᵀB. Null when the library cannot allocate it.
    cholmod_sparse* formNormalMatrix();
    // AᵀB from A's rows into `right` (variables x rhsColumns, zeroed).
    void multiplyTransposeByRightHandSide(cholmod_dense* right) const;
    LeastSquaresStatus checkFactor();
    LeastSquaresStatus libraryStatus() const;

    cholmod_common* common_;
    int rows_;
    int variables_;
    int rhsColumns_;
    LeastSquaresMethod method_;
    bool allocationFailed_ = false;
    Mode mode_ = Mode::None;
    // Where the symmetric factorisation takes its symbolic analysis from; null: analysed afresh.
    SymbolicAnalysis* analysis_ = nullptr;
    // The entries of A until the factorisation.
    CholmodObject<cholmod_triplet> triplets_;
    CholmodObject<cholmod_dense> rhs_;
    // Aᵀ for the normal equations factored by the library (it forms AᵀB), A for the symmetric
    // variant; kept with the factor. Empty when AᵀA was formed here.
    CholmodObject<cholmod_sparse> matrix_;
    // A by rows when AᵀA was formed here, each row's columns ascending (repeated entries kept
    // apart); empty otherwise.
    Compressed rowsOfA_;
    CholmodObject<cholmod_factor> factor_;
    CholmodObject<cholmod_dense> solution_;
};

// The fill-reducing ordering and symbolic factorisation of one symmetric sparsity pattern, kept
// for solves repeated on that pattern (a shape's skinning solves while its connectivity stays the
// same): SparseLeastSquares::factorSymmetric(SymbolicAnalysis&) then refactors numerically without
// ordering again. Owns its workspace: systems solved with it are made on common().
class SymbolicAnalysis
{
public:
    SymbolicAnalysis();
    ~SymbolicAnalysis();
    SymbolicAnalysis(const SymbolicAnalysis&) = delete;
    SymbolicAnalysis& operator=(const SymbolicAnalysis&) = delete;

    CholmodCommon& common() { return common_; }
    // Patterns analysed, and solves that reused a kept analysis, so far.
    int analyses() const { return analyses_; }
    int reuses() const { return reuses_; }
    // Forgets the kept analysis.
    void clear();

private:
    friend class SparseLeastSquares;

    // A symbolic factor of `matrix` (made on common(), symmetric, sorted and packed), which the
    // caller owns: a copy of the kept one when the patterns are equal, else a new analysis, which
    // replaces the kept one. Null when the library fails.
    cholmod_factor* symbolicFactorFor(cholmod_sparse* matrix);
    bool holdsPatternOf(const cholmod_sparse* matrix) const;

    // Declared first: it outlives the kept factor.
    CholmodCommon common_;
    CholmodObject<cholmod_factor> symbolic_;
    std::vector<int> columnStarts_;
    std::vector<int> rowIndices_;
    int analyses_ = 0;
    int reuses_ = 0;
};
