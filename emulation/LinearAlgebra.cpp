#include "emulation/LinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ZT {
namespace Numerics {

namespace {

constexpr double kNormStartScale = 3.3121686421112381E-170; // 2^-563
constexpr double kTinyBeta = 1.0020841800044864E-292;       // 2^-970
constexpr double kRescale = 9.9792015476736E+291;           // 2^970
constexpr double kDowndateTolerance = 1.4901161193847656E-8; // sqrt(machine epsilon)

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
    const int minmn = std::min(m, n);
    for (int j = 0; j < minmn; ++j) {
        if (tau[j] == 0.0) {
            continue;
        }
        const double* v = a + static_cast<long>(j) * m;
        for (int c = 0; c < k; ++c) {
            double* column = b + static_cast<long>(c) * m;
            double w = column[j];
            for (int r = j + 1; r < m; ++r) {
                w += v[r] * column[r];
            }
            w = tau[j] * w;
            if (w != 0.0) {
                column[j] -= w;
                for (int r = j + 1; r < m; ++r) {
                    column[r] -= v[r] * w;
                }
            }
        }
    }
}

} // namespace Numerics
} // namespace ZT
