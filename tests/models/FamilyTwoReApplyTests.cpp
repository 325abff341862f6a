// Re-application of the active configuration on the newer models: the clock group (jitter-on word,
// clock modes, the clock-source resend), each channel's registers by model and mask, the split
// points and pauses, the closing CTLE and transmitter-enable calls and what decides the result,
// and frames that stay within the instrument's size however long the user patterns.

#include "tests/models/ConfigurationFixture.h"
#include "models/operations/ChannelPatterns.h"
#include "sim/SimRegisterLog.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;
using Words = RegisterWords;

// One closing call: SetCTLE or TxEnable, its channel and value.
struct Call {
    // True for a SetCTLE call and false for a TxEnable call, so one vector can hold both kinds of
    // call in the order the re-apply made them.
    bool ctle;
    int channel;
    int value;
    // Compares all three fields, so EXPECT_EQ can match the whole recorded sequence, order
    // included, against a vector built from the cases.
    bool operator==(const Call& o) const { return ctle == o.ctle && channel == o.channel && value == o.value; }
};

// A model whose closing calls the test hears and answers: they are reached through the virtual
// table, as the re-apply makes them.
template <typename Model>
class ClosingRecorder : public OpenModel<Model> {
public:
    using OpenModel<Model>::OpenModel;
    // Records the enable flag as 1 or 0 so it compares with Baseline's txEnable pattern. It
    // answers from txAnswer when a case set one and true otherwise; answering per channel is how
    // the result test makes a single channel, such as the last one, answer false.
    bool TxEnable(int channel, bool enable) override {
        calls.push_back({false, channel, enable ? 1 : 0});
        return txAnswer ? txAnswer(channel) : true;
    }
    // Records only the CTLE value. The apply flag is ORed into ctleApply, so one call asking to
    // apply is enough for the closing-call test to see it.
    bool SetCTLE(int channel, int value, bool apply) override {
        calls.push_back({true, channel, value});
        ctleApply = ctleApply || apply;
        return false;  // its answer decides nothing
    }
    // Both overrides append here in call order. Make passes a pointer to it out through Recorded,
    // because the recorder itself is handed to the model handle.
    std::vector<Call> calls;
    // Empty unless a case assigns it; while empty, every TxEnable answers true.
    std::function<bool(int)> txAnswer;
    // Starts false and only ever turns true, so after a re-apply it tells whether any SetCTLE call
    // asked to apply.
    bool ctleApply = false;
};

// Bundles the handle that drives the model with pointers into the recorder's own members. The
// handle is reached only through its base interface, yet the test can still read the calls and
// steer the TxEnable answers.
struct Recorded {
    ModelHandle handle;
    std::vector<Call>* calls;
    std::function<bool(int)>* txAnswer;
    bool* ctleApply;
};

// Builds the recorder for one concrete model class; Make picks the class at run time through
// VisitModelClass.
template <typename Model>
Recorded MakeRecorded(ztconnection* connection) {
    auto made = std::make_unique<ClosingRecorder<Model>>(connection);
    // The raw pointer has to be taken here, because once made is moved into HandleOf the
    // unique_ptr no longer points at the recorder.
    auto* raw = made.get();
    return {HandleOf(std::move(made)), &raw->calls, &raw->txAnswer, &raw->ctleApply};
}

// A configuration whose every re-applied field is set, so a missing write shows.
void Baseline(Settings& a) {
    a.clockMode = IBERT_CLOCKMODE::REFCLK;
    // 340 is the divider that the clock-group cases expect beside 0x140E in every clock mode that
    // writes one.
    a.divider = 340;
    a.eyeMode = PAM4;
    a.tapsMode = _3TAPS;
    a.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
    // Each per-channel value varies with c, so a value written to the wrong channel shows. For
    // example, channel 3 gets rxInvert true, txEnable false (3 % 3 == 0) and ctle -1 (3 - 4),
    // while channel 4 gets rxInvert false, txEnable true and ctle 0.
    for (int c = 0; c < kMaxChannels; ++c) {
        a.txPattern[c] = PRBS31;
        a.rxPattern[c] = PRBS13;
        a.rxInvert[c] = c % 2 == 1;
        a.txEnable[c] = c % 3 != 0;
        a.ctle[c] = c - 4;
        SampleTaps(a.advancedAmplitude[c], c);
        a.noiseEnable[c] = true;
        a.noiseLevel[c] = 30 + c;
        a.noiseTxPattern[c] = PRBS9_4;
        a.txPrecoder[c] = 1;
        a.rxPrecoder[c] = 2;
        a.rxExtendedReach[c] = 3;
    }
}

