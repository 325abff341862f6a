// The least-squares solver: systems with known solutions, the choice of the best right-hand
// side, rank-deficient and degenerate systems, random systems against an independent
// normal-equations solve, the scaled norm and the array records' growth.
#include "emulation/mldivide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

namespace ml = MLDIVIDE_SCOPE;
using Rows = std::vector<std::vector<double>>;

// Quiet NaN used by the selection cases to give a right-hand side a NaN residual.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An owned matrix record filled from rows.
struct Matrix {
    // Delegates to the (rows, columns) constructor so the record is allocated before any entry is
    // written; the column count comes from the first row, and an empty list gives a 0 x 0 record.
    explicit Matrix(const Rows& rows)
        : Matrix(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size())) {
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                (*this)(static_cast<int>(r), static_cast<int>(c)) = rows[r][c];
            }
        }
    }
    // The record is owned: it is created here and freed in the destructor, and copying is deleted
    // so that two objects never free the same record.
    Matrix(int rows, int columns) : record(ml::emxCreate_real_T(rows, columns)) {}
    ~Matrix() { ml::emxFree_real_T(&record); }
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    // Storage is column-major, so (r, c) is element r + c * rows; in a 3 x 2 record, (1, 1) is
    // element 4.
    double& operator()(int r, int c) { return record->data[r + static_cast<long>(c) * record->size[0]]; }
    ml::emxArray_real_T* record;
};

class Solver : public ::testing::Test {
protected:
    // Each test runs between the library's initialise and terminate calls.
    void SetUp() override { ml::mldivide_M_by_N_prod_initialize(); }
    void TearDown() override { ml::mldivide_M_by_N_prod_terminate(); }

    // The selected solution column, as the taps take it.
    static std::vector<double> Best(const Rows& a, const Rows& b) {
        // x is sized n x 1 from a's column count, because mldivide_M_by_N_prod writes exactly one
        // column into it; size[0] elements are returned.
        Matrix A(a), B(b);
        Matrix x(static_cast<int>(a[0].size()), 1);
        ml::mldivide_M_by_N_prod(A.record, B.record, x.record);
        return {x.record->data, x.record->data + x.record->size[0]};
    }
    // X starts 0 x 0 and mldivide resizes it to n x k; the whole column-major block is returned,
    // so two right-hand sides give the first solution followed by the second, as in {1, 2, 2, 4}.
    static std::vector<double> Solve(const Rows& a, const Rows& b) {
        Matrix A(a), B(b), X(0, 0);
        ml::mldivide(A.record, B.record, X.record);
        return {X.record->data, X.record->data + X.record->size[0] * X.record->size[1]};
    }
};

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    // ASSERT stops the function on a size mismatch, so the loop never indexes past either vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
    }
}

TEST_F(Solver, KnownSolutions) {
    struct Case {
        const char* name;
        Rows a, b;
        std::vector<double> expected;
    } cases[] = {
            {"consistent over-determined", {{1, 0}, {0, 1}, {1, 1}}, {{1}, {2}, {3}}, {1, 2}},
            {"least squares of a constant", {{1}, {1}, {1}}, {{1}, {2}, {3}}, {2}},
            {"square through LU with a row swap", {{0, 1}, {1, 0}}, {{2}, {3}}, {3, 2}},
            {"under-determined: a basic solution", {{1, 2}}, {{4}}, {0, 2}},
            {"two right-hand sides at once", {{1, 0}, {0, 1}, {1, 1}}, {{1, 2}, {2, 4}, {3, 6}}, {1, 2, 2, 4}},
    };
    // "under-determined" expects {0, 2} because the pivoted factorisation takes the larger column
    // (2) first: 2 x2 = 4 gives x2 = 2, and the other unknown is left at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Solve(c.a, c.b), c.expected, 1e-14);
    }
}

// EXPECT_EQ is exact: a row swap alone yields 3 and 2, and 2 / 4 = 0.5 has no rounding.
TEST_F(Solver, SquareSolveIsExact) {
    EXPECT_EQ(Solve({{0, 1}, {1, 0}}, {{2}, {3}}), (std::vector<double>{3, 2}));
    EXPECT_EQ(Solve({{4}}, {{2}}), (std::vector<double>{0.5}));
}

