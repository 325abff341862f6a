// Re-application of the active configuration on the Si5346 models: which registers each channel
// gets and in what order, the clock-mode request before them, the sends, the pauses and the
// route each model takes.

#include "tests/models/ConfigurationFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/FamilyOneModels.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

using Arrange = std::function<void(Settings&)>;

// The model's own re-apply: MapleE's two-argument form, the virtual one elsewhere.
bool RunReApply(ModelHandle& h, uint16_t mask, unsigned short settle = 4000) {
    // Only MapleE is cast to its own class, because its virtual one-argument form refuses to
    // re-apply (the route test shows it failing with status 8 and sending nothing). Every other
    // model goes through the virtual form. The settle value reaches MapleE alone.
    if (auto* maple = dynamic_cast<MapleE*>(h.object.get())) {
        return maple->ReApplyConfiguration(mask, settle);
    }
    return h->ReApplyConfiguration(mask);
}

// The block of a register in a request; a missing one fails the test.
const ztsim::RegisterAccess& Block(const ztsim::RegisterRequest& request, int reg, int channel) {
    // The static empty access is returned when the register is absent. Callers can then still read
    // `.words` or `.Value()` without a null check, while ADD_FAILURE marks the test failed and
    // lets it carry on instead of stopping.
    static const ztsim::RegisterAccess kMissing;
    const ztsim::RegisterAccess* found = request.Find(reg, channel);
    if (found == nullptr) {
        // `std::dec` switches the stream back after the hex register, so the channel prints in
        // decimal.
        ADD_FAILURE() << "no block at register " << std::hex << reg << " of channel " << std::dec << channel;
        return kMissing;
    }
    return *found;
}

// A configuration whose every re-applied field is set, so a missing write shows.
void Baseline(Settings& a) {
    // REFCLK makes the common request carry only clock-mode code 2. The divider 340 shows up at
    // 0x140E only when a monitor-clock mode is chosen, as the layout table expects.
    a.clockMode = IBERT_CLOCKMODE::REFCLK;
    a.divider = 340;
    a.eyeMode = PAM4;
    a.tapsMode = _3TAPS;
    // Fields are filled for all kMaxChannels, past the model's own count. A channel the model
    // lacks therefore has data, and must still get no write.
    for (int c = 0; c < kMaxChannels; ++c) {
        a.txPattern[c] = PRBS31;
        a.rxPattern[c] = PRBS13;
        // Odd channels are inverted, so the RxInv words alternate 0, 1, 0, 1 across the channels.
        a.rxInvert[c] = c % 2 == 1;
        // The per-channel taps come from the channel index. Channel 2's expected words in the
        // values test (7 taps -3 to 3; 3 taps -5, -7 and 602) are these samples.
        SampleTaps(a.advancedAmplitude[c], c);
    }
}

class ReApply : public zttest::ModelTest {
protected:
    // The simulated instrument each test starts from: board 8120 with eight channels.
    ztsim::Profile InitialProfile() const override { return BoardProfile(8120, 8); }

    // Opens a family-one model on the fixture's connection and fills its active copy with Baseline
    // first. The arrange lambda then only overrides fields. The pending copy is left as the model
    // opened it.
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
            // Reads and common registers are skipped. Writes from every logged request are kept in
            // log order, so a channel split across sends would show as one joined list.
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
        // An empty log gives an empty list, so the comparison fails cleanly instead of indexing
        // past the end.
        if (writes.empty()) return words;
        for (const auto& block : writes[0].blocks) {
            // Only the first request is searched, and only its common blocks. Each block counts as
            // one word through Value().
            if (!block.perChannel) words.emplace_back(block.registerNumber, block.Value());
        }
        return words;
    }

};

// ---- What goes out -------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    uint16_t mask;
    Arrange arrange;
    // The expected (address, value) pairs of the common request, in order.
    std::vector<std::pair<int, uint16_t>> common;
    // The expected register order on channel 0, which channel 3 must match too.
    std::vector<int> channel0;
    std::vector<int> channel1;
};

