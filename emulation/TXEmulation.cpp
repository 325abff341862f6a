#include "emulation/TXEmulation.h"

#include "core/IBert.h"
#include "emulation/FFTW.h"
#include "emulation/interp_Sparam.h"
#include "emulation/LinearAlgebra.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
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

using ZT::Numerics::kTileWidth;

// The channel's response on the grid's first `bins` bins, advanced by each candidate delay: column
// j is advanced by j + 1 samples (times the delay factor), real parts over imaginary parts.
class DelayedChannel {
public:
    DelayedChannel(const std::vector<INTERP_SPARAM_SCOPE::creal_T>& h, const std::vector<double>& grid, int bins,
                   int samples, double spanFactor, double delayFactor)
        : h_(h), grid_(grid), bins_(bins), samples_(samples), delayFactor_(delayFactor) {
        // The angle of bin b at delay d is 2 pi d b (span * delay factor) / samples: with a whole
        // factor it is one of `samples` angles, 2 pi a / samples.
        const double factor = spanFactor * delayFactor;
        if (!(std::fabs(factor) <= kLargestWholeFactor) || factor != std::floor(factor)) {
            return;
        }
        const long long whole = static_cast<long long>(factor) % samples;
        step_ = whole < 0 ? whole + samples : whole;
        cosine_.resize(samples);
        sine_.resize(samples);
        for (int a = 0; a < samples; ++a) {
            const double angle = kTwoPi * a / samples;
            cosine_[a] = std::cos(angle);
            sine_[a] = std::sin(angle);
        }
        // Each exact angle is within a few roundings of the true one, relative to its size, and
        // every sine and cosine within an ulp: so are the two forms of an entry, relative to |h|.
        const double largest = std::fabs(((samples * kTwoPi) * delayFactor) * grid[bins - 1]);
        perturbation_ = 4.0 * std::numeric_limits<double>::epsilon() * (largest + 8.0) * 1.4142135623730951;
    }

    bool Reducible() const { return !cosine_.empty(); }
    double Perturbation() const { return perturbation_; }

    // The entries as the grid gives them: one sine and cosine per entry.
    void Exact(const int* columns, int count, double* tile) const {
        Clear(count, tile);
        for (int c = 0; c < count; ++c) {
            const double delay = columns[c] + 1;
            for (int b = 0; b < bins_; ++b) {
                const double theta = ((delay * kTwoPi) * delayFactor_) * grid_[b];
                Set(b, c, std::cos(theta), std::sin(theta), tile);
            }
        }
    }

    // The same entries from the angles' table, when Reducible: within Perturbation of Exact.
    void Reduced(const int* columns, int count, double* tile) const {
        Clear(count, tile);
        for (int c = 0; c < count; ++c) {
            const long long delay = columns[c] + 1;
            const int step = static_cast<int>(step_ * (delay % samples_) % samples_);
            int angle = 0;
            for (int b = 0; b < bins_; ++b) {
                Set(b, c, cosine_[angle], sine_[angle], tile);
                angle += step;
                if (angle >= samples_) {
                    angle -= samples_;
                }
            }
        }
    }

private:
    // Beyond this the angles' table would not save sines and cosines, and the exact angles would
    // drift too far from it.
    static constexpr double kLargestWholeFactor = 1 << 20;

    void Clear(int count, double* tile) const {
        if (count < kTileWidth) {
            std::fill(tile, tile + static_cast<long>(2 * bins_) * kTileWidth, 0.0);
        }
    }
    // h_b e^(i theta): the real part in row b, the imaginary part in row bins + b.
    void Set(int b, int c, double cosine, double sine, double* tile) const {
        tile[static_cast<long>(b) * kTileWidth + c] = h_[b].re * cosine - h_[b].im * sine;
        tile[static_cast<long>(bins_ + b) * kTileWidth + c] = h_[b].re * sine + h_[b].im * cosine;
    }

    const std::vector<INTERP_SPARAM_SCOPE::creal_T>& h_;
    const std::vector<double>& grid_;
    int bins_;
    int samples_;
    double delayFactor_;
    long long step_ = 0;
    std::vector<double> cosine_, sine_;
    double perturbation_ = 0.0;
};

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

    // Column t: the response of a unit tap t UIs late, real parts over imaginary parts.
    const int rows = 2 * q;
    std::vector<double> basis(static_cast<size_t>(rows) * kEmulationTaps);
    std::vector<std::complex<double>> impulse(n);
    for (int t = 0; t < kEmulationTaps; ++t) {
        std::fill(impulse.begin(), impulse.end(), std::complex<double>(0.0, 0.0));
        impulse[static_cast<size_t>(t) * samplesPerUi] = 1.0;
        if (!fft_ifft_Forward(impulse.data(), n)) {
            return std::nullopt;
        }
        for (int b = 0; b < q; ++b) {
            basis[b + static_cast<size_t>(t) * rows] = impulse[b].real();
            basis[q + b + static_cast<size_t>(t) * rows] = impulse[b].imag();
        }
    }

    // The least-squares taps for every delay of the channel, and the delay that fits best.
    const ZT::Numerics::ColumnFits fits(basis.data(), rows, kEmulationTaps);
    const DelayedChannel channel(h, grid, q, n, spanFactor, delayFactor);
    const ZT::Numerics::TileTargets exact = [&channel](const int* columns, int count, double* tile) {
        channel.Exact(columns, count, tile);
    };
    ZT::Numerics::BestColumn best;
    if (channel.Reducible()) {
        best = ZT::Numerics::ScreenColumns(
                fits, n,
                [&channel](const int* columns, int count, double* tile) { channel.Reduced(columns, count, tile); },
                channel.Perturbation(), exact);
    } else {
        best = ZT::Numerics::SearchColumns(n, rows, kEmulationTaps, exact,
                                           [&fits](const int*, int, double* tile, double* x, double* norm,
                                                   double* residual) { fits.Fit(tile, x, norm, residual); });
    }

    EmulationFit fit;
    std::copy(best.solution.begin(), best.solution.end(), fit.weights);
    fit.delay = best.index + 1;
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
