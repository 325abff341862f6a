#include "emulation/TXEmulation.h"

#include "core/IBert.h"
#include "emulation/FFTW.h"
#include "emulation/interp_Sparam.h"
#include "emulation/mldivide.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

// Transmitter taps that emulate a channel given by a loss at Nyquist or by an S-parameter file.

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// What the instrument operations ask of the computation: 100 UIs at 8 samples each, the grid
// spanning the sampling rate, delays in whole samples; the loss model at 50 points per baud
// over 20 baud.
constexpr int kUiCount = 100;
constexpr int kSamplesPerUi = 8;
constexpr double kSpanFactor = 1.0;
constexpr double kDelayFactor = 1.0;
constexpr int kLossPointsPerBaud = 50;
constexpr int kLossSamplesPerUi = 20;

// The interpolation needs ten samples to fit its line towards 0 Hz, two to interpolate at all.
constexpr size_t kSamplesForLowFit = 10;
constexpr size_t kSamplesForInterpolation = 2;

struct RecordFree {
    void operator()(MLDIVIDE_SCOPE::emxArray_real_T* record) const { MLDIVIDE_SCOPE::emxFree_real_T(&record); }
};
using Record = std::unique_ptr<MLDIVIDE_SCOPE::emxArray_real_T, RecordFree>;

double& At(const Record& matrix, int row, int column) {
    return matrix->data[row + static_cast<long>(column) * matrix->size[0]];
}

} // namespace

S21Table TXEmulation::GetS21(double loss, double baud, int pointsPerBaud, int samplesPerUi) {
    S21Table table;
    const long long count = static_cast<long long>(pointsPerBaud) * samplesPerUi;
    if (count <= 0) {
        return table;
    }
    const double slope = -loss / (0.5 * baud); // dB per Hz
    const double step = (1.0 / ((1.0 / baud) / samplesPerUi)) / static_cast<double>(count);
    for (long long i = 0; i < count; ++i) {
        const double f = static_cast<double>(i) * step;
        table[f] = {std::pow(10.0, slope * f / 20.0), 0.0};
    }
    return table;
}

std::optional<TXEmulation::EmulationFit> TXEmulation::FitEmulationTaps(const S21Table& table, double baud,
                                                                       int uiCount, int samplesPerUi,
                                                                       double spanFactor, double delayFactor) {
    // Tap t sits at sample t * samplesPerUi of the grid.
    if (uiCount < kEmulationTaps || samplesPerUi < 1 || static_cast<long long>(uiCount) * samplesPerUi > INT_MAX) {
        return std::nullopt;
    }
    const int n = uiCount * samplesPerUi;
    const int half = n / 2;
    const double fs = 1.0 / ((1.0 / baud) / samplesPerUi);

    std::vector<double> grid(n);
    for (int i = 0; i < n; ++i) {
        grid[i] = i * spanFactor / n;
    }
    std::vector<double> frequencies, magnitudes;
    for (const auto& entry : table) {
        frequencies.push_back(entry.first / fs);
        magnitudes.push_back(std::abs(entry.second)); // the phase of the channel is not used
    }
    const size_t needed =
            !frequencies.empty() && frequencies[0] > 0.0 ? kSamplesForLowFit : kSamplesForInterpolation;
    if (frequencies.size() < needed) {
        return std::nullopt;
    }
    // The bins below the Nyquist frequency baud / 2.
    const double bins = std::round((baud / fs) * 0.5 / (grid[1] - grid[0]));
    if (!(bins >= 1.0 && bins <= half)) {
        return std::nullopt;
    }
    const int q = static_cast<int>(bins);

    INTERP_SPARAM_SCOPE::rt_InitInfAndNaN(sizeof(double));
    std::vector<INTERP_SPARAM_SCOPE::creal_T> h(half);
    INTERP_SPARAM_SCOPE::interp_Sparam_std(magnitudes.data(), frequencies.data(), static_cast<int>(magnitudes.size()),
                                           grid.data(), half, h.data());

    // Column j: the channel advanced by j + 1 samples, real parts over imaginary parts.
    Record target(MLDIVIDE_SCOPE::emxCreate_real_T(2 * q, n));
    for (int j = 0; j < n; ++j) {
        const double delay = j + 1;
        for (int b = 0; b < q; ++b) {
            const double theta = ((delay * kTwoPi) * delayFactor) * grid[b];
            const double c = std::cos(theta);
            const double s = std::sin(theta);
            At(target, b, j) = h[b].re * c - h[b].im * s;
            At(target, q + b, j) = h[b].re * s + h[b].im * c;
        }
    }
    // Column t: the response of a unit tap t UIs late.
    Record basis(MLDIVIDE_SCOPE::emxCreate_real_T(2 * q, kEmulationTaps));
    std::vector<std::complex<double>> impulse(n);
    for (int t = 0; t < kEmulationTaps; ++t) {
        std::fill(impulse.begin(), impulse.end(), std::complex<double>(0.0, 0.0));
        impulse[static_cast<size_t>(t) * samplesPerUi] = 1.0;
        if (!fft_ifft_Forward(impulse.data(), n)) {
            return std::nullopt;
        }
        for (int b = 0; b < q; ++b) {
            At(basis, b, t) = impulse[b].real();
            At(basis, q + b, t) = impulse[b].imag();
        }
    }

    Record solution(MLDIVIDE_SCOPE::emxCreate_real_T(kEmulationTaps, 1));
    MLDIVIDE_SCOPE::mldivide_M_by_N_prod_initialize();
    const int column = MLDIVIDE_SCOPE::mldivide_M_by_N_prod_column(basis.get(), target.get(), solution.get());
    MLDIVIDE_SCOPE::mldivide_M_by_N_prod_terminate();

    EmulationFit fit;
    std::copy(solution->data, solution->data + kEmulationTaps, fit.weights);
    fit.delay = column + 1;
    return fit;
}