TEST_F(ReApply, RegistersFollowMaskClockModeTapsAndEyeMode) {
    // The register order one channel gets with mask bit 0 set, three taps and PAM4.
    const std::vector<int> full = {TxPat, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling};
    const std::vector<int> noGenerator = {RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling};
    // The four user-pattern registers follow TxPat at once, ahead of the checker pattern.
    const std::vector<int> user = {TxPat, User0, User1, UserB0, UserB1, RxPat, RxInv, Pre, Post, Main, Inner, Outer,
                                   Scaling};
    // Only mask bit 0 matters here: 0xFFFE drops TxPat and 0x0001 still writes everything. The
    // rest of the cases change the clock mode, the taps mode, the eye mode and USERDEFINED on one
    // channel.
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
        // The log is cleared per case, so Writes() and ChannelRegisters see only this case's
        // re-apply.
        Sim().ClearLog();
        // Every case runs on AlderB, whatever the table's name says.
        ModelHandle h = Make(ModelId::AlderB, c.arrange);
        ASSERT_TRUE(RunReApply(h, c.mask));
        // One common request, then one request holding all of AlderB's channels.
        EXPECT_EQ(Writes().size(), 2u);
        EXPECT_EQ(CommonWrites(), c.common);
        EXPECT_EQ(ChannelRegisters(0), c.channel0);
        EXPECT_EQ(ChannelRegisters(1), c.channel1);
        EXPECT_EQ(ChannelRegisters(3), c.channel0);  // every channel of the model
        // Channel 4 lies past the model's channels, although Baseline set its fields.
        EXPECT_TRUE(ChannelRegisters(4).empty());
    }
}

TEST_F(ReApply, ValuesComeFromTheActiveConfiguration) {
    ModelHandle h = Make(ModelId::AlderB, [](Settings& a) {
        a.txPattern[1] = USERDEFINED;
        // Two 64-bit words and two bytes. The first 64-bit value goes to User0 split into four
        // 16-bit words, highest first: 0x0123456789ABCDEF becomes 0x0123, 0x4567, 0x89AB, 0xCDEF.
        a.userPattern[1] = {0x0123456789ABCDEFull, 0x5A, 0xFEDCBA9876543210ull, 0xA5};
        a.tapsMode = _7TAPS;
    });
    h.pending->txPattern[0] = PRBS7;  // the pending copy plays no part
    ASSERT_TRUE(RunReApply(h, 0xFFFF));
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    // The second request is the channel request; the first carried only the clock mode.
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
    // Negative taps go out as 16-bit two's complement: channel 2's -3, -2, -1 become 0xFFFD,
    // 0xFFFE, 0xFFFF.
    EXPECT_EQ(words(Taps7, 2), (std::vector<uint16_t>{0xFFFD, 0xFFFE, 0xFFFF, 0, 1, 2, 3}));
    EXPECT_EQ(words(Inner, 2), std::vector<uint16_t>{900});
    EXPECT_EQ(words(Outer, 2), std::vector<uint16_t>{2000});
    EXPECT_EQ(words(Scaling, 3), std::vector<uint16_t>{100});

    // A second pass on the same handle, after switching to three taps, shows the Pre, Post and
    // Main registers that seven taps left out.
    Sim().ClearLog();
    h.active->tapsMode = _3TAPS;
    ASSERT_TRUE(RunReApply(h, 0xFFFF));
    const auto again = Writes();
    ASSERT_EQ(again.size(), 2u);
    // 0xFFFB is -5 and 0xFFF9 is -7 in 16-bit two's complement.
    EXPECT_EQ(Block(again[1], Pre, 2).words, std::vector<uint16_t>{0xFFFB});
    EXPECT_EQ(Block(again[1], Post, 2).words, std::vector<uint16_t>{0xFFF9});
    EXPECT_EQ(Block(again[1], Main, 2).words, std::vector<uint16_t>{602});
}

struct PatternCase {
    ModelId model;
    IBERT_PATTERNTYPE tx, rx;
    uint16_t generatorCode, checkerCode;
};

// Each model writes its own translation; a type without a code goes out as 0.
TEST_F(ReApply, PatternCodesByModelWithZeroForNone) {
    // Each row reads one model's own map. PRBS9_4 on the checker goes out as 10 on AlderB but 0 on
    // AlderD and MapleD. SQ16 on the generator goes out as 6 on AlderB but 0 on MapleD.
    const PatternCase cases[] = {
        {ModelId::AlderD, PRBS9_4, PRBS9_4, 10, 0}, {ModelId::MapleD, PRBS9_4, PRBS9_4, 10, 0},
        {ModelId::MapleD, SQ16, USERDEFINED, 0, 0}, {ModelId::AlderB, SQ16, PRBS9_4, 6, 10},
        {ModelId::BirchB, IEEE8023BS_2, SSPRQ, 0, 15},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(FamilyOne(c.model).name);
        Sim().ClearLog();
        ModelHandle h = Make(c.model, [&](Settings& a) {
            a.txPattern[0] = c.tx;
            a.rxPattern[0] = c.rx;
        });
        ASSERT_TRUE(RunReApply(h, 0xFFFF));
        const auto writes = Writes();
        // At least two writes, because MapleD's eight channels go out in more than one channel
        // request. Channel 0 always sits in the first.
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(Block(writes[1], TxPat, 0).Value(), c.generatorCode);
        EXPECT_EQ(Block(writes[1], RxPat, 0).Value(), c.checkerCode);
    }
}

