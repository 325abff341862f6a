#include "emulation/LinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ZT {
namespace Numerics {

namespace {

constexpr double kNormStartScale = 3.3121686421112381E-170; // 2^-563
constexpr double kTinyBeta = 1.0020841800044864E-292;       // 2^-970
constexpr double kRescale = 9.9792015476736E+291;           // 2^970
constexpr double kDowndateTolerance = 1.4901161193847656E-8; // sqrt(machine epsilon)
constexpr double kEpsilon = 2.2204460492503131E-16;
// Above this relative error the normal equations are not used to screen residuals.
constexpr double kLargestEstimateError = 1e-6;

// Householder reflector H = I - tau v v' with H (alpha; x) = (beta; 0). `x` holds the n - 1
// entries below alpha and receives v's tail; alpha receives beta. Answers tau.
double Reflector(int n, double& alpha, double* x) {
    if (n <= 0) {
        return 0.0;
    }
    double xnorm = ScaledNorm(n - 1, x);
    if (xnorm == 0.0) {
        return 0.0;
    }
    double beta = Hypot(alpha, xnorm);
    if (alpha >= 0.0) {
        beta = -beta;
    }
    int rescaled = 0;
    if (std::fabs(beta) < kTinyBeta) {
        // Tiny columns are scaled up so that 1/(alpha - beta) stays finite.
        do {
            ++rescaled;
            Scale(n - 1, kRescale, x);
            beta *= kRescale;
            alpha *= kRescale;
        } while (std::fabs(beta) < kTinyBeta);
        xnorm = ScaledNorm(n - 1, x);
        beta = Hypot(alpha, xnorm);
        if (alpha >= 0.0) {
            beta = -beta;
        }
    }
    const double tau = (beta - alpha) / beta;
    Scale(n - 1, 1.0 / (alpha - beta), x);
    for (int k = 0; k < rescaled; ++k) {
        beta *= kTinyBeta;
    }
    alpha = beta;
    return tau;
}

// C := H C for the rows·columns block C at `c` (leading dimension ldc), H = I - tau v v'. Trailing
// zeros of v and trailing all-zero columns of C are left out.
void ApplyReflector(int rows, int columns, const double* v, double tau, double* c, int ldc, double* work) {
    if (tau == 0.0) {
        return;
    }
    int lastV = rows;
    while (lastV > 0 && v[lastV - 1] == 0.0) {
        --lastV;
    }
    int lastC = columns;
    for (; lastC > 0; --lastC) {
        const double* column = c + static_cast<long>(lastC - 1) * ldc;
        if (std::any_of(column, column + lastV, [](double e) { return e != 0.0; })) {
            break;
        }
    }
    if (lastV <= 0 || lastC <= 0) {
        return;
    }
    for (int j = 0; j < lastC; ++j) {
        const double* column = c + static_cast<long>(j) * ldc;
        double sum = 0.0;
        for (int r = 0; r < lastV; ++r) {
            sum += column[r] * v[r];
        }
        work[j] = 0.0;
        work[j] += sum;
    }
    for (int j = 0; j < lastC; ++j) {
        if (work[j] != 0.0) {
            const double factor = work[j] * -tau;
            double* column = c + static_cast<long>(j) * ldc;
            for (int r = 0; r < lastV; ++r) {
                column[r] += v[r] * factor;
            }
        }
    }
}

// Q'b for each column of a tile of width W (m rows), for the reflectors of PivotedQR: reflector j
// forms w = b_j + sum over r > j of v_r b_r in row order, scales it by tau_j and, unless it is 0,
// subtracts w v from the column.
template <int W>
void ApplyQTransposeToTile(const double* a, int m, int n, const double* tau, double* tile) {
    const int minmn = std::min(m, n);
    for (int j = 0; j < minmn; ++j) {
        if (tau[j] == 0.0) {
            continue;
        }
        const double* v = a + static_cast<long>(j) * m;
        double* head = tile + static_cast<long>(j) * W;
        double w[W];
        std::copy(head, head + W, w);
        for (int r = j + 1; r < m; ++r) {
            const double vr = v[r];
            const double* row = tile + static_cast<long>(r) * W;
            for (int c = 0; c < W; ++c) {
                w[c] += vr * row[c];
            }
        }
        for (int c = 0; c < W; ++c) {
            w[c] = tau[j] * w[c];
        }
        // Mostly every column changes, and the update runs across all of them.
        bool everyColumn = true;
        for (int c = 0; c < W; ++c) {
            everyColumn = everyColumn && w[c] != 0.0;
        }
        if (everyColumn) {
            for (int c = 0; c < W; ++c) {
                head[c] -= w[c];
            }
            for (int r = j + 1; r < m; ++r) {
                const double vr = v[r];
                double* row = tile + static_cast<long>(r) * W;
                for (int c = 0; c < W; ++c) {
                    row[c] -= vr * w[c];
                }
            }
            continue;
        }
        // A column whose w is 0 is left exactly as it was (-0 stays -0).
        for (int c = 0; c < W; ++c) {
            if (w[c] != 0.0) {
                head[c] -= w[c];
                for (int r = j + 1; r < m; ++r) {
                    tile[static_cast<long>(r) * W + c] -= v[r] * w[c];
                }
            }
        }
    }
}

} // namespace

double ScaledNorm(int n, const double* x) {
    if (n < 1) {
        return 0.0;
    }
    if (n == 1) {
        return std::fabs(x[0]);
    }
    double scale = kNormStartScale;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const double a = std::fabs(x[k]);
        if (a > scale) {
            const double t = scale / a;
            sum = 1.0 + sum * t * t;
            scale = a;
        } else {
            const double t = a / scale;
            sum += t * t;
        }
    }
    return scale * std::sqrt(sum);
}

