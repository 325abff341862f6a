// Default configuration of the Si5346 models that have one (AlderB, MapleE): the requests and
// pauses of each model's plan, the defaults in both configuration copies, what a failure leaves and
// reports, and the refusal of the models without one.

#include "sim/SimSi5346.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FixedAmplitudeModel.h"
#include "tests/support/ModelFixture.h"

#include <chrono>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// Values a reset must replace, or must keep, in the active copy.
void Stale(Settings& a) {
    a.rateBandCode = 0;
    a.ieeeMode = false;
    a.noiseLineRate = 1.0;
    a.statusFlag = true;
    a.afeTrim = IBERT_AFETRIM_OPT(2);
    a.pmEnable = true;
    a.pmPhaseShift = 7;
    a.fmShift = 3;
    for (bool& flag : a.modelFlags) flag = true;
    a.cdrDivider = 9;
    a.auxiliaryWord = 9;
    a.shallowLoopback = true;
    a.clockMode = IBERT_CLOCKMODE::CDR;
    a.fecMode = FEC_25G_KR1_TO_KR1;
    for (int c = 0; c < kMaxChannels; ++c) {
        a.txPattern[c] = PRBS31;
        a.ctle[c] = 5;
        a.txInvert[c] = true;
        a.rxEnable[c] = false;
        a.userPattern[c].firstWord = 1;
        a.amplitudeRange[c] = {1, 2, 3};
        a.advancedAmplitude[c].mainTap = 17;
        a.advancedAmplitude[c].innerLevel = 5;
    }
}

class Reset : public ModelTest {
protected:
    ModelHandle Start(ModelId model) {
        ModelHandle h = OpenOnBoard(FamilyOne(model));
        Stale(*h.active);
        return h;
    }

    // (register, value) of each block of one channel in a request.
    static std::vector<std::pair<int, uint16_t>> ChannelWrites(const ztsim::RegisterRequest& request, int channel) {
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
    std::vector<std::vector<int>> traffic;
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        ModelHandle h = Start(ModelId::AlderB);
        ztsim::SimSi5346 chip(Sim());
        EXPECT_TRUE(h->ResetConfigToDefault(flag));
        EXPECT_EQ(*h.errorStatus, 1);
        EXPECT_TRUE(pacing_.Pauses().empty());
        ASSERT_EQ(chip.Programs().size(), 1u);
        EXPECT_NEAR(chip.Programs()[0].OutputMHz(156.25, 0x0515, 0), 26562.5 / 165, 1e-6);

        const auto requests = RequestsAfterProgram();
        ASSERT_EQ(requests.size(), 6u);
        EXPECT_EQ(BlockAddresses(requests[0]), (std::vector<int>{0x13005, 0x13006}));
        EXPECT_EQ(requests[0].blocks[0].Value(), 0xFF);
        EXPECT_EQ(BlockAddresses(requests[1]), std::vector<int>{0x9E});
        EXPECT_EQ(requests[2].blocks.size(), 4u);
        std::vector<uint16_t> common;
        for (const auto& block : requests[3].blocks) common.push_back(block.Value());
        EXPECT_EQ(BlockAddresses(requests[3]), (std::vector<int>{0x1400, 0x1404, 0x140E, 0x1402, 0x1500}));
        EXPECT_EQ(common, (std::vector<uint16_t>{0, 2, 340, 0x0902, 1}));
        const std::vector<std::pair<int, uint16_t>> defaults = {{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 1},
                                                                {0x200, 0}, {0x201, 0}, {0x202, 1000}};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ChannelWrites(requests[4], c), defaults) << c;
        // The closing request re-sends the line rate the block still holds.
        EXPECT_EQ(BlockAddresses(requests[5]), (std::vector<int>{0x9E, 0x1416}));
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
    EXPECT_EQ(traffic[0], traffic[1]);
}

struct AlderBFailure {
    const char* name;
    int64_t address;      // -1: every request unanswered
    bool activeClock;     // the clock defaults reached the active copy
    bool activeChannels;  // the channel defaults reached the active copy
    int32_t rateBandCode;
    std::vector<int> closing;  // the closing request's blocks; empty: not checked
};

