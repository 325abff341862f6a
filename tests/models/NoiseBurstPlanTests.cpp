// The noise burst search: which period a target lands on, the pattern that carries it and the
// requests that have no period.

#include "models/operations/NoiseBurstPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ZT::BertAcquisitionManager::PlanNoiseBurst;

// Non-finite inputs, each of which must be refused below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The request is 1000 throughout unless a row says otherwise, so the target equals the rate.
struct Row {
    const char* name;
    double noiseLineRate;
    double requested;
    int period;
    uint64_t firstWord;
    int secondByte;
    double obtained;
};

// The target is noiseLineRate * 1000 / requested and the period is the candidate nearest it, the
// shorter on a tie; candidates are 8, 16, 32, 64 and multiples of 64 up to 16384. obtained is
// noiseLineRate * 1000 / period, e.g. 25 * 1000 / 256 = 97.65625.
TEST(NoiseBurstPlan, PeriodPatternAndObtainedRate) {
    // firstWord repeats an 0xF nibble once per period bits within 64 bits (every 8 for period 8,
    // every 16 for 16) and holds one for periods of 64 or more, where secondByte is period / 64 -
    // 1: 128 gives 1, 256 gives 3, 16384 gives 255.
    const Row rows[] = {
        {"below the smallest period", 5.0, 1000.0, 8, 0xF0F0F0F0F0F0F0F0, 0, 625.0},
        {"tie 16 and 32 keeps 16", 24.0, 1000.0, 16, 0xF000F000F000F000, 0, 1500.0},
        {"32", 32.0, 1000.0, 32, 0xF0000000F0000000, 0, 1000.0},
        {"64 has no second byte", 64.0, 1000.0, 64, 0xF000000000000000, 0, 1000.0},
        {"tie 64 and 128 keeps 64", 96.0, 1000.0, 64, 0xF000000000000000, 0, 1500.0},
        {"100 is nearer 128 than 64", 100.0, 1000.0, 128, 0xF000000000000000, 1, 781.25},
        {"tie 128 and 192 keeps 128", 160.0, 1000.0, 128, 0xF000000000000000, 1, 1250.0},
        {"25 GBd at 100 MHz", 25.0, 100.0, 256, 0xF000000000000000, 3, 97.65625},
        {"26.5625 GBd at 100 MHz", 26.5625, 100.0, 256, 0xF000000000000000, 3, 103.759765625},
        {"25.78125 GBd at 100 MHz", 25.78125, 100.0, 256, 0xF000000000000000, 3, 100.7080078125},
        {"tie 8 and 16 keeps 8", 12.0, 1000.0, 8, 0xF0F0F0F0F0F0F0F0, 0, 1500.0},
        {"the longest period", 16384.0, 1000.0, 16384, 0xF000000000000000, 255, 1000.0},
        {"just within reach of the longest", 32767.0, 1000.0, 16384, 0xF000000000000000, 255, 1999.93896484375},
    };
    for (const Row& row : rows) {
        const auto burst = PlanNoiseBurst(row.noiseLineRate, row.requested);
        ASSERT_TRUE(burst.has_value()) << row.name;
        EXPECT_EQ(burst->period, row.period) << row.name;
        EXPECT_EQ(burst->firstWord, row.firstWord) << row.name;
        EXPECT_EQ(burst->secondByte, row.secondByte) << row.name;
        EXPECT_DOUBLE_EQ(burst->obtained, row.obtained) << row.name;
    }
}

// Refused when either input is zero, negative or not finite, or when the target reaches 32768,
// twice the longest period: 40 * 1000 / 1 = 40000 and 32768 are out of reach, while 32767 above
// still lands on 16384.
TEST(NoiseBurstPlan, NoPeriodIsRefused) {
    const struct {
        const char* name;
        double noiseLineRate;
        double requested;
    } rows[] = {
        {"request 0", 25.0, 0.0},
        {"negative request", 25.0, -1.0},
        {"negative request that would land on a period", -25.0, -100.0},
        {"request not a number", 25.0, kNaN},
        {"infinite request", 25.0, kInf},
        {"target 40000", 40.0, 1.0},
        {"target 32768", 32768.0, 1000.0},
        {"target -16376", -16376.0, 1000.0},
        {"line rate not a number", kNaN, 100.0},
        {"infinite line rate", kInf, 100.0},
        {"no noise line rate", 0.0, 1000.0},
        {"negative line rate within reach of a period", -16375.0, 1000.0},
        {"negative line rate", -25.0, 100.0},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(PlanNoiseBurst(row.noiseLineRate, row.requested).has_value()) << row.name;
    }
}

} // namespace
