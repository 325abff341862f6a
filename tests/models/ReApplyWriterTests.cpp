// Re-application of the active configuration over every model: which registers each channel gets
// and in what order by mask, taps and eye mode, the clock group before them (jitter-on word, clock
// modes, the clock-source resend), the sends, the pauses, the closing CTLE and transmitter-enable
// calls and what decides the result, the route each model takes, and frames that stay within the
// instrument's size however long the user patterns.

#include "tests/models/ConfigurationFixture.h"
#include "models/ModelView.h"
#include "models/operations/ChannelPatterns.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimRegisterLog.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/ModelRows.h"
#include "tests/support/RegisterTraffic.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// ==== Family one ====

namespace familyone {

using Arrange = std::function<void(Settings&)>;

// The model's own re-apply: MapleE's two-argument form, the virtual one elsewhere.
bool RunReApply(ModelHandle& h, uint16_t mask, unsigned short settle = 4000) {
    // Only MapleE is cast to its own class; its virtual one-argument form refuses to re-apply, as
    // the MapleE route test shows. The settle value reaches MapleE alone, and every other model
    // takes the virtual form.
    if (auto* maple = dynamic_cast<MapleE*>(h.object.get())) {
        return maple->ReApplyConfiguration(mask, settle);
    }
    return h->ReApplyConfiguration(mask);
}

// The block of a register in a request; a missing one fails the test.
const ztsim::RegisterAccess& Block(const ztsim::RegisterRequest& request, int reg, int channel) {
    // An empty access returned when the block is missing. Callers can read its words without a
    // null check, while ADD_FAILURE marks the failure and the test goes on.
    static const ztsim::RegisterAccess kMissing;
    const ztsim::RegisterAccess* found = request.Find(reg, channel);
    if (found == nullptr) {
        ADD_FAILURE() << "no block at register " << std::hex << reg << " of channel " << std::dec << channel;
        return kMissing;
    }
    return *found;
}

// A configuration whose every re-applied field is set, so a missing write shows.
void Baseline(Settings& a) {
    // REFCLK gives clock-mode code 2 with no divider. The divider 340 appears only with a
    // monitor-clock mode.
    a.clockMode = IBERT_CLOCKMODE::REFCLK;
    a.divider = 340;
    a.eyeMode = PAM4;
    a.tapsMode = _3TAPS;
    // Every field is filled for all kMaxChannels, past the model's own count, so a channel the
    // model lacks has data but must get no write.
    for (int c = 0; c < kMaxChannels; ++c) {
        a.txPattern[c] = PRBS31;
        a.rxPattern[c] = PRBS13;
        // Odd channels inverted, so RxInv alternates 0 and 1 by channel.
        a.rxInvert[c] = c % 2 == 1;
        // Taps sampled from the channel index; channel 2's expected tap words in the values test
        // come from here.
        SampleTaps(a.advancedAmplitude[c], c);
    }
}

class ReApply : public zttest::ModelTest {
protected:
    // Board 8120 with eight channels.
    ztsim::Profile InitialProfile() const override { return BoardProfile(8120, 8); }

    // Baseline fills the active copy before the arrange lambda runs, so the lambda only overrides.
    // The pending copy stays as opened.
    ModelHandle Make(ModelId model, const Arrange& arrange = nullptr) {
        ModelHandle h = FamilyOne(model).open(Connection());
        Baseline(*h.active);
        if (arrange) arrange(*h.active);
        return h;
    }

    // The per-channel registers of `channel` in the order they went out.
    std::vector<int> ChannelRegisters(int channel) {
        std::vector<int> registers;
        for (const auto& access : Accesses()) {
            // Reads and common registers are dropped; writes from every request are joined in log
            // order.
            if (access.write && access.perChannel && access.channel == channel) {
                registers.push_back(access.registerNumber);
            }
        }
        return registers;
    }

    // The common words of the first request, as (address, value).
    std::vector<std::pair<int, uint16_t>> CommonWrites() {
        std::vector<std::pair<int, uint16_t>> words;
        const auto writes = Writes();
        // An empty log gives an empty list instead of an out-of-range index.
        if (writes.empty()) return words;
        for (const auto& block : writes[0].blocks) {
            // Only the first request's common blocks, each counted as one word.
            if (!block.perChannel) words.emplace_back(block.registerNumber, block.Value());
        }
        return words;
    }

};

// A table run once per model: the row's model is GetParam().
class ReApplyRow : public ReApply, public ::testing::WithParamInterface<const Model*> {
protected:
    // The table row's model, which each table test uses to pick its own rows.
    ModelId Id() const { return GetParam()->id; }
};

// ---- What goes out -------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    uint16_t mask;
    Arrange arrange;
    std::vector<std::pair<int, uint16_t>> common;
    std::vector<int> channel0;
    std::vector<int> channel1;
};

class ReApplyLayout : public ReApplyRow {};

TEST_P(ReApplyLayout, RegistersFollowMaskClockModeTapsAndEyeMode) {
    const std::vector<int> full = {TxPat, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling};
    const std::vector<int> noGenerator = {RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling};
    const std::vector<int> user = {TxPat, User0, User1, UserB0, UserB1, RxPat, RxInv, Pre, Post, Main, Inner, Outer,
                                   Scaling};
    // Only mask bit 0 decides the generator patterns: 0xFFFE drops TxPat and 0x0001 keeps
    // everything. USERDEFINED adds the four user registers right after TxPat, and only when bit 0
    // is set.
    const LayoutCase cases[] = {
        {"mask 0xFFFF, REFCLK: clock mode alone", 0xFFFF, nullptr, {{0x1404, 2}}, full, full},
        {"mask 0xFFFE keeps the generator patterns", 0xFFFE, nullptr, {{0x1404, 2}}, noGenerator, noGenerator},
        {"mask 0x0001 rewrites everything", 0x0001, nullptr, {{0x1404, 2}}, full, full},
        {"clock mode 0 adds the divider", 0xFFFF,
         [](Settings& a) { a.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3; },
         {{0x1404, 0}, {0x140E, 340}}, full, full},
        {"clock mode 3 adds the divider", 0xFFFF,
         [](Settings& a) { a.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH4toCH7; },
         {{0x1404, 3}, {0x140E, 340}}, full, full},
        {"7 taps in PAM4", 0xFFFF, [](Settings& a) { a.tapsMode = _7TAPS; }, {{0x1404, 2}},
         {TxPat, RxPat, RxInv, Taps7, Inner, Outer, Scaling}, {TxPat, RxPat, RxInv, Taps7, Inner, Outer, Scaling}},
        {"3 taps in NRZ: no eye levels", 0xFFFF, [](Settings& a) { a.eyeMode = NRZ; }, {{0x1404, 2}},
         {TxPat, RxPat, RxInv, Pre, Post, Main, Scaling}, {TxPat, RxPat, RxInv, Pre, Post, Main, Scaling}},
        {"11 taps in NRZ: no tap register", 0xFFFF,
         [](Settings& a) {
             a.tapsMode = _11TAPS;
             a.eyeMode = NRZ;
         },
         {{0x1404, 2}}, {TxPat, RxPat, RxInv, Scaling}, {TxPat, RxPat, RxInv, Scaling}},
        {"21 taps in PAM4: levels but no taps", 0xFFFF, [](Settings& a) { a.tapsMode = _21TAPS; },
         {{0x1404, 2}}, {TxPat, RxPat, RxInv, Inner, Outer, Scaling}, {TxPat, RxPat, RxInv, Inner, Outer, Scaling}},
        {"USERDEFINED on channel 1 only", 0xFFFF, [](Settings& a) { a.txPattern[1] = USERDEFINED; },
         {{0x1404, 2}}, full, user},
        {"USERDEFINED without bit 0: no user pattern", 0xFFFE,
         [](Settings& a) { a.txPattern[1] = USERDEFINED; }, {{0x1404, 2}}, noGenerator, noGenerator},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each case sees only its own writes.
        Sim().ClearLog();
        // The model is AlderB in every case, matching the single row the suite runs with.
        ModelHandle h = Make(ModelId::AlderB, c.arrange);
        ASSERT_TRUE(RunReApply(h, c.mask));
        // The common request, then one request with all four of AlderB's channels.
        EXPECT_EQ(Writes().size(), 2u);
        EXPECT_EQ(CommonWrites(), c.common);
        EXPECT_EQ(ChannelRegisters(0), c.channel0);
        EXPECT_EQ(ChannelRegisters(1), c.channel1);
        // Channel 3 gets the same list as channel 0, so every channel of the model is rewritten.
        EXPECT_EQ(ChannelRegisters(3), c.channel0);  // every channel of the model
        // Channel 4 is past AlderB's four channels, though Baseline set its fields.
        EXPECT_TRUE(ChannelRegisters(4).empty());
    }
}

// Runs once, for the AlderB row only.
INSTANTIATE_TEST_SUITE_P(Models, ReApplyLayout, ::testing::ValuesIn(ModelRows({ModelId::AlderB})),
                         RowName<const Model*>);

class ReApplyValues : public ReApplyRow {};

