// Whole-configuration apply of the Si5346 models: the requests in order, the whole mode word, each
// channel's registers by taps and eye mode, the sends, what a failure at each request leaves in the
// two configuration copies, the calibration decision, and the configuration-file loader on it.

#include "tests/models/ConfigurationFixture.h"
#include "core/FWOptions.h"
#include "link/RegisterMap.h"
#include "models/operations/ConfigurationWriter.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FixedAmplitudeModel.h"
#include "tests/support/ModelFixture.h"

#include <functional>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest;

// Gives the line rate handed to SampleRecord: 53.125 for AlderE and MapleE, 26.5625 for every
// other model. The tests below use these two rates to put a record above or below its model's rate
// threshold.
double RateIn(ModelId model) {
    switch (model) {
    case ModelId::AlderE:
    case ModelId::MapleE: return 53.125;
    default: return 26.5625;
    }
}

// A record whose every applied field differs from a fresh object's.
Settings Record(ModelId model) { return SampleRecord(RateIn(model)); }

// Fixture for the apply tests. Each test restarts a board or opens a model with Start, calls
// SetActiveConfig, and then inspects the traffic that RequestsAfterProgram returns. In these tests
// that traffic is the FEC request, the line-rate request, the DSP request, the common registers,
// and one or two channel sends.
class Apply : public ModelTest {
protected:
    // Opens the FamilyOne model on its own board profile, so every case starts from a fresh
    // instrument and fresh pending and active copies.
    ModelHandle Start(ModelId model) { return OpenOnBoard(FamilyOne(model)); }

    // The per-channel registers of `channel` written after the synthesizer, in order (DSP aside).
    std::vector<int> ChannelRegisters(int channel) {
        std::vector<int> registers;
        for (const auto& request : RequestsAfterProgram()) {
            for (const auto& block : request.blocks) {
                // Skips read blocks, common blocks, other channels' blocks and Dsp, so the list
                // holds only the channel's writes from its channel sends. A register written twice
                // would appear twice, in send order.
                if (block.write && block.perChannel && block.channel == channel && block.registerNumber != Dsp) {
                    registers.push_back(block.registerNumber);
                }
            }
        }
        return registers;
    }

    // The requests after the synthesizer program.
};

// ---- The requests ---------------------------------------------------------------------------------------

