/*
 * Resamples real transfer-function samples onto query frequencies. interp_Sparam floors the
 * magnitudes and takes their phase, which is 0 or pi for real values, then unwraps it. When the
 * samples start above 0 Hz it adds a point at 0 Hz fitted from the first ten log-magnitudes, and
 * when queries run past the data it adds a point at the last query fitted from the upper half of
 * the samples. interp1 then interpolates log10 magnitude over that extended curve and phase over
 * the original frequencies, and each pair is rebuilt as a complex value. LineFit, a two-column
 * pivoted QR solve, serves both polyfit entry points; most other functions wrap shared numerics
 * routines with 1-based start indices.
 */
#include "emulation/interp_Sparam.h"

#include "emulation/LinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace INTERP_SPARAM_SCOPE {

namespace {

using ZT::Numerics::EmxCount;
using ZT::Numerics::EmxResizeVector;

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fewest samples the extensions can fit: ten for the line towards 0 Hz, two otherwise.
constexpr int kSamplesForLowFit = 10;
constexpr int kSamplesForInterpolation = 2;

// A working vector record, freed on every way out.
struct Vector {
    // Owns a one-dimensional record of `count` doubles; copying is deleted so only one object ever
    // frees it.
    explicit Vector(int count) {
        const int extents[1] = {count};
        record = emxCreateND_real_T(1, extents);
    }
    Vector(const double* values, int count) : Vector(count) { std::copy(values, values + count, record->data); }
    ~Vector() { emxFree_real_T(&record); }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    double* data() const { return record->data; }
    emxArray_real_T* record = nullptr;
};

// Least-squares line through m points by the two-column pivoted QR: p[0] slope, p[1] intercept.
// No rank test: coincident abscissae divide by zero.
void LineFit(const double* x, const double* y, int m, double p[2]) {
    p[0] = 0.0;
    p[1] = 0.0;
    if (m <= 0) {
        return;
    }
    // Column-major m x 2 design matrix with x in the first column and ones in the second, so the
    // solution is slope and intercept.
    std::vector<double> v(static_cast<size_t>(m) * 2);
    std::copy(x, x + m, v.begin());
    std::fill(v.begin() + m, v.end(), 1.0);
    double tau[2] = {0.0, 0.0};
    int pivots[2] = {1, 2};
    // Pivots start as the 1-based identity; after factorisation pivots[j] names which original
    // column, slope or intercept, sits at position j of R.
    ZT::Numerics::PivotedQR(v.data(), m, 2, tau, pivots);
    std::vector<double> b(y, y + m);
    // b becomes Q'y; its first two entries with the upper triangle of R give the solution by back
    // substitution.
    ZT::Numerics::ApplyQTranspose(v.data(), m, 2, tau, b.data(), 1);
    // R is read in place: v[0] is R(0,0), v[m] is R(0,1) and v[m+1] is R(1,1).
    const double r00 = v[0];
    if (m >= 2) {
        const double r01 = v[static_cast<size_t>(m)];
        const double r11 = v[static_cast<size_t>(m) + 1];
        // The unknown for R's second column is solved first and written to the slot its pivot
        // names; pivots {2,1}, for example, put it in p[0], the slope.
        double& second = p[pivots[1] - 1];
        second = b[1] / r11;
        p[pivots[0] - 1] = (b[0] - r01 * second) / r00;
    } else {
        // With a single point only the first pivoted unknown is set; the other stays 0.
        p[pivots[0] - 1] = b[0] / r00;
    }
}

// std::round already rounds halves away from zero, e.g. 2.5 to 3 and -2.5 to -3.
double RoundHalfAway(double value) { return std::round(value); }

} // namespace

