// Default configuration of every model: the plan of each model that has one (AlderB and MapleE with
// their Si5346, MapleELN and AlderXF with their clock program, SpruceFX with its line mode, MapleEN
// and AlderXEN with their registers per model), the requests and pauses in order, the defaults in
// both configuration copies, what a failure leaves and reports, and the refusal of the models
// without one.

#include "clock/LMX2582.h"
#include "sim/SimLmx2582.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimSi5346.h"
#include "tests/models/ConfigurationFixture.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/FixedAmplitudeModel.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/RegisterTraffic.h"

#include <chrono>
#include <utility>
#include <vector>

namespace familyone {
namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// Values a reset must replace, or must keep, in the active copy.
void Stale(Settings& a) {
    // Every value here differs from what the tests below expect after a reset, so each expectation
    // shows whether the reset wrote the field. rateBandCode 0 also lets the AlderB failure rows
    // tell whether the closing request stored its 38, and pmPhaseShift 7 must survive every reset.
    a.rateBandCode = 0;
    a.ieeeMode = false;
    a.noiseLineRate = 1.0;
    a.statusFlag = true;
    a.afeTrim = IBERT_AFETRIM_OPT(2);
    a.pmEnable = true;
    a.pmPhaseShift = 7;
    a.fmShift = 3;
    // All flags start true, so a test can see which ones the reset clears. AlderB clears all four,
    // while MapleE is expected to end at {false, true, false, true}.
    for (bool& flag : a.modelFlags) flag = true;
    a.cdrDivider = 9;
    a.auxiliaryWord = 9;
    a.shallowLoopback = true;
    a.clockMode = IBERT_CLOCKMODE::CDR;
    a.fecMode = FEC_25G_KR1_TO_KR1;
    // The loop covers kMaxChannels rather than the model's channel count, so channels past the
    // model's last one keep these values.
    for (int c = 0; c < kMaxChannels; ++c) {
        a.txPattern[c] = PRBS31;
        a.ctle[c] = 5;
        a.txInvert[c] = true;
        a.rxEnable[c] = false;
        a.userPattern[c].firstWord = 1;
        // The three values fill minimum, maximum and calibrationMode in that order. The reset must
        // replace the first two and, on AlderB, leave calibrationMode at 3.
        a.amplitudeRange[c] = {1, 2, 3};
        a.advancedAmplitude[c].mainTap = 17;
        a.advancedAmplitude[c].innerLevel = 5;
    }
}

// Family-one reset tests, each run against the simulated board that ModelTest provides.
class Reset : public ModelTest {
protected:
    // Only the active copy is made stale. The pending copy stays as opening left it, so pending
    // expectations show what the reset itself wrote there.
    ModelHandle Start(ModelId model) {
        ModelHandle h = OpenOnBoard(FamilyOne(model));
        Stale(*h.active);
        return h;
    }

    // (register, value) of each block of one channel in a request.
    static std::vector<std::pair<int, uint16_t>> ChannelWrites(const ztsim::RegisterRequest& request, int channel) {
        // Blocks are collected in request order, so comparing against a vector checks the register
        // order as well as the values.
        std::vector<std::pair<int, uint16_t>> writes;
        for (const auto& block : request.blocks) {
            if (block.perChannel && block.channel == channel) writes.emplace_back(block.registerNumber, block.Value());
        }
        return writes;
    }

    // The fields every reset sets in the active copy, whatever happened.
    static void ExpectActiveOnlyDefaults(const Settings& a, int channels) {
        EXPECT_TRUE(a.ieeeMode);
        EXPECT_TRUE(a.preCoding);
        EXPECT_FALSE(a.fecEnabled);
        EXPECT_EQ(a.fecPattern, FEC_Disabled);
        EXPECT_EQ(a.noiseLineRate, 29.0);
        EXPECT_EQ(a.afeTrim, 0);
        EXPECT_FALSE(a.pmEnable);
        EXPECT_EQ(a.pmPhaseShift, 7);  // not a reset field
        EXPECT_EQ(a.fmShift, 0);
        EXPECT_EQ(a.cdrDivider, 0);
        EXPECT_EQ(a.auxiliaryWord, 0);
        EXPECT_FALSE(a.shallowLoopback);
        const int32_t maxima[4] = {460, 456, 463, 473};
        for (int c = 0; c < channels; ++c) {
            EXPECT_EQ(a.amplitudeRange[c].minimum, 0) << c;
            EXPECT_EQ(a.amplitudeRange[c].maximum, maxima[c % 4]) << c;
        }
    }
};

// ---- AlderB -------------------------------------------------------------------------------------------

TEST_F(Reset, AlderBWritesItsDefaultsToEveryChannelAndClosesWithTheRateBandCode) {
    // Holds the block addresses of each run so the two flag values can be compared at the end.
    std::vector<std::vector<int>> traffic;
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        ModelHandle h = Start(ModelId::AlderB);
        // The simulated Si5346 records the programs it receives; the reset must send exactly one.
        ztsim::SimSi5346 chip(Sim());
        EXPECT_TRUE(h->ResetConfigToDefault(flag));
        EXPECT_EQ(*h.errorStatus, 1);
        // AlderB pauses nowhere, unlike MapleE's one-second and per-channel pauses.
        EXPECT_TRUE(pacing_.Pauses().empty());
        ASSERT_EQ(chip.Programs().size(), 1u);
        // With a 156.25 MHz reference the program must produce 26562.5 / 165, about 160.985 MHz.
        EXPECT_NEAR(chip.Programs()[0].OutputMHz(156.25, 0x0515, 0), 26562.5 / 165, 1e-6);

        const auto requests = RequestsAfterProgram();
        // Six requests follow the program: FEC, line rate at 0x9E, a four-block request, the
        // common registers, the channel defaults and the closing request.
        ASSERT_EQ(requests.size(), 6u);
        EXPECT_EQ(BlockAddresses(requests[0]), (std::vector<int>{0x13005, 0x13006}));
        EXPECT_EQ(requests[0].blocks[0].Value(), 0xFF);
        EXPECT_EQ(BlockAddresses(requests[1]), std::vector<int>{0x9E});
        EXPECT_EQ(requests[2].blocks.size(), 4u);
        std::vector<uint16_t> common;
        for (const auto& block : requests[3].blocks) common.push_back(block.Value());
        EXPECT_EQ(BlockAddresses(requests[3]), (std::vector<int>{0x1400, 0x1404, 0x140E, 0x1402, 0x1500}));
        // 0x140E carries 340, the divider the active copy holds afterwards, and 0x1500 ends the
        // common request with 1.
        EXPECT_EQ(common, (std::vector<uint16_t>{0, 2, 340, 0x0902, 1}));
        // 0x202 carries 1000, the mainTap value that each channel's active record holds
        // afterwards.
        const std::vector<std::pair<int, uint16_t>> defaults = {{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 1},
                                                                {0x200, 0}, {0x201, 0}, {0x202, 1000}};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ChannelWrites(requests[4], c), defaults) << c;
        // The closing request re-sends the line rate the block still holds.
        EXPECT_EQ(BlockAddresses(requests[5]), (std::vector<int>{0x9E, 0x1416}));
        // 38 is also the rateBandCode the active copy holds once the closing request is answered.
        EXPECT_EQ(requests[5].blocks[1].Value(), 38);
        traffic.push_back(AllBlockAddresses(requests));