using Arrange = std::function<void(Settings& active, Settings& pending)>;

// Its helpers read only the traffic of the re-apply itself, because Make clears the simulator log
// and the pacing record after all setup traffic.
class FamilyTwoReApply : public ModelTest {
protected:
    // Restarts the simulated board with the model's board and channel count, then builds a
    // ClosingRecorder of the model's own class on that connection. It fills the active copy with
    // Baseline and then runs arrange, so a case changes only the fields it is about. Last, it
    // plants an error status that the tests check is still there afterwards.
    Recorded Make(ModelId model, const Arrange& arrange = nullptr) {
        const FamilyOneModel& kind = FamilyTwo(model);
        Restart(BoardProfile(kind.board, kind.channels));
        // The generic lambda receives a tag whose ::type is the model's class and instantiates
        // MakeRecorded for it, so each ModelId gets a recorder derived from its own model.
        Recorded r = VisitModelClass(model, [&](auto tag) { return MakeRecorded<typename decltype(tag)::type>(Connection()); });
        Baseline(*r.handle.active);
        // Runs after Baseline, so any field the arrange sets overrides the baseline value.
        if (arrange) arrange(*r.handle.active, *r.handle.pending);
        *r.handle.errorStatus = kStatusInvalidCalibration;
        // Clearing here keeps the traffic of Restart and of model construction out of Writes,
        // Accesses, Requests and the pauses.
        Sim().ClearLog();
        pacing_.Clear();
        return r;
    }

    // Thin wrappers so each case can look at one channel's register order, or at which channels
    // each send carried.
    std::vector<int> ChannelRegisters(int channel) { return zttest::ChannelRegisters(Accesses(), channel); }
    std::vector<std::vector<int>> ChannelSends() { return zttest::ChannelSends(Requests()); }
};

// ---- The clock group ---------------------------------------------------------------------------------

TEST_F(FamilyTwoReApply, ClockGroupByModel) {
    using CM = IBERT_CLOCKMODE;
    struct Case {
        const char* name;
        ModelId model;
        Arrange arrange;
        std::vector<Words> requests; // the common requests, in order
    };
    // Sets the clock mode on the active copy and the PM and FM enables on the pending copy. The
    // active PM enable is set to the opposite of the pending one, so a case only passes if the
    // jitter-on word follows the pending enables.
    const auto mode = [](CM m, bool pm = false, bool fm = false) {
        return Arrange([=](Settings& a, Settings& p) {
            a.clockMode = m;
            p.pmEnable = pm;
            p.fmEnable = fm;
            a.pmEnable = !pm;  // the active enables play no part
        });
    };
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
    // Each case builds a fresh model, because Make restarts the board and clears the log for every
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r = Make(c.model, c.arrange);
        r.handle->ReApplyConfiguration(0xFFFF);
        std::vector<Words> common;
        // Requests whose BlockWords come back empty are skipped, so common keeps only the requests
        // that the case lists, in the order they were sent.
        for (const auto& request : Writes()) {
            const Words words = BlockWords(request);
            if (!words.empty()) common.push_back(words);
        }
        EXPECT_EQ(common, c.requests);
    }
}