TEST_P(ReApplyValues, ValuesComeFromTheActiveConfiguration) {
    ModelHandle h = Make(ModelId::AlderB, [](Settings& a) {
        a.txPattern[1] = USERDEFINED;
        // Two 64-bit words and two bytes. User0 gets the first value in 16-bit pieces, highest
        // first: 0x0123456789ABCDEF becomes 0x0123, 0x4567, 0x89AB, 0xCDEF.
        a.userPattern[1] = {0x0123456789ABCDEFull, 0x5A, 0xFEDCBA9876543210ull, 0xA5};
        a.tapsMode = _7TAPS;
    });
    h.pending->txPattern[0] = PRBS7;  // the pending copy plays no part
    ASSERT_TRUE(RunReApply(h, 0xFFFF));
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    // The channel request, after the common one.
    const ztsim::RegisterRequest& channels = writes[1];
    auto words = [&](int reg, int channel) { return Block(channels, reg, channel).words; };
    EXPECT_EQ(words(TxPat, 0), std::vector<uint16_t>{5});   // PRBS31
    EXPECT_EQ(words(TxPat, 1), std::vector<uint16_t>{8});   // USERDEFINED
    EXPECT_EQ(words(RxPat, 0), std::vector<uint16_t>{9});   // PRBS13
    EXPECT_EQ(words(RxInv, 0), std::vector<uint16_t>{0});
    EXPECT_EQ(words(RxInv, 1), std::vector<uint16_t>{1});
    EXPECT_EQ(words(User0, 1), (std::vector<uint16_t>{0x0123, 0x4567, 0x89AB, 0xCDEF}));
    EXPECT_EQ(words(User1, 1), (std::vector<uint16_t>{0xFEDC, 0xBA98, 0x7654, 0x3210}));
    EXPECT_EQ(words(UserB0, 1), std::vector<uint16_t>{0x5A});
    EXPECT_EQ(words(UserB1, 1), std::vector<uint16_t>{0xA5});
    // Two's complement in 16 bits: channel 2's -3, -2, -1 go out as 0xFFFD, 0xFFFE, 0xFFFF,
    // followed by 0 to 3.
    EXPECT_EQ(words(Taps7, 2), (std::vector<uint16_t>{0xFFFD, 0xFFFE, 0xFFFF, 0, 1, 2, 3}));
    EXPECT_EQ(words(Inner, 2), std::vector<uint16_t>{900});
    EXPECT_EQ(words(Outer, 2), std::vector<uint16_t>{2000});
    EXPECT_EQ(words(Scaling, 3), std::vector<uint16_t>{100});

    // Same handle and a fresh log. With three taps the Pre, Post and Main registers go out in
    // place of Taps7.
    Sim().ClearLog();
    h.active->tapsMode = _3TAPS;
    ASSERT_TRUE(RunReApply(h, 0xFFFF));
    const auto again = Writes();
    ASSERT_EQ(again.size(), 2u);
    // -5 and -7 as 16-bit words.
    EXPECT_EQ(Block(again[1], Pre, 2).words, std::vector<uint16_t>{0xFFFB});
    EXPECT_EQ(Block(again[1], Post, 2).words, std::vector<uint16_t>{0xFFF9});
    EXPECT_EQ(Block(again[1], Main, 2).words, std::vector<uint16_t>{602});
}

INSTANTIATE_TEST_SUITE_P(Models, ReApplyValues, ::testing::ValuesIn(ModelRows({ModelId::AlderB})),
                         RowName<const Model*>);

struct PatternCase {
    ModelId model;
    IBERT_PATTERNTYPE tx, rx;
    uint16_t generatorCode, checkerCode;
};

// Each model writes its own translation; a type without a code goes out as 0.
class ReApplyPatternCodes : public ReApplyRow {};

TEST_P(ReApplyPatternCodes, PatternCodesByModelWithZeroForNone) {
    // Each model has its own map. PRBS9_4 on the checker is 10 on AlderB and 0 on AlderD and
    // MapleD; SQ16 on the generator is 6 on AlderB and 0 on MapleD.
    const PatternCase cases[] = {
        {ModelId::AlderD, PRBS9_4, PRBS9_4, 10, 0}, {ModelId::MapleD, PRBS9_4, PRBS9_4, 10, 0},
        {ModelId::MapleD, SQ16, USERDEFINED, 0, 0}, {ModelId::AlderB, SQ16, PRBS9_4, 6, 10},
        {ModelId::BirchB, IEEE8023BS_2, SSPRQ, 0, 15},
        // Generator code 5 is PRBS31 on every map; checker code 9 is PRBS13.
        {ModelId::AlderE, PRBS31, PRBS13, 5, 9}, {ModelId::AlderEN, PRBS31, PRBS13, 5, 9},
        {ModelId::MapleE, PRBS31, PRBS13, 5, 9},
    };
    for (const PatternCase& c : cases) {
        // Each row runs only under its own model's parameter, so a model with no rows passes
        // trivially.
        if (c.model != Id()) continue;
        SCOPED_TRACE(FamilyOne(c.model).name);
        Sim().ClearLog();
        ModelHandle h = Make(c.model, [&](Settings& a) {
            a.txPattern[0] = c.tx;
            a.rxPattern[0] = c.rx;
        });
        ASSERT_TRUE(RunReApply(h, 0xFFFF));
        const auto writes = Writes();
        // At least two, since MapleD, MapleE and BirchB send their eight channels in two requests.
        // Channel 0 is always in the first.
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(Block(writes[1], TxPat, 0).Value(), c.generatorCode);
        EXPECT_EQ(Block(writes[1], RxPat, 0).Value(), c.checkerCode);
    }
}

// One run per family-one model.
INSTANTIATE_TEST_SUITE_P(Models, ReApplyPatternCodes, ::testing::ValuesIn(ModelRows(Family::One)),
                         RowName<const Model*>);

struct NoiseCase {
    const char* name;
    bool enabled;
    IBERT_PATTERNTYPE pattern;
    std::vector<int> tail;  // the registers after the scaling level
    int patternCode;        // -1: no pattern register
};

class ReApplyNoise : public ReApplyRow {};

TEST_P(ReApplyNoise, AlderENRewritesItsNoiseGenerator) {
    // A noise type without a code writes no pattern register at all, unlike the generator, which
    // writes 0. Turning noise off also drops the pattern register.
    const NoiseCase cases[] = {
        {"noise off: level and enable only", false, PRBS31, {NoiseLvl, NoiseEn}, -1},
        {"noise on: the base generator code", true, PRBS9_4, {NoiseLvl, NoiseEn, NoisePat}, 10},
        {"noise on, SSPRQ: the last type with a code", true, SSPRQ, {NoiseLvl, NoiseEn, NoisePat}, 15},
        {"noise on, SQ16: no pattern register", true, SQ16, {NoiseLvl, NoiseEn}, -1},
        {"noise on, USERDEFINED: the noise user pattern", true, USERDEFINED,
         {NoiseLvl, NoiseEn, NoisePat, NUser0, NUser1, NUserB0, NUserB1}, 8},
    };
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sim().ClearLog();
        ModelHandle h = Make(ModelId::AlderEN, [&](Settings& a) {
            // Only channel 2 gets a noise setting; the others keep what the model opened with.
            a.noiseEnable[2] = c.enabled;
            a.noiseLevel[2] = 321;
            a.noiseTxPattern[2] = c.pattern;
            a.noiseUserPattern[2] = {0x1111222233334444ull, 0x12, 0x5555666677778888ull, 0x34};
        });
        ASSERT_TRUE(RunReApply(h, 0xFFFF));
        std::vector<int> expected = {TxPat, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(ChannelRegisters(2), expected);
        const auto writes = Writes();
        ASSERT_EQ(writes.size(), 2u);  // four channels with noise still fit one request
        EXPECT_EQ(Block(writes[1], NoiseLvl, 2).Value(), 321);
        // The enable goes out as 0 or 1.
        EXPECT_EQ(Block(writes[1], NoiseEn, 2).Value(), c.enabled ? 1 : 0);
        if (c.patternCode >= 0) {
            EXPECT_EQ(Block(writes[1], NoisePat, 2).Value(), c.patternCode);
        }
        if (c.pattern == USERDEFINED) {
            // The second 64-bit noise value, split high first; NUserB0 then carries the first byte
            // 0x12.
            EXPECT_EQ(Block(writes[1], NUser1, 2).words, (std::vector<uint16_t>{0x5555, 0x6666, 0x7777, 0x8888}));
            EXPECT_EQ(Block(writes[1], NUserB0, 2).Value(), 0x12);
        }
    }
    // The other models have no noise registers.
    Sim().ClearLog();
    // AlderE ignores the noise enable and writes just the nine common channel registers.
    ModelHandle plain = Make(ModelId::AlderE, [](Settings& a) { a.noiseEnable[0] = true; });
    ASSERT_TRUE(RunReApply(plain, 0xFFFF));
    EXPECT_EQ(ChannelRegisters(0), (std::vector<int>{TxPat, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling}));
}

