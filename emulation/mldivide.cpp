/*
 * Solves A X = B for column-major real records. mldivide uses LU with partial pivoting when A is
 * square and a column-pivoted QR least-squares fit through ColumnFits otherwise; when there is
 * nothing to solve it gives the n x k zero matrix. Right-hand columns move through fixed-width
 * tiles: ToTile copies up to kTileWidth columns of B into a row-major buffer, and FromTile copies
 * the solutions back. mldivide_M_by_N_prod runs the same fits tile by tile through SearchColumns
 * and stores the single length-n solution it reports in x. The other exported functions wrap
 * shared numerics routines with 1-based start indices.
 */
#include "emulation/mldivide.h"

#include "emulation/LinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace MLDIVIDE_SCOPE {

namespace {

using ZT::Numerics::EmxResizeMatrix;
using ZT::Numerics::EmxResizeVector;
using ZT::Numerics::kTileWidth;

// A record with no dimensions counts as one row, and one with fewer than two dimensions as one
// column.
int Rows(const emxArray_real_T* a) { return a->dimensions > 0 ? a->size[0] : 1; }
int Columns(const emxArray_real_T* a) { return a->dimensions > 1 ? a->size[1] : 1; }

// The entry (row, column) of a column-major buffer with `rows` rows.
inline double& At(double* data, int rows, int row, int column) {
    return data[row + static_cast<long>(column) * rows];
}

// The listed columns of the m x k column-major `b` into a tile, the rest of it 0.
void ToTile(const double* b, int m, const int* columns, int count, double* tile) {
    // The tile is row-major with kTileWidth columns, so entry (r, c) sits at r * kTileWidth + c;
    // in a partial tile the unused columns stay 0.
    std::fill(tile, tile + static_cast<long>(m) * kTileWidth, 0.0);
    for (int c = 0; c < count; ++c) {
        const double* column = b + static_cast<long>(columns[c]) * m;
        for (int r = 0; r < m; ++r) {
            tile[static_cast<long>(r) * kTileWidth + c] = column[r];
        }
    }
}

// The first `count` columns of an n-row tile into columns [first, first + count) of `x` (n x k).
void FromTile(const double* tile, int n, int first, int count, double* x) {
    for (int c = 0; c < count; ++c) {
        double* column = x + static_cast<long>(first + c) * n;
        for (int t = 0; t < n; ++t) {
            column[t] = tile[static_cast<long>(t) * kTileWidth + c];
        }
    }
}

// Basic least-squares solution through column-pivoted QR: m x n A (m != n, both above 0), m x k
// B, X n x k.
void QrSolve(const emxArray_real_T* A, const emxArray_real_T* B, double* x, int k) {
    const int m = Rows(A);
    const int n = Columns(A);
    // A is factored once, and the factorisation is reused for every tile of right-hand sides.
    const ZT::Numerics::ColumnFits fits(A->data, m, n);
    std::vector<double> tile(static_cast<size_t>(m) * kTileWidth), solutions(static_cast<size_t>(n) * kTileWidth);
    int columns[kTileWidth];
    // Each pass takes up to kTileWidth columns of B; the last pass takes whatever remains.
    for (int first = 0; first < k; first += kTileWidth) {
        const int count = std::min(kTileWidth, k - first);
        for (int c = 0; c < count; ++c) {
            columns[c] = first + c;
        }
        ToTile(B->data, m, columns, count, tile.data());
        fits.Solve(tile.data(), solutions.data());
        FromTile(solutions.data(), n, first, count, x);
    }
}

} // namespace

double mldivide_xnrm2(int n, const emxArray_real_T* x, int ix0) {
    return ZT::Numerics::ScaledNorm(n, x->data + ix0 - 1);
}

void mldivide_xscal(int n, double a, emxArray_real_T* x, int ix0) {
    ZT::Numerics::Scale(n, a, x->data + ix0 - 1);
}

// Fills y with the 1-based sequence 1..n; y is empty for n at or below 0.
void eml_signed_integer_colon(int n, emxArray_int32_T* y) {
    const int count = std::max(n, 0);
    EmxResizeVector(y, count);
    for (int i = 0; i < count; ++i) {
        y->data[i] = i + 1;
    }
}

void mldivide_xgeqp3(emxArray_real_T* A, emxArray_real_T* tau, emxArray_int32_T* jpvt) {
    const int m = Rows(A);
    const int n = Columns(A);
    EmxResizeVector(tau, std::min(m, n));
    // Pivots start as the identity permutation, and tau gets min(m, n) entries.
    eml_signed_integer_colon(n, jpvt);
    ZT::Numerics::PivotedQR(A->data, m, n, tau->data, jpvt->data);
}