// Refuses one clock-group block with NoReply: 0x1418 on HazelEL, its second request that carries
// the clock source, and 0x1404 on the others. The re-apply must then return false, send no channel
// request, still make both pauses and the closing calls, and leave the error status untouched.
TEST_F(FamilyTwoReApply, FailedClockGroupWritesNoChannelButStillCloses) {
    for (ModelId model : {ModelId::HazelEL, ModelId::BirchE, ModelId::AlderXF}) {
        SCOPED_TRACE(FamilyTwo(model).name);
        Recorded r = Make(model);
        // HazelEL: its second request, the one with the clock source, is refused.
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = model == ModelId::HazelEL ? 0x1418 : 0x1404;
        const int id = Sim().AddFault(rule);
        EXPECT_FALSE(r.handle->ReApplyConfiguration(0xFFFF));
        // Checks that the refused block was really reached, so a false result cannot come from
        // anything else.
        EXPECT_EQ(Sim().FaultFired(id), 1);
        EXPECT_TRUE(ChannelSends().empty());
        EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s}));
        // The transmitters are enabled again although the result is false.
        EXPECT_EQ(r.calls->size(), model == ModelId::HazelEL ? 32u : model == ModelId::BirchE ? 8u : 0u);
        EXPECT_EQ(*r.handle.errorStatus, kStatusInvalidCalibration);
    }
}

// ---- Channels ----------------------------------------------------------------------------------------

TEST_F(FamilyTwoReApply, ChannelRegistersByModelAndMask) {
    // The registers that every channel record carries, generator pattern first. with() appends
    // each model's tail; passing generator false drops TxPat, which is what the mask 0xFFFE cases
    // expect on channels 1 and 12.
    const std::vector<int> head = {TxPat, RxPat, RxInv, Pre, Post, Main, Inner, Outer, Scaling};
    const auto with = [&](std::vector<int> tail, bool generator = true) {
        std::vector<int> all = head;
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
    // The BirchE noise cases show NoisePat written only while the channel's noise is enabled. The
    // MapleELN cases show a USERDEFINED noise pattern adding the four NUser registers, and SQ16
    // dropping the pattern register entirely.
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
             // Seven taps replace the Pre, Post and Main registers with a single Taps7 block, and
             // NRZ leaves out the Inner and Outer registers that the PAM4 baseline writes.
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
    // Only one channel's register order is compared per case, so each case picks a channel that
    // shows the rule it names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r = Make(c.model, c.arrange);
        r.handle->ReApplyConfiguration(c.mask);
        EXPECT_EQ(ChannelRegisters(c.channel), c.registers);
    }
}