// The body is fixed to AlderEN and AlderE, so the suite runs once.
INSTANTIATE_TEST_SUITE_P(Models, ReApplyNoise, ::testing::ValuesIn(ModelRows({ModelId::AlderEN})),
                         RowName<const Model*>);

struct SendsCase {
    ModelId model;
    // A count above zero overrides the model's channel count before the re-apply.
    int channels;                           // 0: the model's own count
    std::vector<std::vector<int>> sends;    // the channels of each channel request
};

class ReApplySends : public ReApplyRow {};

TEST_P(ReApplySends, EightChannelsGoOutInTwoSendsFourInOne) {
    // Eight-channel models split after channel 4 (five then three). The four-channel Alder models,
    // and BirchB cut down to four or two, use one request.
    const SendsCase cases[] = {
        {ModelId::MapleD, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::MapleE, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::BirchB, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::BirchB, 4, {{0, 1, 2, 3}}},
        {ModelId::BirchB, 2, {{0, 1}}},
        {ModelId::AlderEN, 0, {{0, 1, 2, 3}}},
        {ModelId::AlderB, 0, {{0, 1, 2, 3}}},
        {ModelId::AlderD, 0, {{0, 1, 2, 3}}},
        {ModelId::AlderE, 0, {{0, 1, 2, 3}}},
    };
    for (const SendsCase& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(::testing::Message() << FamilyOne(c.model).name << " " << c.channels);
        Sim().ClearLog();
        // Channel 5's user pattern makes its record longer, yet the split after channel 4 stays.
        ModelHandle h = Make(c.model, [](Settings& a) { a.txPattern[5] = USERDEFINED; });
        if (c.channels > 0) *h.channels = c.channels;
        ASSERT_TRUE(RunReApply(h, 0xFFFF));
        const auto writes = Writes();
        // The common request plus one per send.
        ASSERT_EQ(writes.size(), 1 + c.sends.size());
        for (size_t s = 0; s < c.sends.size(); ++s) {
            std::vector<int> seen;
            for (const auto& block : writes[1 + s].blocks) {
                // Runs of blocks from the same channel collapse into one entry, giving the channel
                // order within the request.
                if (seen.empty() || seen.back() != block.channel) seen.push_back(block.channel);
            }
            EXPECT_EQ(seen, c.sends[s]) << "send " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ReApplySends, ::testing::ValuesIn(ModelRows(Family::One)), RowName<const Model*>);

// ---- Failures and pauses ---------------------------------------------------------------------------

struct PauseCase {
    ModelId model;
    Pauses pauses;
};

// The pauses in order: each starts with 100 ms. AlderB, AlderD and AlderEN add 2 s, MapleE adds 4
// s, and AlderE, BirchB and MapleD add nothing more.
const PauseCase kPauseCases[] = {
    {ModelId::AlderB, {100ms, 2s}}, {ModelId::AlderD, {100ms, 2s}}, {ModelId::AlderE, {100ms}},
    {ModelId::AlderEN, {100ms, 2s}}, {ModelId::BirchB, {100ms}},    {ModelId::MapleD, {100ms}},
    {ModelId::MapleE, {100ms, 4s}},
};

class ReApplyPauses : public ReApplyRow {};

TEST_P(ReApplyPauses, ClosingPauseByModelOnEveryPath) {
    for (const PauseCase& c : kPauseCases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(FamilyOne(c.model).name);
        // A fresh instrument per row, so no fault or log carries over.
        Restart(InitialProfile());
        ModelHandle h = Make(c.model);
        // Cleared after Make, so the pauses from opening the model do not count.
        pacing_.Clear();
        EXPECT_TRUE(RunReApply(h, 0xFFFF));
        EXPECT_EQ(pacing_.Pauses(), c.pauses);

        // A failed common request: no channel is written, and the pauses stay the same.
        const size_t before = Writes().size();
        // The common request, which carries the clock-mode word, gets no reply.
        const int rule = NoReplyAt(0x1404);
        pacing_.Clear();
        *h.errorStatus = 0;
        EXPECT_FALSE(RunReApply(h, 0xFFFF));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(*h.errorStatus, 1);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        const auto writes = Writes();
        // Exactly one new write request, the refused common one; no channel request follows.
        ASSERT_EQ(writes.size(), before + 1);
        EXPECT_TRUE(writes.back().Has(0x1404));
    }
}

// One row per model that kPauseCases names.
INSTANTIATE_TEST_SUITE_P(Models, ReApplyPauses, ::testing::ValuesIn(ModelRowsOf(kPauseCases)), RowName<const Model*>);

class ReApplyFailedSend : public ReApplyRow {};

TEST_P(ReApplyFailedSend, FailedFirstChannelSendLeavesTheLaterChannels) {
    ModelHandle h = Make(ModelId::MapleE);
    // A channel-0 register fails, and channel 0 travels in the first of MapleE's two channel
    // sends.
    const int rule = NoReplyAt(ztsim::ChannelRegisterAddress(0x209, 0));
    EXPECT_FALSE(RunReApply(h, 0xFFFF));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // The common request and the refused first send; channels 5 to 7 never go out.
    EXPECT_EQ(Writes().size(), 2u);
    EXPECT_TRUE(ChannelRegisters(5).empty());
    // The 100 ms and 4 s pauses are still taken after the failure.
    EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 4s}));
}

INSTANTIATE_TEST_SUITE_P(Models, ReApplyFailedSend, ::testing::ValuesIn(ModelRows({ModelId::MapleE})),
                         RowName<const Model*>);

class ReApplyCopies : public ReApplyRow {};

TEST_P(ReApplyCopies, ReApplyChangesNeitherConfigurationCopy) {
    ModelHandle h = Make(ModelId::AlderEN, [](Settings& a) { a.noiseEnable[1] = true; });
    const Settings before = *h.active;
    ASSERT_TRUE(RunReApply(h, 0xFFFF));
    // Byte-for-byte comparison of the whole tap block, so any rewrite or conversion of taps during
    // the re-apply shows.
    EXPECT_EQ(std::memcmp(&before.advancedAmplitude, &h.active->advancedAmplitude, sizeof before.advancedAmplitude), 0);
    EXPECT_EQ(h.active->clockMode, before.clockMode);
    EXPECT_EQ(h.active->txPattern[1], before.txPattern[1]);
}

INSTANTIATE_TEST_SUITE_P(Models, ReApplyCopies, ::testing::ValuesIn(ModelRows({ModelId::AlderEN})),
                         RowName<const Model*>);

// ---- Routes -----------------------------------------------------------------------------------------

class ReApplyMapleERoute : public ReApplyRow {};

TEST_P(ReApplyMapleERoute, MapleEKeepsTheRefusingVirtualFormAndIgnoresItsSecondArgument) {
    ModelHandle h = Make(ModelId::MapleE);
    // MapleE's virtual form refuses at once with status 8 and logs nothing.
    EXPECT_FALSE(h->ReApplyConfiguration(0xFFFF));
    EXPECT_EQ(*h.errorStatus, 8);
    EXPECT_EQ(Sim().LogSize(), 0u);

    // The instrument core's apply strobes, then fails on the virtual re-apply.
    EXPECT_FALSE(h->ApplyConfiguration());
    EXPECT_EQ(*h.errorStatus, 8);
    EXPECT_EQ(Sim().CountWrites(0x1500), 1);
    EXPECT_EQ(Writes().size(), 1u);

    pacing_.Clear();
    // With a settle of 100 the pause is still 4 s, so the second argument plays no part.
    EXPECT_TRUE(RunReApply(h, 0xFFFF, 100));
    EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 4s}));
}

INSTANTIATE_TEST_SUITE_P(Models, ReApplyMapleERoute, ::testing::ValuesIn(ModelRows({ModelId::MapleE})),
                         RowName<const Model*>);

struct RouteCase {
    ModelId model;
    bool shallowLoopback;
    bool generatorRewritten;
    Pauses pauses;
};

// A setter with the apply flag re-applies by the model's route.
class ReApplyRoutes : public ReApplyRow {};

TEST_P(ReApplyRoutes, ApplySettersTakeTheModelsRoute) {
    // AlderEN in shallow loopback skips the generator patterns, while BirchB rewrites them even in
    // loopback. The pauses follow the same per-model split as the pause table.
    const RouteCase cases[] = {
        {ModelId::AlderEN, true, false, {100ms, 2s}},
        {ModelId::AlderEN, false, true, {100ms, 2s}},
        {ModelId::BirchB, true, true, {100ms}},
        {ModelId::MapleE, false, true, {100ms, 4s}},
        {ModelId::AlderB, false, true, {100ms, 2s}},
        {ModelId::AlderD, false, true, {100ms, 2s}},
        {ModelId::AlderE, false, true, {100ms}},
        {ModelId::MapleD, false, true, {100ms}},
    };
    for (const RouteCase& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(::testing::Message() << FamilyOne(c.model).name << " loopback " << c.shallowLoopback);
        Sim().ClearLog();
        ModelHandle h = Make(c.model, [&](Settings& a) { a.shallowLoopback = c.shallowLoopback; });
        pacing_.Clear();
        // With the apply flag set, the setter strobes and then re-applies by the model's route.
        ASSERT_TRUE(h->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, true, 0.0));
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        const auto writes = Writes();
        // The strobe, the common request, and the first channel request at index 2.
        ASSERT_GE(writes.size(), 3u);
        EXPECT_TRUE(writes[0].Has(0x1500));
        // TxPat on channel 0 in the first channel request shows whether the route rewrote the
        // generator patterns.
        EXPECT_EQ(writes[2].Has(TxPat, 0), c.generatorRewritten);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ReApplyRoutes, ::testing::ValuesIn(ModelRows(Family::One)), RowName<const Model*>);

} // namespace familyone