        const Settings& a = *h.active;
        EXPECT_EQ(a.lineRate, 26.5625);
        EXPECT_EQ(a.eyeMode, PAM4);
        EXPECT_EQ(a.clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(a.clockMode, IBERT_CLOCKMODE::REFCLK);
        EXPECT_EQ(a.divider, 340);
        EXPECT_EQ(a.fecMode, FEC_DISABLED);
        EXPECT_EQ(a.tapsMode, _3TAPS);
        EXPECT_EQ(a.rateBandCode, 38);
        EXPECT_FALSE(a.statusFlag);
        for (bool flag : a.modelFlags) EXPECT_FALSE(flag);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(a.txPattern[c], PRBS7);
            EXPECT_TRUE(a.txEnable[c]);
            EXPECT_EQ(a.advancedAmplitude[c].mainTap, 1000);
            EXPECT_EQ(a.advancedAmplitude[c].innerLevel, 5);  // not a default of this model
            EXPECT_TRUE(a.rxEnable[c]);
            EXPECT_EQ(a.ctle[c], 0);
            EXPECT_FALSE(a.txInvert[c]);
            EXPECT_EQ(a.userPattern[c].firstWord, 0u);
            EXPECT_EQ(a.amplitudeRange[c].calibrationMode, 3);  // untouched
        }
        ExpectActiveOnlyDefaults(a, 4);
    }
    // The flag changes no block address on AlderB.
    EXPECT_EQ(traffic[0], traffic[1]);
}

// One row of the failure table: the write that goes unanswered, and what each copy and the closing
// request should show afterwards.
struct AlderBFailure {
    const char* name;
    int64_t address;      // -1: every request unanswered
    bool activeClock;     // the clock defaults reached the active copy
    bool activeChannels;  // the channel defaults reached the active copy
    // The active code is 38 only when the closing request was answered. It stays 0 when every
    // request fails and when the closing request itself is the one refused.
    int32_t rateBandCode;
    std::vector<int> closing;  // the closing request's blocks; empty: not checked
};

TEST_F(Reset, AlderBReportsEveryFailureAndStillCloses) {
    // After a refused FEC request, the closing request re-sends the FEC blocks with 0x1416. After
    // later failures it sends 0x9E with 0x1416, so a reset closes even when it fails.
    const AlderBFailure cases[] = {
        {"unreachable", -1, false, false, 0, {}},
        {"FEC request", 0x13005, false, false, 38, {0x13005, 0x13006, 0x1416}},
        {"common registers", 0x1400, false, false, 38, {0x9E, 0x1416}},
        {"channel defaults", ztsim::ChannelRegisterAddress(0x206, 0), true, false, 38, {0x9E, 0x1416}},
        {"closing request", 0x1416, true, true, 0, {}},
    };
    for (const AlderBFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(ModelId::AlderB);
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        // An addressed row refuses only writes to that block. The -1 row sets times to 0 and no
        // address, which is the case where every request goes unanswered.
        if (c.address >= 0) {
            rule.onBlockAddress = c.address;
            rule.onBlockDirection = ztsim::BlockDirection::Write;
        } else {
            rule.times = 0;
        }
        const int id = Sim().AddFault(rule);
        EXPECT_FALSE(h->ResetConfigToDefault(false));
        // At least once, because in the unreachable row the rule fires on more than one request.
        EXPECT_GE(Sim().FaultFired(id), 1);
        // A failed reset still leaves the status at 1, the same as a successful one.
        EXPECT_EQ(*h.errorStatus, 1);
        const Settings& a = *h.active;
        const Settings& p = *h.pending;
        // The clock defaults reach the active copy only once the common registers were answered,
        // so only the channel-defaults and closing rows see REFCLK.
        EXPECT_EQ(a.clockMode == IBERT_CLOCKMODE::REFCLK, c.activeClock);
        // Channels 2 and 1 stand for all four. Each of these fields is written stale by Stale and
        // must change only when the channel request was answered.
        EXPECT_EQ(a.txPattern[2] == PRBS7 && a.ctle[2] == 0 && a.rxEnable[1], c.activeChannels);
        EXPECT_EQ(a.rateBandCode, c.rateBandCode);
        // The pending copy gets its defaults in every row, even when nothing reached the board.
        EXPECT_EQ(p.rateBandCode, 38);
        EXPECT_EQ(p.clockMode, IBERT_CLOCKMODE::REFCLK);  // the failure exit stores the pending defaults
        EXPECT_EQ(p.divider, 340);
        EXPECT_EQ(p.fecLinkMask, 0);
        ExpectActiveOnlyDefaults(a, 4);
        // Rows whose closing request could not be sent have an empty list and skip this check.
        if (!c.closing.empty()) {
            const auto requests = Requests();
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(BlockAddresses(requests.back()), c.closing);
        }
    }
}

// ---- MapleE -------------------------------------------------------------------------------------------