// The AlderXF half checks that the user pattern comes from the pending double-length pattern,
// while the other values come from the active copy. Each 64-bit value is written high word first
// as four 16-bit words: 0x0123456789ABCDEF becomes 0x0123, 0x4567, 0x89AB, 0xCDEF.
TEST_F(FamilyTwoReApply, ValuesComeFromTheActiveCopyAndAlderXFsPendingDoublePattern) {
    Recorded r = Make(ModelId::AlderXF, [](Settings& a, Settings& p) {
        a.txPattern[1] = USERDEFINED;
        SetDoublePatternValue(p.userDoublePattern[1], 0, 0x0123456789ABCDEFull);
        SetDoublePatternValue(p.userDoublePattern[1], 3, 0x1111222233334444ull);
        p.userDoublePattern[1].secondByte = 0xA5;
        a.userDoublePattern[1].secondByte = 0x11;  // not the one written
    });
    ASSERT_TRUE(r.handle->ReApplyConfiguration(0xFFFF));
    const auto writes = Writes();
    // AlderXF writes its four channels in one send, so the last write request holds the records of
    // channels 1 and 2.
    const ztsim::RegisterRequest& channels = writes.back();
    EXPECT_EQ(channels.Find(User0, 1)->words, (std::vector<uint16_t>{0x0123, 0x4567, 0x89AB, 0xCDEF}));
    EXPECT_EQ(channels.Find(User3, 1)->words, (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
    EXPECT_EQ(channels.Find(UserB1, 1)->Value(), 0xA5);
    // 602 is whatever SampleTaps gave channel 2 in Baseline; finding it shows the main tap comes
    // from the active copy.
    EXPECT_EQ(channels.Find(Main, 2)->Value(), 602);

    // On SpruceFX, SSPRQ on channel 4 goes out as 15. Reach shows Baseline's rxExtendedReach of 3,
    // and NoiseLvl on channel 9 shows 30 + 9 = 39.
    Recorded s = Make(ModelId::SpruceFX, [](Settings& a, Settings&) { a.noiseTxPattern[4] = SSPRQ; });
    s.handle->ReApplyConfiguration(0xFFFF);
    // The Reach and NoiseLvl checks pass silently when their block is absent; found makes sure the
    // NoisePat block was actually written.
    bool found = false;
    for (const auto& request : Writes()) {
        if (const auto* block = request.Find(NoisePat, 4)) {
            EXPECT_EQ(block->Value(), 15);
            found = true;
        }
        if (const auto* block = request.Find(Reach, 4)) {
            EXPECT_EQ(block->Value(), 3);
        }
        if (const auto* block = request.Find(NoiseLvl, 9)) {
            EXPECT_EQ(block->Value(), 39);
        }
    }
    EXPECT_TRUE(found);
}

// The tap registers of each taps mode follow the model's own table; a mode it lacks writes none.
TEST_F(FamilyTwoReApply, TapRegistersByModelAndTapsMode) {
    // A taps mode that has no named enumerator here, built by casting 5.
    constexpr auto kFive = static_cast<IBERT_TAPSMODE>(5);
    struct Case {
        ModelId model;
        IBERT_TAPSMODE taps;
        std::vector<std::pair<int, size_t>> blocks; // tap register and its words, channel 1
    };
    // Word counts add up to the taps mode. SpruceFX at 10 taps writes 7 + 3 words, AlderXF at 11
    // taps writes 7 + 4 and at 21 taps 7 + 14, and a mode missing from a model's table expects
    // nothing at all.
    const Case cases[] = {
        {ModelId::SpruceFX, _10TAPS, {{Taps7, 7}, {0x255, 3}}}, {ModelId::SpruceFX, kFive, {{Taps7, 6}}},
        {ModelId::SpruceFX, _11TAPS, {}},                        {ModelId::AlderXF, _11TAPS, {{Taps7, 7}, {0x255, 4}}},
        {ModelId::AlderXF, _21TAPS, {{Taps7, 7}, {0x255, 14}}},  {ModelId::AlderXF, _10TAPS, {}},
        {ModelId::MapleELN, _21TAPS, {}},                        {ModelId::HazelEL, _7TAPS, {{Taps7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " taps mode " << c.taps);
        Recorded r = Make(c.model, [&](Settings& a, Settings&) {
            a.tapsMode = c.taps;
            // Taps from index 7 up get 100 + i, so the first word of the 0x255 block must be
            // taps[7] = 107. This shows that block continues right where Taps7 stops.
            for (int i = 7; i < kTapCount; ++i) a.advancedAmplitude[1].taps[i] = 100 + i;
        });
        r.handle->ReApplyConfiguration(0xFFFF);
        std::vector<std::pair<int, size_t>> blocks;
        for (const auto& access : Accesses()) {
            // The filter also counts every register numbered from Pre to Main. An empty
            // expectation therefore means the model wrote no three-tap register either for a mode
            // it lacks.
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

// After a taps-mode change the MapleELN carries the taps across the modes once.
TEST_F(FamilyTwoReApply, MapleELNCarriesTheTapsAcrossAModeChangeOnce) {
    // Distinct values in taps 0 to 2 of the first eight channels let the carry into preEmphasis,
    // mainTap and the Post register be traced, including the sign.
    Recorded r = Make(ModelId::MapleELN, [](Settings& a, Settings&) {
        for (int c = 0; c < 8; ++c) {
            a.advancedAmplitude[c].taps[0] = -11;
            a.advancedAmplitude[c].taps[1] = 777;
            a.advancedAmplitude[c].taps[2] = -22;
        }
    });
    ModelView view(*r.handle, ModelId::MapleELN);
    // The flag is set by hand, standing in for a taps-mode change.
    view.self->tapsModeChanged = true;
    r.handle->ReApplyConfiguration(0xFFFF);
    // The re-apply clears the flag, which is what limits the carry-over to a single re-apply.
    EXPECT_FALSE(view.self->tapsModeChanged);
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].mainTap, 777);
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].preEmphasis, -11);
    EXPECT_EQ(Writes().back().Find(Main, 5)->Value(), 777);
    // taps[2] = -22 goes out as a 16-bit two's complement word: 65536 - 22 = 65514 = 0xFFEA.
    EXPECT_EQ(Writes().back().Find(Post, 5)->Value(), 0xFFEA);

    // Into seven taps: the three taps go the other way.
    view.self->tapsModeChanged = true;
    // Going into seven taps reverses the direction: mainTap 555 lands in taps[1] and in the second
    // word of the Taps7 block.
    r.handle.active->tapsMode = _7TAPS;
    r.handle.active->advancedAmplitude[5].mainTap = 555;
    Sim().ClearLog();
    r.handle->ReApplyConfiguration(0xFFFF);
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].taps[1], 555);
    EXPECT_EQ(Writes().back().Find(Taps7, 5)->words[1], 555);
    // Once only: without a change nothing is copied.
    r.handle.active->advancedAmplitude[5].mainTap = 444;
    r.handle->ReApplyConfiguration(0xFFFF);
    EXPECT_EQ(r.handle.active->advancedAmplitude[5].taps[1], 555);

    // The others never carry the taps across.
    Recorded b = Make(ModelId::BirchE, [](Settings& a, Settings&) { a.advancedAmplitude[0].taps[1] = 777; });
    ModelView(*b.handle, ModelId::BirchE).self->tapsModeChanged = true;
    b.handle->ReApplyConfiguration(0xFFFF);
    // 600 is BirchE's Baseline main tap; the raised flag did not bring 777 across.
    EXPECT_EQ(b.handle.active->advancedAmplitude[0].mainTap, 600);
}

// ---- Sends, pauses, closing calls and the result ------------------------------------------------------

TEST_F(FamilyTwoReApply, SplitPointsPausesAndClosingCalls) {
    struct Case {
        ModelId model;
        int channels;  // 0: the model's own
        std::vector<std::vector<int>> sends;
        Pauses pauses;
        int ctleCalls, txEnableCalls;
    };
    // MapleELN expects 100 ms, eight pauses of 200 ms and then 2 s; SpruceFX expects the same with
    // sixteen pauses of 200 ms.
    Pauses maple{100ms};
    maple.insert(maple.end(), 8, 200ms);
    maple.push_back(2s);
    Pauses spruce{100ms};
    spruce.insert(spruce.end(), 16, 200ms);
    spruce.push_back(2s);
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
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " " << c.channels);
        Recorded r = Make(c.model);
        // A positive count overrides the model's channel number after Make, so only the channel
        // writes change while the closing calls keep their count.
        if (c.channels > 0) *r.handle.channels = c.channels;
        EXPECT_TRUE(r.handle->ReApplyConfiguration(0xFFFF));
        EXPECT_EQ(ChannelSends(), c.sends);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        std::vector<Call> expected;
        // The expected calls are rebuilt from Baseline: every SetCTLE call comes before any
        // TxEnable call, with CTLE value ch - 4 and enable ch % 3 != 0.
        for (int ch = 0; ch < c.ctleCalls; ++ch) expected.push_back({true, ch, ch - 4});
        for (int ch = 0; ch < c.txEnableCalls; ++ch) expected.push_back({false, ch, ch % 3 != 0 ? 1 : 0});
        EXPECT_EQ(*r.calls, expected);
        // No SetCTLE call made during a re-apply asks to apply.
        EXPECT_FALSE(*r.ctleApply);
        EXPECT_EQ(*r.handle.errorStatus, kStatusInvalidCalibration);
    }
}