TEST(ApplyModeWord, WholeWordFromTheRecord) {
    // The threshold passed below is 23.0. The first row sits exactly on it and gets the bare
    // 0x0900. The fourth row differs from the first only by a rate above 23.0 and an FEC mode, and
    // its word gains 0x22.
    const ModeWordCase cases[] = {
        {PAM4, 23.0, false, FEC_DISABLED, _3TAPS, 0x0900},   // the threshold itself is not above it
        {NRZ, 23.5, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
        {IBERT_EYEMODE_POPLAR(2), 10.0, false, FEC_DISABLED, _11TAPS, 0x0B00},
        {PAM4, 26.0, false, FEC_50G_KP1_TO_KP1, _3TAPS, 0x0922},
    };
    for (const ModeWordCase& c : cases) {
        Settings s;
        SetModeFields(s, c);
        // Both fields are set to non-default values in every row, yet no expected word carries a
        // bit for them.
        s.afeTrim = IBERT_AFETRIM_OPT(3);
        s.shallowLoopback = true;
        EXPECT_EQ(WholeModeWord(s, 23.0), c.word);
    }
}

// Runs on one model with more than five channels (MapleE) and one with five or fewer (AlderB).
// Each model runs with the second argument false and true, and the expected traffic is the same in
// both runs.
TEST_F(Apply, RequestsInOrderWithTheirValues) {
    for (ModelId model : {ModelId::MapleE, ModelId::AlderB}) {
        const FamilyOneModel& kind = FamilyOne(model);
        SCOPED_TRACE(kind.name);
        for (const bool flag : {false, true}) {
            // A board with an external reference input, which the record asks for.
            ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
            // The profile must be restarted before the model opens, so that the opened model sees
            // the clock-source capability the record's EXTERNAL source needs.
            profile.capabilityWords[FWOPT_CLOCK_SOURCES] = 1;
            Restart(profile);
            ModelHandle h = kind.open(Connection());
            // Clearing the log leaves only this apply's traffic for RequestsAfterProgram and
            // CountWrites.
            Sim().ClearLog();
            Settings r = Record(model);
            r.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
            r.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
            ASSERT_TRUE(h->SetActiveConfig(r, flag));
            // The apply must pace nothing: no pause is recorded between its requests.
            EXPECT_TRUE(pacing_.Pauses().empty());
            const auto requests = RequestsAfterProgram();
            // Models with more than five channels need two channel sends, because a send carries
            // at most channels 0–4. EightChannelsInTwoSendsFourInOne checks this split.
            const size_t channelSends = kind.channels > 5 ? 2 : 1;
            ASSERT_EQ(requests.size(), 4 + channelSends);
            // Request 0 is the FEC request, which writes 7 and 3. Request 1 is the line-rate
            // request at 0x9E. Request 2 is the DSP request, with one block per channel. Request 3
            // holds the common registers, including the mode word at 0x1402.
            EXPECT_EQ(BlockAddresses(requests[0]), (std::vector<int>{0x13005, 0x13006}));
            EXPECT_EQ(requests[0].blocks[0].Value(), 7);
            EXPECT_EQ(requests[0].blocks[1].Value(), 3);
            EXPECT_EQ(BlockAddresses(requests[1]), std::vector<int>{0x9E});
            EXPECT_EQ(requests[2].blocks.size(), static_cast<size_t>(kind.channels));
            EXPECT_EQ(requests[2].Find(Dsp, 3)->Value(), 3);
            EXPECT_EQ(BlockAddresses(requests[3]), (std::vector<int>{0x1400, 0x1404, 0x140E, 0x1402, 0x1500}));
            std::vector<uint16_t> values;
            for (const auto& block : requests[3].blocks) values.push_back(block.Value());
            // Gray coding, FEC on, and both rates above their model's threshold.
            EXPECT_EQ(values, (std::vector<uint16_t>{1, 0, 170, 0x092A, 1}));
            EXPECT_EQ(Sim().CountWrites(0x1416), 0);  // the rate-band code stays as it was
        }
    }
}

// One layout row. A null `change` applies the sample record untouched, and `channel0` is channel
// 0's expected register order.
struct LayoutCase {
    const char* name;
    ModelId model;
    std::function<void(Settings&)> change;
    std::vector<int> channel0;
    uint16_t modeBits;  // beyond 0x0900 and the rate bit
};

TEST_F(Apply, ChannelRegistersByTapsEyeModeAndModel) {
    // Every layout shares this head and tail. Only the middle changes: the tap registers, then the
    // Inner and Outer levels.
    const std::vector<int> head = {TxPat, RxPat, RxInv, TxEn};
    const std::vector<int> tail = {Scaling, Amplitude, Insertion, Limit};
    auto join = [&](std::vector<int> middle) {
        std::vector<int> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // Rows with seven and eleven taps add 0x0200 to the mode bits, and NRZ adds 0x0001. Eye mode 2
    // drops the levels like NRZ but adds no bit. SQ16 and PRBS9_4 have no pattern code, so TxPat
    // and RxPat are omitted for channel 0.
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
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        Settings r = Record(c.model);
        if (c.change) c.change(r);
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        EXPECT_EQ(ChannelRegisters(0), c.channel0);
        const auto requests = RequestsAfterProgram();
        // The high-rate bit is masked off because AlderE and MapleE run at 53.125 and the others
        // at 26.5625. Only the bits that the taps and eye mode choose are compared.
        const uint16_t mode = requests[3].Find(0x1402)->Value();
        EXPECT_EQ(mode & ~Reg::kModeHighRate, 0x0900 | c.modeBits);
        // Request 4 is the first channel send. It starts at channel 0 on every model, so channels
        // 0 and 1 are found in it.
        const ztsim::RegisterRequest& channels = requests[4];
        // The same record reads back as error-insertion index 3 and mode 2 in
        // WhatIsAppliedReadsBack.
        EXPECT_EQ(channels.Find(Insertion, 0)->Value(), 0x0302);
        EXPECT_EQ(channels.Find(Limit, 0)->Value(), 0x0085);  // stopped
        EXPECT_EQ(channels.Find(Amplitude, 1)->Value(), 301);
        if (c.model == ModelId::BirchB) {
            // BirchB writes its taps as one block of three words. Negative values travel as 16-bit
            // two's complement, so 0xFFFB is -5 and 0xFFF9 is -7.
            EXPECT_EQ(channels.Find(Pre, 0)->words, (std::vector<uint16_t>{0xFFFB, 0xFFF9, 600}));
        }
    }
}

// The grouping rule for channel sends: each send lists its channels in order without overlap.
// Eight-channel models send channels 0–4 and then 5–7, and the four-channel AlderEN sends all four
// at once.
TEST_F(Apply, EightChannelsInTwoSendsFourInOne) {
    struct Case {
        ModelId model;
        std::vector<std::vector<int>> sends;
    };
    const Case cases[] = {
        {ModelId::BirchB, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::MapleD, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::MapleE, {{0, 1, 2, 3, 4}, {5, 6, 7}}},
        {ModelId::AlderEN, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FamilyOne(c.model).name);
        ModelHandle h = Start(c.model);
        ASSERT_TRUE(h->SetActiveConfig(Record(c.model), false));
        const auto requests = RequestsAfterProgram();
        ASSERT_EQ(requests.size(), 4 + c.sends.size());
        for (size_t s = 0; s < c.sends.size(); ++s) {
            std::vector<int> seen;
            for (const auto& block : requests[4 + s].blocks) {
                // Collapses each run of blocks for the same channel into one entry, so `seen`
                // holds a send's channels in the order they first appear.
                if (seen.empty() || seen.back() != block.channel) seen.push_back(block.channel);
            }
            EXPECT_EQ(seen, c.sends[s]);
        }
    }
}

// ---- Failures -------------------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    int64_t address;           // 0: the rate lies in no band
    int status;
    bool pendingGlobals;       // pending clock mode and FEC mode from the record
    // Whether the pending dspMode of channel 3 already holds the record's value.
    bool pendingDsp;
    int pendingChannels;       // channels whose pending pattern came from the record
    bool activeFec;            // active line rate, FEC mode and link mask
    // Whether the active dspMode of channel 3 holds the record's value.
    bool activeDsp;
    // Whether the active clock mode and divider match the record and gray coding is on.
    bool activeClock;
    int insertionStopped;      // channels whose errorInsertionOn both copies now clear
};