TEST_F(Solver, DegenerateSystems) {
    // No rows: an n x k matrix of zeros.
    Matrix A(0, 3), B(0, 2), X(0, 0);
    ml::mldivide(A.record, B.record, X.record);
    // With no rows, the result takes A's column count and B's column count (3 x 2), and all six
    // entries are zero.
    EXPECT_EQ(X.record->size[0], 3);
    EXPECT_EQ(X.record->size[1], 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(X.record->data[i], 0.0);
    // A zero design matrix: x = 0.
    EXPECT_EQ(Solve({{0, 0}, {0, 0}, {0, 0}}, {{1}, {2}, {3}}), (std::vector<double>{0, 0}));
    // A singular square system divides by its zero pivot.
    for (double v : Solve({{1, 1}, {1, 1}}, {{1}, {2}})) EXPECT_FALSE(std::isfinite(v));
    // Two identical columns: rank one, 0 in the later pivot's place.
    const auto duplicate = Solve({{1, 1}, {2, 2}, {3, 3}}, {{1}, {2}, {3}});
    // b equals the first column, so the single kept pivot gets 1 and the dependent column gets
    // exactly 0.
    EXPECT_NEAR(duplicate[0], 1.0, 1e-14);
    EXPECT_EQ(duplicate[1], 0.0);
}

// A is a column of ones, so each solution is its column's mean, and the residual is the sum of
// squared deviations. In "ties keep the first", columns one and three (7, 8, 9) tie at 2, while
// (1, 5, 3) leaves 8. In the NaN case, (1, 2, 3) with residual 2 beats (0, 0, 9) with residual 54.
TEST_F(Solver, BestColumnSelection) {
    const Rows ones = {{1}, {1}, {1}};
    struct Case {
        const char* name;
        Rows b;
        double expected; // the mean of the chosen column
    } cases[] = {
            // (1, 2, 3) leaves a squared residual of 2: (0, 0, c) leaves 2 c^2 / 3.
            {"residual 2 beats 2.1", {{1, 0}, {2, 0}, {3, std::sqrt(3.15)}}, 2.0},
            {"residual 1.9 beats 2", {{1, 0}, {2, 0}, {3, std::sqrt(2.85)}}, std::sqrt(2.85) / 3},
            {"a single column is its own best", {{4}, {5}, {9}}, 6.0},
            {"ties keep the first", {{7, 1, 7}, {8, 5, 8}, {9, 3, 9}}, 8.0},
            {"a NaN residual never wins", {{kNaN, 1, 0}, {1, 2, 0}, {1, 3, 9}}, 2.0},
            {"all NaN: the first", {{kNaN, 1}, {1, kNaN}, {1, 1}}, kNaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto x = Best(ones, c.b);
        ASSERT_EQ(x.size(), 1u);
        // EXPECT_NEAR always fails when NaN is involved, so the all-NaN case is checked with isnan
        // instead.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(x[0]));
        } else {
            EXPECT_NEAR(x[0], c.expected, 1e-12);
        }
    }
}

// Random 100 x 7 systems with 50 right-hand sides: every column against a long-double solve of
// the normal equations, and the choice against a brute-force search of the residuals.
TEST_F(Solver, RandomSystemsAgainstNormalEquations) {
    // A fixed seed makes the three trials repeat identically from run to run.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const int m = 100, n = 7, k = 50;
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        // X is resized by mldivide to n x k, and x holds the single selected column.
        Matrix A(m, n), B(m, k), X(0, 0), x(n, 1);
        for (int i = 0; i < m * n; ++i) A.record->data[i] = uniform(random);
        for (int i = 0; i < m * k; ++i) B.record->data[i] = uniform(random);
        ml::mldivide(A.record, B.record, X.record);
        ml::mldivide_M_by_N_prod(A.record, B.record, x.record);

        // Normal equations (A'A) z = A'b by Gaussian elimination in long double.
        long double ata[7][7] = {};
        // ata = A'A, accumulated in long double so that the reference is more precise than the
        // double-precision solver.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int r = 0; r < m; ++r) ata[i][j] += static_cast<long double>(A(r, i)) * A(r, j);
        // A best of -1 means no column is chosen yet, so the first column is always taken.
        int best = -1;
        long double smallest = 0;
        for (int c = 0; c < k; ++c) {
            // Augmented matrix [A'A | A'b] for column c, rebuilt from ata each time because the
            // elimination overwrites it.
            long double mtx[7][8];
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) mtx[i][j] = ata[i][j];
                mtx[i][n] = 0;
                for (int r = 0; r < m; ++r) mtx[i][n] += static_cast<long double>(A(r, i)) * B(r, c);
            }
            // No row swaps are needed: A'A is symmetric positive definite when A has full column
            // rank, so each diagonal pivot stays positive.
            for (int p = 0; p < n; ++p)
                for (int i = p + 1; i < n; ++i) {
                    const long double f = mtx[i][p] / mtx[p][p];
                    for (int j = p; j <= n; ++j) mtx[i][j] -= f * mtx[p][j];
                }
            long double z[7];
            // Back substitution from the last row upward solves the upper-triangular system.
            for (int i = n - 1; i >= 0; --i) {
                z[i] = mtx[i][n];
                for (int j = i + 1; j < n; ++j) z[i] -= mtx[i][j] * z[j];
                z[i] /= mtx[i][i];
            }
            // Squared 2-norm of b - A z, the quantity the selection compares.
            long double residual = 0;
            for (int r = 0; r < m; ++r) {
                long double e = B(r, c);
                for (int i = 0; i < n; ++i) e -= static_cast<long double>(A(r, i)) * z[i];
                residual += e * e;
            }
            // The strict < keeps the earlier column on a tie, matching the solver's rule.
            if (best < 0 || residual < smallest) {
                best = c;
                smallest = residual;
            }
            for (int i = 0; i < n; ++i) {
                // Column c of the n x k result starts at c * n. The 1e-9 tolerance allows for the
                // normal equations squaring A's condition number.
                EXPECT_NEAR(X.record->data[i + c * n], static_cast<double>(z[i]), 1e-9) << c << "," << i;
            }
        }
        for (int i = 0; i < n; ++i) {
            // Equality is exact: the selected column must be bit-identical to the same column from
            // the full solve.
            EXPECT_EQ(x.record->data[i], X.record->data[i + best * n]) << "the chosen column is " << best;
        }
    }
}