void unwrap(emxArray_real_T* record) {
    double* phase = record->data;
    const int n = EmxCount(record);
    int k = 0;
    // Leading non-finite entries are skipped; if at most one entry remains after them, nothing
    // changes.
    while (k < n && !std::isfinite(phase[k])) {
        ++k;
    }
    if (k >= n - 1) {
        return;
    }
    double previous = phase[k];
    double correction = 0.0;
    for (int i = k + 1; i < n; ++i) {
        const double v = phase[i];
        if (!std::isfinite(v)) {
            continue;
        }
        const double dp = v - previous;
        previous = v;
        // The jump measured in turns sets the correction: a fractional part up to one half
        // truncates, more rounds. A step from 0 to 3.5 gives e of about 0.557, rounded to 1, so
        // 3.5 becomes 3.5 - 2pi, about -2.78.
        double e = dp / kTwoPi;
        const double r = std::isfinite(e) ? std::fmod(e, 1.0) : kNaN;
        e = std::fabs(r) <= 0.5 ? std::trunc(e) : RoundHalfAway(e);
        // Only jumps of at least pi add to the running correction, which then shifts every later
        // finite entry.
        if (std::fabs(dp) >= kPi) {
            correction += e;
        }
        phase[i] = v - kTwoPi * correction;
    }
}

// Common exponents, 0.5 among them, get exact answers instead of going through pow; an infinite
// exponent gives infinity or 0.
double rt_powd_snf(double y) {
    if (std::isnan(y)) {
        return kNaN;
    }
    if (std::isinf(y)) {
        return y > 0.0 ? y : 0.0;
    }
    if (y == 0.0) {
        return 1.0;
    }
    if (y == 1.0) {
        return 10.0;
    }
    if (y == -1.0) {
        return 0.1;
    }
    if (y == 2.0) {
        return 100.0;
    }
    if (y == 0.5) {
        return 3.1622776601683795;
    }
    return std::pow(10.0, y);
}

// ix0 is a 1-based start index into x, here and in the wrappers below.
double xnrm2(int n, const double x[20], int ix0) { return ZT::Numerics::ScaledNorm(n, x + ix0 - 1); }

double b_xnrm2(int n, const emxArray_real_T* x, int ix0) { return ZT::Numerics::ScaledNorm(n, x->data + ix0 - 1); }

void xscal(int n, double a, emxArray_real_T* x, int ix0) { ZT::Numerics::Scale(n, a, x->data + ix0 - 1); }

int ixamax(int n, const double* x, int ix0) { return ZT::Numerics::FirstLargestMagnitude(n, x + ix0 - 1); }

void xgeqp3(double A[20], double tau[2], int jpvt[2]) { ZT::Numerics::PivotedQR(A, 10, 2, tau, jpvt); }

// tau is cleared first; the record must have two columns, and its row count is taken from size[0].
void b_xgeqp3(emxArray_real_T* A, double tau[2], int jpvt[2]) {
    tau[0] = 0.0;
    tau[1] = 0.0;
    ZT::Numerics::PivotedQR(A->data, A->size[0], 2, tau, jpvt);
}

void polyfit(const double x[10], const double y[10], double p[2]) { LineFit(x, y, 10, p); }

void b_polyfit(const emxArray_real_T* x, const emxArray_real_T* y, double p[2]) {
    // Only as many points as the shorter of x and y holds are fitted.
    LineFit(x->data, y->data, std::min(EmxCount(x), EmxCount(y)), p);
}

void angle(const emxArray_real_T* x, emxArray_real_T* y) {
    const int n = EmxCount(x);
    EmxResizeVector(y, n);
    for (int i = 0; i < n; ++i) {
        const double v = x->data[i];
        // Real input has angle 0 for zero and positive values and pi for negative ones; NaN stays
        // NaN.
        y->data[i] = std::isnan(v) ? kNaN : (v == 0.0 ? 0.0 : std::atan2(0.0, v));
    }
}

void b_abs(const emxArray_real_T* x, emxArray_real_T* y) {
    const int n = EmxCount(x);
    EmxResizeVector(y, n);
    for (int i = 0; i < n; ++i) {
        y->data[i] = std::fabs(x->data[i]);
    }
}

void b_log10(emxArray_real_T* x) {
    const int n = EmxCount(x);
    for (int i = 0; i < n; ++i) {
        x->data[i] = std::log10(x->data[i]);
    }
}

