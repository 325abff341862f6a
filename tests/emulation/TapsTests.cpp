// Transmitter emulation taps: the loss model, channels whose taps are known in closed form, the
// taps mode and line rate they need, and the tables and parameters they refuse.
#include "emulation/TXEmulation.h"
#include "tests/emulation/TempFiles.h"
#include "tests/emulation/EmulationModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace zb = ZT::BertAcquisitionManager;
using zb::S21Table;
using zb::TXEmulation;
using Taps = std::vector<int>;

using zttest::ChannelFile;
using zttest::ThreeTapMagnitude;
using TapsBert = zttest::TapsModel;
// The line rate and baud are taken from the shared emulation models, so these tests agree with the
// model device.
constexpr double kLineRate = zttest::kEmulationLineRate;
constexpr double kBaud = zttest::kEmulationBaud;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Seven taps preset to 4242, so a call that fails can be checked for leaving every tap unchanged.
const Taps kUntouched(7, 4242);

// Taps are per mille, so a normalised set has absolute values summing to about 1000.
int AbsoluteSum(const Taps& taps) {
    int sum = 0;
    for (int t : taps) sum += std::abs(t);
    return sum;
}

// Where `pattern` sits in `taps` within `tolerance`, every other tap within it of 0; -1 if nowhere.
int Find(const Taps& taps, const Taps& pattern, int tolerance) {
    // Tries each shift at which the whole pattern fits and returns the first that matches. For
    // example, {0, -100, 800, -100, 0, 0, 0} with pattern {-100, 800, -100} gives 1. A pattern
    // longer than taps gives -1 because the loop never runs.
    for (size_t shift = 0; shift + pattern.size() <= taps.size(); ++shift) {
        bool match = true;
        for (size_t t = 0; t < taps.size(); ++t) {
            const bool inside = t >= shift && t < shift + pattern.size();
            const int expected = inside ? pattern[t - shift] : 0;
            // A single miss leaves match false for that shift; the loop does not exit early.
            match = match && std::abs(taps[t] - expected) <= tolerance;
        }
        if (match) return static_cast<int>(shift);
    }
    return -1;
}

TEST(LossModel, LinearLossInDecibels) {
    const double loss = 12.0;
    // 50 bins per baud times 20 gives 1000 entries spaced baud / 50 apart, with purely real
    // values.
    const S21Table table = TXEmulation::GetS21(loss, kBaud, 50, 20);
    ASSERT_EQ(table.size(), 1000u);
    int i = 0;
    for (const auto& entry : table) {
        EXPECT_NEAR(entry.first, i * kBaud / 50, 1e-6 * kBaud / 50) << i;
        EXPECT_EQ(entry.second.imag(), 0.0);
        ++i;
    }
    EXPECT_EQ(table.begin()->second.real(), 1.0);
    // Entry 25 lies at 25 * baud / 50 = baud / 2, where the magnitude is the loss converted from
    // decibels; entry 0 is exactly 1.
    EXPECT_NEAR(std::next(table.begin(), 25)->second.real(), std::pow(10.0, -loss / 20), 1e-12);
    // A zero or negative bin count, or zero repetitions, yields an empty table.
    for (auto counts : {std::pair<int, int>{0, 20}, {-1, 20}, {50, 0}}) {
        EXPECT_TRUE(TXEmulation::GetS21(loss, kBaud, counts.first, counts.second).empty());
    }
}

TEST(EmulationTaps, NoLossIsOneTap) {
    TapsBert device;
    Taps taps = kUntouched;
    // With no loss, all 1000 per mille go to a single tap and the other six are 0.
    ASSERT_TRUE(device.GetTapsFromLossAtNyquist(taps.data(), 0.0));
    int nonZero = 0;
    for (int t : taps) {
        if (t != 0) {
            ++nonZero;
            EXPECT_EQ(t, 1000);
        }
    }
    EXPECT_EQ(nonZero, 1);
}