struct NoiseCase {
    const char* name;
    bool enabled;
    IBERT_PATTERNTYPE pattern;
    // The registers expected on channel 2 after the nine that every noise case writes.
    std::vector<int> tail;  // the registers after the scaling level
    int patternCode;        // -1: no pattern register
};

TEST_F(ReApply, AlderENRewritesItsNoiseGenerator) {
    // Unlike the generator, whose unknown types go out as 0, a noise type without a code writes no
    // pattern register at all (the SQ16 row). A disabled noise generator also skips the pattern.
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
            // Only channel 2 is given a noise setting; the other channels keep what the model
            // opened with.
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
        // The enable goes out as the word 0 or 1.
        EXPECT_EQ(Block(writes[1], NoiseEn, 2).Value(), c.enabled ? 1 : 0);
        if (c.patternCode >= 0) {
            EXPECT_EQ(Block(writes[1], NoisePat, 2).Value(), c.patternCode);
        }
        if (c.pattern == USERDEFINED) {
            // The second 64-bit value of the noise user pattern is split high first, like the
            // generator's.
            EXPECT_EQ(Block(writes[1], NUser1, 2).words, (std::vector<uint16_t>{0x5555, 0x6666, 0x7777, 0x8888}));
            // NUserB0 carries the first of the two bytes, 0x12.
            EXPECT_EQ(Block(writes[1], NUserB0, 2).Value(), 0x12);
        }
    }
    // The other models have no noise registers.
    Sim().ClearLog();
    // AlderE with noise enabled still writes only the nine common channel registers: the enable is
    // ignored there.
    ModelHandle plain = Make(ModelId::AlderE, [](Settings& a) { a.noiseEnable[0] = true; });
    ASSERT_TRUE(RunReApply(plain, 0xFFFF));
    EXPECT_EQ(ChannelRegisters(0), (std::vector<int>{TxPat, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling}));
}

struct SendsCase {
    ModelId model;
    // A count above zero overrides the model's channel count before the re-apply.
    int channels;                           // 0: the model's own count
    std::vector<std::vector<int>> sends;    // the channels of each channel request
};

TEST_F(ReApply, EightChannelsGoOutInTwoSendsFourInOne) {
    // Eight-channel models split after channel 4, five then three; four channels, or fewer, go in
    // one request.
    const SendsCase cases[] = {
        {ModelId::MapleD, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::MapleE, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::BirchB, 0, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::BirchB, 4, {{0, 1, 2, 3}}},
        {ModelId::BirchB, 2, {{0, 1}}},
        {ModelId::AlderEN, 0, {{0, 1, 2, 3}}},
    };
    for (const SendsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyOne(c.model).name << " " << c.channels);
        Sim().ClearLog();
        // Channel 5's user pattern lengthens its record, yet the expected split still falls after
        // channel 4.
        ModelHandle h = Make(c.model, [](Settings& a) { a.txPattern[5] = USERDEFINED; });
        if (c.channels > 0) *h.channels = c.channels;
        ASSERT_TRUE(RunReApply(h, 0xFFFF));
        const auto writes = Writes();
        // One common request plus one request per send.
        ASSERT_EQ(writes.size(), 1 + c.sends.size());
        for (size_t s = 0; s < c.sends.size(); ++s) {
            std::vector<int> seen;
            for (const auto& block : writes[1 + s].blocks) {
                // Consecutive blocks of the same channel collapse into one entry, so `seen` lists
                // the channels in the order the request carries them.
                if (seen.empty() || seen.back() != block.channel) seen.push_back(block.channel);
            }
            EXPECT_EQ(seen, c.sends[s]) << "send " << s;
        }
    }
}

// ---- Failures and pauses ---------------------------------------------------------------------------

struct PauseCase {
    ModelId model;
    Pauses pauses;
};

// The pauses each model takes, in order. All start with 100 ms; AlderB, AlderD and AlderEN then
// wait 2 s, MapleE waits 4 s, and the rest wait no more.
const PauseCase kPauseCases[] = {
    {ModelId::AlderB, {100ms, 2s}}, {ModelId::AlderD, {100ms, 2s}}, {ModelId::AlderE, {100ms}},
    {ModelId::AlderEN, {100ms, 2s}}, {ModelId::BirchB, {100ms}},    {ModelId::MapleD, {100ms}},
    {ModelId::MapleE, {100ms, 4s}},
};