int FirstLargestMagnitude(int n, const double* x) {
    if (n < 1) {
        return 0;
    }
    int best = 1;
    if (n > 1) {
        double largest = std::fabs(x[0]);
        for (int k = 1; k < n; ++k) {
            const double a = std::fabs(x[k]);
            if (a > largest) {
                best = k + 1;
                largest = a;
            }
        }
    }
    return best;
}

void Scale(int n, double factor, double* x) {
    for (int k = 0; k < n; ++k) {
        x[k] *= factor;
    }
}

double Hypot(double a, double b) {
    a = std::fabs(a);
    b = std::fabs(b);
    if (a < b) {
        a /= b;
        return b * std::sqrt(a * a + 1.0);
    }
    if (a > b) {
        b /= a;
        return a * std::sqrt(b * b + 1.0);
    }
    if (b != b) {
        return b;
    }
    return a * 1.4142135623730951;
}

void PivotedQR(double* a, int m, int n, double* tau, int* pivots) {
    const int minmn = std::min(m, n);
    for (int j = 0; j < n; ++j) {
        pivots[j] = j + 1;
    }
    for (int i = 0; i < minmn; ++i) {
        tau[i] = 0.0;
    }
    if (m <= 0 || n <= 0) {
        return;
    }
    std::vector<double> work(n, 0.0), vn1(n), vn2(n);
    for (int j = 0; j < n; ++j) {
        vn1[j] = ScaledNorm(m, a + static_cast<long>(j) * m);
        vn2[j] = vn1[j];
    }
    for (int i = 0; i < minmn; ++i) {
        double* column = a + static_cast<long>(i) * m;
        const int remaining = n - i;
        const int pivot = i + FirstLargestMagnitude(remaining, vn1.data() + i) - 1;
        if (pivot != i) {
            std::swap_ranges(a + static_cast<long>(pivot) * m, a + static_cast<long>(pivot + 1) * m, column);
            std::swap(pivots[pivot], pivots[i]);
            vn1[pivot] = vn1[i];
            vn2[pivot] = vn2[i];
        }
        double& diagonal = column[i];
        if (i + 1 < m) {
            double alpha = diagonal;
            tau[i] = Reflector(m - i, alpha, column + i + 1);
            diagonal = alpha;
        } else {
            tau[i] = 0.0;
        }
        if (i + 1 < n) {
            const double kept = diagonal;
            diagonal = 1.0;
            ApplyReflector(m - i, remaining - 1, column + i, tau[i], column + m + i, m, work.data());
            diagonal = kept;
        }
        for (int j = i + 1; j < n; ++j) {
            const double norm = vn1[j];
            if (norm == 0.0) {
                continue;
            }
            double t = std::fabs(a[i + static_cast<long>(j) * m]) / norm;
            t = 1.0 - t * t;
            if (t < 0.0) {
                t = 0.0;
            }
            double ratio = norm / vn2[j];
            ratio = t * ratio * ratio;
            if (ratio <= kDowndateTolerance) {
                // The downdated norm lost its accuracy: recompute it from the rows below.
                if (i + 1 < m) {
                    vn1[j] = ScaledNorm(m - i - 1, a + i + 1 + static_cast<long>(j) * m);
                    vn2[j] = vn1[j];
                } else {
                    vn1[j] = 0.0;
                    vn2[j] = 0.0;
                }
            } else {
                vn1[j] = norm * std::sqrt(t);
            }
        }
    }
}

