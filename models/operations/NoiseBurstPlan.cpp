#include "models/operations/NoiseBurstPlan.h"

#include <cmath>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int32_t kLongestPeriod = 16384;
constexpr int32_t kWordBits = 64;
constexpr uint64_t kBurstOnes = 0xF; // four ones at the head of each period

// 8, 16, 32, 64, then every multiple of 64 from 128 on, in the order they are tried.
const std::vector<int32_t>& Periods() {
    static const std::vector<int32_t> periods = [] {
        std::vector<int32_t> p{8, 16, 32, 64};
        for (int32_t q = 2 * kWordBits; q <= kLongestPeriod; q += kWordBits) {
            p.push_back(q);
        }
        return p;
    }();
    return periods;
}

// One period's group repeated across the word: the four ones lead each group.
uint64_t FirstWord(int32_t period) {
    if (period >= kWordBits) {
        return kBurstOnes << (kWordBits - 4);
    }
    const uint64_t group = kBurstOnes << (period - 4);
    uint64_t word = 0;
    for (int32_t shift = 0; shift < kWordBits; shift += period) {
        word |= group << shift;
    }
    return word;
}

} // namespace

std::optional<NoiseBurst> PlanNoiseBurst(double noiseLineRate, double requested) {
    // A negative request would otherwise come out as a positive burst; without a noise line
    // rate every request would land on the shortest period and obtain a rate of 0.
    if (!std::isfinite(requested) || requested <= 0.0 || !std::isfinite(noiseLineRate) || noiseLineRate <= 0.0) {
        return std::nullopt;
    }
    const double target = 1000.0 * noiseLineRate / requested;
    double best = static_cast<double>(kLongestPeriod);
    int32_t period = 0;
    for (int32_t candidate : Periods()) {
        const double distance = std::fabs(target - candidate);
        if (distance < best) { // a NaN distance never wins
            best = distance;
            period = candidate;
        }
    }
    if (period == 0) {
        return std::nullopt;
    }
    NoiseBurst burst;
    burst.period = period;
    burst.firstWord = FirstWord(period);
    burst.secondByte = period > kWordBits ? static_cast<uint8_t>(period / kWordBits - 1) : 0;
    burst.obtained = 1000.0 * noiseLineRate / period;
    return burst;
}

} // namespace BertAcquisitionManager
} // namespace ZT
