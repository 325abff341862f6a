// Whole-configuration apply over every model: the requests in order, the whole mode word, each
// channel's registers (in one pass or two) by taps, eye mode and noise rule, the send points,
// what a failure at each request leaves in the two configuration copies, the copies a successful
// apply makes, the input-frequency guard, the calibration-mode decision, and what an apply reads
// back.

#include "tests/models/ConfigurationFixture.h"
#include "core/FWOptions.h"
#include "models/ModelView.h"
#include "link/RegisterMap.h"
#include "models/operations/ConfigurationWriter.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimSi5346.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/FixedAmplitudeModel.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/ModelRows.h"
#include "tests/support/RegisterTraffic.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// ==== Every model ====

namespace everymodel {

// The error status a refused apply leaves: family two never touches it, the others set 1 first.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Each test runs once per row of ModelRows(), and GetParam() points at that row. A test that needs
// a second object calls Start() again, which boots a new board. Nothing carries over from the
// first object except what the fixture's Restart keeps.
class ApplyEveryModel : public ModelTest, public ::testing::WithParamInterface<const Model*> {
protected:
    const Model& Kind() const { return *GetParam(); }

    // The model on its board, with an external reference input (which the record asks for) and
    // its capability words read as the host's initialisation has them read.
    ModelHandle Start() {
        // The order is fixed. Ready reads the capability words through the new handle and only
        // then clears the simulator log and the pacing record. After that, RequestsAfterProgram
        // and pacing_.Pauses() hold only what the apply itself sent or waited for.
        Boot();
        ModelHandle h = Kind().open(Connection());
        Ready(h);
        return h;
    }
    void Boot() {
        const Model& kind = Kind();
        // Family three boards take their own profile unchanged. The other families start from the
        // board's profile and set FWOPT_CLOCK_SOURCES to 1, the external reference input that the
        // EXTERNAL clock source of Record() asks for.
        if (kind.family == Family::Three) {
            Restart(ztsim::FamilyThreeProfile(kind.board));
        } else {
            ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
            profile.capabilityWords[FWOPT_CLOCK_SOURCES] = 1;
            Restart(profile);
        }
    }
    void Ready(ModelHandle& h) {
        // Family one reads no capability words here; the other families read them as the host's
        // initialisation does. The error status is then set to kEarlier, so a test can see whether
        // the apply wrote it: family two leaves it as it is, the other families overwrite it.
        if (Kind().family != Family::One) {
            unsigned long words[kFWOptionWordCount] = {};
            EXPECT_TRUE(h->ReadFWOptions(words, true));
        }
        *h.errorStatus = kEarlier;
        Sim().ClearLog();
        pacing_.Clear();
    }

    // Every applied field differs from a fresh object's, at a rate each model has a band for.
    Settings Record() const {
        // AlderE and MapleE get 53.125 and every other model 26.5625. The clock, input-frequency
        // and line-mode fields are set on top of SampleRecord so that models that use them, such
        // as SpruceFX, also see values that differ from a fresh object's.
        const ModelId id = Kind().id;
        Settings r = SampleRecord(id == ModelId::AlderE || id == ModelId::MapleE ? 53.125 : 26.5625);
        r.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        r.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
        r.inputFrequency = 156.25;
        r.lineMode = 1;
        return r;
    }

    // Keeps only the write requests that follow the synthesizer program, so reads and the program
    // itself don't count towards the request order.
    std::vector<ztsim::RegisterRequest> AppliedWrites() { return WriteRequests(RequestsAfterProgram()); }
};

// The apply-now flag changes nothing: the same registers in the same requests, and no pause.
TEST_P(ApplyEveryModel, FlagChangesNothing) {
    // Collects one flat address list per flag value. Each pass opens a new board and handle, so
    // the second list can't be shaped by the first apply's copies. The last check then needs the
    // two lists to match entry for entry.
    std::vector<std::vector<int>> traffic;
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        ModelHandle h = Start();
        ASSERT_TRUE(h->SetActiveConfig(Record(), flag));
        EXPECT_TRUE(pacing_.Pauses().empty());
        const auto writes = AppliedWrites();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(BlockAddresses(writes[0]), (std::vector<int>{0x13005, 0x13006}));
        traffic.push_back(AllBlockAddresses(writes));
    }
    EXPECT_EQ(traffic[0], traffic[1]);
}