void ApplyQTranspose(const double* a, int m, int n, const double* tau, double* b, int k) {
    for (int c = 0; c < k; ++c) {
        ApplyQTransposeToTile<1>(a, m, n, tau, b + static_cast<long>(c) * m);
    }
}

void ResidualTerms(const double* a, int m, int n, const double* __restrict tile, double* __restrict norm,
                   double* __restrict projection) {
    constexpr int W = kTileWidth;
    std::fill(norm, norm + W, 0.0);
    std::fill(projection, projection + static_cast<long>(n) * W, 0.0);
    // Row by row into every sum at once: each sum still runs in row order, and the sums of one
    // row are independent of each other.
    for (int r = 0; r < m; ++r) {
        const double* row = tile + static_cast<long>(r) * W;
        // A zero entry adds +0 to a sum that cannot be -0, which is what skipping it would leave.
        for (int c = 0; c < W; ++c) {
            norm[c] += row[c] * row[c];
        }
        for (int t = 0; t < n; ++t) {
            const double entry = a[r + static_cast<long>(t) * m];
            // Skipped, so that a zero of A adds nothing even against an infinite b.
            if (m > 1 && entry == 0.0) {
                continue;
            }
            double* sums = projection + static_cast<long>(t) * W;
            for (int c = 0; c < W; ++c) {
                sums[c] += entry * row[c];
            }
        }
    }
}

void Residuals(int n, const double* norm, const double* projection, const double* x, double* residual) {
    constexpr int W = kTileWidth;
    // Against a finite projection a zero of x adds +0 to a sum that cannot be -0, which is what
    // skipping it would leave; only a non-finite one needs the skip spelt out.
    bool finite = true;
    for (long i = 0; i < static_cast<long>(n) * W; ++i) {
        finite = finite && std::isfinite(projection[i]);
    }
    const bool skipZeros = n > 1 && !finite;
    double sums[W] = {};
    for (int t = 0; t < n; ++t) {
        const double* xt = x + static_cast<long>(t) * W;
        const double* pt = projection + static_cast<long>(t) * W;
        if (!skipZeros) {
            for (int c = 0; c < W; ++c) {
                sums[c] += xt[c] * pt[c];
            }
            continue;
        }
        for (int c = 0; c < W; ++c) {
            if (xt[c] != 0.0) {
                sums[c] += xt[c] * pt[c];
            }
        }
    }
    for (int c = 0; c < W; ++c) {
        residual[c] = std::fabs(norm[c] - sums[c]);
    }
}