TEST_F(Reset, MapleESendsEachChannelCumulativelyWithItsPauses) {
    // computed is the amplitude FixedAmplitudeModel reports; mode is the calibration mode expected
    // from it.
    struct Case {
        int32_t computed;
        int32_t mode;
    };
    // 440 against a 0..460 range gives mode 1, and 420 gives -1.
    for (const Case& k : {Case{440, 1}, Case{420, -1}}) {
        SCOPED_TRACE(k.computed);
        // A fresh eight-channel board for each case. The model is built directly so that its
        // computed amplitude can be fixed.
        Restart(BoardProfile(8115, 8));
        auto model = std::make_unique<FixedAmplitudeModel<MapleE>>(Connection());
        model->computed = k.computed;
        model->Calibration(true, true);
        Stale(model->activeConfig);
        // The active code ends at 12, so the reset takes the band code from the pending copy.
        model->pendingConfig.rateBandCode = 12;
        // The log and the pauses are cleared here so only the reset's traffic is checked.
        Sim().ClearLog();
        pacing_.Clear();
        ztsim::SimSi5346 chip(Sim());
        EXPECT_TRUE(model->ResetConfigToDefault(false));
        ASSERT_EQ(chip.Programs().size(), 1u);
        EXPECT_NEAR(chip.Programs()[0].OutputMHz(156.25, 0x0515, 0), 156.25, 1e-6);
        // Two one-second pauses, then one 200 ms pause for each of the eight channel sends.
        Pauses expected{1s, 1s};
        expected.insert(expected.end(), 8, 200ms);
        EXPECT_EQ(pacing_.Pauses(), expected);

        const auto requests = RequestsAfterProgram();
        // Four leading requests, then one send per channel.
        ASSERT_EQ(requests.size(), 4u + 8u);
        EXPECT_EQ(requests[3].Find(0x1402)->Value(), 0x0900);  // 26.5625 is below MapleE's threshold
        // Sends are cumulative: each repeats the channels before it until the queue is emptied
        // after channel 4. Channels 0 to 4 therefore take five requests and channels 5 to 7 three.
        const std::vector<std::vector<int>> sends = {{0},    {0, 1},    {0, 1, 2}, {0, 1, 2, 3},
                                                     {0, 1, 2, 3, 4}, {5}, {5, 6},    {5, 6, 7}};
        for (size_t s = 0; s < sends.size(); ++s) {
            std::vector<int> seen;
            // Consecutive blocks of one channel are collapsed, leaving the channel order of the
            // request.
            for (const auto& block : requests[4 + s].blocks) {
                if (seen.empty() || seen.back() != block.channel) seen.push_back(block.channel);
            }
            EXPECT_EQ(seen, sends[s]) << s;
        }
        // The last send carries channel 7's full block list, with 0x400 holding 460, the amplitude
        // stored in every channel.
        EXPECT_EQ(ChannelWrites(requests.back(), 7),
                  (std::vector<std::pair<int, uint16_t>>{{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 1}, {0x200, 0},
                                                         {0x201, 0}, {0x202, 1000}, {0x203, 1000}, {0x204, 2000},
                                                         {0x207, 80}, {0x400, 460}, {0x22A, 0}, {0x22B, 0}}));

        const Settings& a = model->activeConfig;
        for (int c = 0; c < 8; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(a.amplitude[c], 460);
            EXPECT_EQ(a.advancedAmplitude[c].mainTap, 1000);
            EXPECT_EQ(a.advancedAmplitude[c].outterLevel, 2000);
            EXPECT_EQ(a.advancedAmplitude[c].scalingLevel, 80);
            EXPECT_TRUE(a.rxEnable[c]);
            EXPECT_EQ(a.ctle[c], 0);
            // The calibration decision against 0..460: 440 of 460 counts, 420 does not.
            EXPECT_EQ(a.amplitudeRange[c].calibrationMode, k.mode);
        }
        EXPECT_EQ(model->askedMode, 1);
        EXPECT_EQ(a.rateBandCode, 12);
        EXPECT_TRUE(a.statusFlag);  // not one of this model's defaults
        // Flags 1 and 3 stay true from Stale, so this model's reset clears only flags 0 and 2.
        EXPECT_EQ(std::vector<bool>(a.modelFlags, a.modelFlags + 4), (std::vector<bool>{false, true, false, true}));
        ExpectActiveOnlyDefaults(a, 8);
    }
}

// A pause comes before each channel send attempted. The refused third send therefore leaves three
// 200 ms pauses, and both one-second pauses are already taken before the synthesizer write.
TEST_F(Reset, MapleEFailuresKeepThePausesAndTheChannels) {
    struct Case {
        const char* name;
        int64_t address;
        Pauses pauses;
    };
    const Case cases[] = {
        {"synthesizer", 0xCAA, {1s, 1s}},
        {"line-rate request", 0x9E, {1s, 1s}},
        {"third channel send", ztsim::ChannelRegisterAddress(0x206, 2), {1s, 1s, 200ms, 200ms, 200ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(ModelId::MapleE);
        // The pending 12 never reaches the active copy on failure; its code stays the 0 that Stale
        // wrote.
        h.pending->rateBandCode = 12;
        const int rule = NoReplyAt(c.address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->ResetConfigToDefault(true));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(*h.errorStatus, 1);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        const Settings& a = *h.active;
        EXPECT_EQ(a.rateBandCode, 0);
        // Channel 3 keeps its stale fields in every case, even after earlier channels were sent.
        EXPECT_EQ(a.ctle[3], 5);
        EXPECT_EQ(a.advancedAmplitude[3].mainTap, 17);
        EXPECT_EQ(h.pending->clockMode, IBERT_CLOCKMODE::REFCLK);
        ExpectActiveOnlyDefaults(a, 8);
    }
}

} // namespace
} // namespace familyone

// ---- Family two ----------------------------------------------------------------------------------------