// ==== Family two ====

namespace familytwo {

using Words = RegisterWords;

// One closing call: SetCTLE or TxEnable, its channel and value.
struct Call {
    // True for a SetCTLE call, false for a TxEnable call.
    bool ctle;
    int channel;
    // The CTLE value, or 1 and 0 for a transmitter enabled or disabled.
    int value;
    // Equality lets whole call lists be compared with EXPECT_EQ.
    bool operator==(const Call& o) const { return ctle == o.ctle && channel == o.channel && value == o.value; }
};

// A model whose closing calls the test hears and answers: they are reached through the virtual
// table, as the re-apply makes them.
template <typename Model>
class ClosingRecorder : public OpenModel<Model> {
public:
    using OpenModel<Model>::OpenModel;
    // Records the call and answers through txAnswer when a test set one, and true otherwise. The
    // result test uses this to make one channel's enable answer false.
    bool TxEnable(int channel, bool enable) override {
        calls.push_back({false, channel, enable ? 1 : 0});
        return txAnswer ? txAnswer(channel) : true;
    }
    bool SetCTLE(int channel, int value, bool apply) override {
        calls.push_back({true, channel, value});
        // Any call asking for apply leaves this true; the sends test expects it to stay false.
        ctleApply = ctleApply || apply;
        return false;  // its answer decides nothing
    }
    std::vector<Call> calls;
    std::function<bool(int)> txAnswer;
    bool ctleApply = false;
};

struct Recorded {
    ModelHandle handle;
    // These point into the recorder that `handle` owns, and stay valid only while `handle` lives.
    std::vector<Call>* calls;
    std::function<bool(int)>* txAnswer;
    bool* ctleApply;
};

template <typename Model>
Recorded MakeRecorded(ztconnection* connection) {
    auto made = std::make_unique<ClosingRecorder<Model>>(connection);
    // The raw pointer is taken before the move. Moving a unique_ptr hands over ownership without
    // moving the object, so the pointers stored in Recorded keep pointing at the live recorder.
    auto* raw = made.get();
    return {HandleOf(std::move(made)), &raw->calls, &raw->txAnswer, &raw->ctleApply};
}

// A configuration whose every re-applied field is set, so a missing write shows.
void Baseline(Settings& a) {
    a.clockMode = IBERT_CLOCKMODE::REFCLK;
    a.divider = 340;
    a.eyeMode = PAM4;
    a.tapsMode = _3TAPS;
    // EXTERNAL is the clock source HazelEL resends, and it goes out as 1 at 0x1418.
    a.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
    for (int c = 0; c < kMaxChannels; ++c) {
        a.txPattern[c] = PRBS31;
        a.rxPattern[c] = PRBS13;
        a.rxInvert[c] = c % 2 == 1;
        // Channels 0, 3 and 6 are disabled, which gives the 0 and 1 pattern of the expected
        // TxEnable calls.
        a.txEnable[c] = c % 3 != 0;
        // CTLE is the channel minus 4, so the expected SetCTLE values run -4, -3, and so on.
        a.ctle[c] = c - 4;
        SampleTaps(a.advancedAmplitude[c], c);
        // Noise is on everywhere with PRBS9_4, which has a code, so models with a noise generator
        // write its pattern register on every channel they allow.
        a.noiseEnable[c] = true;
        // Channel 9's level is 39, as the values test checks.
        a.noiseLevel[c] = 30 + c;
        a.noiseTxPattern[c] = PRBS9_4;
        a.txPrecoder[c] = 1;
        a.rxPrecoder[c] = 2;
        // Channel 4's extended-reach word 3 is checked on SpruceFX.
        a.rxExtendedReach[c] = 3;
    }
}

using Arrange = std::function<void(Settings& active, Settings& pending)>;

class FamilyTwoReApply : public ModelTest {
protected:
    Recorded Make(ModelId model, const Arrange& arrange = nullptr) {
        const FamilyOneModel& kind = FamilyTwo(model);
        // The instrument is restarted with the model's own board and channel count.
        Restart(BoardProfile(kind.board, kind.channels));
        // The tag's `type` is the model's concrete class, so the recorder derives from the right
        // model.
        Recorded r = VisitModelClass(model, [&](auto tag) { return MakeRecorded<typename decltype(tag)::type>(Connection()); });
        Baseline(*r.handle.active);
        if (arrange) arrange(*r.handle.active, *r.handle.pending);
        *r.handle.errorStatus = kStatusInvalidCalibration;
        // The log and the pauses are cleared after opening, so only the re-apply's traffic is
        // counted.
        Sim().ClearLog();
        pacing_.Clear();
        return r;
    }

    std::vector<int> ChannelRegisters(int channel) { return zttest::ChannelRegisters(Accesses(), channel); }
    std::vector<std::vector<int>> ChannelSends() { return zttest::ChannelSends(Requests()); }
};

// A table run once per model: the row's model is GetParam().
class FamilyTwoReApplyRow : public FamilyTwoReApply, public ::testing::WithParamInterface<const Model*> {
protected:
    ModelId Id() const { return GetParam()->id; }
};

// ---- The clock group ---------------------------------------------------------------------------------

class FamilyTwoReApplyClockGroup : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyClockGroup, ClockGroupByModel) {
    using CM = IBERT_CLOCKMODE;
    struct Case {
        const char* name;
        ModelId model;
        Arrange arrange;
        std::vector<Words> requests; // the common requests, in order
    };
    const auto mode = [](CM m, bool pm = false, bool fm = false) {
        return Arrange([=](Settings& a, Settings& p) {
            a.clockMode = m;
            p.pmEnable = pm;
            p.fmEnable = fm;
            // The active enables are set to the opposite of the pending ones; the rows still
            // follow the pending ones.
            a.pmEnable = !pm;  // the active enables play no part
        });
    };
    // BirchE and Cedar write only the clock mode, plus the divider for modes 0 and 3. HazelEL
    // sends its group twice, the second time with the clock source. MapleELN writes no clock word
    // for CDR. AlderXF turns any pending jitter into code 6, and with CleanCLK but no jitter
    // writes only the jitter word.
    const Case cases[] = {
        {"BirchE REFCLK", ModelId::BirchE, mode(CM::REFCLK), {{{0x1404, 2}}}},
        {"BirchE mode 0 with its divider", ModelId::BirchE, mode(CM::MONITORCLK_CH0toCH3),
         {{{0x1404, 0}, {0x140E, 340}}}},
        {"Cedar mode 3 with its divider", ModelId::Cedar, mode(CM::MONITORCLK_CH4toCH7), {{{0x1404, 3}, {0x140E, 340}}}},
        // HazelEL: the jitter-on word first, then, once accepted, the same again with the clock
        // source (EXTERNAL: 1).
        {"HazelEL PM on", ModelId::HazelEL, mode(CM::MONITORCLK_CH0toCH3, true),
         {{{0x1400, 1}, {0x1404, 0}, {0x140E, 340}}, {{0x1400, 1}, {0x1404, 0}, {0x140E, 340}, {0x1418, 1}}}},
        {"HazelEL FM alone", ModelId::HazelEL, mode(CM::REFCLK, false, true),
         {{{0x1400, 1}, {0x1404, 2}}, {{0x1400, 1}, {0x1404, 2}, {0x1418, 1}}}},
        {"HazelEL CleanCLK, jitter off", ModelId::HazelEL, mode(CM::CleanCLK),
         {{{0x1400, 0}, {0x1404, 6}}, {{0x1400, 0}, {0x1404, 6}, {0x1418, 1}}}},
        {"MapleELN CleanCLK", ModelId::MapleELN, mode(CM::CleanCLK), {{{0x1400, 0}, {0x1404, 6}}}},
        // A clock mode outside the rule writes no clock-mode word.
        {"MapleELN CDR", ModelId::MapleELN, mode(CM::CDR, true), {{{0x1400, 1}}}},
        {"SpruceFX mode 3", ModelId::SpruceFX, mode(CM::MONITORCLK_CH4toCH7), {{{0x1400, 0}, {0x1404, 3}, {0x140E, 340}}}},
        // AlderXF runs CleanCLK while a pending jitter source is on, and never otherwise.
        {"AlderXF PM on", ModelId::AlderXF, mode(CM::MONITORCLK_CH0toCH3, true),
         {{{0x1400, 1}, {0x1404, 6}, {0x140E, 340}}}},
        {"AlderXF FM on", ModelId::AlderXF, mode(CM::REFCLK, false, true), {{{0x1400, 1}, {0x1404, 6}}}},
        {"AlderXF CleanCLK, jitter off", ModelId::AlderXF, mode(CM::CleanCLK), {{{0x1400, 0}}}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(c.name);
        Recorded r = Make(c.model, c.arrange);
        // The answer is not checked; only the common requests matter here.
        r.handle->ReApplyConfiguration(0xFFFF);
        std::vector<Words> common;
        for (const auto& request : Writes()) {
            const Words words = BlockWords(request);
            // Requests that give no block words are left out, so only the common requests are
            // compared, in order.
            if (!words.empty()) common.push_back(words);
        }
        EXPECT_EQ(common, c.requests);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyClockGroup, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

class FamilyTwoReApplyFailedClockGroup : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyFailedClockGroup, FailedClockGroupWritesNoChannelButStillCloses) {
    const ModelId model = Id();
    SCOPED_TRACE(FamilyTwo(model).name);
    Recorded r = Make(model);
    // HazelEL: its second request, the one with the clock source, is refused.
    ztsim::FaultRule rule;
    rule.fault = ztsim::Fault::NoReply;
    // HazelEL's first request succeeds and its second, the one carrying 0x1418, is refused. Every
    // other model has its single common request refused at 0x1404.
    rule.onBlockAddress = model == ModelId::HazelEL ? 0x1418 : 0x1404;
    const int id = Sim().AddFault(rule);
    EXPECT_FALSE(r.handle->ReApplyConfiguration(0xFFFF));
    EXPECT_EQ(Sim().FaultFired(id), 1);
    // A failed clock group stops every channel send.
    EXPECT_TRUE(ChannelSends().empty());
    EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s}));
    // The closing CTLE and transmitter-enable calls are made although the result is false.
    const std::map<ModelId, size_t> closingCalls = {{ModelId::BirchE, 8},    {ModelId::Cedar, 0},
                                                    {ModelId::HazelEL, 32},  {ModelId::MapleELN, 16},
                                                    {ModelId::SpruceFX, 8}, {ModelId::AlderXF, 0}};
    EXPECT_EQ(r.calls->size(), closingCalls.at(model));
    // The status set in Make survives the failure.
    EXPECT_EQ(*r.handle.errorStatus, kStatusInvalidCalibration);
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyFailedClockGroup, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