ColumnFits::ColumnFits(const double* a, int m, int n)
    : m_(m), n_(n), a_(a, a + static_cast<long>(m) * n), factors_(a_), tau_(std::max(std::min(m, n), 1)),
      pivots_(n) {
    PivotedQR(factors_.data(), m, n, tau_.data(), pivots_.data());
    const int minmn = std::min(m, n);
    const double tolerance = static_cast<double>(std::max(m, n)) * std::fabs(factors_[0]) * kEpsilon;
    // A NaN diagonal entry counts towards the rank.
    while (rank_ < minmn && !(std::fabs(Diagonal(rank_)) <= tolerance)) {
        ++rank_;
    }
    // The normal equations square the condition: only a well-conditioned A of full column rank
    // estimates residuals by them.
    const double condition = rank_ > 0 ? std::fabs(Diagonal(0)) / std::fabs(Diagonal(rank_ - 1)) : 0.0;
    const double error = (m + n + 8) * condition * condition * kEpsilon;
    if (rank_ < n || m < n || !(error < kLargestEstimateError)) {
        return;
    }
    std::vector<double> lower(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = 0.0;
            for (int r = 0; r < m; ++r) {
                sum += a[r + static_cast<long>(i) * m] * a[r + static_cast<long>(j) * m];
            }
            for (int k = 0; k < j; ++k) {
                sum -= lower[i * n + k] * lower[j * n + k];
            }
            if (i == j) {
                if (!(sum > 0.0)) {
                    return;
                }
                lower[i * n + i] = std::sqrt(sum);
            } else {
                lower[i * n + j] = sum / lower[j * n + j];
            }
        }
    }
    cholesky_ = std::move(lower);
    estimateError_ = error;
}

void ColumnFits::EstimateResiduals(const double* tile, double* norm, double* residual) const {
    constexpr int W = kTileWidth;
    std::vector<double> projection(static_cast<size_t>(n_) * W);
    ResidualTerms(a_.data(), m_, n_, tile, norm, projection.data());
    // c'(L L')^-1 c = |z|^2 for L z = c, solved in place.
    double sums[W] = {};
    for (int i = 0; i < n_; ++i) {
        double* zi = projection.data() + static_cast<long>(i) * W;
        for (int k = 0; k < i; ++k) {
            const double lik = cholesky_[i * n_ + k];
            const double* zk = projection.data() + static_cast<long>(k) * W;
            for (int c = 0; c < W; ++c) {
                zi[c] -= lik * zk[c];
            }
        }
        const double diagonal = cholesky_[i * n_ + i];
        for (int c = 0; c < W; ++c) {
            zi[c] /= diagonal;
            sums[c] += zi[c] * zi[c];
        }
    }
    for (int c = 0; c < W; ++c) {
        residual[c] = std::fabs(norm[c] - sums[c]);
    }
}

double ColumnFits::Diagonal(int i) const {
    return factors_[i + static_cast<long>(i) * m_];
}

void ColumnFits::Solve(double* tile, double* x) const {
    constexpr int W = kTileWidth;
    ApplyQTransposeToTile<W>(factors_.data(), m_, n_, tau_.data(), tile);
    std::fill(x, x + static_cast<long>(n_) * W, 0.0);
    for (int i = 0; i < rank_; ++i) {
        std::copy(tile + static_cast<long>(i) * W, tile + static_cast<long>(i + 1) * W,
                  x + static_cast<long>(pivots_[i] - 1) * W);
    }
    // Back substitution; entries beyond the rank stay 0.
    for (int j = rank_ - 1; j >= 0; --j) {
        double* xj = x + static_cast<long>(pivots_[j] - 1) * W;
        const double diagonal = Diagonal(j);
        double solved[W];
        for (int c = 0; c < W; ++c) {
            solved[c] = xj[c] / diagonal;
        }
        std::copy(solved, solved + W, xj);
        for (int i = 0; i < j; ++i) {
            const double rij = factors_[i + static_cast<long>(j) * m_];
            double* xi = x + static_cast<long>(pivots_[i] - 1) * W;
            for (int c = 0; c < W; ++c) {
                xi[c] -= solved[c] * rij;
            }
        }
    }
}

void ColumnFits::Fit(double* tile, double* x, double* norm, double* residual) const {
    std::vector<double> projection(static_cast<size_t>(n_) * kTileWidth);
    ResidualTerms(a_.data(), m_, n_, tile, norm, projection.data());
    Solve(tile, x);
    Residuals(n_, norm, projection.data(), x, residual);
}

