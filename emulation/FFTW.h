#ifndef ZT_EMULATION_FFTW_H
#define ZT_EMULATION_FFTW_H

#include <complex>

namespace ZT {
namespace BertAcquisitionManager {

// Forward discrete Fourier transform of data[0 .. count-1] in place, unnormalised, computed in
// single precision: data[k] = sum_j x_j e^(-2 pi i j k / count). False, with data unchanged, for
// a null array, a count below 1 or a failed allocation. Calls from any thread are serialised
// around the FFT library's planner, which is not re-entrant.
bool fft_ifft_Forward(std::complex<double>* data, int count);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