// A refused FEC request ends the apply: nothing follows it but SpruceFX's line mode, which goes
// out by its own operation all the same, and MapleEN's closing resend of the instrument-wide
// request, empty this early. The record's fields reach the pending copy, none the active one.
TEST_P(ApplyEveryModel, RefusedFecRequestSendsNothingMore) {
    // activeRate is taken before the apply, so the check at the end proves that the refused
    // request left the active line rate exactly as it was.
    ModelHandle h = Start();
    const Settings r = Record();
    const double activeRate = h.active->lineRate;
    // NoReplyAt makes the instrument give no reply to a write at 0x13005, the first block of the
    // FEC request. FaultFired(rule) == 1 then shows that the apply sent that request once and
    // didn't retry it.
    const int rule = NoReplyAt(0x13005, ztsim::BlockDirection::Write);
    EXPECT_FALSE(h->SetActiveConfig(r, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    const auto writes = AppliedWrites();
    // Only these two models send a second write request after the refusal. MapleEN's second
    // request is its closing instrument-wide resend, which has collected no blocks yet and so goes
    // out empty.
    const bool more = Kind().id == ModelId::SpruceFX || Kind().id == ModelId::MapleEN;
    ASSERT_EQ(writes.size(), more ? 2u : 1u);
    EXPECT_EQ(BlockAddresses(writes[0]), (std::vector<int>{0x13005, 0x13006}));
    if (Kind().id == ModelId::MapleEN) {
        EXPECT_TRUE(writes[1].blocks.empty());
    }
    EXPECT_EQ(*h.errorStatus, Kind().family == Family::Two ? kEarlier : kStatusFailed);
    EXPECT_EQ(h.pending->lineRate, r.lineRate);
    EXPECT_EQ(h.active->lineRate, activeRate);
    // SampleRecord puts PRBS31 on every channel. An active channel-0 pattern other than PRBS31
    // shows that no channel field reached the active copy.
    EXPECT_NE(h.active->txPattern[0], PRBS31);
}

// The calibration mode each model's rule gives at the rate of the record: the upper one at or
// above the model's rate threshold (AlderXF: 60.0), else the lower.
struct CalibrationRow {
    ModelId model;
    int32_t mode;
};

const CalibrationRow kCalibrationRows[] = {
    {ModelId::AlderB, 3},  {ModelId::AlderD, 2},   {ModelId::AlderE, 3},   {ModelId::AlderEN, 1},
    {ModelId::BirchB, 3},  {ModelId::MapleD, 2},   {ModelId::MapleE, 3},   {ModelId::BirchE, 3},
    {ModelId::Cedar, 1},   {ModelId::HazelEL, 1},  {ModelId::MapleELN, 1}, {ModelId::SpruceFX, 1},
    {ModelId::AlderXF, 1}, {ModelId::MapleEN, 1},  {ModelId::AlderXEN, 1},
};

// An amplitude the taps reproduce to within five per cent, inside the channel's range, at scaling
// 80 and with three taps counts as calibrated in the rate's mode; one outside the range does not.
TEST_P(ApplyEveryModel, CalibrationModeOfEachChannel) {
    // -2 matches no row and is not -1 either, so a model missing from kCalibrationRows fails both
    // the askedMode check and the per-channel checks.
    int32_t mode = -2;
    for (const CalibrationRow& row : kCalibrationRows) {
        if (row.model == Kind().id) mode = row.mode;
    }
    Boot();
    int32_t* asked = nullptr;
    // The tag's ::type is the model's concrete class, so the FixedAmplitudeModel stub wraps the
    // right class. A computed amplitude of 390 against the requested 400 gives a ratio of 0.975,
    // which the CalibratedMode table counts as calibrated. The askedMode pointer is taken before
    // ownership moves into the handle.
    ModelHandle h = VisitModelClass(Kind().id, [&](auto tag) {
        auto made = std::make_unique<FixedAmplitudeModel<typename decltype(tag)::type>>(Connection());
        made->computed = 390;
        made->Calibration(true, true);
        // Every channel's range runs from 0 to 460, so an amplitude of 400 lies inside it and
        // channel 0's 461 lies just above it.
        for (auto& range : made->activeConfig.amplitudeRange) range = {0, 460, 5};
        asked = &made->askedMode;
        return HandleOf(std::move(made));
    });
    Ready(h);
    Settings r = Record();
    // Three taps and scaling 80 are the conditions that the passing rows of CalibratedModeRule
    // need. Seven taps or scaling 90 would turn every channel's mode to -1.
    r.tapsMode = _3TAPS;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        r.amplitude[ch] = 400;
        r.advancedAmplitude[ch].scalingLevel = 80;
    }
    r.amplitude[0] = 461;  // outside the channel's range
    ASSERT_TRUE(h->SetActiveConfig(r, false));
    // The mode asked of the stub is the row's mode even though channel 0 fails the range test.
    // Only channel 0's calibrationMode drops to -1.
    EXPECT_EQ(*asked, mode);
    EXPECT_EQ(h.active->amplitudeRange[0].calibrationMode, -1);
    // The loop stops at the model's own channel count, so channels that the model doesn't have
    // aren't checked.
    for (int ch = 1; ch < Kind().channels; ++ch) {
        EXPECT_EQ(h.active->amplitudeRange[ch].calibrationMode, mode) << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApplyEveryModel, ::testing::ValuesIn(ModelRows()), RowName<const Model*>);

} // namespace everymodel

// ==== Family one ====

namespace familyone {

// These are rates that each family-one model has a band for. MapleE at 40.0, used by the failure
// table, falls into none of its bands.
double RateIn(ModelId model) {
    switch (model) {
    case ModelId::AlderE:
    case ModelId::MapleE: return 53.125;
    default: return 26.5625;
    }
}

// A record whose every applied field differs from a fresh object's.
Settings Record(ModelId model) { return SampleRecord(RateIn(model)); }

class Apply : public ModelTest {
protected:
    ModelHandle Start(ModelId model) { return OpenOnBoard(FamilyOne(model)); }

    // The per-channel registers of `channel` written after the synthesizer, in order (DSP aside).
    std::vector<int> ChannelRegisters(int channel) {
        // DSP blocks are left out because the DSP request goes out before the common registers.
        // The list then shows the register order of the channel sends alone. A block of several
        // words counts once, under its first register, as BirchB's three-word Pre block does.
        std::vector<int> registers;
        for (const auto& request : RequestsAfterProgram()) {
            for (const auto& block : request.blocks) {
                if (block.write && block.perChannel && block.channel == channel && block.registerNumber != Dsp) {
                    registers.push_back(block.registerNumber);
                }
            }
        }
        return registers;
    }

    // The requests after the synthesizer program.
};

// A table run once per model: the row's model is GetParam().
class ApplyRow : public Apply, public ::testing::WithParamInterface<const Model*> {
protected:
    ModelId Id() const { return GetParam()->id; }
};

// ---- The requests ---------------------------------------------------------------------------------------

TEST(ApplyModeWord, WholeWordFromTheRecord) {
    // With a threshold of 23.0, the rows show these bits on top of the 0x0900 base: NRZ 0x0001,
    // rate above the threshold 0x0002, Gray 0x0008, FEC on 0x0020, and seven or eleven taps
    // 0x0200. Row two works out as 0x0900|0x0200|0x0020|0x0008|0x0002|0x0001 = 0x0B2B. Row four,
    // FEC at 26.0, gives 0x0900|0x0020|0x0002 = 0x0922.
    const ModeWordCase cases[] = {
        {PAM4, 23.0, false, FEC_DISABLED, _3TAPS, 0x0900},   // the threshold itself is not above it
        {NRZ, 23.5, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
        {IBERT_EYEMODE_POPLAR(2), 10.0, false, FEC_DISABLED, _11TAPS, 0x0B00},
        {PAM4, 26.0, false, FEC_50G_KP1_TO_KP1, _3TAPS, 0x0922},
    };
    for (const ModeWordCase& c : cases) {
        Settings s;
        SetModeFields(s, c);
        // The AFE trim and the shallow loopback are set, yet no expected word carries any bit for
        // them, so the whole mode word leaves both out.
        s.afeTrim = IBERT_AFETRIM_OPT(3);
        s.shallowLoopback = true;
        EXPECT_EQ(WholeModeWord(s, 23.0), c.word);
    }
}

class ApplyRequests : public ApplyRow {};

TEST_P(ApplyRequests, RequestsInOrderWithTheirValues) {
    const ModelId model = Id();
    const FamilyOneModel& kind = FamilyOne(model);
    SCOPED_TRACE(kind.name);
    // Both flag values run through the same expectations, each on a newly restarted board.
    for (const bool flag : {false, true}) {
        // A board with an external reference input, which the record asks for.
        ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
        profile.capabilityWords[FWOPT_CLOCK_SOURCES] = 1;
        Restart(profile);
        ModelHandle h = kind.open(Connection());
        Sim().ClearLog();
        Settings r = Record(model);
        r.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        r.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
        ASSERT_TRUE(h->SetActiveConfig(r, flag));
        EXPECT_TRUE(pacing_.Pauses().empty());
        const auto requests = RequestsAfterProgram();
        // Models with more than five channels send their channel registers in two requests,
        // channels 0–4 and then 5–7. Four-channel models use one. The total is the FEC, line-rate,
        // DSP and common requests plus those sends.
        const size_t channelSends = kind.channels > 5 ? 2 : 1;
        ASSERT_EQ(requests.size(), 4 + channelSends);
        EXPECT_EQ(BlockAddresses(requests[0]), (std::vector<int>{0x13005, 0x13006}));
        // The 7 and 3 are the record's FEC mode and its link mask 0x0003 from SampleRecord.
        EXPECT_EQ(requests[0].blocks[0].Value(), 7);
        EXPECT_EQ(requests[0].blocks[1].Value(), 3);
        EXPECT_EQ(BlockAddresses(requests[1]), std::vector<int>{0x9E});
        EXPECT_EQ(requests[2].blocks.size(), static_cast<size_t>(kind.channels));
        // The DSP request has one block per channel. Channel 3's value is 3 because SampleRecord
        // sets the DSP mode to c mod 4.
        EXPECT_EQ(requests[2].Find(Dsp, 3)->Value(), 3);
        EXPECT_EQ(BlockAddresses(requests[3]), (std::vector<int>{0x1400, 0x1404, 0x140E, 0x1402, 0x1500}));
        std::vector<uint16_t> values;
        for (const auto& block : requests[3].blocks) values.push_back(block.Value());
        // Gray coding, FEC on, and the rate above the model's threshold but on AlderEN (30.0).
        const uint16_t modeWord = model == ModelId::AlderEN ? 0x0928 : 0x092A;
        // 170 is the record's divider, written to 0x140E. The last word, 1, goes to 0x1500.
        EXPECT_EQ(values, (std::vector<uint16_t>{1, 0, 170, modeWord, 1}));
        EXPECT_EQ(Sim().CountWrites(0x1416), 0);  // the rate-band code stays as it was
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApplyRequests, ::testing::ValuesIn(ModelRows(Family::One)), RowName<const Model*>);

// A channel-register layout case: the model it runs on, an optional change to the record (nullptr
// means none), the order of channel 0's registers, and the mode-word bits that the change should
// produce.
struct LayoutCase {
    const char* name;
    ModelId model;
    std::function<void(Settings&)> change;
    std::vector<int> channel0;
    uint16_t modeBits;  // beyond 0x0900 and the rate bit
};

class ApplyChannelRegisters : public ApplyRow {};

TEST_P(ApplyChannelRegisters, ChannelRegistersByTapsEyeModeAndModel) {
    // head and tail are the same in every layout; only the middle varies. Three taps go out as
    // Pre, Post and Main, or as one Pre block on BirchB. Seven taps use Taps7, and eleven taps
    // write no tap register. Inner and Outer appear only with PAM4.
    const std::vector<int> head = {TxPat, RxPat, RxInv, TxEn};
    const std::vector<int> tail = {Scaling, Amplitude, Insertion, Limit};
    auto join = [&](std::vector<int> middle) {
        std::vector<int> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const LayoutCase cases[] = {
        {"three one-word taps", ModelId::AlderE, nullptr, join({Pre, Post, Main, Inner, Outer}), 0x0028},
        {"one three-word taps write", ModelId::BirchB, nullptr, join({Pre, Inner, Outer}), 0x0028},
        {"seven taps", ModelId::MapleE, [](Settings& r) { r.tapsMode = _7TAPS; }, join({Taps7, Inner, Outer}), 0x0228},
        {"eleven taps: no tap register", ModelId::AlderD, [](Settings& r) { r.tapsMode = _11TAPS; },
         join({Inner, Outer}), 0x0228},
        {"NRZ: no levels", ModelId::MapleD, [](Settings& r) { r.eyeMode = NRZ; }, join({Pre, Post, Main}), 0x0029},
        {"eye mode 2: no levels, no NRZ bit", ModelId::AlderB,
         [](Settings& r) { r.eyeMode = IBERT_EYEMODE_POPLAR(2); }, join({Pre, Post, Main}), 0x0028},
        {"no pattern codes: no pattern registers", ModelId::MapleD,
         [](Settings& r) {
             r.txPattern[0] = SQ16;
             r.rxPattern[0] = PRBS9_4;
         },
         {RxInv, TxEn, Pre, Post, Main, Inner, Outer, Scaling, Amplitude, Insertion, Limit}, 0x0028},
        {"AlderEN adds its noise registers", ModelId::AlderEN, nullptr,
         {TxPat, RxPat, RxInv, TxEn, Pre, Post, Main, Inner, Outer, Scaling, Amplitude, Insertion, Limit, NoiseLvl,
          NoiseEn, NoisePat},
         0x0028},
    };
    for (const LayoutCase& c : cases) {
        // Each case runs only in its own model's row, so the other rows of this suite check
        // nothing.
        if (c.model != Id()) continue;
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        Settings r = Record(c.model);
        if (c.change) c.change(r);
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        EXPECT_EQ(ChannelRegisters(0), c.channel0);
        const auto requests = RequestsAfterProgram();
        // The mode word sits at 0x1402 in the common request. Masking out Reg::kModeHighRate
        // removes the bit that depends on each model's threshold. What remains is 0x0028 from Gray
        // and FEC, plus 0x0200 for seven or eleven taps, or plus 0x0001 for NRZ.
        const uint16_t mode = requests[3].Find(0x1402)->Value();
        EXPECT_EQ(mode & ~Reg::kModeHighRate, 0x0900 | c.modeBits);
        const ztsim::RegisterRequest& channels = requests[4];
        // The high byte is the record's insertion index 3, and the low byte is the mode 10 as it
        // goes out, 2. Channel 1's amplitude is 300 + 1.
        EXPECT_EQ(channels.Find(Insertion, 0)->Value(), 0x0302);
        EXPECT_EQ(channels.Find(Limit, 0)->Value(), 0x0085);  // stopped
        EXPECT_EQ(channels.Find(Amplitude, 1)->Value(), 301);
        if (c.model == ModelId::BirchB) {
            // BirchB's single Pre block holds -5 and -7 as 16-bit two's-complement words, followed
            // by the main tap 600 + 0 for channel 0.
            EXPECT_EQ(channels.Find(Pre, 0)->words, (std::vector<uint16_t>{0xFFFB, 0xFFF9, 600}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApplyChannelRegisters, ::testing::ValuesIn(ModelRows(Family::One)),
                         RowName<const Model*>);

class ApplySends : public ApplyRow {};

TEST_P(ApplySends, EightChannelsInTwoSendsFourInOne) {
    // The channels each send carries, in order: eight-channel models break after channel 4, and
    // four-channel models send everything at once.
    struct Case {
        ModelId model;
        std::vector<std::vector<int>> sends;
    };
    const Case cases[] = {
        {ModelId::BirchB, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::MapleD, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::MapleE, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::AlderEN, {{0, 1, 2, 3}}},
        {ModelId::AlderB, {{0, 1, 2, 3}}},
        {ModelId::AlderD, {{0, 1, 2, 3}}},
        {ModelId::AlderE, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(FamilyOne(c.model).name);
        ModelHandle h = Start(c.model);
        ASSERT_TRUE(h->SetActiveConfig(Record(c.model), false));
        const auto requests = RequestsAfterProgram();
        ASSERT_EQ(requests.size(), 4 + c.sends.size());
        for (size_t s = 0; s < c.sends.size(); ++s) {
            std::vector<int> seen;
            // seen collapses consecutive blocks of the same channel into one entry. This gives the
            // order of channels within each send; a channel split across two sends would appear in
            // both.
            for (const auto& block : requests[4 + s].blocks) {
                if (seen.empty() || seen.back() != block.channel) seen.push_back(block.channel);
            }
            EXPECT_EQ(seen, c.sends[s]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApplySends, ::testing::ValuesIn(ModelRows(Family::One)), RowName<const Model*>);

// ---- Failures -------------------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    int64_t address;           // 0: the rate lies in no band
    int status;
    bool pendingGlobals;       // pending clock mode and FEC mode from the record
    bool pendingDsp;
    int pendingChannels;       // channels whose pending pattern came from the record
    bool activeFec;            // active line rate, FEC mode and link mask
    bool activeDsp;
    bool activeClock;
    int insertionStopped;      // channels whose errorInsertionOn both copies now clear
};

class ApplyFailures : public ApplyRow {};

TEST_P(ApplyFailures, EachFailedRequestLeavesItsSplit) {
    using ztsim::ChannelRegisterAddress;
    // Each later failure leaves more behind. A completed FEC request makes the active line rate,
    // FEC mode and link mask follow the record, even when the line-rate request then fails. The
    // active DSP modes follow once the DSP request has gone out. The clock fields follow once the
    // common registers have gone out. The synthesizer row returns status 9 and the rate row 4;
    // every request failure returns 1.
    const FailureCase cases[] = {
        {"rate outside the bands", 0, 4, false, false, 0, false, false, false, 0},
        {"synthesizer", 0xCAA, 9, false, false, 0, false, false, false, 0},
        {"FEC request", 0x13005, 1, true, false, 0, false, false, false, 0},
        {"line-rate request", 0x9E, 1, true, false, 0, true, false, false, 0},
        {"DSP request", ChannelRegisterAddress(Dsp, 0), 1, true, true, 0, true, false, false, 0},
        {"common registers", 0x1400, 1, true, true, 0, true, true, false, 0},
        {"first channel send", ChannelRegisterAddress(TxPat, 0), 1, true, true, 5, true, true, true, 0},
        {"second channel send", ChannelRegisterAddress(TxPat, 5), 1, true, true, 8, true, true, true, 5},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(ModelId::MapleE);
        // Insertion is turned on in both copies beforehand, so insertionStopped counts the
        // channels whose send went out. For example, a failed second send leaves channels 0–4
        // stopped and 5–7 still on.
        for (int ch = 0; ch < 8; ++ch) {
            h.pending->errorInsertionOn[ch] = true;
            h.active->errorInsertionOn[ch] = true;
        }
        Settings r = Record(ModelId::MapleE);
        int rule = -1;
        // The address-0 case moves the rate into no band. The apply is then refused before any
        // traffic, which the LogSize check confirms.
        if (c.address == 0) {
            r.lineRate = 40.0;
        } else {
            rule = NoReplyAt(c.address, ztsim::BlockDirection::Write);
        }
        *h.errorStatus = 0;
        EXPECT_FALSE(h->SetActiveConfig(r, false));
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        EXPECT_EQ(*h.errorStatus, c.status);
        if (c.address == 0) {
            EXPECT_EQ(Sim().LogSize(), 0u);
        }

        const Settings& p = *h.pending;
        const Settings& a = *h.active;
        EXPECT_EQ(p.lineRate, r.lineRate);
        EXPECT_EQ(p.clockMode == r.clockMode && p.fecMode == r.fecMode, c.pendingGlobals);
        EXPECT_EQ(p.dspMode[3] == r.dspMode[3], c.pendingDsp);
        for (int ch = 0; ch < 8; ++ch) {
            // The pending patterns follow the record for the channels of every send that was
            // attempted: 5 when the first send fails, 8 when the second does. The active patterns
            // keep PRBS7, the value they held before, in every row.
            EXPECT_EQ(p.txPattern[ch] == PRBS31, ch < c.pendingChannels) << ch;
            EXPECT_EQ(a.txPattern[ch], PRBS7) << ch;
            EXPECT_EQ(a.errorInsertionOn[ch], ch >= c.insertionStopped) << ch;
            EXPECT_EQ(p.errorInsertionOn[ch], ch >= c.insertionStopped) << ch;
        }
        EXPECT_EQ(a.lineRate == r.lineRate && a.fecMode == r.fecMode && a.fecLinkMask == r.fecLinkMask, c.activeFec);
        EXPECT_EQ(a.dspMode[3] == r.dspMode[3], c.activeDsp);
        EXPECT_EQ(a.clockMode == r.clockMode && a.divider == r.divider && a.grayCoding, c.activeClock);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApplyFailures, ::testing::ValuesIn(ModelRows({ModelId::MapleE})),
                         RowName<const Model*>);

// ---- Completion -----------------------------------------------------------------------------------------

TEST(ApplyCalibration, CalibratedModeRule) {
    // One case for CalibratedMode: the computed amplitude, the requested amplitude, the channel's
    // range, the taps mode and the scaling.
    struct Case {
        const char* name;
        int32_t computed, amplitude, minimum, maximum;
        IBERT_TAPSMODE taps;
        int32_t scaling;
        int32_t mode;
    };
    // The ratio here is computed over requested. 390/400 = 0.975 and 900/400 = 2.25 pass; 370/400
    // = 0.925, exactly 1.0 and a computed 0 fail. With an amplitude of 0, a computed 5 gives
    // +infinity and passes, while -5 gives -infinity and fails. Seven taps, scaling 90 and an
    // amplitude outside 0–460 fail; eleven taps pass.
    const Case cases[] = {
        {"ratio 0.975", 390, 400, 0, 460, _3TAPS, 80, 3},
        {"ratio 0.925", 370, 400, 0, 460, _3TAPS, 80, -1},
        {"reproduced exactly", 400, 400, 0, 460, _3TAPS, 80, -1},
        {"computed 0", 0, 400, 0, 460, _3TAPS, 80, -1},
        {"no upper bound", 900, 400, 0, 460, _3TAPS, 80, 3},
        {"seven taps", 390, 400, 0, 460, _7TAPS, 80, -1},
        {"eleven taps count", 390, 400, 0, 460, _11TAPS, 80, 3},
        {"scaling 90", 390, 400, 0, 460, _3TAPS, 90, -1},
        {"above the range", 390, 470, 0, 460, _3TAPS, 80, -1},
        {"below the range", 390, 400, 401, 460, _3TAPS, 80, -1},
        {"amplitude 0: an infinite ratio", 5, 0, 0, 460, _3TAPS, 80, 3},
        {"amplitude 0, negative computed", -5, 0, 0, 460, _3TAPS, 80, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every passing row returns the leading 3, the mode handed in; every failing row returns
        // -1.
        EXPECT_EQ(CalibratedMode({3, c.computed, c.amplitude, c.minimum, c.maximum, c.taps, c.scaling}), c.mode);
    }
}

class ApplyCalibrationModes : public ApplyRow {};

TEST_P(ApplyCalibrationModes, CalibrationModeOfEachChannelAfterTheApply) {
    struct Case {
        const char* name;
        double rate;
        int32_t computed;
        bool valid;
        IBERT_TAPSMODE taps;
        int32_t mode;
    };
    const Case cases[] = {
        {"390 of 400 below the threshold", 29.0, 390, true, _3TAPS, 1},
        {"390 of 400 above it", 53.125, 390, true, _3TAPS, 3},
        {"370 of 400", 29.0, 370, true, _3TAPS, -1},
        {"400 of 400", 29.0, 400, true, _3TAPS, -1},
        {"0 of 400", 29.0, 0, true, _3TAPS, -1},
        {"calibration not valid", 29.0, 390, false, _3TAPS, -1},
        {"seven taps", 29.0, 390, true, _7TAPS, -1},
    };
    // Each case restarts the board and builds a new MapleE stub, so its askedMode and copies start
    // clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(BoardProfile(8115, 8));
        auto model = std::make_unique<FixedAmplitudeModel<MapleE>>(Connection());
        model->computed = c.computed;
        model->Calibration(true, c.valid);
        for (int ch = 0; ch < 8; ++ch) {
            model->activeConfig.amplitudeRange[ch] = {0, 460, 5};
        }
        Settings r = Record(ModelId::MapleE);
        // The threshold splits the rows: 29.0 asks for mode 1 and 53.125 for mode 3. Channels that
        // meet the ratio, taps and scaling conditions take the asked mode; those that fail take
        // -1.
        r.lineRate = c.rate;
        r.tapsMode = c.taps;
        for (int ch = 0; ch < 8; ++ch) {
            r.amplitude[ch] = 400;
            r.advancedAmplitude[ch].scalingLevel = 80;
        }
        ASSERT_TRUE(model->SetActiveConfig(r, false));
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(model->activeConfig.amplitudeRange[ch].calibrationMode, c.mode) << ch;
        }
        if (c.valid) {
            // The asked mode is checked only when calibration is valid. It is 1 below 30.0 and 3
            // at or above, whatever the channels end with.
            EXPECT_EQ(model->askedMode, c.rate < 30.0 ? 1 : 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApplyCalibrationModes, ::testing::ValuesIn(ModelRows({ModelId::MapleE})),
                         RowName<const Model*>);

TEST_F(Apply, CopiesMendedAndNoiseCodesFromOneTable) {
    ModelHandle h = Start(ModelId::AlderEN);
    // Both copies are seeded with a nonzero AFE trim, a loopback flag and LIN on channel 3's noise
    // pattern, so the checks after the apply show what the apply replaced and what it kept.
    for (Settings* copy : {h.pending, h.active}) {
        copy->afeTrim = IBERT_AFETRIM_OPT(2);
        copy->shallowLoopback = true;
        copy->noiseTxPattern[3] = LIN;
    }
    Settings r = Record(ModelId::AlderEN);
    r.noiseTxPattern[0] = PRBS7;
    r.noiseTxPattern[1] = PRBS16;
    r.noiseTxPattern[2] = SSPRQ;
    r.noiseTxPattern[3] = SQ16;
    ASSERT_TRUE(h->SetActiveConfig(r, false));
    const auto requests = RequestsAfterProgram();
    ASSERT_EQ(requests.size(), 5u);
    // With the one noise table, PRBS7 gives 0, PRBS16 gives 16 and SSPRQ gives 15. SQ16 has no
    // code, so channel 3 gets no pattern register but still gets its noise level of 12.
    EXPECT_EQ(requests[4].Find(NoisePat, 0)->Value(), 0);
    EXPECT_EQ(requests[4].Find(NoisePat, 1)->Value(), 16);
    EXPECT_EQ(requests[4].Find(NoisePat, 2)->Value(), 15);
    EXPECT_EQ(requests[4].Find(NoisePat, 3), nullptr);
    EXPECT_EQ(requests[4].Find(NoiseLvl, 3)->Value(), 12);
    for (Settings* copy : {h.pending, h.active}) {
        EXPECT_EQ(copy->afeTrim, 0);
        EXPECT_FALSE(copy->shallowLoopback);
        EXPECT_EQ(copy->fecLinkMask, 3);
        EXPECT_EQ(copy->noiseTxPattern[2], SSPRQ);
        // Channel 3's noise pattern had no code, so neither copy takes the record's SQ16 and both
        // keep the seeded LIN.
        EXPECT_EQ(copy->noiseTxPattern[3], LIN);
        for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(copy->errorInsertionOn[ch]);
    }
    EXPECT_EQ(h.active->noiseLevel[1], 12);

    // With the loopback bit gone from both the instrument and the copies, a re-apply writes the
    // generator patterns again.
    Sim().ClearLog();
    // A clock-source change with apply set re-sends the configuration. This checks that its
    // traffic includes channel 0's generator pattern.
    ASSERT_TRUE(h->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, true, 0.0));
    bool generator = false;
    for (const auto& request : Requests()) generator = generator || request.Has(TxPat, 0);
    EXPECT_TRUE(generator);

    // BirchB keeps the record's FEC pattern in both copies and writes no register for it.
    ModelHandle b = Start(ModelId::BirchB);
    ASSERT_TRUE(b->SetActiveConfig(Record(ModelId::BirchB), false));
    EXPECT_EQ(b.pending->fecPattern, FEC_Local_Fault);
    EXPECT_EQ(b.active->fecPattern, FEC_Local_Fault);
    EXPECT_EQ(Sim().CountWrites(0x1300A), 0);
    ModelHandle e = Start(ModelId::MapleE);
    ASSERT_TRUE(e->SetActiveConfig(Record(ModelId::MapleE), false));
    // MapleE ends with FEC_Disabled in its active copy even though the record asked for
    // FEC_Local_Fault, unlike BirchB above.
    EXPECT_EQ(e.active->fecPattern, FEC_Disabled);
}

class ApplyRoundTrip : public ApplyRow {};

TEST_P(ApplyRoundTrip, WhatIsAppliedReadsBack) {
    const ModelId model = Id();
    const FamilyOneModel& kind = FamilyOne(model);
    SCOPED_TRACE(kind.name);
    ModelHandle h = Start(model);
    // Board information is read before the apply and the read-back; FamilyThreeApply::Start treats
    // this as the read-back's precondition.
    h->GetBoardInformation();
    Settings r = Record(model);
    r.tapsMode = _7TAPS;
    ASSERT_TRUE(h->SetActiveConfig(r, false));
    Settings back;
    ASSERT_TRUE(h->GetActiveConfig(back, true));
    EXPECT_EQ(back.lineRate, r.lineRate);
    EXPECT_EQ(back.clockSource, r.clockSource);
    EXPECT_EQ(back.clockMode, r.clockMode);
    EXPECT_EQ(back.fecMode, r.fecMode);
    EXPECT_EQ(back.fecLinkMask, r.fecLinkMask);
    EXPECT_TRUE(back.grayCoding);
    EXPECT_EQ(back.tapsMode, _7TAPS);
    for (int ch = 0; ch < kind.channels; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(back.txPattern[ch], PRBS31);
        EXPECT_EQ(back.rxPattern[ch], PRBS13);
        EXPECT_EQ(back.rxInvert[ch], r.rxInvert[ch]);
        EXPECT_EQ(back.dspMode[ch], r.dspMode[ch]);
        EXPECT_EQ(back.amplitude[ch], r.amplitude[ch]);
        EXPECT_EQ(back.advancedAmplitude[ch].taps[0], -3);
        EXPECT_EQ(back.advancedAmplitude[ch].outterLevel, 2000);
        EXPECT_EQ(back.errorInsertionIndex[ch], 3);
        // The record's insertion mode 10 reads back as 2, the value that went out. Insertion reads
        // back off because the apply stops it.
        EXPECT_EQ(back.errorInsertionMode[ch], 2);
        EXPECT_EQ(back.errorInsertionLimit[ch], 0x85);
        EXPECT_FALSE(back.errorInsertionOn[ch]);
        if (model == ModelId::AlderEN) {
            EXPECT_EQ(back.noiseTxPattern[ch], PRBS23);
            EXPECT_EQ(back.noiseLevel[ch], 12);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApplyRoundTrip, ::testing::ValuesIn(ModelRows(Family::One)), RowName<const Model*>);

} // namespace familyone

// ==== Family two ====

namespace familytwo {

// The same status that the every-model tests leave beforehand. Family-two applies are expected to
// leave it untouched, whether they succeed or fail.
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
    // Records each call and whether every call so far came with apply set. onLineMode runs during
    // the call, so a test can capture the log size at that moment. Returning false shows that the
    // apply's result doesn't depend on this operation: the tests still expect success.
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
    // Restarts on the model's board with the external-reference capability bit set, as Boot() does
    // for families one and two.
    void RestartWithExternalReference(const FamilyOneModel& kind) {
        ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
        profile.capabilityWords[FWOPT_CLOCK_SOURCES] = 1;
        Restart(profile);
    }
    // Reads the capability words and then clears the log and the pacing record, so only the
    // apply's traffic is left to inspect.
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

// A table run once per model: the row's model is GetParam().
class FamilyTwoApplyRow : public FamilyTwoApply, public ::testing::WithParamInterface<const Model*> {
protected:
    ModelId Id() const { return GetParam()->id; }
};

// ---- The requests ------------------------------------------------------------------------------------

class FamilyTwoApplyRequests : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyRequests, RequestsInOrderByModel) {
    struct Case {
        ModelId model;
        size_t requests;
        std::vector<int> common;
        std::vector<std::vector<int>> channelSends;
    };
    // The common-register order shared by most family-two models. It starts at 0x1418, where Cedar
    // starts at 0x1400.
    const std::vector<int> lmx = {0x1418, 0x1404, 0x140E, 0x1402, 0x1500};
    // BirchE's 7 writes are FEC, line rate, DSP and common, then the first pass in two sends and a
    // second pass of all channels. HazelEL's sixteen channels take three first-pass sends, making
    // 8 writes. SpruceFX swaps DSP for the line mode and adds a second pass split in two, making
    // 9.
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
        if (c.model != Id()) continue;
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
            // Index 3 holds the common registers on every model. On SpruceFX, the line-mode write
            // at index 2 takes the place of the DSP request.
            const size_t common = 3;
            EXPECT_EQ(BlockAddresses(writes[common]), c.common);
            // Gray coding and FEC on; 26.5625 is above BirchE's threshold only.
            EXPECT_EQ(writes[common].Find(0x1402)->Value(), c.model == ModelId::BirchE ? 0x092A : 0x0928);
            // The record's divider of 170 goes to 0x140E on every model.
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

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyRequests, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

class FamilyTwoApplyModeWord : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyModeWord, ModeWordFromTheRecord) {
    struct Case {
        ModelId model;
        IBERT_EYEMODE_POPLAR eye;
        double rate;
        bool gray;
        IBERT_FECMODE fec;
        IBERT_TAPSMODE taps;
        uint16_t word;
    };
    // MapleELN at 53.125 gives the same 0x0B2B as BirchE at 23.5, since both rates are above their
    // thresholds. AlderXF at 30.0 gets no rate bit, and 21 taps set 0x0200, giving 0x0B00.
    const Case cases[] = {
        {ModelId::BirchE, PAM4, 23.0, false, FEC_DISABLED, _3TAPS, 0x0900},  // the threshold is not above it
        {ModelId::BirchE, NRZ, 23.5, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
        {ModelId::MapleELN, NRZ, 53.125, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
        {ModelId::AlderXF, PAM4, 30.0, false, FEC_DISABLED, _21TAPS, 0x0B00},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " " << c.word);
        ModelHandle h = Start(c.model);
        // Both copies start with a nonzero AFE trim and loopback set, so the later checks prove
        // the apply cleared them from both.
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
        // The first FEC block is checked as 0xFF when FEC is disabled and 0 for the 400G mode.
        EXPECT_EQ(Writes()[0].blocks[0].Value(), c.fec == FEC_DISABLED ? 0xFF : 0);
        // The whole word cleared the AFE trim and loopback bits: both copies say so.
        for (Settings* copy : {h.pending, h.active}) {
            EXPECT_EQ(copy->afeTrim, 0);
            EXPECT_FALSE(copy->shallowLoopback);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyModeWord,
                         ::testing::ValuesIn(ModelRows({ModelId::BirchE, ModelId::MapleELN, ModelId::AlderXF})),
                         RowName<const Model*>);

// ---- Channels ----------------------------------------------------------------------------------------

class FamilyTwoApplyChannelRegisters : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyChannelRegisters, ChannelRegistersOfBothPasses) {
    // No tail is appended because family two moves insertion, limit and noise into a second pass.
    // Cedar is the exception: it sends one pass, and its insertion and limit end the first.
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
        if (c.model != Id()) continue;
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        // Channel 1's pending pattern and noise level are seeded. Cases whose record skips those
        // registers then show that the pending value survives and becomes active.
        h.pending->txPattern[1] = PRBS9_5;
        h.pending->noiseLevel[1] = 44;
        Settings r = Record();
        if (c.change) c.change(r);
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        const size_t first = 4;
        EXPECT_EQ(RegistersIn(first, 1), c.first);
        const auto writes = Writes();
        // The second pass starts right after the first-pass sends. SpruceFX and HazelEL have three
        // sends, at 4–6, so it starts at 7. BirchE and MapleELN have two, so it starts at 6.
        // AlderXF sends one, so its second pass is at 5.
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
        // IEEE8023BS_2 has no code, so channel 1's pending pattern stays PRBS9_5, and the apply
        // makes that old pending value active.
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

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyChannelRegisters, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

// The taps a mode writes are the ones the active copy takes: SpruceFX's six and ten, AlderXF's
// eleven and twenty-one.
class FamilyTwoApplyTaps : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyTaps, TapsOfEachModeWrittenAndCopied) {
    // Taps mode 5 has no named enumerator here. It is SpruceFX's six-tap mode.
    constexpr auto kFive = static_cast<IBERT_TAPSMODE>(5);
    struct Case {
        ModelId model;
        IBERT_TAPSMODE taps;
        int copied; // taps[0..copied-1] reach the active copy
        std::vector<size_t> words; // of 0x20F and 0x255 on channel 1
    };
    // words gives the size of each tap block on channel 1, in order. SpruceFX's 10 taps go out as
    // 7 at 0x20F plus 3 at 0x255. AlderXF's 11 are 7+4 and its 21 are 7+14. MapleELN writes no tap
    // block for 10 taps and copies none.
    const Case cases[] = {
        {ModelId::SpruceFX, kFive, 6, {6}},         {ModelId::SpruceFX, _10TAPS, 10, {7, 3}},
        {ModelId::AlderXF, _11TAPS, 11, {7, 4}},    {ModelId::AlderXF, _21TAPS, 21, {7, 14}},
        {ModelId::MapleELN, _10TAPS, 0, {}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " taps mode " << c.taps);
        ModelHandle h = Start(c.model);
        Settings r = Record();
        r.tapsMode = c.taps;
        // Taps of 100+i can't be confused with SampleRecord's -3 to 3, so the active-copy check
        // shows exactly which indices were copied.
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
        // The record's main tap is 601, but the active copy keeps the 0 of a fresh object.
        EXPECT_EQ(h.active->advancedAmplitude[1].mainTap, 0);  // the three taps are not this mode's
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyTaps,
                         ::testing::ValuesIn(ModelRows({ModelId::SpruceFX, ModelId::AlderXF, ModelId::MapleELN})),
                         RowName<const Model*>);

class FamilyTwoApplyNoiseCodes : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyNoiseCodes, NoiseCodesAndPatternsWithoutOne) {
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
        if (c.model != Id()) continue;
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
            // Channel 0's Insertion register appears only in the second pass on these models, so
            // finding it marks that pass as sent.
            secondPass = secondPass || request.Has(Insertion, 0);
        }
        EXPECT_EQ(written, c.code >= 0);
        EXPECT_EQ(secondPass, c.result);
        // The pending noise pattern takes the record's value only when it has a code. Otherwise it
        // keeps the seeded LIN.
        EXPECT_EQ(h.pending->noiseTxPattern[2], c.code >= 0 ? c.pattern : LIN);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyNoiseCodes,
                         ::testing::ValuesIn(ModelRows({ModelId::BirchE, ModelId::HazelEL, ModelId::SpruceFX,
                                                        ModelId::MapleELN, ModelId::AlderXF})),
                         RowName<const Model*>);

// ---- Failures and copies ---------------------------------------------------------------------------------

class FamilyTwoApplyFailures : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyFailures, EachFailedRequestLeavesItsSplit) {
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
    // Traced on HazelEL: FEC at 0, line rate at 1, DSP at 2, common at 3, first-pass sends at 4–6
    // (channels 0–4, 5–8, 9–15), second pass at 7. A failed second send leaves channels 0–8
    // pending; a failed second pass leaves all 16 pending.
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

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyFailures, ::testing::ValuesIn(ModelRows({ModelId::HazelEL})),
                         RowName<const Model*>);

class FamilyTwoApplyFecFailure : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyFecFailure, FecFailureSendsNothingMore) {
    const FamilyOneModel& kind = *GetParam();
    SCOPED_TRACE(kind.name);
    ModelHandle h = Start(kind.id);
    const int rule = NoReplyAt(0x13005, ztsim::BlockDirection::Write);
    EXPECT_FALSE(h->SetActiveConfig(Record(), false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // SpruceFX's line mode goes out by its own operation all the same.
    EXPECT_EQ(Writes().size(), kind.id == ModelId::SpruceFX ? 2u : 1u);
    EXPECT_EQ(*h.errorStatus, kEarlier);
    // The pending divider follows the record even though the first request failed, while the
    // active line rate keeps the 0.0 of a fresh object.
    EXPECT_EQ(h.pending->divider, 170);
    EXPECT_EQ(h.active->lineRate, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyFecFailure, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

// A successful apply makes the clock source, the link mask and SpruceFX's input frequency active
// with the rest, and SpruceFX's line mode goes by its own operation before the common request.
class FamilyTwoApplyLineMode : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyLineMode, ActiveCopiesLineModeAndInputFrequency) {
    auto spruce = MakeModel<SpruceFX>(ModelId::SpruceFX);
    size_t logAtLineMode = 0;
    spruce->onLineMode = [&] { logAtLineMode = Sim().LogSize(); };
    ASSERT_TRUE(spruce->SetActiveConfig(Record(), false));
    EXPECT_EQ(spruce->lineModes, std::vector<int>{1});
    EXPECT_TRUE(spruce->applied);
    // The log holds two requests when the line mode is set: the FEC request and the line-rate
    // request. This places the line-mode operation after them and before the common request.
    EXPECT_EQ(logAtLineMode, 2u);  // after the FEC and line-rate requests
    const Settings& a = spruce->activeConfig;
    EXPECT_EQ(a.clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
    EXPECT_EQ(a.fecLinkMask, 3);
    EXPECT_EQ(a.inputFrequency, 156.25);
    EXPECT_EQ(spruce->pendingConfig.lineMode, 1);
    EXPECT_EQ(a.txPrecoder[12], 1);
    EXPECT_EQ(a.rxExtendedReach[15], 3);
    EXPECT_EQ(a.dspMode[3], 0);  // no DSP request on this model
    // An input frequency of 156.25 goes to 0x7A as the two words 156 and 0.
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
    // 65535.9 is refused even though its integer part would fit a word; 65535.0 is accepted. The
    // same object is reused after the refusal.
    edge.inputFrequency = 65535.9;
    EXPECT_FALSE(spruce->SetActiveConfig(edge, false));
    edge.inputFrequency = 65535.0;
    EXPECT_TRUE(spruce->SetActiveConfig(edge, false));

    // The others have no line mode and no input frequency.
    auto maple = MakeModel<MapleELN>(ModelId::MapleELN);
    Settings r = Record();
    r.inputFrequency = std::numeric_limits<double>::quiet_NaN();
    // MapleELN accepts a NaN input frequency, because it neither checks nor sends one.
    EXPECT_TRUE(maple->SetActiveConfig(r, false));
    EXPECT_TRUE(maple->lineModes.empty());
    EXPECT_EQ(maple->activeConfig.clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
    EXPECT_EQ(maple->activeConfig.fecLinkMask, 3);
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyLineMode, ::testing::ValuesIn(ModelRows({ModelId::SpruceFX})),
                         RowName<const Model*>);

class FamilyTwoApplySynthesizer : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplySynthesizer, CedarProgramsItsSi5346WithTheRecordsRate) {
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
    // No FEC write reached the log, so the Cedar synthesizer program goes out before the FEC
    // request.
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

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplySynthesizer, ::testing::ValuesIn(ModelRows({ModelId::Cedar})),
                         RowName<const Model*>);

// ---- Calibration modes ------------------------------------------------------------------------------------

class FamilyTwoApplyCalibrationModes : public FamilyTwoApplyRow {};

TEST_P(FamilyTwoApplyCalibrationModes, CalibrationModeConditionsByModel) {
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
    // BirchE's threshold is 23.0, so 26.5625 gives mode 3; MapleELN below 30.0 gives 1. SpruceFX
    // passes with taps mode 4 (_10TAPS) and fails with mode 5. AlderXF gives 1 at 53.125 and 3 at
    // 60.0.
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
        if (c.model != Id()) continue;
        SCOPED_TRACE(c.name);
        // The lambda returns the recorder as IBert, so the rest of the case goes through the
        // interface only. The active copy is therefore read through ActiveConfiguration() rather
        // than a member.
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

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyCalibrationModes,
                         ::testing::ValuesIn(ModelRows({ModelId::BirchE, ModelId::HazelEL, ModelId::MapleELN,
                                                        ModelId::SpruceFX, ModelId::AlderXF})),
                         RowName<const Model*>);

class FamilyTwoRoundTrip : public ExternalReferenceTest {};

// A table run once per model: the row's model is GetParam().
class FamilyTwoRoundTripRow : public FamilyTwoRoundTrip, public ::testing::WithParamInterface<const Model*> {
protected:
    ModelId Id() const { return GetParam()->id; }
};

// What a whole apply writes, the read-back finds again where each model keeps it: BirchE's clock
// source in 0x1418, SpruceFX's input frequency, AlderXF's taps mode.
class FamilyTwoApplyRoundTrip : public FamilyTwoRoundTripRow {};

TEST_P(FamilyTwoApplyRoundTrip, WhatIsAppliedReadsBack) {
    const FamilyOneModel& kind = *GetParam();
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
    // SpruceFX is checked on all kMaxChannels channels, the other models on their own channel
    // count.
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
        // Cedar has no noise generator, and SpruceFX's noise is checked only on channels 8 and up.
        // Its precoders and extended reach are checked only on channels 0–7.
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

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoApplyRoundTrip, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

} // namespace familytwo

// ==== Family three ====

namespace familythree {

constexpr ModelId kMaple = ModelId::MapleEN;
constexpr ModelId kAlder = ModelId::AlderXEN;
constexpr int kDsp = 0x21B;

// Narrows the channel register address to int for the failure table's int address field.
int ChannelAddress(int reg, int c) { return static_cast<int>(ztsim::ChannelRegisterAddress(reg, c)); }

class FamilyThreeApply : public ConfigurationTest {
protected:
    // A model on its board; with `boardInformation` the read-back's precondition holds.
    ModelHandle Start(ModelId id, bool boardInformation = true) {
        const FamilyOneModel& kind = FamilyThree(id);
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board));
        Sim().ClearFaults();
        ModelHandle h = kind.open(Connection());
        if (boardInformation) h->GetBoardInformation();
        // The capability words, as the host's initialisation reads them: the apply's external
        // clock source needs its bit.
        unsigned long words[kFWOptionWordCount] = {};
        EXPECT_TRUE(h->ReadFWOptions(words, true));
        *h.errorStatus = kStatusInvalidCalibration;
        Sim().ClearLog();
        pacing_.Clear();
        return h;
    }
    int Channels(ModelId id) { return FamilyThree(id).channels; }
    Settings Read(ModelHandle& h) {
        Settings out;
        EXPECT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(*h.errorStatus, kStatusFailed);
        return out;
    }
};

// A table run once per model: the row's model is GetParam().
class FamilyThreeApplyRow : public FamilyThreeApply, public ::testing::WithParamInterface<const Model*> {
protected:
    ModelId Id() const { return GetParam()->id; }
};

// ---- Whole-configuration apply -----------------------------------------------------------------------

Settings Record() {
    Settings r = SampleRecord(26.5625);
    r.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
    r.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
    return r;
}

class FamilyThreeApplyStages : public FamilyThreeApplyRow {};

TEST_P(FamilyThreeApplyStages, StagesAndSendPoints) {
    struct Case {
        ModelId model;
        std::vector<std::vector<int>> channelSends;
    };
    const std::vector<int> wide = {0x1418, 0x1404, 0x140E, 0x1402, 0x1500};
    const Case cases[] = {
        {kMaple, {{0, 1, 2, 3, 4}, {5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}}},
        {kAlder, {{0, 1, 2, 3}, {0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        if (c.model != Id()) continue;
        SCOPED_TRACE(ModelOf(c.model).name);
        std::vector<std::vector<int>> traffic;
        for (const bool flag : {false, true}) {
            ModelHandle h = Start(c.model);
            // The active clock source and link mask are seeded, so the later checks show that a
            // successful apply leaves both untouched while the pending copy takes the record's
            // EXTERNAL.
            h.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
            h.active->fecLinkMask = 0x0F;
            ASSERT_TRUE(h->SetActiveConfig(Record(), flag));
            EXPECT_EQ(*h.errorStatus, kStatusFailed);
            EXPECT_TRUE(pacing_.Pauses().empty());
            const auto writes = Writes();
            const bool maple = c.model == kMaple;
            // MapleEN has 4 + 3 sends + 1 resend = 8 writes; AlderXEN has 4 + 2 = 6.
            ASSERT_EQ(writes.size(), 4 + c.channelSends.size() + (maple ? 1 : 0));
            EXPECT_EQ(BlockAddresses(writes[0]), (std::vector<int>{0x13005, 0x13006}));
            EXPECT_EQ(BlockAddresses(writes[1]), std::vector<int>{0x9E});
            EXPECT_EQ(writes[2].Find(kDsp, 3)->Value(), 3);
            EXPECT_EQ(BlockAddresses(writes[3]), wide);
            EXPECT_EQ(writes[3].Find(0x1418)->Value(), 1);  // 1 - EXTERNAL
            EXPECT_EQ(writes[3].Find(0x1404)->Value(), 0);
            EXPECT_EQ(ChannelSends(Requests(), kDsp), c.channelSends);
            if (maple) {
                // The instrument-wide request once more, the clock mode at its end.
                std::vector<int> resend = wide;
                resend.push_back(0x1404);
                EXPECT_EQ(BlockAddresses(writes.back()), resend);
            }
            // The active copy keeps its clock source and link mask; the rest follows the record.
            EXPECT_EQ(h.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
            EXPECT_EQ(h.active->fecLinkMask, 0x0F);
            EXPECT_EQ(h.pending->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
            EXPECT_EQ(h.active->clockMode, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3);
            EXPECT_EQ(h.active->txPattern[2], PRBS31);
            EXPECT_EQ(h.active->noiseTxPattern[2], PRBS23);
            EXPECT_EQ(h.active->amplitude[3], 303);
            traffic.push_back(AllBlockAddresses(writes));
        }
        EXPECT_EQ(traffic[0], traffic[1]);  // the flag changes nothing
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeApplyStages, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class FamilyThreeApplyModeWord : public FamilyThreeApplyRow {};

TEST_P(FamilyThreeApplyModeWord, ModeWord) {
    // The family-three threshold is 30.0: 26.5625 and 30.0 get no rate bit, and 53.125 gets
    // 0x0002. The last row combines NRZ, rate, Gray, FEC and seven taps to give 0x0B2B.
    const ModeWordCase cases[] = {
        {PAM4, 30.0, false, FEC_DISABLED, _3TAPS, 0x0900},  // the threshold is not above it
        {NRZ, 26.5625, false, FEC_DISABLED, _3TAPS, 0x0901},
        {PAM4, 53.125, false, FEC_DISABLED, _3TAPS, 0x0902},
        {PAM4, 26.5625, true, FEC_DISABLED, _3TAPS, 0x0908},
        {PAM4, 26.5625, false, FEC_400G_KP8_TO_KP4, _3TAPS, 0x0920},
        {NRZ, 53.125, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
    };
    const ModelId id = Id();
    for (const ModeWordCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << ModelOf(id).name << " " << c.word);
        ModelHandle h = Start(id);
        Settings r = Record();
        SetModeFields(r, c);
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        EXPECT_EQ(Writes()[3].Find(0x1402)->Value(), c.word);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeApplyModeWord, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class FamilyThreeApplySkips : public FamilyThreeApplyRow {};

TEST_P(FamilyThreeApplySkips, SkipsUncodedPatternsAndNoiseThatIsOff) {
    const ModelId id = Id();
    SCOPED_TRACE(ModelOf(id).name);
    ModelHandle h = Start(id);
    Settings r = Record();
    // Pattern 40 has no code, so channel 1 gets no 0x206 and its pending pattern keeps PRBS9_4.
    // Channel 2's noise is off, so only its enable register goes out. Channel 3's noise pattern
    // has no code, so its level goes out but its pattern does not.
    r.txPattern[1] = IBERT_PATTERNTYPE(40);  // no firmware code
    r.noiseEnable[2] = false;
    r.noiseLevel[2] = 99;
    r.noiseTxPattern[3] = IBERT_PATTERNTYPE(SSPRQ + 1);  // no noise code
    h.pending->txPattern[1] = PRBS9_4;
    h.pending->noiseLevel[2] = 7;
    h.pending->noiseTxPattern[3] = PRBS15;
    ASSERT_TRUE(h->SetActiveConfig(r, false));
    const auto accesses = Accesses();
    const auto registers = [&](int c) { return ChannelRegisters(accesses, c); };
    const auto has = [](const std::vector<int>& regs, int reg) {
        return std::find(regs.begin(), regs.end(), reg) != regs.end();
    };
    EXPECT_FALSE(has(registers(1), 0x206));
    EXPECT_TRUE(has(registers(0), 0x206));
    EXPECT_EQ(h.pending->txPattern[1], PRBS9_4);
    EXPECT_FALSE(has(registers(2), 0x421));
    EXPECT_FALSE(has(registers(2), 0x41D));
    EXPECT_TRUE(has(registers(2), 0x41C));
    EXPECT_EQ(h.pending->noiseLevel[2], 7);
    EXPECT_TRUE(has(registers(3), 0x421));
    EXPECT_FALSE(has(registers(3), 0x41D));
    EXPECT_EQ(h.pending->noiseTxPattern[3], PRBS15);
    // The first pass: patterns, inversion, enable, three taps, levels, scaling, amplitude.
    const std::vector<int> zero = registers(0);
    ASSERT_GE(zero.size(), 12u);
    // The first entry of channel 0 is skipped because the DSP request writes channel 0's DSP
    // register before the first pass.
    EXPECT_EQ(std::vector<int>(zero.begin() + 1, zero.begin() + 12),
              (std::vector<int>{0x206, 0x209, 0x20B, 0x205, 0x200, 0x201, 0x202, 0x203, 0x204, 0x207, 0x400}));
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeApplySkips, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class FamilyThreeApplyFailures : public FamilyThreeApplyRow {};

TEST_P(FamilyThreeApplyFailures, FailurePerStage) {
    struct Case {
        const char* name;
        int address;
        bool wideCopied;    // the active clock mode follows the record
        bool channelsCopied;
        size_t resendBlocks; // MapleEN's closing request: the blocks it carries
    };
    // MapleEN's closing resend carries the five instrument-wide registers once the apply has
    // reached that request, even when that request is the one that fails, and carries nothing
    // before it. The active clock mode follows the record only when a channel pass fails.
    const Case cases[] = {
        {"FEC registers", 0x13005, false, false, 0},
        {"line rate", 0x9E, false, false, 0},
        {"DSP modes", ChannelAddress(kDsp, 0), false, false, 0},
        {"instrument-wide", 0x1402, false, false, 5},
        {"first channel pass", ChannelAddress(0x206, 0), true, false, 5},
        {"second channel pass", ChannelAddress(0x41C, 0), true, false, 5},
    };
    const ModelId id = Id();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << ModelOf(id).name << ": " << c.name);
        ModelHandle h = Start(id);
        // The active clock mode is seeded to REFCLK, so wideCopied can tell whether the apply made
        // the record's MONITORCLK_CH0toCH3 active.
        h.active->clockMode = IBERT_CLOCKMODE::REFCLK;
        const int rule = NoReplyAt(c.address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->SetActiveConfig(Record(), false));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        Sim().ClearFaults();
        // The instrument-wide fields reach the pending copy whatever failed.
        EXPECT_EQ(h.pending->clockMode, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3);
        EXPECT_EQ(h.pending->divider, 170);
        EXPECT_EQ(h.active->clockMode == IBERT_CLOCKMODE::MONITORCLK_CH0toCH3, c.wideCopied);
        EXPECT_EQ(h.active->txPattern[0] == PRBS31, c.channelsCopied);
        const auto writes = Writes();
        if (id == kMaple) {
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.back().blocks.size(), c.resendBlocks);
        } else {
            EXPECT_FALSE(writes.back().blocks.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeApplyFailures, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

} // namespace familythree

} // namespace