// The result is false when any channel send is refused, or when the last TxEnable answers false;
// an earlier TxEnable answering false does not count. Once a send is refused, no later channel
// send is made. For example, BirchE refused at channel 0 sends only {0..4}, and HazelEL refused at
// channel 5 stops after its second send.
TEST_F(FamilyTwoReApply, ResultIsEverySendAndTheLastTransmitterEnable) {
    struct Case {
        const char* name;
        ModelId model;
        // A register address taken from ChannelRegisterAddress; -1 means no fault is planted.
        int64_t failAt;   // -1: nothing fails
        int falseTxAt;    // the TxEnable channel that answers false; -1 none
        bool result;
        std::vector<std::vector<int>> sends;
    };
    using ztsim::ChannelRegisterAddress;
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
        SCOPED_TRACE(c.name);
        Recorded r = Make(c.model);
        int rule = -1;
        if (c.failAt >= 0) rule = NoReplyAt(c.failAt, ztsim::BlockDirection::Write);
        *r.txAnswer = [&](int channel) { return channel != c.falseTxAt; };
        EXPECT_EQ(r.handle->ReApplyConfiguration(0xFFFF), c.result);
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        EXPECT_EQ(ChannelSends(), c.sends);
        // The 2 s pause comes last on every path, failing ones included.
        EXPECT_EQ(pacing_.Pauses().back(), 2s);
    }
}

