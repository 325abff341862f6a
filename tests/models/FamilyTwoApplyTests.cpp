// Whole-configuration apply of the newer models: the requests of each model in order, the whole
// mode word, each channel's registers in the two passes by taps, eye mode and noise rule, what
// a failed request leaves, the copies a successful apply makes, the input-frequency guard and
// the calibration-mode decision.

#include "tests/models/ConfigurationFixture.h"
#include "core/FWOptions.h"
#include "link/RegisterMap.h"
#include "models/operations/ConfigurationWriter.h"
#include "sim/SimSi5346.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/FixedAmplitudeModel.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"

#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest;

constexpr int32_t kEarlier = kStatusInvalidCalibration;

// A record whose every applied field differs from a fresh object's, with the clock source, clock
// mode, input frequency, line mode and precoders of the newer models set too.
Settings Record() {
    Settings r = SampleRecord(26.5625);
    r.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
    r.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
    r.inputFrequency = 156.25;
    r.lineMode = 1;
    for (int c = 0; c < kMaxChannels; ++c) {
        r.txPrecoder[c] = 1;
        r.rxPrecoder[c] = 2;
        r.rxExtendedReach[c] = 3;
    }
    return r;
}

// A model whose line-mode operation the test hears, with the simulator's log size at the call.
template <typename Model>
class LineModeRecorder : public FixedAmplitudeModel<Model> {
public:
    using FixedAmplitudeModel<Model>::FixedAmplitudeModel;
    bool SetLineMode(int mode, bool apply) override {
        lineModes.push_back(mode);
        applied = applied && apply;
        if (onLineMode) onLineMode();
        return false;
    }
    std::vector<int> lineModes;
    bool applied = true;
    std::function<void()> onLineMode;
};

// The boards have an external reference input, which the record asks for, and the objects have
// read their capability words as the host's initialisation has them do.
class ExternalReferenceTest : public ModelTest {
protected:
    void RestartWithExternalReference(const FamilyOneModel& kind) {
        ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
        profile.capabilityWords[FWOPT_CLOCK_SOURCES] = 1;
        Restart(profile);
    }
    void ReadCapabilities(IBert& device) {
        unsigned long words[kFWOptionWordCount] = {};
        EXPECT_TRUE(device.ReadFWOptions(words, true));
        Sim().ClearLog();
        pacing_.Clear();
    }
};

class FamilyTwoApply : public ExternalReferenceTest {
protected:
    template <typename Model>
    std::unique_ptr<LineModeRecorder<Model>> MakeModel(ModelId model) {
        RestartWithExternalReference(FamilyTwo(model));
        auto made = std::make_unique<LineModeRecorder<Model>>(Connection());
        ReadCapabilities(*made);
        made->errorStatus = kEarlier;
        return made;
    }
    ModelHandle Start(ModelId model) {
        const FamilyOneModel& kind = FamilyTwo(model);
        RestartWithExternalReference(kind);
        ModelHandle h = kind.open(Connection());
        ReadCapabilities(*h);
        *h.errorStatus = kEarlier;
        return h;
    }

    std::vector<ztsim::RegisterRequest> Writes() { return WriteRequests(RequestsAfterProgram()); }
    // The per-channel registers of `channel` in the write request at `index`, in order.
    std::vector<int> RegistersIn(size_t index, int channel) {
        std::vector<int> registers;
        const auto writes = Writes();
        if (index < writes.size()) {
            for (const auto& word : BlockWords(writes[index], channel)) registers.push_back(word.first);
        }
        return registers;
    }
    std::vector<std::vector<int>> ChannelSends() { return zttest::ChannelSends(RequestsAfterProgram(), Dsp); }
};

// ---- The requests ------------------------------------------------------------------------------------

