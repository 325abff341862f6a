#ifndef ZT_EMULATION_LINEARALGEBRA_H
#define ZT_EMULATION_LINEARALGEBRA_H

// The dense kernels shared by the least-squares solver and the line fits of the interpolation:
// one scaled norm and one column-pivoted Householder QR over plain column-major buffers, and the
// least-squares fits of many right-hand sides at once.

#include <functional>
#include <vector>

namespace ZT {
namespace Numerics {

// 2-norm of x[0 .. n-1], scaled so that no square overflows or underflows.
double ScaledNorm(int n, const double* x);

// 1-based position of the first largest |x[i]|, i < n; 0 when n < 1.
int FirstLargestMagnitude(int n, const double* x);

// x[0 .. n-1] *= factor.
void Scale(int n, double factor, double* x);

// sqrt(a^2 + b^2) without overflow, in the numerics' own evaluation order.
double Hypot(double a, double b);

// Column-pivoted Householder QR of the m x n matrix `a` (column-major, leading dimension m), in
// place: R on and above the diagonal, the reflectors below it. `tau` receives min(m, n) factors,
// `pivots` the 1-based column order (n entries).
void PivotedQR(double* a, int m, int n, double* tau, int* pivots);

// Applies the transposed orthogonal factor of PivotedQR to the m x k matrix `b` in place.
void ApplyQTranspose(const double* a, int m, int n, const double* tau, double* b, int k);

// Many right-hand sides are handled kTileWidth at a time, side by side in a tile: m rows of
// kTileWidth values, column c of the tile in element c of each row. The loops run across the
// columns, so the compiler vectorises them while every column is computed in exactly the
// arithmetic, and the order, of that column on its own: results do not depend on the grouping.
constexpr int kTileWidth = 8;

// The terms of each tile column's squared residual against the m x n matrix `a` (column-major):
// norm[c] = b'b and projection[t * kTileWidth + c] = (b'A)_t, each a plain sum in row order in
// which a zero entry of the right-hand factor is skipped when there is more than one row.
void ResidualTerms(const double* a, int m, int n, const double* __restrict tile, double* __restrict norm,
                   double* __restrict projection);

// residual[c] = |b'b - (b'A) x| for the n x kTileWidth solutions x (row t holds entry t), a zero
// entry of x skipped when n is above 1.
void Residuals(int n, const double* norm, const double* projection, const double* x, double* residual);

// The least-squares solutions of A x = b for every column b of a tile, for one m x n matrix A
// (m != n) factored once: the basic solution through column-pivoted QR.
class ColumnFits {
public:
    // `a`: m x n, column-major; m and n above 0 and different.
    ColumnFits(const double* a, int m, int n);

    int Rows() const { return m_; }
    int Columns() const { return n_; }

    // Overwrites `tile` (m rows) with Q'b and writes the solutions to x (n rows).
    void Solve(double* tile, double* x) const;
    // Solve, with the residual of each column of the tile as given (see Residuals) and its b'b.
    void Fit(double* tile, double* x, double* norm, double* residual) const;

    // Whether EstimateResiduals can be used: A has full column rank and is well enough
    // conditioned for the normal equations.
    bool CanEstimate() const { return !cholesky_.empty(); }
    // b'b and |b'b - c'(A'A)^-1 c|, c = A'b, for each column of a tile (left as it is): the
    // squared residual by the normal equations, several times cheaper than Fit. Its rounding and
    // Fit's are of the order of EstimateError() * b'b (ScreenColumns allows far more).
    void EstimateResiduals(const double* tile, double* norm, double* residual) const;
    double EstimateError() const { return estimateError_; }

private:
    double Diagonal(int i) const;

    int m_;
    int n_;
    int rank_ = 0;
    std::vector<double> a_;       // A as given
    std::vector<double> factors_; // R on and above the diagonal, the reflectors below
    std::vector<double> tau_;
    std::vector<int> pivots_;
    std::vector<double> cholesky_; // lower triangle L of A'A = L L', row-major; empty: none
    double estimateError_ = 0.0;
};

// The choice among residuals offered in column order: the first that is not NaN, then only a
// strictly smaller one, so the earliest of equal residuals wins and NaN never does.
struct SmallestResidual {
    int index = 0;
    double value = 0.0;
    bool found = false;

    // True when `residual` becomes the smallest.
    bool Offer(int column, double residual);
};

// Writes the right-hand sides of the listed columns (ascending) into the first `count` columns
// of a tile and zeros into the rest.
using TileTargets = std::function<void(const int* columns, int count, double* tile)>;
// Solutions, b'b and residuals of a tile's columns, as ColumnFits::Fit.
using TileFit = std::function<void(const int* columns, int count, double* tile, double* x, double* norm,
                                   double* residual)>;

// The column whose residual is smallest, by the rule of SmallestResidual, and its solution (n
// entries); column 0 and its solution when no residual is a number (found false).
struct BestColumn {
    int index = 0;
    std::vector<double> solution;
    bool found = false;
};

// The best of the columns [0, count) of m x n fits.
BestColumn SearchColumns(int count, int m, int n, const TileTargets& targets, const TileFit& fit);

// The same as SearchColumns with ColumnFits::Fit on `exact`, found faster: every column is first
// screened on `approximate` right-hand sides, each within `perturbation` times its 2-norm of the
// exact one (in 2-norm), by the estimated residuals; only the columns that could still be the
// best are made exactly and fitted. The answer is the exact search's.
BestColumn ScreenColumns(const ColumnFits& fits, int count, const TileTargets& approximate, double perturbation,
                         const TileTargets& exact);

} // namespace Numerics
} // namespace ZT

#endif