// Every query is preset to 0 and stays 0 when x is empty, y is shorter than x, or x holds a NaN.
void interp1(const emxArray_real_T* x, const emxArray_real_T* y, const emxArray_real_T* xq, emxArray_real_T* yq) {
    const int nq = EmxCount(xq);
    EmxResizeVector(yq, nq);
    std::fill(yq->data, yq->data + nq, 0.0);
    const int n = EmxCount(x);
    if (nq == 0 || n == 0 || EmxCount(y) < n) {
        return;
    }
    if (std::any_of(x->data, x->data + n, [](double v) { return std::isnan(v); })) {
        return;
    }
    std::vector<double> xs(x->data, x->data + n), ys(y->data, y->data + n);
    // Descending samples are reversed so the search below can assume ascending order; only the
    // first two samples are compared to decide.
    if (n > 1 && xs[0] > xs[1]) {
        std::reverse(xs.begin(), xs.end());
        std::reverse(ys.begin(), ys.end());
    }
    for (int i = 0; i < nq; ++i) {
        const double q = xq->data[i];
        double& out = yq->data[i];
        if (std::isnan(q)) {
            out = kNaN;
        } else if (q > xs[n - 1]) {
            // A single sample has no slope to extend: the 0 stays, on both sides.
            if (n > 1) {
                out = ys[n - 1] + (q - xs[n - 1]) / (xs[n - 1] - xs[n - 2]) * (ys[n - 1] - ys[n - 2]);
            }
        } else if (q < xs[0]) {
            if (n > 1) {
                out = ys[0] + (q - xs[0]) / (xs[1] - xs[0]) * (ys[1] - ys[0]);
            }
        } else if (n == 1) {
            out = ys[0];
        } else {
            int low = 1;
            int high = n;
            while (high > low + 1) {
                // Floor of (low + high) / 2 without forming the sum: low 2 and high 5 give 1 + 2 =
                // 3, and low 1 and high 3 give 0 + 1 + 1 = 2.
                const int mid = low / 2 + high / 2 + ((low % 2 == 1 && high % 2 == 1) ? 1 : 0);
                if (q >= xs[mid - 1]) {
                    low = mid;
                } else {
                    high = mid;
                }
            }
            const double x0 = xs[low - 1];
            const double y0 = ys[low - 1];
            const double y1 = ys[low];
            const double t = (q - x0) / (xs[low] - x0);
            // Exact interval ends and flat intervals return the sample itself rather than a
            // blended value.
            if (t == 0.0) {
                out = y0;
            } else if (t == 1.0) {
                out = y1;
            } else if (y0 == y1) {
                out = y0;
            } else {
                out = t * y1 + (1.0 - t) * y0;
            }
        }
    }
}

