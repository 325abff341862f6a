#ifndef ZT_EMULATION_S21ESTIMATE_H
#define ZT_EMULATION_S21ESTIMATE_H

#include <functional>
#include <optional>

namespace ZT {
namespace BertAcquisitionManager {

// Observes the pair of transforms of each computed channel: before them, and after them with
// whether both succeeded.
struct S21EstimateObserver {
    std::function<void()> transformsStarted = [] {};
    std::function<void(bool)> transformsFinished = [](bool) {};
};

constexpr int kS21ResponseSamples = 16; // samples per channel in each response
constexpr int kS21Bins = 9;             // bins 0 .. 8, from 0 to half the sampling rate

// A coarse |S21| of `channels` channels from two 16-sample responses each (a, then b; channel c
// at 16 c): out[18 c + 2 k] = k * rate / 16 and out[18 c + 2 k + 1] = |A_k / B_k| for the spectra
// of the responses normalised to sum 1. A channel whose response sums to 0 is skipped and its
// entries keep their values. Answers whether a channel was computed, or nothing when a
// transform failed.
std::optional<bool> EstimateS21(int channels, const unsigned short* a, const unsigned short* b, double* out,
                                double rate, const S21EstimateObserver& observer = {});

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