bool SmallestResidual::Offer(int column, double residual) {
    if (std::isnan(residual) || (found && !(residual < value))) {
        return false;
    }
    index = column;
    value = residual;
    found = true;
    return true;
}

namespace {

// SearchColumns over the listed columns (ascending).
BestColumn SearchListed(const std::vector<int>& columns, int m, int n, const TileTargets& targets,
                        const TileFit& fit) {
    constexpr int W = kTileWidth;
    BestColumn best;
    best.solution.assign(static_cast<size_t>(n), 0.0);
    SmallestResidual smallest;
    std::vector<double> tile(static_cast<size_t>(std::max(m, 1)) * W), x(static_cast<size_t>(std::max(n, 1)) * W);
    double norm[W], residual[W];
    const int total = static_cast<int>(columns.size());
    for (int first = 0; first < total; first += W) {
        const int count = std::min(W, total - first);
        const int* listed = columns.data() + first;
        targets(listed, count, tile.data());
        fit(listed, count, tile.data(), x.data(), norm, residual);
        for (int c = 0; c < count; ++c) {
            // Column 0 stands until a residual wins, as it does when every one is NaN.
            if (smallest.Offer(listed[c], residual[c]) || listed[c] == 0) {
                for (int t = 0; t < n; ++t) {
                    best.solution[t] = x[static_cast<long>(t) * W + c];
                }
            }
        }
    }
    best.index = smallest.index;
    best.found = smallest.found;
    return best;
}

std::vector<int> Ascending(int count) {
    std::vector<int> columns(static_cast<size_t>(std::max(count, 0)));
    for (int j = 0; j < count; ++j) {
        columns[j] = j;
    }
    return columns;
}

// How far beyond its estimated bounds a screened residual is still taken for a candidate.
constexpr double kScreeningMargin = 1000.0;

} // namespace

BestColumn SearchColumns(int count, int m, int n, const TileTargets& targets, const TileFit& fit) {
    return SearchListed(Ascending(count), m, n, targets, fit);
}

BestColumn ScreenColumns(const ColumnFits& fits, int count, const TileTargets& approximate, double perturbation,
                         const TileTargets& exact) {
    constexpr int W = kTileWidth;
    const int m = fits.Rows();
    const int n = fits.Columns();
    const TileFit fit = [&fits](const int*, int, double* tile, double* x, double* norm, double* residual) {
        fits.Fit(tile, x, norm, residual);
    };
    const double error = kScreeningMargin * (perturbation * (2.0 + perturbation) + fits.EstimateError());
    std::vector<double> estimates(static_cast<size_t>(std::max(count, 0))), bounds(estimates.size());
    bool screened = fits.CanEstimate() && error < 1.0;
    std::vector<double> tile(static_cast<size_t>(m) * W);
    std::vector<int> listed(W);
    double norm[W], residual[W];
    // The exact residual of column j lies within bounds[j] of estimates[j]: a column whose lower
    // end lies above the smallest upper end cannot be the best.
    double upper = std::numeric_limits<double>::infinity();
    for (int first = 0; first < count && screened; first += W) {
        const int number = std::min(W, count - first);
        for (int c = 0; c < number; ++c) {
            listed[c] = first + c;
        }
        approximate(listed.data(), number, tile.data());
        fits.EstimateResiduals(tile.data(), norm, residual);
        for (int c = 0; c < number; ++c) {
            estimates[first + c] = residual[c];
            bounds[first + c] = error * norm[c];
            screened = screened && std::isfinite(residual[c]) && std::isfinite(bounds[first + c]);
            upper = std::min(upper, residual[c] + bounds[first + c]);
        }
    }
    if (screened) {
        std::vector<int> candidates;
        for (int j = 0; j < count; ++j) {
            if (estimates[j] - bounds[j] <= upper) {
                candidates.push_back(j);
            }
        }
        BestColumn best = SearchListed(candidates, m, n, exact, fit);
        if (best.found) {
            return best;
        }
    }
    // Nothing to screen by, or residuals that are not numbers: every column exactly.
    return SearchColumns(count, m, n, exact, fit);
}

} // namespace Numerics
} // namespace ZT