TEST_F(FamilyTwoApply, RequestsInOrderByModel) {
    struct Case {
        ModelId model;
        size_t requests;
        std::vector<int> common;
        std::vector<std::vector<int>> channelSends;
    };
    const std::vector<int> lmx = {0x1418, 0x1404, 0x140E, 0x1402, 0x1500};
    const Case cases[] = {
        {ModelId::BirchE, 7, lmx, {{0, 1, 2, 3, 4}, {5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}}},
        {ModelId::Cedar, 5, {0x1400, 0x1404, 0x140E, 0x1402, 0x1500}, {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {ModelId::HazelEL, 8, lmx,
         {{0, 1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
        {ModelId::MapleELN, 7, lmx, {{0, 1, 2, 3, 4}, {5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}}},
        // No DSP request, the line mode on its own before the clocks and the input frequency beside
        // them; sixteen channels whatever the count.
        {ModelId::SpruceFX, 9, {0x1418, 0x1404, 0x140E, 0x7A, 0x1402, 0x1500},
         {{0, 1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}, {0, 1, 2, 3, 4, 5, 6, 7},
          {8, 9, 10, 11, 12, 13, 14, 15}}},
        {ModelId::AlderXF, 6, lmx, {{0, 1, 2, 3}, {0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FamilyTwo(c.model).name);
        std::vector<std::vector<int>> traffic;
        for (const bool flag : {false, true}) {
            ModelHandle h = Start(c.model);
            ASSERT_TRUE(h->SetActiveConfig(Record(), flag));
            EXPECT_EQ(*h.errorStatus, kEarlier);
            EXPECT_TRUE(pacing_.Pauses().empty());
            const auto writes = Writes();
            ASSERT_EQ(writes.size(), c.requests);
            EXPECT_EQ(BlockAddresses(writes[0]), (std::vector<int>{0x13005, 0x13006}));
            EXPECT_EQ(writes[0].blocks[0].Value(), 7);
            EXPECT_EQ(BlockAddresses(writes[1]), std::vector<int>{0x9E});
            if (c.model == ModelId::SpruceFX) {
                EXPECT_EQ(BlockWords(writes[2]), (RegisterWords{{0x142A, 1}}));
            }
            const size_t common = 3;
            EXPECT_EQ(BlockAddresses(writes[common]), c.common);
            // Gray coding and FEC on; 26.5625 is above BirchE's threshold only.
            EXPECT_EQ(writes[common].Find(0x1402)->Value(), c.model == ModelId::BirchE ? 0x092A : 0x0928);
            EXPECT_EQ(writes[common].Find(0x140E)->Value(), 170);
            if (c.model != ModelId::SpruceFX) {
                EXPECT_EQ(writes[2].Find(Dsp, 3)->Value(), 3);
            }
            EXPECT_EQ(ChannelSends(), c.channelSends);
            traffic.push_back(AllBlockAddresses(writes));
        }
        EXPECT_EQ(traffic[0], traffic[1]);  // the flag changes nothing
    }
}

TEST_F(FamilyTwoApply, ModeWordFromTheRecord) {
    struct Case {
        ModelId model;
        IBERT_EYEMODE_POPLAR eye;
        double rate;
        bool gray;
        IBERT_FECMODE fec;
        IBERT_TAPSMODE taps;
        uint16_t word;
    };
    const Case cases[] = {
        {ModelId::BirchE, PAM4, 23.0, false, FEC_DISABLED, _3TAPS, 0x0900},  // the threshold is not above it
        {ModelId::BirchE, NRZ, 23.5, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
        {ModelId::MapleELN, NRZ, 53.125, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
        {ModelId::AlderXF, PAM4, 30.0, false, FEC_DISABLED, _21TAPS, 0x0B00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " " << c.word);
        ModelHandle h = Start(c.model);
        for (Settings* copy : {h.pending, h.active}) {
            copy->afeTrim = IBERT_AFETRIM_OPT(2);
            copy->shallowLoopback = true;
        }
        Settings r = Record();
        SetModeFields(r, c);
        r.afeTrim = IBERT_AFETRIM_OPT(3);
        r.shallowLoopback = true;
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        EXPECT_EQ(Writes()[3].Find(0x1402)->Value(), c.word);
        EXPECT_EQ(Writes()[0].blocks[0].Value(), c.fec == FEC_DISABLED ? 0xFF : 0);
        // The whole word cleared the AFE trim and loopback bits: both copies say so.
        for (Settings* copy : {h.pending, h.active}) {
            EXPECT_EQ(copy->afeTrim, 0);
            EXPECT_FALSE(copy->shallowLoopback);
        }
    }
}

// ---- Channels ----------------------------------------------------------------------------------------

TEST_F(FamilyTwoApply, ChannelRegistersOfBothPasses) {
    const std::vector<int> head = {TxPat, RxPat, RxInv, TxEn};
    const auto join = [&](std::vector<int> middle) {
        std::vector<int> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        return all;
    };
    struct Case {
        const char* name;
        ModelId model;
        std::function<void(Settings&)> change;
        std::vector<int> first;   // channel 1 in its first-pass request
        std::vector<int> second;  // channel 1 in the second pass; empty: none
    };
    const Case cases[] = {
        {"BirchE", ModelId::BirchE, nullptr, join({Pre, Post, Main, Inner, Outer, Scaling, Amplitude}),
         {Insertion, Limit, NoiseLvl, NoiseEn, NoisePat}},
        // PAM4 alone writes the levels.
        {"BirchE NRZ", ModelId::BirchE, [](Settings& r) { r.eyeMode = NRZ; },
         join({Pre, Post, Main, Scaling, Amplitude}), {Insertion, Limit, NoiseLvl, NoiseEn, NoisePat}},
        {"BirchE eye mode 2", ModelId::BirchE, [](Settings& r) { r.eyeMode = IBERT_EYEMODE_POPLAR(2); },
         join({Pre, Post, Main, Scaling, Amplitude}), {Insertion, Limit, NoiseLvl, NoiseEn, NoisePat}},
        {"Cedar: three taps in one write, insertion in the first pass", ModelId::Cedar, nullptr,
         join({Pre, Inner, Outer, Scaling, Amplitude, Insertion, Limit}), {}},
        {"HazelEL 7 taps, noise on", ModelId::HazelEL, [](Settings& r) { r.tapsMode = _7TAPS; },
         join({Taps7, Inner, Outer, Scaling, Amplitude}), {Insertion, Limit, NoiseEn, NoiseLvl, NoisePat}},
        {"HazelEL noise off", ModelId::HazelEL, [](Settings& r) { r.noiseEnable[1] = false; },
         join({Pre, Post, Main, Inner, Outer, Scaling, Amplitude}), {Insertion, Limit, NoiseEn}},
        {"MapleELN 11 taps: no tap register", ModelId::MapleELN, [](Settings& r) { r.tapsMode = _11TAPS; },
         join({Inner, Outer, Scaling, Amplitude}), {Insertion, Limit, NoiseEn, NoiseLvl, NoisePat}},
        {"MapleELN noise off", ModelId::MapleELN, [](Settings& r) { r.noiseEnable[1] = false; },
         join({Pre, Post, Main, Inner, Outer, Scaling, Amplitude}), {Insertion, Limit, NoiseEn}},
        {"SpruceFX with the precoders", ModelId::SpruceFX, nullptr,
         join({Pre, Post, Main, Inner, Outer, Scaling, Amplitude}),
         {Insertion, Limit, NoiseEn, NoiseLvl, NoisePat, TxPre, RxPre, Reach}},
        {"SpruceFX noise off", ModelId::SpruceFX, [](Settings& r) { r.noiseEnable[1] = false; },
         join({Pre, Post, Main, Inner, Outer, Scaling, Amplitude}), {Insertion, Limit, NoiseEn, TxPre, RxPre, Reach}},
        // AlderXF writes the level and pattern with the noise off too.
        {"AlderXF noise off", ModelId::AlderXF, [](Settings& r) { r.noiseEnable[1] = false; },
         join({Pre, Post, Main, Inner, Outer, Scaling, Amplitude}), {Insertion, Limit, NoiseLvl, NoiseEn, NoisePat}},
        // Types without a code leave their register and pending field alone.
        {"no pattern codes", ModelId::BirchE,
         [](Settings& r) {
             r.txPattern[1] = IEEE8023BS_2;
             r.rxPattern[1] = USERDEFINED;
         },
         {RxInv, TxEn, Pre, Post, Main, Inner, Outer, Scaling, Amplitude}, {Insertion, Limit, NoiseLvl, NoiseEn, NoisePat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        h.pending->txPattern[1] = PRBS9_5;
        h.pending->noiseLevel[1] = 44;
        Settings r = Record();
        if (c.change) c.change(r);
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        const size_t first = 4;
        EXPECT_EQ(RegistersIn(first, 1), c.first);
        const auto writes = Writes();
        const size_t second = c.model == ModelId::SpruceFX || c.model == ModelId::HazelEL ? 7 : 6;
        if (!c.second.empty()) {
            EXPECT_EQ(RegistersIn(c.model == ModelId::AlderXF ? 5 : second, 1), c.second);
        }
        const auto& channels = writes[first];
        EXPECT_EQ(channels.Find(Amplitude, 1)->Value(), 301);
        const Settings& a = *h.active;
        if (c.model == ModelId::Cedar) {
            EXPECT_EQ(channels.Find(Pre, 1)->words, (std::vector<uint16_t>{0xFFFB, 0xFFF9, 601}));
            EXPECT_EQ(channels.Find(Insertion, 1)->Value(), 0x0302);
            EXPECT_EQ(channels.Find(Limit, 1)->Value(), 0x0085);  // stopped
            EXPECT_EQ(a.noiseLevel[1], 0);                        // no noise generator
        }
        if (r.txPattern[1] == IEEE8023BS_2) {
            EXPECT_EQ(h.pending->txPattern[1], PRBS9_5);
            EXPECT_EQ(a.txPattern[1], PRBS9_5);  // the old pending value made active
        }
        if (c.model == ModelId::HazelEL || c.model == ModelId::MapleELN) {
            // A channel with its noise off keeps its pending level, which becomes active.
            EXPECT_EQ(a.noiseLevel[1], r.noiseEnable[1] ? 12 : 44);
        }
        EXPECT_FALSE(a.errorInsertionOn[1]);
        EXPECT_FALSE(h.pending->errorInsertionOn[1]);
    }
}

// The taps a mode writes are the ones the active copy takes: SpruceFX's six and ten, AlderXF's
// eleven and twenty-one.
TEST_F(FamilyTwoApply, TapsOfEachModeWrittenAndCopied) {
    constexpr auto kFive = static_cast<IBERT_TAPSMODE>(5);
    struct Case {
        ModelId model;
        IBERT_TAPSMODE taps;
        int copied; // taps[0..copied-1] reach the active copy
        std::vector<size_t> words; // of 0x20F and 0x255 on channel 1
    };
    const Case cases[] = {
        {ModelId::SpruceFX, kFive, 6, {6}},         {ModelId::SpruceFX, _10TAPS, 10, {7, 3}},
        {ModelId::AlderXF, _11TAPS, 11, {7, 4}},    {ModelId::AlderXF, _21TAPS, 21, {7, 14}},
        {ModelId::MapleELN, _10TAPS, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " taps mode " << c.taps);
        ModelHandle h = Start(c.model);
        Settings r = Record();
        r.tapsMode = c.taps;
        for (int i = 0; i < kTapCount; ++i) r.advancedAmplitude[1].taps[i] = 100 + i;
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        std::vector<size_t> words;
        for (const auto& access : Accesses()) {
            if (access.write && access.perChannel && access.channel == 1 &&
                (access.registerNumber == Taps7 || access.registerNumber == 0x255)) {
                words.push_back(access.words.size());
            }
        }
        EXPECT_EQ(words, c.words);
        for (int i = 0; i < kTapCount; ++i) {
            EXPECT_EQ(h.active->advancedAmplitude[1].taps[i], i < c.copied ? 100 + i : 0) << i;
        }
        EXPECT_EQ(h.active->advancedAmplitude[1].mainTap, 0);  // the three taps are not this mode's
    }
}

TEST_F(FamilyTwoApply, NoiseCodesAndPatternsWithoutOne) {
    struct Case {
        ModelId model;
        IBERT_PATTERNTYPE pattern;
        bool result;
        int code;  // -1: no pattern register on channel 2
    };
    const Case cases[] = {
        // One noise table everywhere: PRBS7, PRBS16 and SSPRQ have codes.
        {ModelId::BirchE, PRBS7, true, 0}, {ModelId::BirchE, PRBS16, true, 16}, {ModelId::HazelEL, SSPRQ, true, 15},
        {ModelId::BirchE, SQ16, true, -1}, {ModelId::HazelEL, SQ16, true, -1}, {ModelId::SpruceFX, SQ16, true, -1},
        // MapleELN (noise on) and AlderXF fail before the second pass goes out.
        {ModelId::MapleELN, SQ16, false, -1}, {ModelId::AlderXF, SQ16, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " " << c.pattern);
        ModelHandle h = Start(c.model);
        h.pending->noiseTxPattern[2] = LIN;
        Settings r = Record();
        r.noiseTxPattern[2] = c.pattern;
        EXPECT_EQ(h->SetActiveConfig(r, false), c.result);
        EXPECT_EQ(*h.errorStatus, kEarlier);
        bool written = false;
        bool secondPass = false;
        for (const auto& request : Writes()) {
            if (const auto* block = request.Find(NoisePat, 2)) {
                written = true;
                EXPECT_EQ(block->Value(), c.code);
            }
            secondPass = secondPass || request.Has(Insertion, 0);
        }
        EXPECT_EQ(written, c.code >= 0);
        EXPECT_EQ(secondPass, c.result);
        EXPECT_EQ(h.pending->noiseTxPattern[2], c.code >= 0 ? c.pattern : LIN);
    }
}

// ---- Failures and copies ---------------------------------------------------------------------------------

TEST_F(FamilyTwoApply, EachFailedRequestLeavesItsSplit) {
    using ztsim::ChannelRegisterAddress;
    struct Case {
        const char* name;
        int64_t address;
        bool pendingDsp;
        bool activeFec;    // line rate, FEC mode and link mask
        bool activeDsp;
        bool activeClock;  // clock source, mode, divider, Gray coding
        int pendingChannels;
        size_t sent;       // requests, the failed one last
    };
    const Case cases[] = {
        {"FEC request", 0x13005, false, false, false, false, 0, 1},
        {"line-rate request", 0x9E, false, true, false, false, 0, 2},
        {"DSP request", ChannelRegisterAddress(Dsp, 0), true, true, false, false, 0, 3},
        {"common registers", 0x1418, true, true, true, false, 0, 4},
        {"second channel send", ChannelRegisterAddress(TxPat, 5), true, true, true, true, 9, 6},
        {"second pass", ChannelRegisterAddress(Insertion, 0), true, true, true, true, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(ModelId::HazelEL);
        const Settings r = Record();
        const int rule = NoReplyAt(c.address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->SetActiveConfig(r, false));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(*h.errorStatus, kEarlier);
        // Nothing follows the failed request.
        EXPECT_EQ(Writes().size(), c.sent);
        const Settings& p = *h.pending;
        const Settings& a = *h.active;
        // The global fields reach the pending copy whichever request failed.
        EXPECT_EQ(p.lineRate, r.lineRate);
        EXPECT_EQ(p.clockMode, r.clockMode);
        EXPECT_EQ(p.clockSource, r.clockSource);
        EXPECT_EQ(p.fecLinkMask, r.fecLinkMask);
        EXPECT_EQ(p.dspMode[3] == r.dspMode[3], c.pendingDsp);
        EXPECT_EQ(a.lineRate == r.lineRate && a.fecMode == r.fecMode && a.fecLinkMask == r.fecLinkMask, c.activeFec);
        EXPECT_EQ(a.dspMode[3] == r.dspMode[3], c.activeDsp);
        EXPECT_EQ(a.clockMode == r.clockMode && a.clockSource == r.clockSource && a.grayCoding, c.activeClock);
        for (int ch = 0; ch < 16; ++ch) {
            EXPECT_EQ(p.txPattern[ch] == PRBS31, ch < c.pendingChannels) << ch;
            EXPECT_EQ(a.txPattern[ch], PRBS7) << ch;
        }
    }
}

TEST_F(FamilyTwoApply, FecFailureSendsNothingMore) {
    for (const FamilyOneModel& kind : FamilyTwoModels()) {
        SCOPED_TRACE(kind.name);
        ModelHandle h = Start(kind.id);
        const int rule = NoReplyAt(0x13005, ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->SetActiveConfig(Record(), false));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        // SpruceFX's line mode goes out by its own operation all the same.
        EXPECT_EQ(Writes().size(), kind.id == ModelId::SpruceFX ? 2u : 1u);
        EXPECT_EQ(*h.errorStatus, kEarlier);
        EXPECT_EQ(h.pending->divider, 170);
        EXPECT_EQ(h.active->lineRate, 0.0);
    }
}

// A successful apply makes the clock source, the link mask and SpruceFX's input frequency active
// with the rest, and SpruceFX's line mode goes by its own operation before the common request.
TEST_F(FamilyTwoApply, ActiveCopiesLineModeAndInputFrequency) {
    auto spruce = MakeModel<SpruceFX>(ModelId::SpruceFX);
    size_t logAtLineMode = 0;
    spruce->onLineMode = [&] { logAtLineMode = Sim().LogSize(); };
    ASSERT_TRUE(spruce->SetActiveConfig(Record(), false));
    EXPECT_EQ(spruce->lineModes, std::vector<int>{1});
    EXPECT_TRUE(spruce->applied);
    EXPECT_EQ(logAtLineMode, 2u);  // after the FEC and line-rate requests
    const Settings& a = spruce->activeConfig;
    EXPECT_EQ(a.clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
    EXPECT_EQ(a.fecLinkMask, 3);
    EXPECT_EQ(a.inputFrequency, 156.25);
    EXPECT_EQ(spruce->pendingConfig.lineMode, 1);
    EXPECT_EQ(a.txPrecoder[12], 1);
    EXPECT_EQ(a.rxExtendedReach[15], 3);
    EXPECT_EQ(a.dspMode[3], 0);  // no DSP request on this model
    EXPECT_EQ(Writes()[2].Find(0x7A)->words, (std::vector<uint16_t>{156, 0}));

    // The line mode still goes out after a refused FEC request; nothing else does.
    spruce = MakeModel<SpruceFX>(ModelId::SpruceFX);
    const int rule = NoReplyAt(0x13005, ztsim::BlockDirection::Write);
    EXPECT_FALSE(spruce->SetActiveConfig(Record(), false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(spruce->lineModes, std::vector<int>{1});
    EXPECT_EQ(spruce->pendingConfig.inputFrequency, 156.25);

    // A frequency one word cannot hold is refused before any traffic.
    for (double frequency : {std::numeric_limits<double>::quiet_NaN(), 1e12, -1.0, 65536.0,
                             std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(frequency);
        spruce = MakeModel<SpruceFX>(ModelId::SpruceFX);
        Settings r = Record();
        r.inputFrequency = frequency;
        EXPECT_FALSE(spruce->SetActiveConfig(r, false));
        EXPECT_EQ(spruce->errorStatus, kStatusFailed);
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_TRUE(spruce->lineModes.empty());
        EXPECT_EQ(spruce->pendingConfig.lineRate, 0.0);
    }
    spruce = MakeModel<SpruceFX>(ModelId::SpruceFX);
    Settings edge = Record();
    edge.inputFrequency = 65535.9;
    EXPECT_FALSE(spruce->SetActiveConfig(edge, false));
    edge.inputFrequency = 65535.0;
    EXPECT_TRUE(spruce->SetActiveConfig(edge, false));

    // The others have no line mode and no input frequency.
    auto maple = MakeModel<MapleELN>(ModelId::MapleELN);
    Settings r = Record();
    r.inputFrequency = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(maple->SetActiveConfig(r, false));
    EXPECT_TRUE(maple->lineModes.empty());
    EXPECT_EQ(maple->activeConfig.clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
    EXPECT_EQ(maple->activeConfig.fecLinkMask, 3);
}

TEST_F(FamilyTwoApply, CedarProgramsItsSi5346WithTheRecordsRate) {
    ModelHandle h = Start(ModelId::Cedar);
    ztsim::SimSi5346 chip(Sim());
    ASSERT_TRUE(h->SetActiveConfig(Record(), false));
    EXPECT_EQ(chip.Programs().size(), 1u);
    EXPECT_EQ(Writes().size(), 5u);

    // A program the instrument refuses fails the apply; the global fields still reach the pending copy.
    h = Start(ModelId::Cedar);
    const int rule = NoReplyAt(0xCAA, ztsim::BlockDirection::Write);
    EXPECT_FALSE(h->SetActiveConfig(Record(), false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Sim().CountWrites(0x13005), 0);
    EXPECT_EQ(h.pending->divider, 170);
    EXPECT_EQ(h.pending->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
    EXPECT_EQ(*h.errorStatus, kEarlier);

    // BirchE and HazelEL program no synthesizer here.
    h = Start(ModelId::BirchE);
    ztsim::SimSi5346 none(Sim());
    ASSERT_TRUE(h->SetActiveConfig(Record(), false));
    EXPECT_TRUE(none.Programs().empty());
    EXPECT_EQ(Sim().CountWrites(0x1092), 0);
}

// ---- Calibration modes ------------------------------------------------------------------------------------

TEST_F(FamilyTwoApply, CalibrationModeConditionsByModel) {
    struct Case {
        const char* name;
        ModelId model;
        double rate;
        int32_t computed;
        IBERT_TAPSMODE taps;
        int32_t scaling;
        bool valid;
        int32_t mode;
    };
    constexpr auto kFive = static_cast<IBERT_TAPSMODE>(5);
    const Case cases[] = {
        {"BirchE 390 of 400 above 23.0", ModelId::BirchE, 26.5625, 390, _3TAPS, 80, true, 3},
        {"BirchE 370 of 400", ModelId::BirchE, 26.5625, 370, _3TAPS, 80, true, -1},
        {"BirchE not valid", ModelId::BirchE, 26.5625, 390, _3TAPS, 80, false, -1},
        {"HazelEL seven taps", ModelId::HazelEL, 26.5625, 390, _7TAPS, 80, true, -1},
        {"HazelEL scaling 90", ModelId::HazelEL, 26.5625, 390, _3TAPS, 90, true, -1},
        {"MapleELN below 30.0", ModelId::MapleELN, 26.5625, 390, _3TAPS, 80, true, 1},
        {"MapleELN reproduced exactly", ModelId::MapleELN, 26.5625, 400, _3TAPS, 80, true, -1},
        {"SpruceFX taps mode 5", ModelId::SpruceFX, 53.125, 390, kFive, 80, true, -1},
        {"SpruceFX taps mode 4", ModelId::SpruceFX, 53.125, 390, _10TAPS, 80, true, 3},
        // AlderXF switches modes at 60.0, not at its rate threshold.
        {"AlderXF 53.125", ModelId::AlderXF, 53.125, 390, _3TAPS, 80, true, 1},
        {"AlderXF 60.0", ModelId::AlderXF, 60.0, 390, _3TAPS, 80, true, 3},
        {"AlderXF seven taps", ModelId::AlderXF, 60.0, 390, _7TAPS, 80, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IBert> object = VisitModelClass(c.model, [&](auto tag) -> std::unique_ptr<IBert> {
            auto made = MakeModel<typename decltype(tag)::type>(c.model);
            made->computed = c.computed;
            made->Calibration(true, c.valid);
            for (auto& range : made->activeConfig.amplitudeRange) range = {0, 460, 5};
            return made;
        });
        Settings r = Record();
        r.lineRate = c.rate;
        r.tapsMode = c.taps;
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            r.amplitude[ch] = 400;
            r.advancedAmplitude[ch].scalingLevel = c.scaling;
        }
        r.amplitude[0] = 461;  // outside the channel's range
        ASSERT_TRUE(object->SetActiveConfig(r, false));
        const Settings& a = object->ActiveConfiguration();
        EXPECT_EQ(a.amplitudeRange[1].calibrationMode, c.mode);
        EXPECT_EQ(a.amplitudeRange[0].calibrationMode, -1);
    }
}

class FamilyTwoRoundTrip : public ExternalReferenceTest {};

// What a whole apply writes, the read-back finds again where each model keeps it: BirchE's clock
// source in 0x1418, SpruceFX's input frequency, AlderXF's taps mode.
TEST_F(FamilyTwoRoundTrip, WhatIsAppliedReadsBack) {
    for (const FamilyOneModel& kind : FamilyTwoModels()) {
        SCOPED_TRACE(kind.name);
        RestartWithExternalReference(kind);
        ModelHandle h = kind.open(Connection());
        ReadCapabilities(*h);
        h->GetBoardInformation();
        Settings r = Record();
        r.tapsMode = _7TAPS;
        r.inputFrequency = 312.0;
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        Settings back;
        ASSERT_TRUE(h->GetActiveConfig(back, true));
        EXPECT_EQ(back.lineRate, r.lineRate);
        EXPECT_EQ(back.clockSource, r.clockSource);
        // SpruceFX reads a clock-mode word of 0 as REFCLK, whose divider at 26.5625 is 170 too.
        EXPECT_EQ(back.clockMode,
                  kind.id == ModelId::SpruceFX ? IBERT_CLOCKMODE::REFCLK : IBERT_CLOCKMODE::MONITORCLK_CH0toCH3);
        EXPECT_EQ(back.divider, 170);
        EXPECT_EQ(back.fecMode, r.fecMode);
        EXPECT_EQ(back.fecLinkMask, r.fecLinkMask);
        EXPECT_TRUE(back.grayCoding);
        EXPECT_FALSE(back.shallowLoopback);
        // AlderXF and SpruceFX name taps modes by other bits.
        const IBERT_TAPSMODE taps = kind.id == ModelId::AlderXF    ? _21TAPS
                                    : kind.id == ModelId::SpruceFX ? static_cast<IBERT_TAPSMODE>(5)
                                                                   : _7TAPS;
        EXPECT_EQ(back.tapsMode, taps);
        if (kind.id == ModelId::SpruceFX) {
            EXPECT_EQ(back.inputFrequency, 312.0);
        }
        const int channels = kind.id == ModelId::SpruceFX ? kMaxChannels : kind.channels;
        for (int ch = 0; ch < channels; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_EQ(back.txPattern[ch], PRBS31);
            EXPECT_EQ(back.rxPattern[ch], PRBS13);
            EXPECT_EQ(back.rxInvert[ch], r.rxInvert[ch]);
            EXPECT_EQ(back.amplitude[ch], r.amplitude[ch]);
            EXPECT_EQ(back.advancedAmplitude[ch].taps[0], -3);
            EXPECT_EQ(back.errorInsertionLimit[ch], 0x85);
            EXPECT_FALSE(back.errorInsertionOn[ch]);
            if (kind.id != ModelId::SpruceFX) {
                EXPECT_EQ(back.dspMode[ch], r.dspMode[ch]);
                EXPECT_EQ(back.errorInsertionMode[ch], 2);
            }
            if (kind.id != ModelId::Cedar && (kind.id != ModelId::SpruceFX || ch >= 8)) {
                EXPECT_EQ(back.noiseLevel[ch], 12);
                EXPECT_EQ(back.noiseTxPattern[ch], PRBS23);
            }
            if (kind.id == ModelId::SpruceFX && ch < 8) {
                EXPECT_EQ(back.txPrecoder[ch], 1);
                EXPECT_EQ(back.rxExtendedReach[ch], 3);
            }
        }
    }
}

} // namespace