TEST(EmulationTaps, ThreeTapChannelFromAFile) {
    zttest::TempFiles files;
    struct Case {
        const char* name;
        double from, to;
        int tolerance;
    } cases[] = {
            {"from 0 Hz to 4 baud", 0.0, 4 * kBaud, 1},
            // Below the first and above the last sample the line fits take over.
            {"from above 0 Hz to below the grid's end", kBaud / 100, 3.5 * kBaud, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file samples ThreeTapMagnitude from c.from to c.to in steps of baud / 100. The
        // second case needs a looser tolerance because its ends are extrapolated.
        const std::string path = files.Write(ChannelFile(c.from, c.to, kBaud / 100, ThreeTapMagnitude));
        TapsBert device;
        Taps taps = kUntouched;
        // The device interface takes a non-const char*.
        ASSERT_TRUE(device.GetTapsFromSParams(taps.data(), const_cast<char*>(path.c_str())));
        EXPECT_GE(Find(taps, {-100, 800, -100}, c.tolerance), 0) << ::testing::PrintToString(taps);
    }
}

TEST(EmulationTaps, PerMilleSumsAndSigns) {
    // A negative loss must also normalise to about 1000 per mille.
    for (double loss : {3.0, 10.0, 20.0, -2.0}) {
        SCOPED_TRACE(loss);
        TapsBert device;
        Taps taps = kUntouched;
        ASSERT_TRUE(device.GetTapsFromLossAtNyquist(taps.data(), loss));
        EXPECT_NEAR(AbsoluteSum(taps), 1000, 3);
    }
    // Five symmetric taps (0.05, -0.15, 0.6, -0.15, 0.05): both signs come back.
    zttest::TempFiles files;
    const std::string path = files.Write(ChannelFile(0.0, 4 * kBaud, kBaud / 100, [](double f) {
        // With w = 2 pi f / baud, each cosine term splits evenly between the taps at ±1 and ±2
        // symbols: 0.3 / 2 = 0.15 and 0.1 / 2 = 0.05, around a centre of 0.6.
        const double w = 6.283185307179586 * f / kBaud;
        return 0.6 - 0.3 * std::cos(w) + 0.1 * std::cos(2 * w);
    }));
    TapsBert device;
    Taps taps = kUntouched;
    ASSERT_TRUE(device.GetTapsFromSParams(taps.data(), const_cast<char*>(path.c_str())));
    EXPECT_GE(Find(taps, {50, -150, 600, -150, 50}, 2), 0) << ::testing::PrintToString(taps);
}

TEST(EmulationTaps, Refusals) {
    zttest::TempFiles files;
    const std::string commentsOnly = files.Write("! nothing\n# GHz S MA R 50\n");
    // From baud / 10 to 0.9 baud in steps of baud / 10 gives nine samples, none of them at 0 Hz.
    const std::string nineAboveZero = files.Write(ChannelFile(kBaud / 10, 0.9 * kBaud, kBaud / 10, ThreeTapMagnitude));
    const std::string oneAtZero = files.Write("# Hz S MA R 50\n0 0 0 1 0 0 0 0 0\n");
    const std::string good = files.Write(ChannelFile(0.0, 4 * kBaud, kBaud / 100, ThreeTapMagnitude));
    const std::string missing = files.Missing();
    struct Case {
        const char* name;
        zb::IBERT_TAPSMODE mode;
        double lineRate;
        const std::string* path; // null: from the loss
        double loss;
        int32_t status;
    } cases[] = {
            {"3 taps, loss", zb::_3TAPS, kLineRate, nullptr, 10, 8},
            {"11 taps, file", zb::_11TAPS, kLineRate, &good, 0, 8},
            {"21 taps, loss", zb::_21TAPS, kLineRate, nullptr, 10, 8},
            {"10 taps, file", zb::_10TAPS, kLineRate, &good, 0, 8},
            {"comments only", zb::_7TAPS, kLineRate, &commentsOnly, 0, 1},
            {"missing file", zb::_7TAPS, kLineRate, &missing, 0, 1},
            {"nine samples from above 0 Hz", zb::_7TAPS, kLineRate, &nineAboveZero, 0, 1},
            {"one sample", zb::_7TAPS, kLineRate, &oneAtZero, 0, 1},
            {"line rate 0, loss", zb::_7TAPS, 0.0, nullptr, 10, 1},
            {"line rate 0, file", zb::_7TAPS, 0.0, &good, 0, 1},
            {"negative line rate", zb::_7TAPS, -26.0, nullptr, 10, 1},
            {"NaN line rate", zb::_7TAPS, kNaN, &good, 0, 1},
            {"NaN loss", zb::_7TAPS, kLineRate, nullptr, kNaN, 1},
            {"infinite loss", zb::_7TAPS, kLineRate, nullptr, std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TapsBert device(nullptr, c.mode, c.lineRate);
        // The status is preset to 6 so that each expected status proves the call wrote it: 8 for
        // the taps modes other than seven, and 1 for unusable input.
        device.errorStatus = 6;
        Taps taps = kUntouched;
        const bool result = c.path == nullptr ? device.GetTapsFromLossAtNyquist(taps.data(), c.loss)
                                              : device.GetTapsFromSParams(taps.data(), const_cast<char*>(c.path->c_str()));
        EXPECT_FALSE(result);
        EXPECT_EQ(device.GetErrorStatus(), c.status);
        // A refusal must leave every tap at its sentinel.
        EXPECT_EQ(taps, kUntouched);
    }
}

TEST(EmulationTaps, ParametersThatLeaveNoGrid) {
    const S21Table table = TXEmulation::GetS21(6.0, kBaud, 50, 20);
    struct Case {
        const char* name;
        int uiCount, samplesPerUi;
        double span, delay;
    } cases[] = {
            {"six UIs", 6, 8, 1.0, 1.0},
            {"no samples per UI", 100, 0, 1.0, 1.0},
            {"no bin below Nyquist", 100, 8, 1e6, 1.0},
            {"more bins than the grid holds", 100, 8, 1e-6, 1.0},
            {"NaN span", 100, 8, kNaN, 1.0},
            {"NaN delays: no finite solution", 100, 8, 1.0, kNaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Taps taps = kUntouched;
        // Each case must return false and write no tap.
        EXPECT_FALSE(TXEmulation::CalculateEmulationTaps(taps.data(), table, kBaud, true, c.uiCount, c.samplesPerUi,
                                                         c.span, c.delay));
        EXPECT_EQ(taps, kUntouched);
    }
    Taps taps = kUntouched;
    // With the flag false, the call reports success but writes nothing.
    EXPECT_TRUE(TXEmulation::CalculateEmulationTaps(taps.data(), table, kBaud, false, 100, 8, 1.0, 1.0));
    EXPECT_EQ(taps, kUntouched);
    // Seven UIs at two samples per UI is enough to give a normalised set.
    EXPECT_TRUE(TXEmulation::CalculateEmulationTaps(taps.data(), table, kBaud, true, 7, 2, 1.0, 1.0));
    EXPECT_NEAR(AbsoluteSum(taps), 1000, 3);
}

} // namespace