bool TXEmulation::CalculateEmulationTaps(int* taps, S21Table table, double baud, bool compute, int uiCount,
                                         int samplesPerUi, double spanFactor, double delayFactor) {
    if (!compute) {
        return true;
    }
    if (taps == nullptr) {
        return false;
    }
    const std::optional<EmulationFit> fit =
            FitEmulationTaps(table, baud, uiCount, samplesPerUi, spanFactor, delayFactor);
    if (!fit) {
        return false;
    }
    double sum = 0.0;
    for (int t = 0; t < kEmulationTaps; ++t) {
        sum += std::fabs(fit->weights[t]);
    }
    // Nothing to normalise by: no taps rather than divided-by-zero ones.
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        return false;
    }
    for (int t = 0; t < kEmulationTaps; ++t) {
        taps[t] = static_cast<int>(std::lround(1000.0 * fit->weights[t] / sum));
    }
    return true;
}

namespace {

// The taps for a table at the active line rate, or false (status 1) when there is nothing to fit.
bool TapsForTable(int* taps, const S21Table& table, double lineRate) {
    const double baud = 1e9 * lineRate;
    if (!std::isfinite(baud) || !(baud > 0.0) || table.empty()) {
        return false;
    }
    return TXEmulation::CalculateEmulationTaps(taps, table, baud, true, kUiCount, kSamplesPerUi, kSpanFactor,
                                               kDelayFactor);
}

} // namespace

bool IBert::GetTapsFromLossAtNyquist(int* taps, double loss) {
    errorStatus = kStatusFailed;
    if (activeConfig.tapsMode != _7TAPS) {
        return Refuse();
    }
    if (!std::isfinite(loss)) {
        return false;
    }
    const double baud = 1e9 * activeConfig.lineRate;
    return TapsForTable(taps, TXEmulation::GetS21(loss, baud, kLossPointsPerBaud, kLossSamplesPerUi),
                        activeConfig.lineRate);
}

bool IBert::GetTapsFromSParams(int* taps, char* path) {
    errorStatus = kStatusFailed;
    if (activeConfig.tapsMode != _7TAPS) {
        return Refuse();
    }
    S21Table table;
    if (!TXEmulation::LoadS21(path, table, false)) {
        return false;
    }
    return TapsForTable(taps, table, activeConfig.lineRate);
}

} // namespace BertAcquisitionManager
} // namespace ZT
