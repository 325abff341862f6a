#include "emulation/FFTW.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// The FFT library's planner is process-wide and not re-entrant. Held from planning to the last
// free and innermost: nothing else is locked while it is held.
std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Plans, executes and destroys one transform of `values` (std::complex<float> has the FFT
// library's complex layout). False when a buffer or the plan cannot be had.
bool Transform(std::vector<std::complex<float>>& values) {
    const int count = static_cast<int>(values.size());
    const size_t bytes = sizeof(fftwf_complex) * values.size();
    std::lock_guard<std::mutex> lock(PlannerMutex());
    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(bytes));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(bytes));
    fftwf_plan plan = nullptr;
    if (in != nullptr && out != nullptr) {
        plan = fftwf_plan_dft_1d(count, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    if (plan != nullptr) {
        std::memcpy(in, values.data(), bytes);
        fftwf_execute(plan);
        std::memcpy(static_cast<void*>(values.data()), out, bytes);
        // Only this call's own plan goes: cleaning the library up would also invalidate the
        // plans of the host's own single-precision transforms.
        fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(out);
    return plan != nullptr;
}

} // namespace

bool fft_ifft_Forward(std::complex<double>* data, int count) {
    if (data == nullptr || count < 1) {
        return false;
    }
    std::vector<std::complex<float>> values;
    try {
        values.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        values[i] = std::complex<float>(static_cast<float>(data[i].real()), static_cast<float>(data[i].imag()));
    }
    if (!Transform(values)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        data[i] = std::complex<double>(values[i].real(), values[i].imag());
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
