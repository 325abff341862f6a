// Channel emulation, each measurement beside its reference in the same run: the eight-channel S21
// estimate beside sixteen executions of a kept 16-point plan (the transforms it needs), and the
// taps computation at the instrument operations' fixed sizes beside a plain compiled kernel of the
// same operations. The ratios are printed after the table.
#include "bench/MedianReporter.h"
#include "emulation/S21Estimate.h"
#include "emulation/TXEmulation.h"
#include "emulation/mldivide.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

namespace zb = ZT::BertAcquisitionManager;

constexpr double kBaud = 26.5625e9;
constexpr double kLoss = 10.0;
constexpr double kTwoPi = 6.283185307179586;

using Taps = std::array<int, zb::kEmulationTaps>;

// ---- S21 estimate

void BM_S21_Library8Channels(benchmark::State& state) {
    // There are 16 samples for each of the eight channels in each capture array.
    std::vector<unsigned short> first(8 * 16), second(8 * 16);
    for (size_t i = 0; i < first.size(); ++i) {
        // The inputs are fixed, with values in 100..149 and 100..169, so every run measures the
        // same data.
        first[i] = static_cast<unsigned short>(100 + (i * 37) % 50);
        second[i] = static_cast<unsigned short>(100 + (i * 11) % 70);
    }
    // The output buffer holds 18 doubles for each of the eight channels.
    std::vector<double> out(8 * 18);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zb::EstimateS21(8, first.data(), second.data(), out.data(), 16.0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_S21_Library8Channels)->Unit(benchmark::kMicrosecond);

// The two 16-point transforms of each of eight channels on a plan made once.
void BM_S21_KeptPlan16Executions(benchmark::State& state) {
    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * 16));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * 16));
    // FFTW_ESTIMATE plans without touching the arrays, so filling the input after planning is
    // sound and the planning cost stays out of the loop.
    fftwf_plan plan = fftwf_plan_dft_1d(16, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int i = 0; i < 16; ++i) {
        in[i][0] = static_cast<float>(i % 3);
        in[i][1] = 0.0F;
    }
    for (auto _ : state) {
        // Sixteen executions per iteration stand for the two transforms of each of eight channels.
        for (int k = 0; k < 16; ++k) {
            fftwf_execute(plan);
            // Reading one output value keeps the executions from being optimised away.
            benchmark::DoNotOptimize(out[1][0]);
        }
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_S21_KeptPlan16Executions)->Unit(benchmark::kMicrosecond);

// ---- Taps