// The rows show the apply's staging. Each failure leaves the pending copy holding the record's
// fields up to the failing request, and the active copy holding only what earlier requests
// confirmed. Active patterns never change on failure, even when the first channel send went
// through. A row with address 0 fails before any traffic.
TEST_F(Apply, EachFailedRequestLeavesItsSplit) {
    using ztsim::ChannelRegisterAddress;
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
        // Error insertion starts on in both copies, so the test can count which channels a
        // successful send switched off. After a failed second send, channels 0–4 are off.
        for (int ch = 0; ch < 8; ++ch) {
            h.pending->errorInsertionOn[ch] = true;
            h.active->errorInsertionOn[ch] = true;
        }
        Settings r = Record(ModelId::MapleE);
        int rule = -1;
        if (c.address == 0) {
            // 40.0 lies in no rate band, so the apply must stop before its first request.
            r.lineRate = 40.0;
        } else {
            // The instrument leaves the write to this address unanswered, which makes the request
            // containing it the first to fail.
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
        // The pending line rate takes the record's value in every row, including the two that fail
        // before the FEC request.
        EXPECT_EQ(p.lineRate, r.lineRate);
        EXPECT_EQ(p.clockMode == r.clockMode && p.fecMode == r.fecMode, c.pendingGlobals);
        EXPECT_EQ(p.dspMode[3] == r.dspMode[3], c.pendingDsp);
        for (int ch = 0; ch < 8; ++ch) {
            // The record asks for PRBS31. Only channels already covered by an attempted send hold
            // it in the pending copy.
            EXPECT_EQ(p.txPattern[ch] == PRBS31, ch < c.pendingChannels) << ch;
            // The active copy keeps its opening PRBS7 in every row.
            EXPECT_EQ(a.txPattern[ch], PRBS7) << ch;
            EXPECT_EQ(a.errorInsertionOn[ch], ch >= c.insertionStopped) << ch;
            EXPECT_EQ(p.errorInsertionOn[ch], ch >= c.insertionStopped) << ch;
        }
        EXPECT_EQ(a.lineRate == r.lineRate && a.fecMode == r.fecMode && a.fecLinkMask == r.fecLinkMask, c.activeFec);
        EXPECT_EQ(a.dspMode[3] == r.dspMode[3], c.activeDsp);
        EXPECT_EQ(a.clockMode == r.clockMode && a.divider == r.divider && a.grayCoding, c.activeClock);
    }
}

