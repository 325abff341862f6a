#ifndef ZT_MODELS_OPERATIONS_NOISEBURSTPLAN_H
#define ZT_MODELS_OPERATIONS_NOISEBURSTPLAN_H

// Turning a requested noise burst rate into the burst period and the noise user pattern that
// produce it. Pure: the caller hands in the noise line rate.

#include <cstdint>
#include <optional>

namespace ZT {
namespace BertAcquisitionManager {

// A burst of four ones every `period` unit intervals, as the noise user pattern carries it: the
// first word and, above 64 bits, the number of further 64-bit words in the second byte. The first
// byte is always 1 and the second word always 0.
struct NoiseBurst {
    int32_t period;
    uint64_t firstWord;
    uint8_t secondByte;
    double obtained; // the burst rate the period gives, in the unit of the request
};

constexpr uint8_t kNoiseBurstFirstByte = 1;

// The period nearest to T = 1000 x noise line rate / requested rate among 8, 16, 32, 64 and the
// multiples of 64 from 128 to 16384; ties keep the smaller. Nothing when the request or the noise
// line rate is not a positive finite number, or no period lies within 16384 of T (T of 32768 or
// more).
std::optional<NoiseBurst> PlanNoiseBurst(double noiseLineRate, double requested);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