void interp_Sparam(const emxArray_real_T* S, const emxArray_real_T* f, const emxArray_real_T* fq,
                   emxArray_creal_T* result) {
    const int n = EmxCount(S);
    const int nq = EmxCount(fq);
    EmxResizeVector(result, nq);
    if (nq == 0) {
        return;
    }
    // Samples starting above 0 Hz need ten points for the low-end fit; otherwise two suffice for
    // interpolation.
    const bool startsAboveZero = n > 0 && f->data[0] > 0.0;
    const int needed = startsAboveZero ? kSamplesForLowFit : kSamplesForInterpolation;
    if (n < needed || EmxCount(f) != n) {
        // Too few samples for the fits: nothing can be said about any query.
        std::fill(result->data, result->data + nq, creal_T{kNaN, kNaN});
        return;
    }
    const double* freq = f->data;
    const double lastQuery = fq->data[nq - 1];

    Vector mag(n);
    b_abs(S, mag.record);
    for (int i = 0; i < n; ++i) {
        // Magnitudes below machine epsilon are raised to it so the logarithms taken later stay
        // finite.
        if (mag.data()[i] < kEpsilon) {
            mag.data()[i] = kEpsilon;
        }
    }
    Vector phase(n);
    angle(S, phase.record);
    unwrap(phase.record);

    // The magnitude curve with its extensions: at most one point before and one after.
    std::vector<double> fx, mx;
    fx.reserve(n + 2);
    mx.reserve(n + 2);
    if (startsAboveZero) {
        double logMag[kSamplesForLowFit];
        for (int i = 0; i < kSamplesForLowFit; ++i) {
            logMag[i] = std::log10(mag.data()[i]);
        }
        double p[2];
        // The line through the first ten log-magnitudes is evaluated at 0 Hz, so the magnitude
        // there is 10^p[1].
        polyfit(freq, logMag, p);
        fx.push_back(0.0);
        mx.push_back(rt_powd_snf(0.0 * p[0] + p[1]));
    }
    fx.insert(fx.end(), freq, freq + n);
    mx.insert(mx.end(), mag.data(), mag.data() + n);
    if (lastQuery > freq[n - 1]) {
        // The upper half of the samples, from the 1-based index round(n/2).
        const int start = static_cast<int>(RoundHalfAway(n * 0.5)) - 1;
        // For n = 11, round(5.5) = 6 gives start 5, so the fit uses the last six samples.
        const int count = n - start;
        Vector fitX(freq + start, count);
        Vector fitY(mag.data() + start, count);
        b_log10(fitY.record);
        double p[2];
        b_polyfit(fitX.record, fitY.record, p);
        // The fitted log-magnitude at the last query is turned back into a linear magnitude.
        const double e = rt_powd_snf(lastQuery * p[0] + p[1]);
        const double last = mag.data()[n - 1];
        // The extension never rises above the last sampled magnitude.
        fx.push_back(lastQuery);
        mx.push_back(std::isnan(last) || std::isnan(e) ? e : std::min(last, e));
    }

    const int extended = static_cast<int>(fx.size());
    Vector curveX(fx.data(), extended);
    Vector curveY(mx.data(), extended);
    // Interpolation runs on log10 magnitude, so the magnitude between samples varies
    // geometrically.
    b_log10(curveY.record);
    Vector logQ(nq);
    interp1(curveX.record, curveY.record, fq, logQ.record);

    Vector phaseQ(nq);
    // Phase uses only the original frequencies, so queries outside them extrapolate the end
    // slopes.
    interp1(f, phase.record, fq, phaseQ.record);
    // The first query's phase is forced to 0, whatever the interpolation gave.
    phaseQ.data()[0] = 0.0;

    for (int i = 0; i < nq; ++i) {
        const double magnitude = rt_powd_snf(logQ.data()[i]);
        const double ph = phaseQ.data()[i];
        creal_T& out = result->data[i];
        // A zero phase gives a purely real value directly.
        if (ph == 0.0) {
            out = creal_T{magnitude, 0.0};
        } else {
            // e^(0*ph + i ph): a NaN or infinite phase gives NaN.
            const double scale = std::exp(0.0 * ph / 2.0);
            out = creal_T{magnitude * (scale * (scale * std::cos(ph))), magnitude * (scale * (scale * std::sin(ph)))};
        }
    }
}

// out must hold nq values. The sample and query buffers are wrapped without copying, and the
// result is copied out before every record is destroyed.
void interp_Sparam_std(const double* S, const double* f, int n, const double* fq, int nq, creal_T* out) {
    const int count[1] = {n};
    const int queries[1] = {nq};
    // The wrappers only read the caller's buffers.
    emxArray_real_T* s = emxCreateWrapperND_real_T(const_cast<double*>(S), 1, count);
    emxArray_real_T* freq = emxCreateWrapperND_real_T(const_cast<double*>(f), 1, count);
    emxArray_real_T* query = emxCreateWrapperND_real_T(const_cast<double*>(fq), 1, queries);
    emxArray_creal_T* result = emxCreateND_creal_T(1, queries);
    interp_Sparam(s, freq, query, result);
    std::copy(result->data, result->data + nq, out);
    emxDestroyArray_real_T(s);
    emxDestroyArray_real_T(freq);
    emxDestroyArray_real_T(query);
    emxDestroyArray_creal_T(result);
}

} // namespace INTERP_SPARAM_SCOPE