TEST_F(Solver, ScaledNorm) {
    Matrix v({{3, 4}});
    // xnrm2(n, x, ix0) takes n elements from the 1-based start ix0: (3, 4) gives 5, and from index
    // 2 it gives 4.
    EXPECT_EQ(ml::mldivide_xnrm2(2, v.record, 1), 5.0);
    EXPECT_EQ(ml::mldivide_xnrm2(1, v.record, 2), 4.0);
    EXPECT_EQ(ml::mldivide_xnrm2(0, v.record, 1), 0.0);
    Matrix big({{1e200, 1e200}});
    // 1e200 squared overflows and 3e-200 squared underflows to zero, so these finite results show
    // that the norm is computed with scaling.
    EXPECT_DOUBLE_EQ(ml::mldivide_xnrm2(2, big.record, 1), 1.414213562373095e200);
    Matrix tiny({{3e-200, 4e-200}});
    EXPECT_DOUBLE_EQ(ml::mldivide_xnrm2(2, tiny.record, 1), 5e-200);
    // Scales one element starting at 1-based index 2: 4 becomes -8, and 3 is untouched.
    ml::mldivide_xscal(1, -2.0, v.record, 2);
    EXPECT_EQ(v(0, 0), 3.0);
    EXPECT_EQ(v(0, 1), -8.0);
}

// The column norms are 1 and 3, so the pivot vector (1-based) is {2, 1}, tau holds min(3, 2) = 2
// entries, and R(0, 0) is ±3, since the Householder sign can go either way.
TEST_F(Solver, PivotedFactorisation) {
    // The second column is the larger: it is factored first.
    Matrix A({{1, 2}, {0, 2}, {0, 1}});
    // These records are not wrapped in Matrix, so they are initialised with their dimension counts
    // and freed by hand below.
    ml::emxArray_real_T* tau = nullptr;
    ml::emxArray_int32_T* jpvt = nullptr;
    ml::emxInit_real_T(&tau, 1);
    ml::emxInit_int32_T(&jpvt, 2);
    ml::mldivide_xgeqp3(A.record, tau, jpvt);
    EXPECT_EQ(jpvt->data[0], 2);
    EXPECT_EQ(jpvt->data[1], 1);
    EXPECT_EQ(tau->size[0], 2);
    EXPECT_DOUBLE_EQ(std::fabs(A(0, 0)), 3.0); // the norm of (2, 2, 1)
    ml::emxFree_real_T(&tau);
    ml::emxFree_int32_T(&jpvt);
}