// The taps of a table that starts at 0 Hz and covers the grid (the loss model's), at 100 UI of 8
// samples, written plainly: the same grid, log-linear interpolation, basis, targets, Householder
// least squares and residuals b'b - (b'A)x in straight loops over plain arrays, one sin/cos per
// distinct angle, the targets one row per frequency bin and one column per delay.
Taps PlainKernelTaps(const zb::S21Table& table, double baud) {
    // With 100 UI at 8 samples each, n = 800 and half = 400.
    constexpr int kUi = 100, kSamples = 8, n = kUi * kSamples, half = n / 2, taps = zb::kEmulationTaps;
    const double fs = kSamples * baud;
    // With fs = 8·baud, bins = round(1/8 · 0.5 · 800) = 50 whatever the baud, so m = 100 rows (a
    // real half and an imaginary half).
    const int bins = static_cast<int>(std::lround(baud / fs * 0.5 * n));
    const int m = 2 * bins;

    std::vector<double> f, logMagnitude;
    f.reserve(table.size());
    logMagnitude.reserve(table.size());
    for (const auto& entry : table) {
        f.push_back(entry.first / fs);
        // The magnitude is clamped at double epsilon, so a zero entry gives log10 ≈ -15.65 rather
        // than -infinity.
        logMagnitude.push_back(std::log10(std::max(std::abs(entry.second), 2.220446049250313e-16)));
    }
    std::vector<double> h(half);
    size_t i = 0;
    for (int g = 0; g < half; ++g) {
        const double x = static_cast<double>(g) / n;
        while (i + 2 < f.size() && f[i + 1] <= x) ++i;
        const double t = (x - f[i]) / (f[i + 1] - f[i]);
        // Interpolation is linear in log10 magnitude, then the result is raised back to linear
        // magnitude.
        h[g] = std::pow(10.0, logMagnitude[i] + t * (logMagnitude[i + 1] - logMagnitude[i]));
    }

    // Every angle used below is 2π·a/n for an integer a, so one table of n values covers all of
    // them after reduction modulo n.
    std::vector<double> cosine(n), sine(n);
    for (int a = 0; a < n; ++a) {
        cosine[a] = std::cos(kTwoPi * a / n);
        sine[a] = std::sin(kTwoPi * a / n);
    }
    std::vector<double> basis(static_cast<size_t>(m) * taps); // column-major
    for (int t = 0; t < taps; ++t) {
        for (int q = 0; q < bins; ++q) {
            // Row q of column t is e^{-i·2π·q·t·8/n}, with the real part in the first bins rows
            // and the imaginary part in the second bins rows. Element (r, t) sits at r + t·m.
            const int a = (q * t * kSamples) % n;
            basis[q + t * m] = cosine[a];
            basis[bins + q + t * m] = -sine[a];
        }
    }
    std::vector<double> target(static_cast<size_t>(m) * n); // row-major
    for (int q = 0; q < bins; ++q) {
        int a = 0;
        for (int j = 0; j < n; ++j) {
            // The angle index steps by q per delay and wraps at n, so column j uses q·(j + 1) mod
            // n without a multiplication.
            a += q;
            if (a >= n) a -= n;
            target[q * n + j] = h[q] * cosine[a];
            target[(bins + q) * n + j] = h[q] * sine[a];
        }
    }

    // These precompute b_j'b_j and the entries of A'b_j for each delay j, taken before the
    // reflections change the targets. They give the residual b'b - (b'A)x at the end.
    std::vector<double> norms(n, 0.0), projections(static_cast<size_t>(taps) * n, 0.0);
    for (int r = 0; r < m; ++r) {
        for (int j = 0; j < n; ++j) norms[j] += target[r * n + j] * target[r * n + j];
    }
    for (int t = 0; t < taps; ++t) {
        for (int r = 0; r < m; ++r) {
            const double a = basis[r + t * m];
            for (int j = 0; j < n; ++j) projections[t * n + j] += a * target[r * n + j];
        }
    }

    std::vector<double> w(n);
    for (int k = 0; k < taps; ++k) {
        double* v = &basis[k * m];
        double norm = 0.0;
        for (int r = k; r < m; ++r) norm += v[r] * v[r];
        norm = std::sqrt(norm);
        const double alpha = v[k];
        // beta takes the sign opposite to alpha, so alpha - beta adds magnitudes instead of
        // cancelling.
        const double beta = alpha >= 0.0 ? -norm : norm;
        const double tau = (beta - alpha) / beta;
        for (int r = k + 1; r < m; ++r) v[r] /= alpha - beta;
        v[k] = 1.0;
        // The reflector is applied to the remaining basis columns first, then to all n target
        // columns through w = v'·B.
        for (int c = k + 1; c < taps; ++c) {
            double* column = &basis[c * m];
            double dot = 0.0;
            for (int r = k; r < m; ++r) dot += v[r] * column[r];
            dot *= tau;
            for (int r = k; r < m; ++r) column[r] -= dot * v[r];
        }
        std::fill(w.begin(), w.end(), 0.0);
        for (int r = k; r < m; ++r) {
            for (int j = 0; j < n; ++j) w[j] += v[r] * target[r * n + j];
        }
        for (int r = k; r < m; ++r) {
            const double factor = tau * v[r];
            for (int j = 0; j < n; ++j) target[r * n + j] -= factor * w[j];
        }
        // After the reflections, the diagonal of R is stored back in place of the reflector's
        // leading 1.
        v[k] = beta;
    }
    std::vector<double> x(static_cast<size_t>(taps) * n); // row-major
    // Back substitution on the upper triangle of R against the first taps rows of Q'B gives one
    // least-squares solution per delay.
    for (int k = taps - 1; k >= 0; --k) {
        for (int j = 0; j < n; ++j) x[k * n + j] = target[k * n + j];
        for (int l = k + 1; l < taps; ++l) {
            const double r = basis[k + l * m];
            for (int j = 0; j < n; ++j) x[k * n + j] -= r * x[l * n + j];
        }
        const double diagonal = basis[k + k * m];
        for (int j = 0; j < n; ++j) x[k * n + j] /= diagonal;
    }

    int best = 0;
    double smallest = std::numeric_limits<double>::infinity();
    for (int j = 0; j < n; ++j) {
        double p = 0.0;
        for (int t = 0; t < taps; ++t) p += projections[t * n + j] * x[t * n + j];
        // The fabs absorbs rounding that could push the residual below zero. Ties keep the
        // earliest delay because the comparison is strict.
        const double residual = std::fabs(norms[j] - p);
        if (residual < smallest) {
            smallest = residual;
            best = j;
        }
    }
    double sum = 0.0;
    // The taps are scaled so that their absolute values sum to 1000. For example, x = (0.5, -0.25,
    // 0.25) gives 500, -250, 250.
    for (int t = 0; t < taps; ++t) sum += std::fabs(x[t * n + best]);
    Taps result{};
    for (int t = 0; t < taps; ++t) result[t] = static_cast<int>(std::lround(1000.0 * x[t * n + best] / sum));
    return result;
}