namespace familytwo {
namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// A status set before each reset; a success must leave it unchanged.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Values a reset must replace, or must keep, in both copies.
void Stale(Settings& s) {
    // Applied to both copies, so a kept pending value (such as lineRate 10) shows the reset did
    // not write it.
    s.lineRate = 10.0;
    s.rateBandCode = 7;
    s.fecEnabled = true;
    s.fecPattern = FEC_Idle;
    s.noiseLineRate = 1.0;
    s.statusFlag = true;
    s.pmEnable = true;
    s.pmPhaseShift = 7;
    for (bool& flag : s.modelFlags) flag = true;
    s.shallowLoopback = true;
    s.clockMode = IBERT_CLOCKMODE::CDR;
    // Channel 8 and above stay stale on the eight-channel models, which MapleELN checks on
    // txPattern[8].
    for (int c = 0; c < kMaxChannels; ++c) {
        s.txPattern[c] = PRBS23;
        s.dspMode[c] = IBERT_DSPMODE(3);
        s.ctle[c] = 5;
        s.rxEnable[c] = false;
        s.noiseEnable[c] = true;
        s.noiseLevel[c] = 9;
        s.noiseTxPattern[c] = LIN;
        s.rxExtendedReach[c] = 4;
        s.amplitudeRange[c] = {1, 2, 3};
        AdvancedAmplitude& amp = s.advancedAmplitude[c];
        amp.mainTap = 17;
        amp.preEmphasis = -3;
        amp.innerLevel = 5;
        // Taps 40 to 46, so taps[1] reads 41 and taps[3] reads 43 when left alone.
        for (int i = 0; i < 7; ++i) amp.taps[i] = 40 + i;
    }
}

// A model whose line-mode operation the test hears.
template <typename Model>
class ResetModel : public FixedAmplitudeModel<Model> {
public:
    using FixedAmplitudeModel<Model>::FixedAmplitudeModel;
    // Only records the call. It returns false, and the SpruceFX reset is still expected to
    // succeed.
    bool SetLineMode(int mode, bool apply) override {
        lineModes.emplace_back(mode, apply);
        return false;
    }
    std::vector<std::pair<int, bool>> lineModes;
};

class FamilyTwoDefaults : public ModelTest {
protected:
    template <typename Model>
    std::unique_ptr<ResetModel<Model>> Make(ModelId model) {
        // Both copies are made stale and the status is preset, so that success or a failure that
        // leaves it can be told apart.
        auto made = MakeOnBoard<ResetModel<Model>>(FamilyTwo(model));
        Stale(made->pendingConfig);
        Stale(made->activeConfig);
        made->errorStatus = kEarlier;
        return made;
    }

    // The stream writes after the synthesizer program (all of them when there was none).
    std::vector<ztsim::RegisterRequest> WritesAfterProgram() {
        // A write holding 0x110C empties the list, so only writes after the last such request
        // remain. Writes holding 0x1092 are always left out.
        std::vector<ztsim::RegisterRequest> writes;
        for (const auto& request : Requests()) {
            if (!request.write) continue;
            if (request.Has(0x110C)) {
                writes.clear();
                continue;
            }
            if (!request.Has(0x1092)) writes.push_back(request);
        }
        return writes;
    }
    // The channels of a channel request, the DSP writes aside, and whether they came along.
    static std::vector<int> Channels(const ztsim::RegisterRequest& request, bool* dsp = nullptr) {
        // dsp reports whether the request carries channel 0's 0x21B block. The channel list leaves
        // the 0x21B blocks out.
        if (dsp) *dsp = request.Has(0x21B, 0);
        return RequestChannels(request, 0x21B);
    }

    // The active fields every reset sets, whatever happened.
    static void ExpectEveryRunDefaults(const Settings& a, const std::vector<bool>& modelFlags) {
        EXPECT_TRUE(a.ieeeMode);
        EXPECT_TRUE(a.preCoding);
        EXPECT_TRUE(a.chipMode);
        EXPECT_EQ(a.noiseLineRate, 29.0);
        EXPECT_FALSE(a.noiseStatus);
        EXPECT_EQ(a.afeTrim, 0);
        EXPECT_FALSE(a.pmEnable);
        EXPECT_EQ(a.pmPhaseShift, 7);
        EXPECT_FALSE(a.shallowLoopback);
        EXPECT_EQ(std::vector<bool>(a.modelFlags, a.modelFlags + 4), modelFlags);
        const int32_t maxima[4] = {460, 456, 463, 473};
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(a.amplitudeRange[c].minimum, 0) << c;
            EXPECT_EQ(a.amplitudeRange[c].maximum, maxima[c % 4]) << c;
        }
    }
};

// For example, Paced(4) is {1s, 1s, 200ms, 200ms, 200ms, 200ms}.
Pauses Paced(int channels) {
    Pauses pauses{1s, 1s};
    pauses.insert(pauses.end(), static_cast<size_t>(channels), 200ms);
    return pauses;
}

// ---- MapleELN -----------------------------------------------------------------------------------------

