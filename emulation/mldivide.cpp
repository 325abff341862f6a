#include "emulation/mldivide.h"

#include "emulation/LinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace MLDIVIDE_SCOPE {

namespace {

using ZT::Numerics::EmxResizeMatrix;
using ZT::Numerics::EmxResizeVector;

constexpr double kEpsilon = 2.2204460492503131E-16;

int Rows(const emxArray_real_T* a) { return a->dimensions > 0 ? a->size[0] : 1; }
int Columns(const emxArray_real_T* a) { return a->dimensions > 1 ? a->size[1] : 1; }

// The entry (row, column) of a column-major buffer with `rows` rows.
inline double& At(double* data, int rows, int row, int column) {
    return data[row + static_cast<long>(column) * rows];
}
inline double At(const double* data, int rows, int row, int column) {
    return data[row + static_cast<long>(column) * rows];
}

// One entry of a matrix product: the plain sum over the inner dimension in index order. With an
// inner dimension above 1 a right-hand entry of exactly 0 is skipped, so it adds nothing even
// against an infinite or NaN left-hand entry.
double ProductEntry(int inner, const double* left, int leftStride, const double* right) {
    double sum = 0.0;
    for (int l = 0; l < inner; ++l) {
        const double r = right[l];
        if (inner > 1 && r == 0.0) {
            continue;
        }
        sum += r * left[static_cast<long>(l) * leftStride];
    }
    return sum;
}

// Basic least-squares solution through column-pivoted QR: m x n A, m x k B, X n x k (zeroed).
void QrSolve(const emxArray_real_T* A, const emxArray_real_T* B, double* x, int k) {
    const int m = Rows(A);
    const int n = Columns(A);
    const int minmn = std::min(m, n);
    std::vector<double> r(A->data, A->data + static_cast<long>(m) * n);
    std::vector<double> tau(std::max(minmn, 1));
    std::vector<int> pivots(n);
    ZT::Numerics::PivotedQR(r.data(), m, n, tau.data(), pivots.data());
    std::vector<double> b(B->data, B->data + static_cast<long>(m) * k);
    ZT::Numerics::ApplyQTranspose(r.data(), m, n, tau.data(), b.data(), k);

    int rank = 0;
    if (minmn > 0) {
        const double tolerance = static_cast<double>(std::max(m, n)) * std::fabs(r[0]) * kEpsilon;
        // A NaN diagonal entry counts towards the rank.
        while (rank < minmn && !(std::fabs(At(r.data(), m, rank, rank)) <= tolerance)) {
            ++rank;
        }
    }
    for (int c = 0; c < k; ++c) {
        double* column = x + static_cast<long>(c) * n;
        const double* bc = b.data() + static_cast<long>(c) * m;
        for (int i = 0; i < rank; ++i) {
            column[pivots[i] - 1] = bc[i];
        }
        for (int j = rank - 1; j >= 0; --j) {
            double& xj = column[pivots[j] - 1];
            xj /= At(r.data(), m, j, j);
            for (int i = 0; i < j; ++i) {
                column[pivots[i] - 1] -= xj * At(r.data(), m, i, j);
            }
        }
    }
}

} // namespace

double mldivide_xnrm2(int n, const emxArray_real_T* x, int ix0) {
    return ZT::Numerics::ScaledNorm(n, x->data + ix0 - 1);
}

void mldivide_xscal(int n, double a, emxArray_real_T* x, int ix0) {
    ZT::Numerics::Scale(n, a, x->data + ix0 - 1);
}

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
    eml_signed_integer_colon(n, jpvt);
    ZT::Numerics::PivotedQR(A->data, m, n, tau->data, jpvt->data);
}

void lusolve(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* X) {
    const int n = Rows(A);
    const int k = Columns(B);
    std::vector<double> lu(A->data, A->data + static_cast<long>(n) * n);
    std::vector<int> pivots(n);
    for (int i = 0; i < n; ++i) {
        pivots[i] = i + 1;
    }
    double* a = lu.data();
    for (int j = 0; j + 1 < n; ++j) {
        const int below = n - j;
        const int offset = ZT::Numerics::FirstLargestMagnitude(below, &At(a, n, j, j)) - 1;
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
            if (pivots[i] != i + 1) {
                std::swap(x[i], x[pivots[i] - 1]);
            }
        }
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
    std::fill(X->data, X->data + static_cast<long>(n) * k, 0.0);
    QrSolve(A, B, X->data, k);
}

void mldivide_M_by_N_prod(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* x) {
    mldivide_M_by_N_prod_column(A, B, x);
}

int mldivide_M_by_N_prod_column(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* x) {
    const int m = Rows(A);
    const int n = Columns(A);
    const int k = Columns(B);
    emxArray_real_T* solutions = nullptr;
    emxInit_real_T(&solutions, 2);
    mldivide(A, B, solutions);

    // Squared residual of column j: b_j'b_j - b_j'A x_j, the diagonal of B'B - (B'A)X. Only the
    // diagonal is read, so only the diagonal is formed; each entry is summed exactly as the full
    // products would sum it.
    int best = 0;
    double smallest = 0.0;
    bool found = false;
    const bool rowsMatch = Rows(B) == m;
    std::vector<double> btaRow(n);
    for (int j = 0; j < k && rowsMatch; ++j) {
        const double* bj = B->data + static_cast<long>(j) * m;
        const double g = ProductEntry(m, bj, 1, bj);
        for (int t = 0; t < n; ++t) {
            btaRow[t] = ProductEntry(m, bj, 1, A->data + static_cast<long>(t) * m);
        }
        const double p = ProductEntry(n, btaRow.data(), 1, solutions->data + static_cast<long>(j) * n);
        const double s = std::fabs(g - p);
        if (std::isnan(s)) {
            continue;
        }
        if (!found || s < smallest) {
            best = j;
            smallest = s;
            found = true;
        }
    }

    const int old = ZT::Numerics::EmxCount(x);
    x->size[0] = n;
    ZT::Numerics::EmxEnsureCapacity(x, old);
    for (int t = 0; t < n; ++t) {
        x->data[t] = k > 0 ? solutions->data[t + static_cast<long>(best) * n] : 0.0;
    }
    emxFree_real_T(&solutions);
    return best;
}

void mldivide_M_by_N_prod_initialize() {
    rt_InitInfAndNaN(sizeof(double));
}

void mldivide_M_by_N_prod_terminate() {}

} // namespace MLDIVIDE_SCOPE