// ---- Channels ----------------------------------------------------------------------------------------

class FamilyTwoReApplyChannels : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyChannels, ChannelRegistersByModelAndMask) {
    const std::vector<int> head = {TxPat, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling};
    const auto with = [&](std::vector<int> tail, bool generator = true) {
        std::vector<int> all = head;
        // Without mask bit 0 the list starts at RxPat.
        if (!generator) all.erase(all.begin());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* name;
        ModelId model;
        uint16_t mask;
        Arrange arrange;
        int channel;
        std::vector<int> registers;
    };
    // Noise adds level, enable and, when the type has a code, the pattern after the scaling level.
    // Cedar and AlderXF have no noise. SpruceFX puts its precoders and reach before the noise
    // pattern on channels 0 to 7, and past those writes neither them nor the noise pattern.
    const Case cases[] = {
        {"BirchE noise on", ModelId::BirchE, 0xFFFF, nullptr, 1, with({NoiseLvl, NoiseEn, NoisePat})},
        {"BirchE noise off", ModelId::BirchE, 0xFFFF, [](Settings& a, Settings&) { a.noiseEnable[1] = false; }, 1,
         with({NoiseLvl, NoiseEn})},
        {"BirchE mask 0xFFFE", ModelId::BirchE, 0xFFFE, nullptr, 1, with({NoiseLvl, NoiseEn, NoisePat}, false)},
        {"Cedar: no noise generator", ModelId::Cedar, 0xFFFF, nullptr, 7, head},
        {"HazelEL channel 15", ModelId::HazelEL, 0xFFFF, nullptr, 15, with({NoiseLvl, NoiseEn, NoisePat})},
        {"MapleELN noise USERDEFINED", ModelId::MapleELN, 0xFFFF,
         [](Settings& a, Settings&) { a.noiseTxPattern[2] = USERDEFINED; }, 2,
         with({NoiseLvl, NoiseEn, NoisePat, NUser0, NUser1, NUserB0, NUserB1})},
        {"MapleELN noise SQ16: no code", ModelId::MapleELN, 0xFFFF,
         [](Settings& a, Settings&) { a.noiseTxPattern[2] = SQ16; }, 2, with({NoiseLvl, NoiseEn})},
        // The precoders sit between the noise enable and its pattern, on the first eight channels only.
        {"SpruceFX channel 3", ModelId::SpruceFX, 0xFFFF, nullptr, 3,
         with({NoiseLvl, NoiseEn, TxPre, RxPre, Reach, NoisePat})},
        {"SpruceFX channel 12", ModelId::SpruceFX, 0xFFFF, nullptr, 12, with({NoiseLvl, NoiseEn})},
        {"SpruceFX 7 taps in NRZ", ModelId::SpruceFX, 0xFFFE,
         [](Settings& a, Settings&) {
             a.tapsMode = _7TAPS;
             a.eyeMode = NRZ;
         },
         12, {RxPat, RxInv, Taps7, Scaling, NoiseLvl, NoiseEn}},
        {"AlderXF: no noise", ModelId::AlderXF, 0xFFFF, nullptr, 3, head},
        // AlderXF's user pattern is the pending double-length one.
        {"AlderXF USERDEFINED", ModelId::AlderXF, 0xFFFF,
         [](Settings& a, Settings&) { a.txPattern[3] = USERDEFINED; }, 3,
         {TxPat, User0, User1, User2, User3, UserB0, UserB1, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling}},
        {"MapleELN USERDEFINED", ModelId::MapleELN, 0xFFFF,
         [](Settings& a, Settings&) {
             a.txPattern[0] = USERDEFINED;
             a.noiseEnable[0] = false;
         },
         0, {TxPat, User0, User1, UserB0, UserB1, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling, NoiseLvl,
             NoiseEn}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(c.name);
        Recorded r = Make(c.model, c.arrange);
        r.handle->ReApplyConfiguration(c.mask);
        EXPECT_EQ(ChannelRegisters(c.channel), c.registers);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyChannels, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

class FamilyTwoReApplyValues : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyValues, ValuesComeFromTheActiveCopyAndAlderXFsPendingDoublePattern) {
    Recorded r = Make(ModelId::AlderXF, [](Settings& a, Settings& p) {
        a.txPattern[1] = USERDEFINED;
        // Index 0 lands in User0 and index 3 in User3, each split high first into four 16-bit
        // words.
        SetDoublePatternValue(p.userDoublePattern[1], 0, 0x0123456789ABCDEFull);
        SetDoublePatternValue(p.userDoublePattern[1], 3, 0x1111222233334444ull);
        p.userDoublePattern[1].secondByte = 0xA5;
        a.userDoublePattern[1].secondByte = 0x11;  // not the one written
    });
    ASSERT_TRUE(r.handle->ReApplyConfiguration(0xFFFF));
    const auto writes = Writes();
    // AlderXF's four channels go in one request, the last one sent.
    const ztsim::RegisterRequest& channels = writes.back();
    EXPECT_EQ(channels.Find(User0, 1)->words, (std::vector<uint16_t>{0x0123, 0x4567, 0x89AB, 0xCDEF}));
    EXPECT_EQ(channels.Find(User3, 1)->words, (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
    EXPECT_EQ(channels.Find(UserB1, 1)->Value(), 0xA5);
    // Channel 2's three-tap main value from the sample taps, read from the active copy.
    EXPECT_EQ(channels.Find(Main, 2)->Value(), 602);

    // A second Make restarts the instrument for SpruceFX; its sends are spread over several
    // requests, so every request is searched.
    Recorded s = Make(ModelId::SpruceFX, [](Settings& a, Settings&) { a.noiseTxPattern[4] = SSPRQ; });
    s.handle->ReApplyConfiguration(0xFFFF);
    bool found = false;
    for (const auto& request : Writes()) {
        if (const auto* block = request.Find(NoisePat, 4)) {
            // SSPRQ's noise code on SpruceFX.
            EXPECT_EQ(block->Value(), 15);
            found = true;
        }
        if (const auto* block = request.Find(Reach, 4)) {
            EXPECT_EQ(block->Value(), 3);
        }
        if (const auto* block = request.Find(NoiseLvl, 9)) {
            // 30 plus channel 9.
            EXPECT_EQ(block->Value(), 39);
        }
    }
    // Proves the noise pattern of channel 4 went out at least once, which the loop alone would
    // not.
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyValues, ::testing::ValuesIn(ModelRows({ModelId::AlderXF})),
                         RowName<const Model*>);

// The tap registers of each taps mode follow the model's own table; a mode it lacks writes none.
class FamilyTwoReApplyTaps : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyTaps, TapRegistersByModelAndTapsMode) {
    constexpr auto kFive = static_cast<IBERT_TAPSMODE>(5);
    struct Case {
        ModelId model;
        IBERT_TAPSMODE taps;
        // Expected (register, word count) pairs on channel 1, in order; an empty list means no tap
        // register at all.
        std::vector<std::pair<int, size_t>> blocks; // tap register and its words, channel 1
    };
    // SpruceFX's ten taps go out as 7 + 3 words and its mode 5 as 6 words in Taps7. AlderXF's
    // eleven are 7 + 4 and its twenty-one 7 + 14. A mode absent from a model's table writes no tap
    // register.
    const Case cases[] = {
        {ModelId::SpruceFX, _10TAPS, {{Taps7, 7}, {0x255, 3}}}, {ModelId::SpruceFX, kFive, {{Taps7, 6}}},
        {ModelId::SpruceFX, _11TAPS, {}},                        {ModelId::AlderXF, _11TAPS, {{Taps7, 7}, {0x255, 4}}},
        {ModelId::AlderXF, _21TAPS, {{Taps7, 7}, {0x255, 14}}},  {ModelId::AlderXF, _10TAPS, {}},
        {ModelId::MapleELN, _21TAPS, {}},                        {ModelId::HazelEL, _7TAPS, {{Taps7, 7}}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " taps mode " << c.taps);
        Recorded r = Make(c.model, [&](Settings& a, Settings&) {
            a.tapsMode = c.taps;
            // Taps from index 7 up are 100 + i, so the first word of 0x255 is tap 7, that is 107.
            for (int i = 7; i < kTapCount; ++i) a.advancedAmplitude[1].taps[i] = 100 + i;
        });
        r.handle->ReApplyConfiguration(0xFFFF);
        std::vector<std::pair<int, size_t>> blocks;
        for (const auto& access : Accesses()) {
            // Counts Taps7, 0x255 and the three-tap registers by their range, so a mode that fell
            // back to three taps would show as well.
            const bool tap = access.registerNumber == Taps7 || access.registerNumber == 0x255 ||
                             (access.registerNumber >= Pre && access.registerNumber <= Main);
            if (access.write && access.perChannel && access.channel == 1 && tap) {
                blocks.emplace_back(access.registerNumber, access.words.size());
                if (access.registerNumber == 0x255) {
                    EXPECT_EQ(access.words[0], 107);
                }
            }
        }
        EXPECT_EQ(blocks, c.blocks);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyTaps,
                         ::testing::ValuesIn(ModelRows({ModelId::SpruceFX, ModelId::AlderXF, ModelId::MapleELN,
                                                        ModelId::HazelEL})),
                         RowName<const Model*>);

// After a taps-mode change the MapleELN carries the taps across the modes once.
class FamilyTwoReApplyTapsCarried : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyTapsCarried, MapleELNCarriesTheTapsAcrossAModeChangeOnce) {
    Recorded r = Make(ModelId::MapleELN, [](Settings& a, Settings&) {
        for (int c = 0; c < 8; ++c) {
            a.advancedAmplitude[c].taps[0] = -11;
            a.advancedAmplitude[c].taps[1] = 777;
            a.advancedAmplitude[c].taps[2] = -22;
        }
    });
    // Opens the model's own state to the test, here the tapsModeChanged flag.
    ModelView view(*r.handle, ModelId::MapleELN);
    view.self->tapsModeChanged = true;
    r.handle->ReApplyConfiguration(0xFFFF);
    EXPECT_FALSE(view.self->tapsModeChanged);
    // With three taps and the flag set, taps[1] (777) goes to mainTap and taps[0] (-11) to
    // preEmphasis. The flag is cleared afterwards.
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].mainTap, 777);
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].preEmphasis, -11);
    EXPECT_EQ(Writes().back().Find(Main, 5)->Value(), 777);
    // taps[2], -22, goes out on Post as 0xFFEA.
    EXPECT_EQ(Writes().back().Find(Post, 5)->Value(), 0xFFEA);

    // Into seven taps: the three taps go the other way.
    view.self->tapsModeChanged = true;
    r.handle.active->tapsMode = _7TAPS;
    r.handle.active->advancedAmplitude[5].mainTap = 555;
    Sim().ClearLog();
    r.handle->ReApplyConfiguration(0xFFFF);
    // Into seven taps the copy runs the other way: mainTap 555 becomes taps[1] and is written as
    // the second Taps7 word.
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].taps[1], 555);
    EXPECT_EQ(Writes().back().Find(Taps7, 5)->words[1], 555);
    // Once only: without a change nothing is copied.
    r.handle.active->advancedAmplitude[5].mainTap = 444;
    // The flag was cleared by the last pass, so mainTap 444 is not copied.
    r.handle->ReApplyConfiguration(0xFFFF);
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].taps[1], 555);

    // The others never carry the taps across.
    Recorded b = Make(ModelId::BirchE, [](Settings& a, Settings&) { a.advancedAmplitude[0].taps[1] = 777; });
    ModelView(*b.handle, ModelId::BirchE).self->tapsModeChanged = true;
    b.handle->ReApplyConfiguration(0xFFFF);
    // BirchE ignores the flag; mainTap keeps its sampled 600.
    EXPECT_EQ(b.handle.active->advancedAmplitude[0].mainTap, 600);
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyTapsCarried, ::testing::ValuesIn(ModelRows({ModelId::MapleELN})),
                         RowName<const Model*>);

