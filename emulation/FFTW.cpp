#include "emulation/FFTW.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// The FFT library's planner is process-wide and not re-entrant: every plan is made and destroyed
// under this mutex, and nothing else is locked while it is held. Executing a plan needs no lock.
std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

// The plans kept for the process, by size; guarded by PlannerMutex. Never destroyed: a thread may
// be executing one at any time, and the library is never cleaned up, since that would also
// invalidate the host's own single-precision plans. Held through a pointer so that the plans stay
// reachable to the end.
std::map<int, fftwf_plan>& KeptPlans() {
    static auto* plans = new std::map<int, fftwf_plan>();
    return *plans;
}

// Sizes beyond this many plan for each call, so that callers of many sizes cannot grow the set
// without bound.
constexpr size_t kKeptSizes = 16;

struct AlignedFree {
    void operator()(std::complex<float>* values) const {
        ::operator delete[](values, std::align_val_t(ForwardTransform::kAlignment));
    }
};
using AlignedValues = std::unique_ptr<std::complex<float>[], AlignedFree>;

AlignedValues Allocate(size_t count) {
    return AlignedValues(static_cast<std::complex<float>*>(::operator new[](
            sizeof(std::complex<float>) * count, std::align_val_t(ForwardTransform::kAlignment), std::nothrow)));
}

fftwf_complex* Cast(std::complex<float>* values) {
    // std::complex<float> has the FFT library's complex layout.
    return reinterpret_cast<fftwf_complex*>(values);
}

// Out of place and on aligned arrays, like every array Execute is given. The estimate planner
// does not touch the arrays.
fftwf_plan MakePlan(int count) {
    const AlignedValues in = Allocate(static_cast<size_t>(count));
    const AlignedValues out = Allocate(static_cast<size_t>(count));
    if (!in || !out) {
        return nullptr;
    }
    return fftwf_plan_dft_1d(count, Cast(in.get()), Cast(out.get()), FFTW_FORWARD, FFTW_ESTIMATE);
}

// The staging arrays of fft_ifft_Forward, per thread and reused; transforms longer than this many
// values stage in arrays of their own.
constexpr size_t kKeptStaging = size_t{1} << 14;

struct Staging {
    AlignedValues in, out;
    size_t capacity = 0;
};

} // namespace

ForwardTransform::ForwardTransform(int count) {
    if (count < 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(PlannerMutex());
    auto& kept = KeptPlans();
    const auto found = kept.find(count);
    if (found != kept.end()) {
        plan_ = found->second;
        kept_ = true;
        return;
    }
    fftwf_plan plan = MakePlan(count);
    if (plan != nullptr && kept.size() < kKeptSizes) {
        kept.emplace(count, plan);
        kept_ = true;
    }
    plan_ = plan;
}

ForwardTransform::~ForwardTransform() {
    if (plan_ != nullptr && !kept_) {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    }
}

void ForwardTransform::Execute(std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft(static_cast<fftwf_plan>(plan_), Cast(in), Cast(out));
}

bool fft_ifft_Forward(std::complex<double>* data, int count) {
    if (data == nullptr || count < 1) {
        return false;
    }
    const ForwardTransform transform(count);
    if (!transform.Valid()) {
        return false;
    }
    thread_local Staging kept;
    Staging own;
    const size_t size = static_cast<size_t>(count);
    Staging& staging = size <= kKeptStaging ? kept : own;
    if (staging.capacity < size) {
        staging.in = Allocate(size);
        staging.out = Allocate(size);
        staging.capacity = staging.in && staging.out ? size : 0;
        if (staging.capacity == 0) {
            return false;
        }
    }
    std::complex<float>* in = staging.in.get();
    std::complex<float>* out = staging.out.get();
    for (size_t i = 0; i < size; ++i) {
        in[i] = std::complex<float>(static_cast<float>(data[i].real()), static_cast<float>(data[i].imag()));
    }
    transform.Execute(in, out);
    for (size_t i = 0; i < size; ++i) {
        data[i] = std::complex<double>(out[i].real(), out[i].imag());
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
