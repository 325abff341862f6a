// ztbertmgr_GetS21 against the simulated instrument, and the two emulation-taps exports on a
// model whose active taps mode is 7 taps: results in closed form, skipped channels, handle and
// array checks, the log records and the instrument traffic.
#include "tests/emulation/EmulationModels.h"
#include "tests/emulation/TempFiles.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace zb = ZT::BertAcquisitionManager;
using zttest::InstanceTest;
using zttest::ReadBackModel;
using zttest::TapsModel;
using Lines = std::vector<std::string>;
using Samples = std::vector<ushort>;

// Filled into out_ before each call, so Untouched can tell which channels were written.
constexpr double kSentinel = -7.5;
// Every log record of a GetS21 call must carry this signature as its function name, as
// LogRecordsInOrder checks.
const char* const kSignature = "BERTMGR_STATUS ztbertmgr_GetS21(ztbertmgr*, int, ushort*, ushort*, double*, double)";

// Sixteen samples with a single 1 at index at. Callers keep at below 16.
Samples Impulse(int at = 0) {
    Samples s(16, 0);
    s[at] = 1;
    return s;
}

// A connected record whose instrument object is a test model.
template <typename Model>
class ModelTest : public InstanceTest {
protected:
    // The model is registered for the simulator's board id before Open, so the record's device is
    // created as a Model; the static_cast below relies on this. Logs are then cleared so each test
    // sees only its own records.
    Model& Connect() {
        models_.Use<Model>(Sim().GetProfile().boardId);
        EXPECT_EQ(Open(), BERTMGR_SUCCESS);
        logs_.Clear();
        return static_cast<Model&>(*Record().device.get());
    }
};

class S21Export : public ModelTest<ReadBackModel> {
protected:
    // Channels given as (first, second) pairs.
    BERTMGR_STATUS Estimate(const std::vector<std::pair<Samples, Samples>>& channels, double rate) {
        // The arrays are rebuilt on every call, so one test can make several estimates with
        // different channel sets.
        first_.clear();
        second_.clear();
        for (const auto& c : channels) {
            first_.insert(first_.end(), c.first.begin(), c.first.end());
            second_.insert(second_.end(), c.second.begin(), c.second.end());
        }
        // Every output slot is reset to the sentinel, 18 per channel.
        out_.assign(18 * channels.size(), kSentinel);
        return ztbertmgr_GetS21(instance_, static_cast<int>(channels.size()), first_.data(), second_.data(),
                                out_.data(), rate);
    }
    // True only if all 18 slots of the channel still hold the sentinel.
    bool Untouched(int channel) const {
        for (int i = 0; i < 18; ++i) {
            if (out_[18 * channel + i] != kSentinel) return false;
        }
        return true;
    }

    Samples first_, second_;
    std::vector<double> out_;
};

TEST_F(S21Export, EqualResponsesGiveOneAndBinsAtRateOverSixteen) {
    auto& model = Connect();
    const Samples pattern = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    const size_t before = Sim().LogSize();
    ASSERT_EQ(Estimate({{pattern, pattern}, {Impulse(3), Impulse(3)}}, 16.0), BERTMGR_SUCCESS);
    // Exactly one read-back per call, even with two channels.
    EXPECT_EQ(model.readBacks.load(), 1);
    EXPECT_GT(Sim().LogSize(), before) << "the read-back reached the instrument";
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k <= 8; ++k) {
            // At rate 16, bin k lies at frequency k.
            EXPECT_EQ(out_[18 * c + 2 * k], k) << c << "," << k;
            EXPECT_NEAR(out_[18 * c + 2 * k + 1], 1.0, 1e-5) << c << "," << k;
        }
    }
    // Another rate scales the bins only.
    ASSERT_EQ(Estimate({{pattern, pattern}}, 2.5), BERTMGR_SUCCESS);
    // Index 8 is bin 4's frequency: 4·2.5/16 = 0.625.
    EXPECT_EQ(out_[2 * 4], 4 * 2.5 / 16);
}

