#include "emulation/S21Estimate.h"

#include "emulation/FFTW.h"

#include <complex>

namespace ZT {
namespace BertAcquisitionManager {

std::optional<bool> EstimateS21(int channels, const unsigned short* a, const unsigned short* b, double* out,
                                double rate, const S21EstimateObserver& observer) {
    const double step = rate * 0.0625;
    bool computed = false;
    for (int c = 0; c < channels; ++c) {
        const unsigned short* first = a + static_cast<long>(kS21ResponseSamples) * c;
        const unsigned short* second = b + static_cast<long>(kS21ResponseSamples) * c;
        double sumA = 0.0;
        double sumB = 0.0;
        for (int i = 0; i < kS21ResponseSamples; ++i) {
            sumA += first[i];
            sumB += second[i];
        }
        if (sumA == 0.0 || sumB == 0.0) {
            continue;
        }
        std::complex<double> x[kS21ResponseSamples];
        std::complex<double> y[kS21ResponseSamples];
        for (int i = 0; i < kS21ResponseSamples; ++i) {
            x[i] = first[i] / sumA;
            y[i] = second[i] / sumB;
        }
        observer.transformsStarted();
        bool transformed = fft_ifft_Forward(x, kS21ResponseSamples);
        if (transformed) {
            transformed = fft_ifft_Forward(y, kS21ResponseSamples);
        }
        observer.transformsFinished(transformed);
        if (!transformed) {
            return std::nullopt;
        }
        computed = true;
        double* channel = out + static_cast<long>(2 * kS21Bins) * c;
        for (int k = 0; k < kS21Bins; ++k) {
            channel[2 * k] = k * step;
            // A zero bin of the second spectrum gives an infinite or NaN ratio.
            channel[2 * k + 1] = std::abs(x[k] / y[k]);
        }
    }
    return computed;
}

} // namespace BertAcquisitionManager
} // namespace ZT