void lusolve(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* X) {
    const int n = Rows(A);
    const int k = Columns(B);
    // Factors a copy of A in place: multipliers go below the diagonal and U on and above it, while
    // pivots record 1-based row swaps.
    std::vector<double> lu(A->data, A->data + static_cast<long>(n) * n);
    std::vector<int> pivots(n);
    for (int i = 0; i < n; ++i) {
        pivots[i] = i + 1;
    }
    double* a = lu.data();
    for (int j = 0; j + 1 < n; ++j) {
        const int below = n - j;
        // FirstLargestMagnitude is 1-based, hence the -1. If the largest entry at j = 0 lies two
        // rows down, offset is 2, pivots[0] becomes 3, and rows 0 and 2 are swapped across all
        // columns.
        const int offset = ZT::Numerics::FirstLargestMagnitude(below, &At(a, n, j, j)) - 1;
        // If the column is zero from the diagonal down, the swap and division are skipped, leaving
        // U(j, j) at 0.
        if (At(a, n, j + offset, j) != 0.0) {
            if (offset != 0) {
                pivots[j] = j + offset + 1;
                for (int c = 0; c < n; ++c) {
                    std::swap(At(a, n, j, c), At(a, n, j + offset, c));
                }
            }
            for (int r = j + 1; r < n; ++r) {
                At(a, n, r, j) /= At(a, n, j, j);
            }
        }
        // Rank-one update of the trailing block; zero entries of row j are skipped.
        for (int c = j + 1; c < n; ++c) {
            const double u = At(a, n, j, c);
            if (u != 0.0) {
                for (int r = j + 1; r < n; ++r) {
                    At(a, n, r, c) -= At(a, n, r, j) * u;
                }
            }
        }
    }

    EmxResizeMatrix(X, n, k);
    std::copy(B->data, B->data + static_cast<long>(n) * k, X->data);
    for (int c = 0; c < k; ++c) {
        double* x = X->data + static_cast<long>(c) * n;
        for (int i = 0; i + 1 < n; ++i) {
            // The recorded swaps are replayed on each right-hand column in factorisation order
            // before the triangular solves.
            if (pivots[i] != i + 1) {
                std::swap(x[i], x[pivots[i] - 1]);
            }
        }
        // Forward substitution with the unit lower triangle, then back substitution with U.
        for (int r = 0; r < n; ++r) {
            if (x[r] != 0.0) {
                for (int s = r + 1; s < n; ++s) {
                    x[s] -= x[r] * At(a, n, s, r);
                }
            }
        }
        for (int r = n - 1; r >= 0; --r) {
            if (x[r] != 0.0) {
                x[r] /= At(a, n, r, r);
                for (int s = 0; s < r; ++s) {
                    x[s] -= x[r] * At(a, n, s, r);
                }
            }
        }
    }
}

void mldivide(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* X) {
    const int m = Rows(A);
    const int n = Columns(A);
    const int k = Columns(B);
    // An empty A or B, or a B whose row count differs from A's, is not solved.
    if (m == 0 || n == 0 || k == 0 || Rows(B) != m) {
        // Nothing to solve (or B does not match A): the n x k zero matrix.
        EmxResizeMatrix(X, n, k);
        std::fill(X->data, X->data + static_cast<long>(n) * k, 0.0);
        return;
    }
    if (m == n) {
        lusolve(A, B, X);
        return;
    }
    EmxResizeMatrix(X, n, k);
    QrSolve(A, B, X->data, k);
}

void mldivide_M_by_N_prod(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* x) {
    const int m = Rows(A);
    const int n = Columns(A);
    const int k = Columns(B);
    // Squared residual of column j: b_j'b_j - b_j'A x_j, the diagonal of B'B - (B'A)X; only the
    // diagonal is formed, each entry summed exactly as the full products would sum it.
    ZT::Numerics::BestColumn best;
    best.solution.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
    if (k > 0 && Rows(B) == m) {
        // Each tile of B's columns is built the same way as in QrSolve.
        const ZT::Numerics::TileTargets targets = [&](const int* columns, int count, double* tile) {
            ToTile(B->data, m, columns, count, tile);
        };
        // For non-square A, the pivoted QR fits give each column's solution, norm and residual in
        // one pass.
        if (m > 0 && n > 0 && m != n) {
            const ZT::Numerics::ColumnFits fits(A->data, m, n);
            best = ZT::Numerics::SearchColumns(
                    k, m, n, targets, [&](const int*, int, double* tile, double* solutions, double* norm, double* residual) {
                        fits.Fit(tile, solutions, norm, residual);
                    });
        } else {
            // For square or empty A, all columns are solved at once through mldivide; each tile's
            // residuals are then formed from A, the tile and the matching solution columns.
            emxArray_real_T* solutions = nullptr;
            emxInit_real_T(&solutions, 2);
            mldivide(A, B, solutions);
            std::vector<double> projection(static_cast<size_t>(std::max(n, 1)) * kTileWidth);
            best = ZT::Numerics::SearchColumns(
                    k, m, n, targets, [&](const int* columns, int count, double* tile, double* fitted, double* norm,
                                          double* residual) {
                        ZT::Numerics::ResidualTerms(A->data, m, n, tile, norm, projection.data());
                        ToTile(solutions->data, n, columns, count, fitted);
                        ZT::Numerics::Residuals(n, norm, projection.data(), fitted, residual);
                    });
            emxFree_real_T(&solutions);
        }
    }

    // x's first extent becomes n and its storage is ensured before the reported solution is copied
    // in; with no usable B the solution is n zeros.
    const int old = ZT::Numerics::EmxCount(x);
    x->size[0] = n;
    ZT::Numerics::EmxEnsureCapacity(x, old);
    std::copy(best.solution.begin(), best.solution.end(), x->data);
}

void mldivide_M_by_N_prod_initialize() {
    // Prepares the double-precision non-finite special values before any solve.
    rt_InitInfAndNaN(sizeof(double));
}

void mldivide_M_by_N_prod_terminate() {}

} // namespace MLDIVIDE_SCOPE