// ---- Sends, pauses, closing calls and the result ------------------------------------------------------

class FamilyTwoReApplySends : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplySends, SplitPointsPausesAndClosingCalls) {
    struct Case {
        ModelId model;
        int channels;  // 0: the model's own
        std::vector<std::vector<int>> sends;
        Pauses pauses;
        int ctleCalls, txEnableCalls;
    };
    // MapleELN pauses 100 ms, then 200 ms eight times, then 2 s. SpruceFX pauses 200 ms sixteen
    // times.
    Pauses maple{100ms};
    maple.insert(maple.end(), 8, 200ms);
    maple.push_back(2s);
    Pauses spruce{100ms};
    spruce.insert(spruce.end(), 16, 200ms);
    spruce.push_back(2s);
    // Per model: the channel split, the pauses, and how many SetCTLE and TxEnable calls close the
    // re-apply. HazelEL's sixteen channels split 5, 4 and 7; SpruceFX's split 5, 3, 4 and 4.
    const Case cases[] = {
        {ModelId::BirchE, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}, {100ms, 2s}, 0, 8},
        // Four channels rewritten, yet the eight transmitters enabled.
        {ModelId::BirchE, 4, {{0, 1, 2, 3}}, {100ms, 2s}, 0, 8},
        {ModelId::Cedar, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}, {100ms, 2s}, 0, 0},
        {ModelId::HazelEL, 0, {{0, 1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15}}, {100ms, 100ms, 100ms, 2s},
         16, 16},
        {ModelId::MapleELN, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}, maple, 8, 8},
        {ModelId::SpruceFX, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}, spruce, 0, 8},
        {ModelId::AlderXF, 0, {{0, 1, 2, 3}}, {100ms, 2s}, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " " << c.channels);
        Recorded r = Make(c.model);
        // Cutting BirchE to four channels changes the sends but not the eight TxEnable calls.
        if (c.channels > 0) *r.handle.channels = c.channels;
        EXPECT_TRUE(r.handle->ReApplyConfiguration(0xFFFF));
        EXPECT_EQ(ChannelSends(), c.sends);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        std::vector<Call> expected;
        // All SetCTLE calls come first, channel by channel with values ch - 4. The TxEnable calls
        // follow, with each channel's enable from Baseline.
        for (int ch = 0; ch < c.ctleCalls; ++ch) expected.push_back({true, ch, ch - 4});
        for (int ch = 0; ch < c.txEnableCalls; ++ch) expected.push_back({false, ch, ch % 3 != 0 ? 1 : 0});
        EXPECT_EQ(*r.calls, expected);
        // No SetCTLE call asks for apply.
        EXPECT_FALSE(*r.ctleApply);
        // A successful re-apply leaves the status set in Make as it was.
        EXPECT_EQ(*r.handle.errorStatus, kStatusInvalidCalibration);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplySends, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

