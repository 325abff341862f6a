#ifndef ZT_EMULATION_FFTW_H
#define ZT_EMULATION_FFTW_H

#include <complex>
#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

// Forward discrete Fourier transform of data[0 .. count-1] in place, unnormalised, computed in
// single precision: data[k] = sum_j x_j e^(-2 pi i j k / count). False, with data unchanged, for
// a null array, a count below 1 or a failed allocation. Safe from any thread.
bool fft_ifft_Forward(std::complex<double>* data, int count);

// The single-precision forward transform of one size, planned once for the process and
// executable from any thread at once on arrays of its own. Planning is serialised across the
// process, because the FFT library's planner is not re-entrant.
class ForwardTransform {
public:
    // Arrays passed to Execute must be aligned to this.
    static constexpr std::size_t kAlignment = 64;

    explicit ForwardTransform(int count);
    ForwardTransform(const ForwardTransform&) = delete;
    ForwardTransform& operator=(const ForwardTransform&) = delete;
    ~ForwardTransform();

    // False when no plan could be had for this size.
    bool Valid() const { return plan_ != nullptr; }

    // out = the transform of in: `count` values each, two distinct arrays aligned to kAlignment.
    void Execute(std::complex<float>* in, std::complex<float>* out) const;

private:
    void* plan_ = nullptr;
    bool kept_ = false; // false: a plan of its own, destroyed with this object
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