// ---- Completion -----------------------------------------------------------------------------------------

TEST(ApplyCalibration, CalibratedModeRule) {
    struct Case {
        const char* name;
        int32_t computed, amplitude, minimum, maximum;
        IBERT_TAPSMODE taps;
        int32_t scaling;
        int32_t mode;
    };
    // Rows returning -1 include a ratio of 0.925, an exact 1.0, zero computed, seven taps, scaling
    // 90, and an amplitude outside [minimum, maximum]. Accepted rows return 3, matching the first
    // field. Examples are 390/400 = 0.975, 900/400 = 2.25, eleven taps, and amplitude 0 with a
    // positive computed value.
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
        EXPECT_EQ(CalibratedMode({3, c.computed, c.amplitude, c.minimum, c.maximum, c.taps, c.scaling}), c.mode);
    }
}

// Runs the same rule through a whole apply. The model reports a fixed computed amplitude and
// calibration validity, and every channel asks for 400 within a range of 0–460 at scaling 80.
// Accepted rows take the mode the model asked for: 1 below a rate of 30, 3 above it.
TEST_F(Apply, CalibrationModeOfEachChannelAfterTheApply) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(BoardProfile(8115, 8));
        auto model = std::make_unique<FixedAmplitudeModel<MapleE>>(Connection());
        model->computed = c.computed;
        model->Calibration(true, c.valid);
        for (int ch = 0; ch < 8; ++ch) {
            // A range of 0 to 460 keeps the requested 400 inside the range, so only the ratio, the
            // taps and the validity decide the mode.
            model->activeConfig.amplitudeRange[ch] = {0, 460, 5};
        }
        Settings r = Record(ModelId::MapleE);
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
            // The asked mode is checked only when calibration is valid; an invalid calibration
            // gives -1 on every channel.
            EXPECT_EQ(model->askedMode, c.rate < 30.0 ? 1 : 3);
        }
    }
}

// Applying the record clears afeTrim and shallowLoopback in both copies and sets fecLinkMask to 3.
// Noise patterns are written as codes: PRBS7 as 0, PRBS16 as 16, SSPRQ as 15.
TEST_F(Apply, CopiesMendedAndNoiseCodesFromOneTable) {
    ModelHandle h = Start(ModelId::AlderEN);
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
    EXPECT_EQ(requests[4].Find(NoisePat, 0)->Value(), 0);
    EXPECT_EQ(requests[4].Find(NoisePat, 1)->Value(), 16);
    EXPECT_EQ(requests[4].Find(NoisePat, 2)->Value(), 15);
    // SQ16 has no code, so channel 3 gets no NoisePat write and both copies keep LIN. Its NoiseLvl
    // is still written.
    EXPECT_EQ(requests[4].Find(NoisePat, 3), nullptr);
    EXPECT_EQ(requests[4].Find(NoiseLvl, 3)->Value(), 12);
    for (Settings* copy : {h.pending, h.active}) {
        EXPECT_EQ(copy->afeTrim, 0);
        EXPECT_FALSE(copy->shallowLoopback);
        EXPECT_EQ(copy->fecLinkMask, 3);
        EXPECT_EQ(copy->noiseTxPattern[2], SSPRQ);
        EXPECT_EQ(copy->noiseTxPattern[3], LIN);
        for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(copy->errorInsertionOn[ch]);
    }
    EXPECT_EQ(h.active->noiseLevel[1], 12);

    // With the loopback bit gone from both the instrument and the copies, a re-apply writes the
    // generator patterns again.
    Sim().ClearLog();
    // With shallowLoopback now false, re-applying through SetClockSource must write channel 0's
    // generator pattern again.
    ASSERT_TRUE(h->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, true, 0.0));
    bool generator = false;
    for (const auto& request : Requests()) generator = generator || request.Has(TxPat, 0);
    EXPECT_TRUE(generator);

    // BirchB keeps the record's FEC pattern in both copies and writes no register for it.
    ModelHandle b = Start(ModelId::BirchB);
    ASSERT_TRUE(b->SetActiveConfig(Record(ModelId::BirchB), false));
    EXPECT_EQ(b.pending->fecPattern, FEC_Local_Fault);
    EXPECT_EQ(b.active->fecPattern, FEC_Local_Fault);
    // For BirchB, the FEC pattern lives only in the two copies: no write to 0x1300A is sent.
    EXPECT_EQ(Sim().CountWrites(0x1300A), 0);
    ModelHandle e = Start(ModelId::MapleE);
    ASSERT_TRUE(e->SetActiveConfig(Record(ModelId::MapleE), false));
    // MapleE's active copy ends with FEC_Disabled after applying its own record.
    EXPECT_EQ(e.active->fecPattern, FEC_Disabled);
}