TEST_F(Reset, AlderBReportsEveryFailureAndStillCloses) {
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
        if (c.address >= 0) {
            rule.onBlockAddress = c.address;
            rule.onBlockDirection = ztsim::BlockDirection::Write;
        } else {
            rule.times = 0;
        }
        const int id = Sim().AddFault(rule);
        EXPECT_FALSE(h->ResetConfigToDefault(false));
        EXPECT_GE(Sim().FaultFired(id), 1);
        EXPECT_EQ(*h.errorStatus, 1);
        const Settings& a = *h.active;
        const Settings& p = *h.pending;
        EXPECT_EQ(a.clockMode == IBERT_CLOCKMODE::REFCLK, c.activeClock);
        EXPECT_EQ(a.txPattern[2] == PRBS7 && a.ctle[2] == 0 && a.rxEnable[1], c.activeChannels);
        EXPECT_EQ(a.rateBandCode, c.rateBandCode);
        EXPECT_EQ(p.rateBandCode, 38);
        EXPECT_EQ(p.clockMode, IBERT_CLOCKMODE::REFCLK);  // the failure exit stores the pending defaults
        EXPECT_EQ(p.divider, 340);
        EXPECT_EQ(p.fecLinkMask, 0);
        ExpectActiveOnlyDefaults(a, 4);
        if (!c.closing.empty()) {
            const auto requests = Requests();
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(BlockAddresses(requests.back()), c.closing);
        }
    }
}

// ---- MapleE -------------------------------------------------------------------------------------------

TEST_F(Reset, MapleESendsEachChannelCumulativelyWithItsPauses) {
    struct Case {
        int32_t computed;
        int32_t mode;
    };
    for (const Case& k : {Case{440, 1}, Case{420, -1}}) {
        SCOPED_TRACE(k.computed);
        Restart(BoardProfile(8115, 8));
        auto model = std::make_unique<FixedAmplitudeModel<MapleE>>(Connection());
        model->computed = k.computed;
        model->Calibration(true, true);
        Stale(model->activeConfig);
        model->pendingConfig.rateBandCode = 12;
        Sim().ClearLog();
        pacing_.Clear();
        ztsim::SimSi5346 chip(Sim());
        EXPECT_TRUE(model->ResetConfigToDefault(false));
        ASSERT_EQ(chip.Programs().size(), 1u);
        EXPECT_NEAR(chip.Programs()[0].OutputMHz(156.25, 0x0515, 0), 156.25, 1e-6);
        Pauses expected{1s, 1s};
        expected.insert(expected.end(), 8, 200ms);
        EXPECT_EQ(pacing_.Pauses(), expected);

        const auto requests = RequestsAfterProgram();
        ASSERT_EQ(requests.size(), 4u + 8u);
        EXPECT_EQ(requests[3].Find(0x1402)->Value(), 0x0900);  // 26.5625 is below MapleE's threshold
        const std::vector<std::vector<int>> sends = {{0},    {0, 1},    {0, 1, 2}, {0, 1, 2, 3},
                                                     {0, 1, 2, 3, 4}, {5}, {5, 6},    {5, 6, 7}};
        for (size_t s = 0; s < sends.size(); ++s) {
            std::vector<int> seen;
            for (const auto& block : requests[4 + s].blocks) {
                if (seen.empty() || seen.back() != block.channel) seen.push_back(block.channel);
            }
            EXPECT_EQ(seen, sends[s]) << s;
        }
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
        EXPECT_EQ(std::vector<bool>(a.modelFlags, a.modelFlags + 4), (std::vector<bool>{false, true, false, true}));
        ExpectActiveOnlyDefaults(a, 8);
    }
}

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
        h.pending->rateBandCode = 12;
        const int rule = NoReplyAt(c.address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->ResetConfigToDefault(true));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(*h.errorStatus, 1);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        const Settings& a = *h.active;
        EXPECT_EQ(a.rateBandCode, 0);
        EXPECT_EQ(a.ctle[3], 5);
        EXPECT_EQ(a.advancedAmplitude[3].mainTap, 17);
        EXPECT_EQ(h.pending->clockMode, IBERT_CLOCKMODE::REFCLK);
        ExpectActiveOnlyDefaults(a, 8);
    }
}

TEST_F(Reset, ModelsWithoutDefaultsRefuse) {
    for (ModelId model : {ModelId::AlderD, ModelId::AlderE, ModelId::AlderEN, ModelId::BirchB, ModelId::MapleD}) {
        SCOPED_TRACE(FamilyOne(model).name);
        ModelHandle h = Start(model);
        const Settings before = *h.active;
        EXPECT_FALSE(h->ResetConfigToDefault(false));
        EXPECT_EQ(*h.errorStatus, 8);
        EXPECT_EQ(Sim().LogSize(), 0u);
        EXPECT_EQ(h.active->noiseLineRate, before.noiseLineRate);
        EXPECT_EQ(h.pending->lineRate, 0.0);
    }
}

} // namespace