TEST_F(FamilyTwoDefaults, MapleELNOrderPausesAndCumulativeSends) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        auto model = Make<MapleELN>(ModelId::MapleELN);
        model->computed = 440;
        model->Calibration(true, true);
        // Records what the first LMX2582 is programmed with.
        ztsim::SimLmx2582 lmx(Sim());
        EXPECT_TRUE(model->ResetConfigToDefault(flag));
        EXPECT_EQ(model->errorStatus, kEarlier);
        EXPECT_EQ(pacing_.Pauses(), Paced(8));
        // The first synthesizer, for 156.25 MHz from its 156.25 MHz reference.
        const auto programs = lmx.Programs();
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_EQ(programs[0].synthesizer, 0);
        // The expected register values come from the library's own calculation for 156.25 MHz in
        // and out at bandwidth 4, and must match one by one.
        LMX2582 expected;
        double reference = 156.25, output = 156.25;
        const std::vector<int> values = expected.CalculateOutput(&reference, &output, static_cast<LMX2582::Bandwidth>(4));
        ASSERT_EQ(programs[0].values.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(programs[0].values[i], values[i]) << i;

        const auto writes = WritesAfterProgram();
        // Four leading writes and eight cumulative channel sends.
        ASSERT_EQ(writes.size(), 4u + 8u);
        EXPECT_EQ(BlockWords(writes[0]), (RegisterWords{{0x13005, 0xFF}, {0x13006, 0}}));
        EXPECT_EQ(BlockAddresses(writes[1]), std::vector<int>{0x9E});
        EXPECT_EQ(writes[2].blocks.size(), 8u);
        // The clock source on both registers: 0x1400 is the jitter-on word here, off by default.
        EXPECT_EQ(BlockWords(writes[3]),
                  (RegisterWords{{0x1400, 0}, {0x1418, 0}, {0x1404, 2}, {0x140E, 340}, {0x1402, 0x0900}, {0x1500, 1}}));
        // Until the queue is emptied after channel 4, each send repeats what went before, the
        // DSP writes included.
        const std::vector<std::vector<int>> sends = {{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4},
                                                     {5}, {5, 6}, {5, 6, 7}};
        for (size_t s = 0; s < sends.size(); ++s) {
            bool dsp = false;
            EXPECT_EQ(Channels(writes[4 + s], &dsp), sends[s]) << s;
            // Only the five sends up to channel 4 carry DSP writes.
            EXPECT_EQ(dsp, s < 5) << s;
        }
        // Channel 7's writes, the DSP block aside, in the order sent.
        EXPECT_EQ(BlockWords(writes.back(), 7, 0x21B),
                  (RegisterWords{{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 1}, {0x200, 0}, {0x201, 0}, {0x202, 1000},
                          {0x203, 1000}, {0x204, 2000}, {0x207, 80}, {0x400, 460}, {0x22A, 0}, {0x22B, 0}}));

        const Settings& a = model->activeConfig;
        const Settings& p = model->pendingConfig;
        EXPECT_EQ(a.lineRate, 26.5625);
        EXPECT_EQ(p.lineRate, 10.0);  // the pending rate is not the reset's
        EXPECT_EQ(a.clockMode, IBERT_CLOCKMODE::REFCLK);
        EXPECT_EQ(a.clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(a.divider, 340);
        EXPECT_EQ(a.fecMode, FEC_DISABLED);
        EXPECT_FALSE(a.fecEnabled);
        EXPECT_EQ(a.fecPattern, FEC_Disabled);
        // 7 is the value Stale left in both copies.
        EXPECT_EQ(a.rateBandCode, 7);
        EXPECT_TRUE(a.statusFlag);  // not one of this model's defaults
        for (int c = 0; c < 8; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(a.txPattern[c], PRBS7);
            EXPECT_EQ(a.dspMode[c], 0);
            EXPECT_EQ(a.advancedAmplitude[c].mainTap, 1000);
            EXPECT_EQ(a.advancedAmplitude[c].outterLevel, 2000);
            EXPECT_EQ(a.amplitude[c], 460);
            EXPECT_TRUE(a.rxEnable[c]);
            EXPECT_EQ(a.ctle[c], 0);
            EXPECT_FALSE(a.noiseEnable[c]);
            EXPECT_EQ(a.noiseTxPattern[c], PRBS7);
            // 440 of 460 counts as calibrated below the threshold.
            EXPECT_EQ(a.amplitudeRange[c].calibrationMode, 1);
        }
        // Channel 8 lies past this model's eight channels and keeps the value from Stale.
        EXPECT_EQ(a.txPattern[8], PRBS23);
        ExpectEveryRunDefaults(a, {false, true, false, true});
    }
}

// The rate bit of the mode word follows the pending rate, not the default written.
TEST_F(FamilyTwoDefaults, MapleELNModeWordFromTheOldPendingRate) {
    // With a pending rate of 53.125 the mode word is 0x0902, where the pending 10 of the other
    // test gave 0x0900.
    auto model = Make<MapleELN>(ModelId::MapleELN);
    model->pendingConfig.lineRate = 53.125;
    EXPECT_TRUE(model->ResetConfigToDefault(false));
    const auto writes = WritesAfterProgram();
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[3].Find(0x1402)->Value(), 0x0902);
    // The line-rate words still carry the 26.5625 default written by the reset.
    EXPECT_EQ(writes[1].Find(0x9E)->words, (std::vector<uint16_t>{0, 0, 0x9000, 0x403A}));  // 26.5625
    EXPECT_EQ(model->pendingConfig.lineRate, 53.125);
    EXPECT_EQ(model->activeConfig.lineRate, 26.5625);
}