// Reads the applied record back on three models with seven taps. Line rate, clock, FEC, DSP,
// amplitude and inversion must come back as the record's values. Patterns, taps, levels and
// error-insertion fields must come back as the fixed values checked below, with error insertion
// off.
TEST_F(Apply, WhatIsAppliedReadsBack) {
    for (ModelId model : {ModelId::MapleE, ModelId::AlderD, ModelId::AlderEN}) {
        const FamilyOneModel& kind = FamilyOne(model);
        SCOPED_TRACE(kind.name);
        ModelHandle h = Start(model);
        h->GetBoardInformation();
        Settings r = Record(model);
        r.tapsMode = _7TAPS;
        ASSERT_TRUE(h->SetActiveConfig(r, false));
        Settings back;
        // Reads into a fresh Settings, so every checked field must come from the instrument or the
        // active copy.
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
            EXPECT_EQ(back.errorInsertionMode[ch], 2);
            EXPECT_EQ(back.errorInsertionLimit[ch], 0x85);
            EXPECT_FALSE(back.errorInsertionOn[ch]);
            if (model == ModelId::AlderEN) {
                EXPECT_EQ(back.noiseTxPattern[ch], PRBS23);
                EXPECT_EQ(back.noiseLevel[ch], 12);
            }
        }
    }
}

// ---- The configuration-file loader ---------------------------------------------------------------------

TEST_F(Apply, MapleELoadsAConfigurationFileThroughTheApply) {
    // MapleE's loader runs the sample file through SetActiveConfig. The file's rate and seven taps
    // reach the active copy, with exactly one write to 0x1500, the last common register.
    ModelHandle h = Start(ModelId::MapleE);
    Settings config;
    ASSERT_TRUE(h->LoadConfigurationFromFile(ZT_SAMPLE_CONFIGURATION, config, true));
    EXPECT_EQ(config.lineRate, 53.125);
    EXPECT_EQ(h.active->lineRate, 53.125);
    EXPECT_EQ(h.active->tapsMode, _7TAPS);
    EXPECT_EQ(Sim().CountWrites(0x1500), 1);

    // The apply's answer is the load's; an unreadable file sends nothing.
    Sim().ClearLog();
    // An unanswered FEC request fails the apply, and the load returns that same false.
    const int rule = NoReplyAt(0x13005);
    EXPECT_FALSE(h->LoadConfigurationFromFile(ZT_SAMPLE_CONFIGURATION, config, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    Sim().ClearLog();
    // A missing file and a null path both fail before any request is logged.
    EXPECT_FALSE(h->LoadConfigurationFromFile("/nonexistent/configuration.xml", config, false));
    EXPECT_FALSE(h->LoadConfigurationFromFile(nullptr, config, false));
    EXPECT_EQ(Sim().LogSize(), 0u);
    // The other models keep the refusing loader.
    ModelHandle e = Start(ModelId::AlderE);
    EXPECT_FALSE(e->LoadConfigurationFromFile(ZT_SAMPLE_CONFIGURATION, config, false));
    EXPECT_EQ(Sim().LogSize(), 0u);
}

} // namespace