void BM_Taps_Library(benchmark::State& state) {
    // The table is built once outside the loop, so only CalculateEmulationTaps is timed.
    const zb::S21Table table = zb::TXEmulation::GetS21(kLoss, kBaud, 50, 20);
    Taps taps{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
                zb::TXEmulation::CalculateEmulationTaps(taps.data(), table, kBaud, true, 100, 8, 1.0, 1.0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Taps_Library)->Unit(benchmark::kMicrosecond);

void BM_Taps_PlainKernel(benchmark::State& state) {
    const zb::S21Table table = zb::TXEmulation::GetS21(kLoss, kBaud, 50, 20);
    Taps library{};
    zb::TXEmulation::CalculateEmulationTaps(library.data(), table, kBaud, true, 100, 8, 1.0, 1.0);
    // The plain kernel must reproduce the library's taps exactly before it is timed, so the
    // printed ratio compares equal work.
    if (PlainKernelTaps(table, kBaud) != library) {
        state.SkipWithError("the plain kernel's taps differ from the library's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainKernelTaps(table, kBaud));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Taps_PlainKernel)->Unit(benchmark::kMicrosecond);

// The least-squares selection alone, on the 100 x 7 basis and 100 x 800 targets of the loss model.
void BM_MldivideMByNProd(benchmark::State& state) {
    namespace ml = MLDIVIDE_SCOPE;
    // There are 800 delays, 50 bins, 8 samples per UI and 7 taps, which gives 100-row column-major
    // matrices.
    const int n = 800, q = 50, r = 8, taps = 7;
    ml::emxArray_real_T* a = ml::emxCreate_real_T(2 * q, taps);
    ml::emxArray_real_T* b = ml::emxCreate_real_T(2 * q, n);
    ml::emxArray_real_T* x = ml::emxCreate_real_T(taps, 1);
    for (int t = 0; t < taps; ++t) {
        for (int k = 0; k < q; ++k) {
            const double angle = kTwoPi * k * t * r / n;
            a->data[k + t * 2 * q] = std::cos(angle);
            a->data[q + k + t * 2 * q] = -std::sin(angle);
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < q; ++k) {
            // The loss falls linearly in dB across the bins. With kLoss = 10, bin 0 gives 1 and
            // bin 49 gives 10^-0.49 ≈ 0.32.
            const double h = std::pow(10.0, -kLoss * (k / 50.0) / 20.0);
            const double theta = kTwoPi * (j + 1) * k / n;
            b->data[k + j * 2 * q] = h * std::cos(theta);
            b->data[q + k + j * 2 * q] = h * std::sin(theta);
        }
    }
    // The solver is initialised once before timing, so the set-up is not part of the measurement.
    ml::mldivide_M_by_N_prod_initialize();
    for (auto _ : state) {
        ml::mldivide_M_by_N_prod(a, b, x);
        benchmark::DoNotOptimize(x->data[0]);
    }
    ml::emxFree_real_T(&a);
    ml::emxFree_real_T(&b);
    ml::emxFree_real_T(&x);
}
BENCHMARK(BM_MldivideMByNProd)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Large blocks from the heap and kept there: otherwise each 640 KB array of a computation is
    // mapped and unmapped afresh, and the page faults make the times depend on what ran before.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // The high trim threshold keeps freed heap memory from being handed back between iterations.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ztbench::MedianReporter reporter;
    // Each ratio divides the medians of the two benchmarks' real times.
    reporter.AddRatio("S21, 8 channels over 16 executions of a kept plan", "BM_S21_Library8Channels",
                      "BM_S21_KeptPlan16Executions", ztbench::MedianReporter::RealTime);
    reporter.AddRatio("taps over the plain kernel", "BM_Taps_Library", "BM_Taps_PlainKernel",
                      ztbench::MedianReporter::RealTime);
    return ztbench::RunWithRatios(argc, argv, reporter);
}