// User patterns on every generator and noise channel make long channel records: a frame that would
// pass the instrument's size goes out early, and every channel still gets all its registers.
TEST_F(FamilyTwoReApply, LongRecordsStayWithinOneFrame) {
    // With every channel on seven taps and user patterns for both the generator and the noise,
    // BirchE's first send holds only channels 0 to 3 and channel 4 goes out alone.
    struct Case {
        ModelId model;
        std::vector<std::vector<int>> sends;
    };
    const Case cases[] = {
        {ModelId::BirchE, {{0, 1, 2, 3}, {4}, {5, 6, 7}}},
        {ModelId::HazelEL, {{0, 1, 2, 3}, {4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15}}},
        {ModelId::MapleELN, {{0, 1, 2, 3}, {4}, {5, 6, 7}}},
        {ModelId::SpruceFX, {{0, 1, 2, 3}, {4}, {5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}},
        {ModelId::AlderXF, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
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
        // Every raw request in the log, common and channel alike, must stay within 1024 bytes.
        for (const auto& request : Sim().Log()) EXPECT_LE(request.raw.size(), 1024u);
        // SpruceFX's sends run to channel 15 in every case, so its last channel is fixed at 15
        // rather than taken from GetNumberOfChannels.
        const int last = c.model == ModelId::SpruceFX ? 15 : r.handle->GetNumberOfChannels() - 1;
        const std::vector<int> registers = ChannelRegisters(last);
        // The last channel's record still opens with TxPat followed by User0, so splitting a frame
        // did not cut a record short.
        EXPECT_EQ(registers.front(), TxPat);
        EXPECT_EQ(registers[1], User0);
    }
}

class FamilyTwoApplyConfiguration : public InstanceTest {};

// The exported apply strobes, re-applies through the model and reads the configuration back.
TEST_F(FamilyTwoApplyConfiguration, StrobeReApplyAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(OpenInitialised(8105, 4));
    Sim().ClearLog();
    // The request order is checked: first a request holding 0x1500, then the clock group at
    // 0x1400, then a channel request reaching channel 3's 0x206, then a read. 0x1500 is written
    // exactly once.
    EXPECT_EQ(ztbertmgr_applyConfiguration(instance_), BERTMGR_SUCCESS);
    const auto requests = ztsim::RegisterRequests(Sim().Log());
    ASSERT_GE(requests.size(), 5u);
    EXPECT_TRUE(requests[0].Has(0x1500));
    EXPECT_TRUE(requests[1].Has(0x1400));           // the clock group
    EXPECT_TRUE(requests[2].Has(0x206, 3));         // every channel, generator patterns too
    EXPECT_FALSE(requests[3].write);                // then the read-back
    EXPECT_EQ(Sim().CountWrites(0x1500), 1);
}

} // namespace