class FamilyTwoReApplyResult : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyResult, ResultIsEverySendAndTheLastTransmitterEnable) {
    struct Case {
        const char* name;
        ModelId model;
        int64_t failAt;   // -1: nothing fails
        int falseTxAt;    // the TxEnable channel that answers false; -1 none
        bool result;
        std::vector<std::vector<int>> sends;
    };
    using ztsim::ChannelRegisterAddress;
    // The result is false when any send is refused or when the last TxEnable answers false. A
    // false answer from an earlier channel is ignored. The listed sends stop at the refused one.
    const Case cases[] = {
        {"BirchE all well", ModelId::BirchE, -1, -1, true, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {"BirchE last TxEnable false", ModelId::BirchE, -1, 7, false, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {"BirchE an earlier TxEnable false", ModelId::BirchE, -1, 3, true, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        // A refused channel request fails the re-apply although the transmitters answer true.
        {"BirchE first channel send", ModelId::BirchE, ChannelRegisterAddress(TxPat, 0), -1, false, {{0, 1, 2, 3, 4}}},
        {"MapleELN last channel send", ModelId::MapleELN, ChannelRegisterAddress(TxPat, 5), -1, false,
         {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        // SpruceFX writes its second eight only after the first eight were accepted.
        {"SpruceFX first eight refused", ModelId::SpruceFX, ChannelRegisterAddress(TxPat, 5), -1, false,
         {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {"HazelEL middle send", ModelId::HazelEL, ChannelRegisterAddress(TxPat, 5), -1, false,
         {{0, 1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"Cedar last send", ModelId::Cedar, ChannelRegisterAddress(TxPat, 5), -1, false, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {"AlderXF send", ModelId::AlderXF, ChannelRegisterAddress(TxPat, 0), -1, false, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(c.name);
        Recorded r = Make(c.model);
        int rule = -1;
        // Only a write to that address goes unanswered.
        if (c.failAt >= 0) rule = NoReplyAt(c.failAt, ztsim::BlockDirection::Write);
        *r.txAnswer = [&](int channel) { return channel != c.falseTxAt; };
        EXPECT_EQ(r.handle->ReApplyConfiguration(0xFFFF), c.result);
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        EXPECT_EQ(ChannelSends(), c.sends);
        // The closing 2 s pause is taken even when the re-apply fails.
        EXPECT_EQ(pacing_.Pauses().back(), 2s);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyResult, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

// User patterns on every generator and noise channel make long channel records: a frame that would
// pass the instrument's size goes out early, and every channel still gets all its registers.
class FamilyTwoReApplyLongRecords : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyLongRecords, LongRecordsStayWithinOneFrame) {
    struct Case {
        ModelId model;
        std::vector<std::vector<int>> sends;
    };
    // With seven taps and user patterns on every generator and noise channel, records grow and a
    // frame closes early: 4 channels, then channel 4 alone, then the rest. AlderXF, without noise,
    // keeps its single send.
    const Case cases[] = {
        {ModelId::BirchE, {{0, 1, 2, 3}, {4}, {5, 6, 7}}},
        {ModelId::HazelEL, {{0, 1, 2, 3}, {4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15}}},
        {ModelId::MapleELN, {{0, 1, 2, 3}, {4}, {5, 6, 7}}},
        {ModelId::SpruceFX, {{0, 1, 2, 3}, {4}, {5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}},
        {ModelId::AlderXF, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(FamilyTwo(c.model).name);
        Recorded r = Make(c.model, [](Settings& a, Settings&) {
            a.tapsMode = _7TAPS;
            for (int ch = 0; ch < kMaxChannels; ++ch) {
                a.txPattern[ch] = USERDEFINED;
                a.noiseTxPattern[ch] = USERDEFINED;
            }
        });
        EXPECT_TRUE(r.handle->ReApplyConfiguration(0xFFFF));
        EXPECT_EQ(ChannelSends(), c.sends);
        // No frame sent exceeds 1024 bytes.
        for (const auto& request : Sim().Log()) EXPECT_LE(request.raw.size(), 1024u);
        // SpruceFX's last channel is taken as 15 directly; the others ask the model.
        const int last = c.model == ModelId::SpruceFX ? 15 : r.handle->GetNumberOfChannels() - 1;
        const std::vector<int> registers = ChannelRegisters(last);
        // The last channel still starts with TxPat and User0, so no record was cut off at a frame
        // edge.
        EXPECT_EQ(registers.front(), TxPat);
        EXPECT_EQ(registers[1], User0);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyLongRecords,
                         ::testing::ValuesIn(ModelRows({ModelId::BirchE, ModelId::HazelEL, ModelId::MapleELN,
                                                        ModelId::SpruceFX, ModelId::AlderXF})),
                         RowName<const Model*>);

// With their own TxEnable and SetCTLE the models' re-application closes as it should, and answers
// true against a healthy instrument; the enable it rewrites is the active one.
class FamilyTwoReApplyOwnClosing : public FamilyTwoReApplyRow {};

TEST_P(FamilyTwoReApplyOwnClosing, ClosesWithItsOwnCallsAndAnswersTrue) {
    const Model& model = *GetParam();
    // Every pattern and DSP bit, no inversion on channel 1, insertion modes 0 and 3 on the
    // generator and 0, 2, 3 and 5 on the checker.
    ztsim::Profile profile = BoardProfile(model.board, model.channels);
    profile.capabilityWords[13] = ~uint64_t{0};
    profile.capabilityWords[20] = profile.capabilityWords[21] = ~uint64_t{0};
    profile.capabilityWords[22] = profile.capabilityWords[25] = ~uint64_t{0x2};
    profile.capabilityWords[37] = 0x09;
    profile.capabilityWords[38] = 0x2D;
    Restart(profile);
    // A plain model this time, with its own TxEnable and SetCTLE.
    auto object = model.make(Connection());
    unsigned long words[65] = {};
    // Loads the capability words from the instrument into the model before the re-apply.
    ASSERT_TRUE(object->ReadFWOptions(words, false));
    // Enables channel 0's transmitter in the active copy. Register 0x205 of channel 0 then reads 1
    // only when a closing TxEnable wrote it.
    ModelView(*object, model.id).self->activeConfig.txEnable[0] = true;
    Sim().ClearLog();
    EXPECT_TRUE(object->ReApplyConfiguration(0xFFFF));
    // Cedar and AlderXF close without the transmitter enables: the register keeps the
    // instrument's 0.
    const bool closesWithTxEnable = model.id != ModelId::Cedar && model.id != ModelId::AlderXF;
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x205, 0)), closesWithTxEnable ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoReApplyOwnClosing, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

class FamilyTwoApplyConfiguration : public InstanceTest {};

// The exported apply strobes, re-applies through the model and reads the configuration back.
TEST_F(FamilyTwoApplyConfiguration, StrobeReApplyAndReadBack) {
    // Board 8105 with four channels.
    ASSERT_NO_FATAL_FAILURE(OpenInitialised(8105, 4));
    Sim().ClearLog();
    EXPECT_EQ(ztbertmgr_applyConfiguration(instance_), BERTMGR_SUCCESS);
    const auto requests = ztsim::RegisterRequests(Sim().Log());
    // The strobe, the clock group, the channel request, and at least two read-back requests.
    ASSERT_GE(requests.size(), 5u);
    EXPECT_TRUE(requests[0].Has(0x1500));
    EXPECT_TRUE(requests[1].Has(0x1400));           // the clock group
    EXPECT_TRUE(requests[2].Has(0x206, 3));         // every channel, generator patterns too
    // Four channels fit one channel request, so the read-back starts at index 3.
    EXPECT_FALSE(requests[3].write);                // then the read-back
    // The strobe is written once, not again by the re-apply.
    EXPECT_EQ(Sim().CountWrites(0x1500), 1);
}

} // namespace familytwo

// ==== Family three ====

namespace familythree {

using std::chrono::microseconds;

class FamilyThreeReApply : public zttest::ModelTest {
protected:
    zttest::ModelHandle Start(ModelId id) {
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(id);
        // The family-three profile of the model's board, with faults cleared before the model
        // opens.
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board));
        Sim().ClearFaults();
        zttest::ModelHandle h = kind.open(Connection());
        // Log and pauses are cleared after opening, so only what follows is counted.
        Sim().ClearLog();
        pacing_.Clear();
        return h;
    }
    // The first block's register of each write request, and whether any request carries `reg`.
    std::vector<int> Firsts() {
        std::vector<int> firsts;
        for (const auto& r : Requests()) {
            // Read requests and empty ones are skipped.
            if (r.write && !r.blocks.empty()) firsts.push_back(r.blocks[0].registerNumber);
        }
        return firsts;
    }
    bool Carries(int reg) {
        for (const auto& r : Requests()) {
            if (r.write && r.Has(reg)) return true;
        }
        return false;
    }
    // The word the clock-group request wrote to `reg`; -1 when it wrote none.
    int ClockGroupWord(int reg) {
        for (const auto& r : Requests()) {
            // The first write carrying 0x1400 is taken as the clock group. -1 means it lacks
            // `reg`, and -2 that no such request went out.
            if (r.write && r.Has(0x1400)) {
                const auto* access = r.Find(reg);
                return access == nullptr ? -1 : access->Value();
            }
        }
        return -2; // no clock group at all
    }
};

// A table run once per model: the row's model is GetParam().
class FamilyThreeReApplyRow : public FamilyThreeReApply, public ::testing::WithParamInterface<const Model*> {
protected:
    ModelId Id() const { return GetParam()->id; }
};

class FamilyThreeReApplyRequests : public FamilyThreeReApplyRow {};

TEST_P(FamilyThreeReApplyRequests, RequestsPausesAndAnswer) {
    struct Row {
        ModelId model;
        std::vector<int> firsts; // clock group, channel requests, then MapleEN's eight enables
    };
    // MapleEN sends the clock group, two channel requests, then eight requests starting at 0x205,
    // one per transmitter enable. AlderXEN sends the clock group and one channel request.
    const Row rows[] = {
        {ModelId::MapleEN, {0x1400, 0x206, 0x206, 0x205, 0x205, 0x205, 0x205, 0x205, 0x205, 0x205, 0x205}},
        {ModelId::AlderXEN, {0x1400, 0x206}},
    };
    for (const Row& row : rows) {
        if (row.model != Id()) continue;
        SCOPED_TRACE(ModelOf(row.model).name);
        zttest::ModelHandle h = Start(row.model);
        // Monitor clock CH4toCH7 goes out as 3, and divider 16 is written unchanged.
        h.active->clockMode = IBERT_CLOCKMODE::MONITORCLK_CH4toCH7;
        h.active->divider = 16;
        h.active->txEnable[7] = true;
        EXPECT_TRUE(h->ReApplyConfiguration(0xFFFF));
        // A true answer still leaves kStatusFailed in the status.
        EXPECT_EQ(*h.errorStatus, kStatusFailed);
        EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s}));
        EXPECT_EQ(Firsts(), row.firsts);
        EXPECT_EQ(ClockGroupWord(0x1404), 3);
        EXPECT_EQ(ClockGroupWord(0x140E), 16);
        // No pending jitter, so the jitter word is 0.
        EXPECT_EQ(ClockGroupWord(0x1400), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeReApplyRequests, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class FamilyThreeReApplyMask : public FamilyThreeReApplyRow {};

TEST_P(FamilyThreeReApplyMask, MaskBitZeroSelectsTheGeneratorPatterns) {
    const ModelId id = Id();
    // 0x206, 0x22C and 0x24D go out only with mask bit 0; 0x209 goes out either way.
    for (unsigned short mask : {0xFFFF, 0xFFFE}) {
        SCOPED_TRACE(::testing::Message() << ModelOf(id).name << " mask " << mask);
        zttest::ModelHandle h = Start(id);
        // The user pattern on channel 1 makes the user registers part of what bit 0 decides.
        h.active->txPattern[1] = USERDEFINED;
        EXPECT_TRUE(h->ReApplyConfiguration(mask));
        EXPECT_EQ(Carries(0x206), mask == 0xFFFF);
        EXPECT_EQ(Carries(0x22C), mask == 0xFFFF);
        EXPECT_EQ(Carries(0x24D), mask == 0xFFFF);
        EXPECT_TRUE(Carries(0x209));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeReApplyMask, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class FamilyThreeReApplyClockGroup : public FamilyThreeReApplyRow {};

TEST_P(FamilyThreeReApplyClockGroup, ClockGroupRules) {
    struct Row {
        const char* name;
        ModelId model;
        int clockMode;
        bool pm, pmRj, fm, fmRj;
        int jitterWord;
        int clockWord; // -1: not written
    };
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
    // Random jitter alone turns the jitter word on but keeps the clock mode. On AlderXEN, plain PM
    // or FM jitter forces clock code 6. MapleEN modes 1 and 5, and AlderXEN mode 6 without jitter,
    // write no clock word.
    const Row rows[] = {
        {"MapleEN clean clock", M, 6, false, false, false, false, 0, 6},
        {"MapleEN mode 1: no clock word", M, 1, false, false, false, false, 0, -1},
        {"MapleEN mode 5: no clock word", M, 5, false, false, false, false, 0, -1},
        {"MapleEN random PM jitter alone keeps jitter on", M, 2, false, true, false, false, 1, 2},
        {"MapleEN random FM jitter alone keeps jitter on", M, 2, false, false, false, true, 1, 2},
        {"AlderXEN PM jitter: clean clock", A, 2, true, false, false, false, 1, 6},
        {"AlderXEN FM jitter: clean clock", A, 0, false, false, true, false, 1, 6},
        {"AlderXEN random jitter alone", A, 2, false, true, false, false, 1, 2},
        {"AlderXEN mode 6 without jitter: no clock word", A, 6, false, false, false, false, 0, -1},
    };
    for (const Row& row : rows) {
        if (row.model != Id()) continue;
        SCOPED_TRACE(row.name);
        zttest::ModelHandle h = Start(row.model);
        h.active->clockMode = static_cast<IBERT_CLOCKMODE>(row.clockMode);
        // Only the pending jitter enables are set; the rules read them.
        h.pending->pmEnable = row.pm;
        h.pending->pmRjEnable = row.pmRj;
        h.pending->fmEnable = row.fm;
        h.pending->fmRjEnable = row.fmRj;
        EXPECT_TRUE(h->ReApplyConfiguration(0xFFFF));
        EXPECT_EQ(ClockGroupWord(0x1400), row.jitterWord);
        EXPECT_EQ(ClockGroupWord(0x1404), row.clockWord);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeReApplyClockGroup, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

// A pass whose channels would not fit one request goes out early, in order.
class FamilyThreeReApplyLongPasses : public FamilyThreeReApplyRow {};

TEST_P(FamilyThreeReApplyLongPasses, LongPassesSendEarlyInOrder) {
    zttest::ModelHandle h = Start(ModelId::MapleEN);
    for (int c = 0; c < 8; ++c) {
        h.active->txPattern[c] = USERDEFINED;
        h.active->noiseEnable[c] = true;
        h.active->noiseTxPattern[c] = USERDEFINED;
    }
    EXPECT_TRUE(h->ReApplyConfiguration(0xFFFF));
    // The simulator records no violation across all the requests.
    EXPECT_TRUE(Sim().Violations().empty());
    std::vector<int> channels;
    int channelRequests = 0;
    for (const auto& r : Requests()) {
        // Only write requests carrying 0x22C are counted as channel requests here.
        if (!r.write || !r.Has(0x22C)) continue;
        ++channelRequests;
        for (const auto& block : r.blocks) {
            if (block.registerNumber == 0x206) channels.push_back(block.channel);
        }
    }
    // More than two such requests, so the long passes went out early.
    EXPECT_GT(channelRequests, 2);
    // Each channel's 0x206 appears once and in order, so splitting lost or reordered nothing.
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeReApplyLongPasses, ::testing::ValuesIn(ModelRows({ModelId::MapleEN})),
                         RowName<const Model*>);

class FamilyThreeReApplyFailedSends : public FamilyThreeReApplyRow {};

TEST_P(FamilyThreeReApplyFailedSends, FailedSendsStillClose) {
    const ModelId id = Id();
    // One failure in the clock group and one at register 0x206 of channel 0, addressed in the same
    // way as the transmitter-enable word below.
    for (int address : {0x1400, 0x2000 + 2 * 0x206}) {
        SCOPED_TRACE(::testing::Message() << ModelOf(id).name << " failing at " << address);
        zttest::ModelHandle h = Start(id);
        const int rule = NoReplyAt(address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->ReApplyConfiguration(0xFFFF));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        // Both paths still take the 100 ms and 2 s pauses.
        EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s}));
        // MapleEN still writes channel 7's transmitter enable once after a failure; AlderXEN
        // writes none.
        EXPECT_EQ(Sim().CountWrites(0x2000 + 2 * 0x205 + 0x1000 * 7), id == ModelId::MapleEN ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeReApplyFailedSends, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class FamilyThreeReApplyLineRate : public FamilyThreeReApplyRow {};

TEST_P(FamilyThreeReApplyLineRate, LineRateWithApplyEndsInTheReApplication) {
    const ModelId id = Id();
    zttest::ModelHandle h = Start(id);
    double rate = 53.125;
    // With apply set, the line rate ends in a re-application: the closing 2 s pause and register
    // 0x209.
    EXPECT_TRUE(h->SetLinerate(&rate, true)) << ModelOf(id).name;
    EXPECT_EQ(pacing_.Pauses().back(), 2s) << ModelOf(id).name;
    EXPECT_TRUE(Carries(0x209)) << ModelOf(id).name;
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeReApplyLineRate, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class FamilyThreeReApplyTxEnable : public FamilyThreeReApplyRow {};

TEST_P(FamilyThreeReApplyTxEnable, TxEnable) {
    const ModelId id = Id();
    SCOPED_TRACE(ModelOf(id).name);
    zttest::ModelHandle h = Start(id);
    *h.errorStatus = kStatusInvalidCalibration;
    // Success writes 1 to channel 5's enable register, sets the active flag and leaves
    // kStatusFailed in the status.
    EXPECT_TRUE(h->TxEnable(5, true));
    EXPECT_EQ(*h.errorStatus, kStatusFailed);
    EXPECT_TRUE(h.active->txEnable[5]);
    EXPECT_EQ(Sim().Word(0x2000 + 2 * 0x205 + 0x1000 * 5), 1);
    // Every block now goes unanswered.
    NoReplyAt(ztsim::kAnyBlockAddress);
    EXPECT_FALSE(h->TxEnable(5, false));
    // On failure the pending flag takes the request and the active flag keeps the last written
    // value.
    EXPECT_FALSE(h.pending->txEnable[5]);
    EXPECT_TRUE(h.active->txEnable[5]);
    Sim().ClearFaults();
    // Channel 16 is refused with kStatusOutOfRange.
    EXPECT_FALSE(h->TxEnable(16, true));
    EXPECT_EQ(*h.errorStatus, kStatusOutOfRange);
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeReApplyTxEnable, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

} // namespace familythree

} // namespace