TEST_F(FamilyTwoDefaults, MapleELNFailures) {
    using ztsim::ChannelRegisterAddress;
    struct Case {
        const char* name;
        int64_t address;
        Pauses pauses;
        bool activeClock;
        int pendingChannels;  // channels holding the pending defaults
    };
    // The synthesizer row refuses 0x1092, the DSP row channel 0's DSP write, and the last row
    // channel 3's first block.
    const Case cases[] = {
        {"synthesizer", 0x1092, {1s, 1s}, false, 0},
        {"DSP request", ChannelRegisterAddress(0x21B, 0), {1s, 1s}, false, 0},
        // Channel 3 first goes out in the fourth send; channels 0-3 were queued for it.
        {"channel 3", ChannelRegisterAddress(0x206, 3), Paced(4), true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = Make<MapleELN>(ModelId::MapleELN);
        const int rule = NoReplyAt(c.address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(model->ResetConfigToDefault(false));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        // A synthesizer that was not programmed says so; other failures leave the status alone.
        EXPECT_EQ(model->errorStatus, c.address == 0x1092 ? kStatusClockFailed : kEarlier);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        const Settings& a = model->activeConfig;
        const Settings& p = model->pendingConfig;
        // The instrument-wide pending defaults are set whatever failed.
        EXPECT_EQ(p.clockMode, IBERT_CLOCKMODE::REFCLK);
        EXPECT_EQ(p.divider, 340);
        EXPECT_EQ(p.fecLinkMask, 0);
        // Only the channel-3 row got past the common registers, so only it carries the clock
        // defaults into the active copy.
        EXPECT_EQ(a.clockMode == IBERT_CLOCKMODE::REFCLK, c.activeClock);
        for (int ch = 0; ch < 8; ++ch) {
            // Channels queued before the refusal hold the pending mainTap 1000; in the channel-3
            // row these are channels 0 to 3.
            EXPECT_EQ(p.advancedAmplitude[ch].mainTap == 1000, ch < c.pendingChannels) << ch;
            // No channel field reaches the active copy in any row.
            EXPECT_EQ(a.advancedAmplitude[ch].mainTap, 17) << ch;
            EXPECT_EQ(a.ctle[ch], 5) << ch;
            EXPECT_TRUE(a.noiseEnable[ch]) << ch;
        }
        EXPECT_EQ(a.rateBandCode, 7);
        // The calibration mode keeps the 3 from Stale when the reset fails.
        EXPECT_EQ(a.amplitudeRange[0].calibrationMode, 3);
        ExpectEveryRunDefaults(a, {false, true, false, true});
        if (c.address == 0x1092) {
            EXPECT_EQ(Sim().CountWrites(0x13005), 0);  // nothing after the refused program
        }
    }
}

// ---- AlderXF ------------------------------------------------------------------------------------------

TEST_F(FamilyTwoDefaults, AlderXFStrobesOnlyWhenAskedAndWritesItsFixedTaps) {
    // Each value of apply is run on a fresh model.
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        auto model = Make<AlderXF>(ModelId::AlderXF);
        model->Calibration(true, true);
        model->computed = 440;
        EXPECT_TRUE(model->ResetConfigToDefault(apply));
        // Four channels, so four 200 ms pauses after the two one-second ones.
        EXPECT_EQ(pacing_.Pauses(), Paced(4));
        const auto writes = WritesAfterProgram();
        ASSERT_EQ(writes.size(), 4u + 4u);
        RegisterWords common = {{0x1400, 0}, {0x1418, 0}, {0x1404, 2}, {0x140E, 340}, {0x1402, 0x0F00}};
        // The 0x1500 word is written only when apply is true.
        if (apply) common.push_back({0x1500, 1});
        EXPECT_EQ(BlockWords(writes[3]), common);
        EXPECT_EQ(writes[1].Find(0x9E)->words, (std::vector<uint16_t>{0, 0, 0x9000, 0x405A}));  // 106.25
        // 0x207 carries 100, the scalingLevel stored, and 0x206 and 0x209 take 9 on this model.
        EXPECT_EQ(BlockWords(writes.back(), 3, 0x21B),
                  (RegisterWords{{0x206, 9}, {0x209, 9}, {0x20B, 0}, {0x205, 1}, {0x20F, 0}, {0x255, 0}, {0x203, 0},
                          {0x204, 0}, {0x207, 100}, {0x400, 460}, {0x22A, 0}, {0x22B, 0}}));
        // Seven tap words for 0x20F and fourteen zero words for 0x255 in each channel.
        EXPECT_EQ(writes.back().Find(0x20F, 3)->words, (std::vector<uint16_t>{0, 0, 0, 0xFF88, 750, 0, 0}));
        EXPECT_EQ(writes.back().Find(0x255, 3)->words, std::vector<uint16_t>(14, 0));

        const Settings& a = model->activeConfig;
        const Settings& p = model->pendingConfig;
        EXPECT_EQ(a.lineRate, 106.25);
        EXPECT_EQ(a.tapsMode, _21TAPS);
        EXPECT_FALSE(a.statusFlag);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(a.txPattern[c], PRBS13);
            EXPECT_EQ(a.noiseTxPattern[c], PRBS13);
            EXPECT_EQ(a.advancedAmplitude[c].scalingLevel, 100);
            EXPECT_EQ(a.advancedAmplitude[c].innerLevel, 0);
            // The taps it writes change neither copy; the active taps record takes the pending one.
            EXPECT_EQ(p.advancedAmplitude[c].taps[3], 43);
            EXPECT_EQ(a.advancedAmplitude[c].mainTap, 17);
            // Twenty-one taps are never calibrated.
            EXPECT_EQ(a.amplitudeRange[c].calibrationMode, -1);
        }
        // All four flags end false on this model.
        ExpectEveryRunDefaults(a, {false, false, false, false});
    }
}

// ---- SpruceFX -----------------------------------------------------------------------------------------