TEST_F(ReApply, ClosingPauseByModelOnEveryPath) {
    for (const PauseCase& c : kPauseCases) {
        SCOPED_TRACE(FamilyOne(c.model).name);
        // A fresh instrument per model, so faults and logs from the last row do not carry over.
        Restart(InitialProfile());
        ModelHandle h = Make(c.model);
        // Cleared after Make, so the pauses taken while opening the model do not count.
        pacing_.Clear();
        EXPECT_TRUE(RunReApply(h, 0xFFFF));
        EXPECT_EQ(pacing_.Pauses(), c.pauses);

        // A failed common request: no channel is written, and the pauses stay the same.
        const size_t before = Writes().size();
        // The request carrying the clock-mode word gets no reply.
        const int rule = NoReplyAt(0x1404);
        pacing_.Clear();
        *h.errorStatus = 0;
        EXPECT_FALSE(RunReApply(h, 0xFFFF));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(*h.errorStatus, 1);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        const auto writes = Writes();
        // Exactly one more write request, the refused common one: no channel request follows it.
        ASSERT_EQ(writes.size(), before + 1);
        EXPECT_TRUE(writes.back().Has(0x1404));
    }
}

TEST_F(ReApply, FailedFirstChannelSendLeavesTheLaterChannels) {
    ModelHandle h = Make(ModelId::MapleE);
    // A register of channel 0 refuses, and channel 0 sits in the first of MapleE's two channel
    // sends.
    const int rule = NoReplyAt(ztsim::ChannelRegisterAddress(0x209, 0));
    EXPECT_FALSE(RunReApply(h, 0xFFFF));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // The common request and the refused first channel send; the second send, with channels 5 to
    // 7, never goes out.
    EXPECT_EQ(Writes().size(), 2u);
    EXPECT_TRUE(ChannelRegisters(5).empty());
    // MapleE still takes its full 100 ms and 4 s pauses after the failure.
    EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 4s}));
}

TEST_F(ReApply, ReApplyChangesNeitherConfigurationCopy) {
    ModelHandle h = Make(ModelId::AlderEN, [](Settings& a) { a.noiseEnable[1] = true; });
    const Settings before = *h.active;
    ASSERT_TRUE(RunReApply(h, 0xFFFF));
    // The tap block is compared byte for byte, since a re-apply that rewrote or converted taps
    // would change it.
    EXPECT_EQ(std::memcmp(&before.advancedAmplitude, &h.active->advancedAmplitude, sizeof before.advancedAmplitude), 0);
    EXPECT_EQ(h.active->clockMode, before.clockMode);
    EXPECT_EQ(h.active->txPattern[1], before.txPattern[1]);
}

// ---- Routes -----------------------------------------------------------------------------------------

TEST_F(ReApply, MapleEKeepsTheRefusingVirtualFormAndIgnoresItsSecondArgument) {
    ModelHandle h = Make(ModelId::MapleE);
    // The virtual form refuses at once, sets status 8 and sends nothing at all.
    EXPECT_FALSE(h->ReApplyConfiguration(0xFFFF));
    EXPECT_EQ(*h.errorStatus, 8);
    EXPECT_EQ(Sim().LogSize(), 0u);

    // The instrument core's apply strobes, then fails on the virtual re-apply.
    EXPECT_FALSE(h->ApplyConfiguration());
    EXPECT_EQ(*h.errorStatus, 8);
    EXPECT_EQ(Sim().CountWrites(0x1500), 1);
    EXPECT_EQ(Writes().size(), 1u);

    pacing_.Clear();
    // A settle of 100 still yields the 4 s pause, which shows that MapleE's second argument is not
    // used.
    EXPECT_TRUE(RunReApply(h, 0xFFFF, 100));
    EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 4s}));
}

struct RouteCase {
    ModelId model;
    bool shallowLoopback;
    bool generatorRewritten;
    Pauses pauses;
};

// A setter with the apply flag re-applies by the model's route.
TEST_F(ReApply, ApplySettersTakeTheModelsRoute) {
    // AlderEN in shallow loopback leaves the generator patterns alone. BirchB rewrites them even
    // in loopback.
    const RouteCase cases[] = {
        {ModelId::AlderEN, true, false, {100ms, 2s}},
        {ModelId::AlderEN, false, true, {100ms, 2s}},
        {ModelId::BirchB, true, true, {100ms}},
        {ModelId::MapleE, false, true, {100ms, 4s}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyOne(c.model).name << " loopback " << c.shallowLoopback);
        Sim().ClearLog();
        ModelHandle h = Make(c.model, [&](Settings& a) { a.shallowLoopback = c.shallowLoopback; });
        pacing_.Clear();
        // The apply flag makes the setter strobe and then re-apply by the model's route. The
        // pauses and requests that follow are that route's.
        ASSERT_TRUE(h->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, true, 0.0));
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        const auto writes = Writes();
        // The strobe, the common request, and then the first channel request at index 2.
        ASSERT_GE(writes.size(), 3u);
        EXPECT_TRUE(writes[0].Has(0x1500));
        // TxPat on channel 0 in the first channel request shows whether this route rewrote the
        // generator patterns.
        EXPECT_EQ(writes[2].Has(TxPat, 0), c.generatorRewritten);
    }
}

} // namespace