// In these cases, capacity starts at 16 and doubles until it covers the count: 10 and 16 give 16,
// 17 gives 32, and 33 gives 64. All new space is zeroed.
TEST_F(Solver, RecordsGrowByDoubling) {
    struct Case {
        int count, capacity;
    } cases[] = {{17, 32}, {10, 16}, {16, 16}, {33, 64}};
    for (const auto& c : cases) {
        ml::emxArray_real_T* record = nullptr;
        ml::emxInit_real_T(&record, 1);
        record->size[0] = c.count;
        // The second argument is the number of elements to keep: 0 here, and 3 for the wrapper
        // below.
        ml::emxEnsureCapacity_real_T(record, 0);
        EXPECT_EQ(record->capacity, c.capacity) << c.count;
        for (int i = 0; i < c.capacity; ++i) EXPECT_EQ(record->data[i], 0.0);
        ml::emxFree_real_T(&record);
        // Freeing also sets the caller's pointer to null.
        EXPECT_EQ(record, nullptr);
    }
    // Growing keeps the old elements and takes over a wrapped buffer.
    double values[3] = {1, 2, 3};
    // The wrapper does not own values. Growing it to 1 x 20 allocates an owned buffer, copies the
    // three values and zeroes the rest, so destroying it leaves values intact.
    ml::emxArray_real_T* wrapped = ml::emxCreateWrapper_real_T(values, 1, 3);
    EXPECT_FALSE(wrapped->ownsData);
    wrapped->size[1] = 20;
    ml::emxEnsureCapacity_real_T(wrapped, 3);
    EXPECT_TRUE(wrapped->ownsData);
    EXPECT_EQ(wrapped->data[2], 3.0);
    EXPECT_EQ(wrapped->data[3], 0.0);
    ml::emxDestroyArray_real_T(wrapped);
    EXPECT_EQ(values[2], 3.0);

    ml::emxArray_int32_T* colon = nullptr;
    ml::emxInit_int32_T(&colon, 2);
    // colon(n) fills a 1 x n row with 1..n; a negative n gives an empty 1 x 0 row.
    ml::eml_signed_integer_colon(4, colon);
    EXPECT_EQ(colon->size[1], 4);
    EXPECT_EQ(colon->data[3], 4);
    ml::eml_signed_integer_colon(-2, colon);
    EXPECT_EQ(colon->size[1], 0);
    ml::emxFree_int32_T(&colon);

    const int extents[3] = {2, 3, 4};
    ml::emxArray_real_T* cube = ml::emxCreateND_real_T(3, extents);
    // The capacity of an N-dimensional record is the product of its extents: 2 * 3 * 4 = 24.
    EXPECT_EQ(cube->capacity, 24);
    ml::emxDestroyArray_real_T(cube);
}

TEST_F(Solver, SpecialValues) {
    EXPECT_FALSE(ml::rtIsInf(0.0));
    EXPECT_TRUE(ml::rtIsInf(ml::rtMinusInf));
    EXPECT_TRUE(ml::rtIsNaN(ml::rtNaN));
    EXPECT_TRUE(ml::rtIsNaNF(ml::rtNaNF));
    EXPECT_TRUE(ml::rtIsInfF(ml::rtInfF));
    EXPECT_FALSE(ml::rtIsNaN(ml::rtInf));
    // The default quiet NaN: sign clear, only the top fraction bit set.
    uint64_t bits = 0;
    // memcpy reads the stored bit pattern without type-punning through a pointer cast.
    std::memcpy(&bits, &ml::rtNaN, sizeof bits);
    EXPECT_EQ(bits, 0x7FF8000000000000ull);
}

} // namespace