TEST_F(FamilyTwoDefaults, SpruceFXSetsItsLineModeAndWritesSixteenChannelsInTwoPasses) {
    auto model = Make<SpruceFX>(ModelId::SpruceFX);
    model->Calibration(true, true);
    // 620 is the computed amplitude, set above the 460 range used elsewhere.
    model->computed = 620;
    ztsim::SimLmx2582 lmx(Sim());
    EXPECT_TRUE(model->ResetConfigToDefault(false));
    // The line mode is set once, with 0 and true, even though the reset was called with false.
    EXPECT_EQ(model->lineModes, (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_TRUE(lmx.Programs().empty());
    EXPECT_TRUE(pacing_.Pauses().empty());
    const auto writes = WritesAfterProgram();
    // Three leading writes, then four channel requests: two passes over channels 0-7 and 8-15.
    ASSERT_EQ(writes.size(), 3u + 4u);
    EXPECT_EQ(BlockWords(writes[0]), (RegisterWords{{0x13005, 0xFF}, {0x13006, 0}}));
    EXPECT_EQ(writes[2].Find(0x7A)->words, (std::vector<uint16_t>{0, 0}));
    EXPECT_EQ(BlockAddresses(writes[2]), (std::vector<int>{0x1400, 0x1418, 0x1404, 0x140E, 0x7A, 0x1402, 0x1500}));
    EXPECT_EQ(writes[2].Find(0x1402)->Value(), 0x0902);  // 106.25, now the pending rate
    const std::vector<int> first = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<int> second = {8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(Channels(writes[3]), first);
    EXPECT_EQ(Channels(writes[4]), second);
    EXPECT_EQ(Channels(writes[5]), first);
    EXPECT_EQ(Channels(writes[6]), second);
    // Channel 2 in the first pass writes 168 to 0x202 and the amplitude 638 to 0x400.
    EXPECT_EQ(BlockWords(writes[3], 2, 0x21B), (RegisterWords{{0x206, 5}, {0x209, 5}, {0x20B, 0}, {0x205, 1}, {0x200, 0},
                                                   {0x201, 0}, {0x202, 168}, {0x207, 80}, {0x400, 638}, {0x269, 0}}));
    // Channels 8 to 15 get 50 in 0x202 instead of 168.
    EXPECT_EQ(writes[4].Find(0x202, 12)->Value(), 50);
    // The second pass carries a different register set, shown here for channel 12.
    EXPECT_EQ(BlockWords(writes[6], 12, 0x21B),
              (RegisterWords{{0x22A, 0}, {0x22B, 0}, {0x41C, 0}, {0x267, 0}, {0x268, 0}, {0x269, 0}}));

    const Settings& a = model->activeConfig;
    const Settings& p = model->pendingConfig;
    EXPECT_EQ(p.lineRate, 106.25);
    EXPECT_TRUE(p.fecEnabled);
    EXPECT_TRUE(a.fecEnabled);  // not one of its active defaults
    EXPECT_EQ(a.fecPattern, FEC_Idle);
    EXPECT_EQ(p.inputFrequency, 0.0);
    EXPECT_EQ(a.dspMode[3], 3);  // no DSP request on this model
    // Channel 2 stands for the first half and channel 12 for the second.
    for (int c : {2, 12}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(a.txPattern[c], PRBS31);
        EXPECT_EQ(a.advancedAmplitude[c].mainTap, c < 8 ? 168 : 50);
        EXPECT_EQ(p.advancedAmplitude[c].taps[1], c < 8 ? 168 : 50);
        EXPECT_EQ(a.advancedAmplitude[c].taps[1], 41);  // the pending copy's alone
        EXPECT_EQ(a.amplitude[c], 638);
        EXPECT_TRUE(a.noiseEnable[c]);      // kept in the active copy
        EXPECT_FALSE(p.noiseEnable[c]);
        EXPECT_EQ(a.rxExtendedReach[c], 4);
        EXPECT_EQ(p.rxExtendedReach[c], 0);
        EXPECT_TRUE(a.rxEnable[c]);
        // 638 lies above 460: never calibrated.
        EXPECT_EQ(a.amplitudeRange[c].calibrationMode, -1);
    }
    ExpectEveryRunDefaults(a, {false, false, false, false});

    // A refused pass leaves the pending defaults of its channels and no active channel field.
    model = Make<SpruceFX>(ModelId::SpruceFX);
    const int rule = NoReplyAt(ztsim::ChannelRegisterAddress(0x206, 8), ztsim::BlockDirection::Write);
    EXPECT_FALSE(model->ResetConfigToDefault(false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // Channel 15's pending default is already stored although its request was refused.
    EXPECT_EQ(model->pendingConfig.advancedAmplitude[15].mainTap, 50);
    EXPECT_EQ(model->pendingConfig.rxExtendedReach[0], 0);  // the first pass went out
    EXPECT_TRUE(model->pendingConfig.noiseEnable[0]);       // the second never ran
    EXPECT_EQ(model->activeConfig.advancedAmplitude[2].mainTap, 17);
    // FEC, the next write, the common registers, the first-half request and the refused
    // second-half request.
    EXPECT_EQ(WritesAfterProgram().size(), 5u);

    // On the model's own line-mode operation the line mode is the first request.
    Restart(BoardProfile(8122, 8));
    ModelHandle h = FamilyTwo(ModelId::SpruceFX).open(Connection());
    h.pending->lineMode = 1;
    Sim().ClearLog();
    EXPECT_TRUE(h->ResetConfigToDefault(true));
    const auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    // The first request writes 0 to 0x142A, and the pending line mode moves from 1 to 0.
    EXPECT_EQ(BlockWords(requests[0]), (RegisterWords{{0x142A, 0}}));
    EXPECT_EQ(h.pending->lineMode, 0);
}

} // namespace
} // namespace familytwo

// ---- Family three ----------------------------------------------------------------------------------------

namespace familythree {
namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// The two family-three models whose reset is tested.
constexpr ModelId kMaple = ModelId::MapleEN;
constexpr ModelId kAlder = ModelId::AlderXEN;
// The DSP register left out of channel comparisons.
constexpr int kDsp = 0x21B;

// NoReplyAt takes an int, so the channel address is narrowed here.
int ChannelAddress(int reg, int c) { return static_cast<int>(ztsim::ChannelRegisterAddress(reg, c)); }

class FamilyThreeConfiguration : public ConfigurationTest {
protected:
    // A model on its board with the board information and capability words read, as the host's
    // initialisation leaves it.
    ModelHandle Start(ModelId id) {
        // Faults are cleared and the board profile set before opening, so no rule from an earlier
        // run carries over.
        const Model& kind = ModelOf(id);
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board));
        Sim().ClearFaults();
        ModelHandle h = kind.open(Connection());
        h->GetBoardInformation();
        unsigned long words[kFWOptionWordCount] = {};
        // The capability words must read back before the reset.
        EXPECT_TRUE(h->ReadFWOptions(words, true));
        *h.errorStatus = kStatusInvalidCalibration;
        // Clearing the log and pauses here limits both to the reset's own traffic.
        Sim().ClearLog();
        pacing_.Clear();
        return h;
    }
    int Channels(ModelId id) { return ModelOf(id).channels; }
};

// The requests of a reset from the FEC request on (the synthesizer program before it).
std::vector<ztsim::RegisterRequest> FromFec(const std::vector<ztsim::RegisterRequest>& writes) {
    // Returns from the first request carrying 0x13005, or nothing when no such request exists.
    for (size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].Has(0x13005)) return std::vector<ztsim::RegisterRequest>(writes.begin() + long(i), writes.end());
    }
    return {};
}

