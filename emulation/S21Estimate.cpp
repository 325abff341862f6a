#include "emulation/S21Estimate.h"

#include "emulation/FFTW.h"

#include <cmath>
#include <complex>

namespace ZT {
namespace BertAcquisitionManager {

std::optional<bool> EstimateS21(int channels, const unsigned short* a, const unsigned short* b, double* out,
                                double rate, const S21EstimateObserver& observer) {
    const double step = rate * 0.0625;
    bool computed = false;
    // Planned on the first computed channel: a call that skips every channel transforms nothing.
    std::optional<ForwardTransform> transform;
    alignas(ForwardTransform::kAlignment) std::complex<float> x[kS21ResponseSamples];
    alignas(ForwardTransform::kAlignment) std::complex<float> y[kS21ResponseSamples];
    alignas(ForwardTransform::kAlignment) std::complex<float> spectrumX[kS21ResponseSamples];
    alignas(ForwardTransform::kAlignment) std::complex<float> spectrumY[kS21ResponseSamples];
    for (int c = 0; c < channels; ++c) {
        const unsigned short* first = a + static_cast<long>(kS21ResponseSamples) * c;
        const unsigned short* second = b + static_cast<long>(kS21ResponseSamples) * c;
        // Sixteen 16-bit samples sum exactly in an integer, as they would in double.
        unsigned totalA = 0;
        unsigned totalB = 0;
        for (int i = 0; i < kS21ResponseSamples; ++i) {
            totalA += first[i];
            totalB += second[i];
        }
        if (totalA == 0 || totalB == 0) {
            continue;
        }
        const double sumA = totalA;
        const double sumB = totalB;
        // Normalised in double precision, transformed in single.
        for (int i = 0; i < kS21ResponseSamples; ++i) {
            x[i] = static_cast<float>(first[i] / sumA);
            y[i] = static_cast<float>(second[i] / sumB);
        }
        observer.transformsStarted();
        if (!transform) {
            transform.emplace(kS21ResponseSamples);
        }
        const bool transformed = transform->Valid();
        if (transformed) {
            transform->Execute(x, spectrumX);
            transform->Execute(y, spectrumY);
        }
        observer.transformsFinished(transformed);
        if (!transformed) {
            return std::nullopt;
        }
        computed = true;
        double* channel = out + static_cast<long>(2 * kS21Bins) * c;
        for (int k = 0; k < kS21Bins; ++k) {
            // |X / Y| as sqrt(|X|^2 / |Y|^2): squares of single-precision values neither overflow
            // nor underflow in double. A zero bin of Y gives an infinite or NaN ratio.
            const double xr = spectrumX[k].real(), xi = spectrumX[k].imag();
            const double yr = spectrumY[k].real(), yi = spectrumY[k].imag();
            channel[2 * k] = k * step;
            channel[2 * k + 1] = std::sqrt((xr * xr + xi * xi) / (yr * yr + yi * yi));
        }
    }
    return computed;
}

} // namespace BertAcquisitionManager
} // namespace ZT
