// The search for the best-fitting right-hand side: solutions that do not depend on how columns
// are grouped, and a screened search that always ends where the exact search does, even among
// near-ties, while making only the columns that could still win exactly.
#include "emulation/LinearAlgebra.h"
#include "emulation/mldivide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

namespace zn = ZT::Numerics;
namespace ml = MLDIVIDE_SCOPE;
using Matrix = std::vector<double>; // column-major

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Tile targets from an m-row column-major matrix, counting the columns made.
zn::TileTargets From(const Matrix& b, int m, int* made = nullptr) {
    return [&b, m, made](const int* columns, int count, double* tile) {
        std::fill(tile, tile + static_cast<long>(m) * zn::kTileWidth, 0.0);
        for (int c = 0; c < count; ++c) {
            for (int r = 0; r < m; ++r) {
                tile[r * zn::kTileWidth + c] = b[r + static_cast<long>(columns[c]) * m];
            }
        }
        if (made != nullptr) *made += count;
    };
}

TEST(ColumnSearch, SolutionsDoNotDependOnTheGrouping) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const int m = 30, n = 5, k = 13;
    Matrix a(m * n), b(m * k);
    for (auto& v : a) v = uniform(random);
    for (size_t i = 0; i < b.size(); ++i) b[i] = i % 7 == 0 ? 0.0 : i % 11 == 0 ? -0.0 : uniform(random);
    ml::emxArray_real_T* A = ml::emxCreateWrapper_real_T(a.data(), m, n);
    ml::emxArray_real_T* B = ml::emxCreateWrapper_real_T(b.data(), m, k);
    ml::emxArray_real_T* X = nullptr;
    ml::emxInit_real_T(&X, 2);
    ml::mldivide(A, B, X);
    const std::vector<double> together(X->data, X->data + n * k);
    for (int j = 0; j < k; ++j) {
        ml::emxArray_real_T* column = ml::emxCreateWrapper_real_T(b.data() + j * m, m, 1);
        ml::mldivide(A, column, X);
        EXPECT_TRUE(SameBits({X->data, X->data + n}, {together.begin() + j * n, together.begin() + (j + 1) * n}))
                << j;
        ml::emxDestroyArray_real_T(column);
    }
    ml::emxFree_real_T(&X);
    ml::emxDestroyArray_real_T(A);
    ml::emxDestroyArray_real_T(B);
}

TEST(ColumnSearch, ScreeningEndsWhereTheExactSearchDoes) {
    const int m = 40, k = 200, tile = zn::kTileWidth;
    struct Case {
        const char* name;
        bool duplicateColumn;  // A of rank n - 1: nothing to screen by
        int exactFits;         // columns that A fits to within rounding: near-ties
        double change;         // relative change of the approximate right-hand sides
        double perturbation;   // what the search is told about it
        bool nanApproximation; // one approximate column not a number
        int mostMade;          // columns made exactly, at most
    } cases[] = {
            {"separated residuals", false, 0, 1e-13, 1e-13, false, tile},
            {"near-ties among exact fits", false, 5, 1e-13, 1e-13, false, 2 * tile},
            {"a change as large as told", false, 5, 1e-9, 1e-9, false, 2 * tile},
            // Every column exactly:
            {"too large a change to screen by", false, 0, 0.3, 0.3, false, k},
            {"a NaN approximation", false, 0, 1e-13, 1e-13, true, k},
            {"rank-deficient basis", true, 0, 1e-13, 1e-13, false, k},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        const int n = 6;
        Matrix a(m * n), exact(m * k), approximate(m * k);
        for (auto& v : a) v = uniform(random);
        if (c.duplicateColumn) std::copy(a.begin(), a.begin() + m, a.begin() + m);
        for (int j = 0; j < k; ++j) {
            const bool fits = j % (k / (c.exactFits + 1)) == 7 && c.exactFits > 0;
            std::vector<double> x(n);
            for (auto& v : x) v = uniform(random);
            for (int r = 0; r < m; ++r) {
                double value = uniform(random);
                if (fits) {
                    value = 0.0;
                    for (int t = 0; t < n; ++t) value += a[r + t * m] * x[t];
                }
                exact[r + j * m] = value;
                approximate[r + j * m] = value * (1.0 + c.change * uniform(random));
            }
        }
        if (c.nanApproximation) approximate[3 * m + 2] = kNaN;

        const zn::ColumnFits fits(a.data(), m, n);
        const zn::TileFit fit = [&fits](const int*, int, double* tile, double* x, double* norm, double* residual) {
            fits.Fit(tile, x, norm, residual);
        };
        const zn::BestColumn expected = zn::SearchColumns(k, m, n, From(exact, m), fit);
        int made = 0;
        const zn::BestColumn screened =
                zn::ScreenColumns(fits, k, From(approximate, m), c.perturbation, From(exact, m, &made));
        EXPECT_EQ(screened.index, expected.index);
        EXPECT_EQ(screened.found, expected.found);
        EXPECT_TRUE(SameBits(screened.solution, expected.solution));
        EXPECT_LE(made, c.mostMade);
    }
}

} // namespace