TEST_F(FamilyThreeConfiguration, ResetRegistersPerModel) {
    struct Case {
        ModelId model;
        RegisterWords wide;
        RegisterWords channel; // the writes of one channel
        // Eight sends on MapleEN and four on AlderXEN, one per channel.
        size_t channelSends;
    };
    const Case cases[] = {
        {kMaple,
         {{0x1400, 0}, {0x1418, 0}, {0x1404, 2}, {0x140E, 340}, {0x1402, 0x900}, {0x1500, 1}},
         {{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 1}, {0x200, 0}, {0x201, 0}, {0x202, 1000}, {0x203, 1000},
          {0x204, 2000}, {0x207, 80}, {0x400, 460}, {0x22A, 0}, {0x22B, 0}},
         8},
        {kAlder,
         {{0x1400, 0}, {0x1418, 0}, {0x1404, 0}, {0x140E, 64}, {0x1402, 0xB00}, {0x1500, 1}},
         {{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 0}, {0x20F, 0}, {0x203, 1000}, {0x204, 2000}, {0x207, 80},
          {0x400, 460}, {0x22A, 0}, {0x22B, 0}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zttest::ModelOf(c.model).name);
        std::vector<RegisterWords> traffic;
        for (const bool apply : {true, false}) {
            ModelHandle h = Start(c.model);
            h.pending->lineRate = 26.5625;
            // Every channel's range starts at {1, 2, 3}, so channels the reset skips show as
            // minimum 1 and maximum 2.
            for (int ch = 0; ch < kMaxChannels; ++ch) h.active->amplitudeRange[ch] = {1, 2, 3};
            ASSERT_TRUE(h->ResetConfigToDefault(apply));
            const auto writes = FromFec(Writes());
            // Four leading requests, then one send per channel.
            ASSERT_EQ(writes.size(), 4 + c.channelSends);
            EXPECT_EQ(BlockWords(writes[0]), (RegisterWords{{0x13005, 0xFF}, {0x13006, 0}}));
            EXPECT_EQ(BlockAddresses(writes[1]), std::vector<int>{0x9E});
            EXPECT_EQ(BlockWords(writes[3]), c.wide);
            // The last send's channel is channelSends - 1, the DSP block aside.
            EXPECT_EQ(BlockWords(writes.back(), static_cast<int>(c.channelSends) - 1, kDsp), c.channel);
            if (c.model == kAlder) {
                EXPECT_EQ(writes.back().Find(0x20F, 0)->words.size(), 7u);
                // AlderXEN writes seven tap words to 0x20F, stores tap 3 as -122 and leaves
                // transmit disabled.
                EXPECT_EQ(h.active->advancedAmplitude[1].taps[3], -122);
                EXPECT_FALSE(h.active->txEnable[1]);
            } else {
                EXPECT_TRUE(h.active->txEnable[1]);
            }
            EXPECT_EQ(h.active->lineRate, 26.5625);
            // Ranges of 0 to 400 for the channels of the board.
            for (int ch = 0; ch < kMaxChannels; ++ch) {
                // Only the board's channels get the range of 0 to 400; the others keep 1 and 2.
                const bool reset = ch < static_cast<int>(c.channelSends);
                EXPECT_EQ(h.active->amplitudeRange[ch].minimum, reset ? 0 : 1) << ch;
                EXPECT_EQ(h.active->amplitudeRange[ch].maximum, reset ? 400 : 2) << ch;
            }
            EXPECT_EQ(pacing_.Pauses().front(), 1s);
            RegisterWords all;
            for (const auto& request : writes) {
                const RegisterWords words = BlockWords(request, kEveryBlock);
                all.insert(all.end(), words.begin(), words.end());
            }
            traffic.push_back(all);
        }
        // Both apply values give the same words, 0x1500 included, unlike AlderXF.
        EXPECT_EQ(traffic[0], traffic[1]);
    }
}

TEST_F(FamilyThreeConfiguration, ResetModeWordFollowsThePendingRate) {
    for (ModelId id : {kMaple, kAlder}) {
        ModelHandle h = Start(id);
        h.pending->lineRate = 53.125;
        ASSERT_TRUE(h->ResetConfigToDefault(true));
        const auto writes = FromFec(Writes());
        ASSERT_GT(writes.size(), 3u);
        // The pending 53.125 makes the mode words 0x902 and 0xB02, where 26.5625 gave 0x900 and
        // 0xB00.
        EXPECT_EQ(writes[3].Find(0x1402)->Value(), id == kMaple ? 0x902 : 0xB02) << zttest::ModelOf(id).name;
        EXPECT_EQ(h.pending->lineRate, 53.125);
        EXPECT_EQ(h.active->lineRate, 26.5625);
    }
}

TEST_F(FamilyThreeConfiguration, ResetFailingAtChannelTwo) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        ModelHandle h = Start(id);
        // Both copies get scalingLevel 100 and a {5, 6, 7} range.
        for (Settings* copy : {h.pending, h.active}) {
            for (int c = 0; c < kMaxChannels; ++c) {
                copy->advancedAmplitude[c].scalingLevel = 100;
                copy->amplitudeRange[c] = {5, 6, 7};
            }
            copy->noiseStatus = true;
        }
        // Channel 2's first write goes unanswered.
        const int rule = NoReplyAt(ChannelAddress(0x206, 2), ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->ResetConfigToDefault(false));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(*h.errorStatus, kStatusInvalidCalibration);
        for (int c = 0; c < Channels(id); ++c) {
            // Channels 0 to 2 were queued when the send failed, so they hold 80 in the pending
            // copy.
            EXPECT_EQ(h.pending->advancedAmplitude[c].scalingLevel, c <= 2 ? 80 : 100) << c;
            EXPECT_EQ(h.active->advancedAmplitude[c].scalingLevel, 100) << c;
            // The active range maximum is set for every channel despite the failure.
            EXPECT_EQ(h.active->amplitudeRange[c].maximum, 400) << c;
        }
        EXPECT_FALSE(h.active->noiseStatus);
        // Nothing went out after the failed channel.
        EXPECT_FALSE(Requests().back().Has(0x206, 3));
    }
}

} // namespace
} // namespace familythree

// ---- The models without defaults --------------------------------------------------------------------

namespace everymodel {
namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::ModelHandle;

// One instance per model given by ModelsWithoutDefaults.
class NoDefaults : public zttest::ModelTest, public ::testing::WithParamInterface<const zttest::Model*> {};

// The generic instrument's answer, whatever the flag: nothing sent, neither copy touched.
TEST_P(NoDefaults, ResetIsRefused) {
    const zttest::Model& model = *GetParam();
    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "apply" : "no apply");
        ModelHandle h = OpenOnBoard(model);
        // Two active fields are changed so the test can see that the refusal leaves them.
        h.active->noiseLineRate = 1.0;
        h.active->shallowLoopback = true;
        EXPECT_FALSE(h->ResetConfigToDefault(apply));
        EXPECT_EQ(*h.errorStatus, kStatusNotSupported);
        // Nothing at all reaches the simulated board.
        EXPECT_EQ(Sim().LogSize(), 0u);
        EXPECT_EQ(h.active->noiseLineRate, 1.0);
        EXPECT_TRUE(h.active->shallowLoopback);
        // The pending rate stays at the 0.0 that opening left.
        EXPECT_EQ(h.pending->lineRate, 0.0);
    }
}

std::vector<const zttest::Model*> ModelsWithoutDefaults() {
    // The eight models whose reset is refused.
    const ModelId none[] = {ModelId::AlderD, ModelId::AlderE,  ModelId::AlderEN, ModelId::BirchB,
                            ModelId::MapleD, ModelId::BirchE,  ModelId::Cedar,   ModelId::HazelEL};
    std::vector<const zttest::Model*> models;
    for (ModelId id : none) models.push_back(&zttest::ModelOf(id));
    return models;
}

// RowName gives each instance the row's name.
INSTANTIATE_TEST_SUITE_P(EveryModel, NoDefaults, ::testing::ValuesIn(ModelsWithoutDefaults()),
                         zttest::RowName<const zttest::Model*>);

} // namespace
} // namespace everymodel