TEST_F(S21Export, ImpulseOverAPairOfSamples) {
    Connect();
    Samples pair(16, 0);
    // The pair's spectrum has magnitude 2·|cos(πk/16)|. The expected ratio is 1/|cos(πk/16)|, for
    // example about 1.414 at k = 4.
    pair[0] = pair[1] = 1;
    ASSERT_EQ(Estimate({{Impulse(), pair}}, 16.0), BERTMGR_SUCCESS);
    // Bin 8 is left out because cos(π/2) is 0 there. It is checked separately below.
    for (int k = 0; k < 8; ++k) {
        const double expected = 1.0 / std::fabs(std::cos(3.141592653589793 * k / 16));
        EXPECT_NEAR(out_[2 * k + 1] / expected, 1.0, 1e-5) << k;
    }
    EXPECT_FALSE(std::isfinite(out_[17])) << "the second spectrum is 0 at bin 8";
}

TEST_F(S21Export, ChannelsWithoutSignalAreSkipped) {
    auto& model = Connect();
    const Samples zero(16, 0);
    struct Case {
        const char* name;
        std::vector<std::pair<Samples, Samples>> channels;
        BERTMGR_STATUS status;
        std::vector<bool> untouched;
    } cases[] = {
            {"one channel, first response zero", {{zero, Impulse()}}, BERTMGR_NOT_ENABLED, {true}},
            {"one channel, second response zero", {{Impulse(), zero}}, BERTMGR_NOT_ENABLED, {true}},
            {"the first of two", {{zero, Impulse()}, {Impulse(2), Impulse(2)}}, BERTMGR_SUCCESS, {true, false}},
            {"no channels", {}, BERTMGR_NOT_ENABLED, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.Clear();
        EXPECT_EQ(Estimate(c.channels, 16.0), c.status);
        for (size_t i = 0; i < c.untouched.size(); ++i) {
            EXPECT_EQ(Untouched(static_cast<int>(i)), c.untouched[i]) << i;
        }
        // The final log record shows 1 only when at least one channel was computed.
        const bool computed = c.status == BERTMGR_SUCCESS;
        EXPECT_EQ(logs_.Messages().back(), std::string("ztbertmgr_GetS21 Finished : ") + (computed ? "1" : "0"));
    }
    // A negative count is no channel at all, and needs no arrays.
    EXPECT_EQ(ztbertmgr_GetS21(instance_, -3, nullptr, nullptr, nullptr, 16.0), BERTMGR_NOT_ENABLED);
    // One read-back for each of the four cases and one for the negative count.
    EXPECT_EQ(model.readBacks.load(), 5);
}

TEST_F(S21Export, HandlesAndArraysAreCheckedFirst) {
    Samples a = Impulse(), b = Impulse();
    double out[18];
    logs_.Clear();
    // A null handle is reported before connection. After that, an unconnected handle is reported.
    // Both calls log only "started".
    EXPECT_EQ(ztbertmgr_GetS21(nullptr, 1, a.data(), b.data(), out, 16.0), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(ztbertmgr_GetS21(instance_, 1, a.data(), b.data(), out, 16.0), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(logs_.Messages(), Lines(2, "ztbertmgr_GetS21 started"));

    auto& model = Connect();
    const struct {
        const char* name;
        ushort* a;
        ushort* b;
        double* out;
    } cases[] = {{"first", nullptr, b.data(), out}, {"second", a.data(), nullptr, out}, {"out", a.data(), b.data(), nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.Clear();
        EXPECT_EQ(ztbertmgr_GetS21(instance_, 1, c.a, c.b, c.out, 16.0), BERTMGR_FAILED);
        EXPECT_EQ(logs_.Messages(), Lines{"ztbertmgr_GetS21 started"});
    }
    EXPECT_EQ(model.readBacks.load(), 0);
}

TEST_F(S21Export, LogRecordsInOrder) {
    Connect();
    ASSERT_EQ(Estimate({{Impulse(), Impulse()}, {Samples(16, 0), Impulse()}, {Impulse(1), Impulse(1)}}, 16.0),
              BERTMGR_SUCCESS);
    // Three channels with the middle one skipped give two FFT record pairs between the
    // configuration read and the final record.
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_GetS21 started", "GetActiveConfig started", "GetActiveConfig Finished",
                                       "fft_ifft_Forward started", "fft_ifft_Forward Finished : 1",
                                       "fft_ifft_Forward started", "fft_ifft_Forward Finished : 1",
                                       "ztbertmgr_GetS21 Finished : 1"}));
    for (const auto& record : logs_.Records()) {
        EXPECT_EQ(record.function, kSignature);
        EXPECT_TRUE(record.info);
    }
}

TEST_F(S21Export, AFailedReadBackLeavesItsStatus) {
    auto& model = Connect();
    // The fault rule closes the connection during the read-back. FaultFired confirms it fired
    // once.
    const int rule = Sim().AddFault({ztsim::Fault::CloseConnection, 0, 0, 1});
    // The channel would be skipped anyway, yet the read-back failure status is what comes back.
    EXPECT_EQ(Estimate({{Samples(16, 0), Impulse()}}, 16.0), BERTMGR_FAILED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(model.readBackFailures.load(), 1);
    EXPECT_TRUE(Untouched(0));
}

// ---- The emulation-taps exports on a model in 7-taps mode -----------------------------------------

using TapsExports = ModelTest<TapsModel>;

TEST_F(TapsExports, ComputeWithoutInstrumentTraffic) {
    auto& model = Connect();
    zttest::TempFiles files;
    const std::string good = files.Write(zttest::ThreeTapChannel());
    const std::string commentsOnly = files.Write("! nothing\n# GHz S MA R 50\n");
    const size_t traffic = Sim().LogSize();
    struct Case {
        const char* name;
        zb::IBERT_TAPSMODE mode;
        const char* path; // null: from a loss of 0 dB
        BERTMGR_STATUS status;
    } cases[] = {
            {"loss", zb::_7TAPS, nullptr, BERTMGR_SUCCESS},
            {"file", zb::_7TAPS, good.c_str(), BERTMGR_SUCCESS},
            {"comments-only file", zb::_7TAPS, commentsOnly.c_str(), BERTMGR_FAILED},
            {"loss, 3-taps mode", zb::_3TAPS, nullptr, BERTMGR_NOT_SUPPORTED},
            {"file, 21-taps mode", zb::_21TAPS, good.c_str(), BERTMGR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The taps mode is changed directly on the model between cases, so only the 7-taps cases
        // compute.
        model.activeConfig.tapsMode = c.mode;
        logs_.Clear();
        // All nines sum to 63. A failed or unsupported call must leave the array exactly as it
        // was.
        int taps[7] = {9, 9, 9, 9, 9, 9, 9};
        const char* name = c.path == nullptr ? "ztbertmgr_getTxEmulationTapsFromLossAtNyquist"
                                             : "ztbertmgr_getTxEmulationTapsFromSParams";
        const BERTMGR_STATUS status = c.path == nullptr
                                              ? ztbertmgr_getTxEmulationTapsFromLossAtNyquist(instance_, taps, 0.0)
                                              : ztbertmgr_getTxEmulationTapsFromSParams(instance_, taps, const_cast<char*>(c.path));
        EXPECT_EQ(status, c.status);
        const bool ok = c.status == BERTMGR_SUCCESS;
        EXPECT_EQ(logs_.Messages(), (Lines{std::string(name) + " started",
                                           std::string(name) + " Finished : " + (ok ? "1" : "0")}));
        int sum = 0;
        for (int t : taps) sum += std::abs(t);
        // On success the absolute taps sum to within 3 of 1000. Otherwise the sum must be exactly
        // 63.
        EXPECT_NEAR(sum, ok ? 1000 : 63, ok ? 3 : 0);
    }
    EXPECT_EQ(Sim().LogSize(), traffic);
}

} // namespace
