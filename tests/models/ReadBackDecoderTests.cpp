// Configuration read-back over every model: the requests each model sends, how every field is
// decoded from the instrument's registers (not-set values included), the model differences, the
// amplitude ranges refreshed with and without a read, the lane-mask write an enabled FEC mode
// brings, the error status each family leaves and what a failed request leaves behind.

#include "tests/models/ConfigurationFixture.h"
#include "core/FWOptions.h"
#include "models/ModelView.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ReadBackDecoder.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/ModelRows.h"
#include "tests/support/RegisterTraffic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using Settings = ZT::BertAcquisitionManager::ConfigurationSettings;
using namespace zttest;

// A status no read-back produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// MapleEN and AlderXEN, the two family three models; the family three checks compare the row's id
// against these to choose the expectations that differ between them, such as the noise status byte
// and the 0x1428 flag word.
constexpr ModelId kMaple = ModelId::MapleEN;
constexpr ModelId kAlder = ModelId::AlderXEN;

// A model whose calibration caches the test fills: mode t of channel c spans 100t .. 100t + 50 + c,
// so the range a read-back stores names the mode it asked for.
template <typename Class>
class CalibratedModel : public OpenModel<Class> {
public:
    // Marking the calibration loaded and valid lets the read-back take amplitude ranges from the
    // coefficients below. This avoids loading any calibration from the instrument, so every range
    // a read stores can be predicted exactly.
    explicit CalibratedModel(ztconnection* connection) : OpenModel<Class>(connection) {
        this->calibrationLoaded = true;
        this->calibrationValid = true;
        for (int c = 0; c < kMaxChannels; ++c) {
            for (int t = 0; t < kCalibrationModes; ++t) {
                // Coefficient 4 becomes the stored range's minimum and coefficient 5 its maximum,
                // as the range checks confirm. For example, channel 2 in mode 1 reads back as 100
                // .. 152, and channel 0 in mode 3 as 300 .. 350.
                this->calibrationCoefficients[c][t][4] = 100.0 * t;
                this->calibrationCoefficients[c][t][5] = 100.0 * t + 50 + c;
            }
        }
    }
};

// VisitModelClass calls the lambda with a tag whose type member is the class the runtime id names.
// The same CalibratedModel template can then wrap whichever model the row picks, and HandleOf
// turns the owning pointer into a ModelHandle.
ModelHandle OpenCalibratedModel(ModelId model, ztconnection* connection) {
    return VisitModelClass(model, [&](auto tag) {
        return HandleOf(std::make_unique<CalibratedModel<typename decltype(tag)::type>>(connection));
    });
}

// The shared fixture for the read-back. Start brings a model up to the point where GetActiveConfig
// may run, and Read performs one forced read with the family's status check. WrittenWords collects
// the write traffic that a read produced.
class ReadBack : public ConfigurationTest {
protected:
    // A model on its board; with `boardInformation` the read-back's precondition holds. The error
    // status starts as kEarlier.
    ModelHandle Start(const Model& kind, bool calibrated = false, bool boardInformation = true) {
        // Family three boards start the simulator from their own profile. The other families start
        // from a board profile sized by the model's channel count, so the channel requests cover
        // exactly that many records.
        if (kind.family == Family::Three) {
            Restart(ztsim::FamilyThreeProfile(kind.board));
        } else {
            Restart(BoardProfile(kind.board, kind.channels));
        }
        // With calibrated the handle wraps CalibratedModel, so the ranges follow the 100t pattern.
        // Otherwise the row's own open function builds a plain model.
        ModelHandle h = calibrated ? OpenCalibratedModel(kind.id, Connection()) : kind.open(Connection());
        // Skipping GetBoardInformation leaves the read-back's precondition unmet. The
        // board-information checks further down rely on that: no request is sent and
        // GetActiveConfig returns false.
        if (boardInformation) h->GetBoardInformation();
        // Family three models have their firmware option words read before any read-back. The call
        // must succeed, but the option values themselves are not examined here.
        if (kind.family == Family::Three) {
            unsigned long words[kFWOptionWordCount] = {};
            EXPECT_TRUE(h->ReadFWOptions(words, true));
        }
        *h.errorStatus = kEarlier;
        // The log is cleared only after setup. As a result, Requests(), ReadSizes() and
        // Sim().Log() later show only what the read-back itself sent, and an empty log means
        // GetActiveConfig exchanged nothing.
        Sim().ClearLog();
        pacing_.Clear();
        return h;
    }
    ModelHandle Start(ModelId id, bool calibrated = false) { return Start(ModelOf(id), calibrated); }

    // The error status a read leaves: family two never touches it, the others set 1.
    static int32_t StatusAfterRead(const Model& kind) {
        // Read asserts this after every successful forced read. A family one or family three read
        // that succeeds therefore still leaves kStatusFailed, while family two keeps the kEarlier
        // status that Start planted.
        return kind.family == Family::Two ? kEarlier : kStatusFailed;
    }

    // Reads into a fresh Settings with the read forced (true), which requires success and the
    // family's error status. Failing cases call GetActiveConfig directly instead, so that they can
    // check the false return.
    Settings Read(ModelHandle& h, const Model& kind) {
        Settings out;
        EXPECT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(*h.errorStatus, StatusAfterRead(kind));
        return out;
    }

    // The words of the write requests, in order.
    RegisterWords WrittenWords() {
        // Flattens every write request into its register and value pairs, in the order sent and
        // across all blocks (kEveryBlock). The lane-mask checks compare the result against a
        // single expected pair, or against an empty list when no write may happen.
        RegisterWords writes;
        for (const auto& request : WriteRequests(Requests())) {
            const RegisterWords words = BlockWords(request, kEveryBlock);
            writes.insert(writes.end(), words.begin(), words.end());
        }
        return writes;
    }
};

// A table run once per model: the row's model is GetParam().
class ReadBackRow : public ReadBack, public ::testing::WithParamInterface<const Model*> {
protected:
    // Each instance of a ReadBackRow suite runs once for one model. Table-driven bodies skip any
    // table row whose model differs from Kind().id, so a model with several rows runs each of them
    // in turn.
    const Model& Kind() const { return *GetParam(); }
    // Forwards to ReadBack::Start with the row's model, so the table bodies only choose
    // calibration and board information.
    ModelHandle Start(bool calibrated = false, bool boardInformation = true) {
        return ReadBack::Start(Kind(), calibrated, boardInformation);
    }
    Settings Read(ModelHandle& h) { return ReadBack::Read(h, Kind()); }
};

// ---- The requests ------------------------------------------------------------------------------------

struct SizeCase {
    // The model whose request sizes the row lists; only the suite instance for that model runs the
    // row.
    ModelId model;
    // Sizes are as ReadSizes reports them. A channel request is the model's channel count times
    // its record length: AlderB's four records of 68 give 4 * 68, HazelEL needs two requests of 8
    // * 74.
    std::vector<int> reads; // the common request, then each channel request
    // When non-zero, the register number that the common request's last block must start at. Here
    // it is 0x1418, the clock-source word placed last on BirchE, MapleEN and AlderXEN.
    int lastCommon;         // the address of the common request's last block; 0: not checked
};

const SizeCase kSizeCases[] = {
    {ModelId::AlderB, {33, 4 * 68}, 0},  // with its CDR words after the status word
    {ModelId::AlderD, {27, 4 * 66}, 0},
    {ModelId::AlderE, {29, 4 * 66}, 0},
    {ModelId::AlderEN, {40, 4 * 92}, 0},
    {ModelId::BirchB, {34, 8 * 68}, 0},
    {ModelId::MapleD, {27, 8 * 66}, 0},
    {ModelId::MapleE, {29, 8 * 66}, 0},
    // BirchE reads its clock source last, beside the jitter words.
    {ModelId::BirchE, {76, 8 * 72}, 0x1418},
    {ModelId::Cedar, {29, 8 * 66}, 0},
    // Sixteen records do not fit one reply: two channel requests of eight.
    {ModelId::HazelEL, {80, 8 * 74, 8 * 74}, 0},
    {ModelId::MapleELN, {80, 8 * 74}, 0},
    // Channels 8 to 15 whatever the channel count, in a request of their own.
    {ModelId::SpruceFX, {84, 8 * 74, 8 * 74}, 0},
    {ModelId::AlderXF, {76, 4 * 118}, 0},
    {ModelId::MapleEN, {76, 8 * 72}, 0x1418},
    {ModelId::AlderXEN, {78, 4 * 72}, 0x1418},
};

// A row-driven suite whose rows come from kSizeCases.
class ReadBackRequests : public ReadBackRow {};

// For the matching row, compares the full read-size sequence and requires no write request. Where
// lastCommon is set, it also checks the last block of the first request, which is the common one.
TEST_P(ReadBackRequests, SizesOfEachModel) {
    for (const SizeCase& c : kSizeCases) {
        if (c.model != Kind().id) continue;
        ModelHandle h = Start();
        PlainCommon(26.5625);
        Read(h);
        EXPECT_EQ(ReadSizes(), c.reads);
        EXPECT_TRUE(WriteRequests(Requests()).empty());
        if (c.lastCommon != 0) {
            const auto requests = Requests();
            // The two ASSERTs stop before requests[0].blocks.back() could be evaluated on an empty
            // sequence.
            ASSERT_FALSE(requests.empty());
            ASSERT_FALSE(requests[0].blocks.empty());
            EXPECT_EQ(requests[0].blocks.back().registerNumber, c.lastCommon);
        }
    }
}

// ModelRowsOf draws the instances from the models that the table names, and RowName labels each
// instance with its model.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackRequests, ::testing::ValuesIn(ModelRowsOf(kSizeCases)),
                         RowName<const Model*>);

// ReplyLayout takes blocks of first address and byte count, plus the bytes each address spans, and
// lays the blocks end to end. The common layout, at one byte per address, is 8 + 16 + 1 = 25
// bytes, and 0x140E lies 14 bytes into the second block, at 8 + 14 = 22.
TEST(ReadBackLayout, FindsFieldsInsideTheirBlocksOnly) {
    const ReplyLayout common({{0x9E, 8}, {0x1400, 16}, {0x13005, 1}}, 1);
    unsigned char reply[25] = {};
    EXPECT_EQ(common.Size(), 25);
    EXPECT_EQ(common.At(reply, 0x140E, 2), reply + 22);
    EXPECT_EQ(common.At(reply, 0x13005, 1), reply + 24);
    // The 0x13005 block holds one byte, so a two-byte field starting there would run past it and
    // At returns nullptr.
    EXPECT_EQ(common.At(reply, 0x13005, 2), nullptr);  // beyond the block
    // The 0x1400 block spans 16 addresses, 0x1400 to 0x140F, so 0x1410 lies outside every block.
    EXPECT_EQ(common.At(reply, 0x1410, 2), nullptr);   // not read
    // At two bytes per address, {0x200, 2} is one register. The 0x20F block therefore starts at
    // byte 2, and 0x215, six registers in, lies at 2 + 12 = 14. The block's 14 bytes are seven
    // registers ending at 0x215, which is why 0x216 is not covered and 0x22A starts at 16.
    const ReplyLayout channel({{0x200, 2}, {0x20F, 14}, {0x22A, 2}}, 2);
    EXPECT_EQ(channel.At(reply, 0x215, 2), reply + 2 + 12);
    EXPECT_EQ(channel.At(reply, 0x22A, 2), reply + 16);
    EXPECT_FALSE(channel.Covers(0x216, 2));
}

// ---- Without the board information -------------------------------------------------------------------

class ReadBackWithoutBoardInformation : public ReadBackRow {};

// Nothing is exchanged and the caller's record stays; family two leaves the status alone, the
// others report a failure.
TEST_P(ReadBackWithoutBoardInformation, NothingHappens) {
    // Both the forced and the unforced read are refused the same way when GetBoardInformation
    // never ran. Each pass starts a fresh model, so the first pass cannot leave board information
    // behind for the second.
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read);
        ModelHandle h = Start(false, false);
        Settings out;
        out.lineRate = 12.5;
        EXPECT_FALSE(h->GetActiveConfig(out, read));
        EXPECT_EQ(out.lineRate, 12.5);
        // An empty log shows the refusal happens before any request is built, not after a failed
        // exchange.
        EXPECT_TRUE(Sim().Log().empty());
        // Family three is left out of the status check. Family one must show kStatusFailed and
        // family two the untouched kEarlier.
        if (Kind().family != Family::Three) {
            EXPECT_EQ(*h.errorStatus, StatusAfterRead(Kind()));
        }
    }
}

// Runs on every model in ModelRows(), since the precondition is common to all of them.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackWithoutBoardInformation, ::testing::ValuesIn(ModelRows()),
                         RowName<const Model*>);

// ---- Amplitude ranges --------------------------------------------------------------------------------

struct RangeCase {
    // The model whose calibration-mode choice the row checks.
    ModelId model;
    // The line rate that PlainCommon writes, which decides the calibration mode.
    double rate;
    // With CalibratedModel, mode t of channel ch reads back as 100t .. 100t + 50 + ch, so this
    // value can be recovered from the stored range.
    int mode;  // the calibration mode whose range the read stores
};

// The threshold edges of family one; every model besides is read at 22.0 and 30.0, below and at
// or above every threshold.
const RangeCase kRangeEdges[] = {
    {ModelId::AlderB, 23.0, 3}, {ModelId::AlderD, 26.0, 2}, {ModelId::MapleD, 23.0, 2},
    {ModelId::MapleE, 29.0, 1}, {ModelId::AlderEN, 53.0, 3},
};

class ReadBackRanges : public ReadBackRow {};

// For every model, 22.0 must choose its low calibration mode and 30.0 its high one. The family one
// edge rows add the rates at or just past a threshold, for example MapleE at 29.0 still in mode 1.
TEST_P(ReadBackRanges, FollowEachModelsCalibrationModes) {
    std::vector<RangeCase> cases = {{Kind().id, 22.0, Kind().lowCalibrationMode},
                                    {Kind().id, 30.0, Kind().highCalibrationMode}};
    for (const RangeCase& c : kRangeEdges) {
        if (c.model == Kind().id) cases.push_back(c);
    }
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.rate);
        ModelHandle h = Start(true);
        PlainCommon(c.rate);
        // A sentinel in the pending copy. The check after the loop finds maximum 0 there, showing
        // the pending copy was overwritten from the active one before the active ranges gained
        // their calibrated values.
        h.pending->amplitudeRange[1] = {5, 6, 7};
        const Settings out = Read(h);
        for (int ch = 0; ch < Kind().channels; ++ch) {
            SCOPED_TRACE(ch);
            // For example, at mode 2 and channel 3 the stored range is 200 .. 253. The read also
            // records calibrationMode as -1 in the returned ranges rather than the mode it used.
            EXPECT_EQ(out.amplitudeRange[ch].minimum, 100 * c.mode);
            EXPECT_EQ(out.amplitudeRange[ch].maximum, 100 * c.mode + 50 + ch);
            EXPECT_EQ(out.amplitudeRange[ch].calibrationMode, -1);
            EXPECT_EQ(h.active->amplitudeRange[ch].maximum, 100 * c.mode + 50 + ch);
        }
        // The pending copy took the active one before the ranges were refreshed.
        EXPECT_EQ(h.pending->amplitudeRange[1].maximum, 0);
    }
}

// Without the read nothing is sent, and the active ranges are refreshed all the same.
TEST_P(ReadBackRanges, UnforcedReadSendsNothingAndRefreshesThem) {
    // Without a forced read, the returned record is the stored active copy. Only its amplitude
    // ranges are recomputed, from the stored line rate of 10.0.
    ModelHandle h = Start(true);
    h.active->lineRate = 10.0;  // below every threshold
    // Set only in the active copy, so finding PRBS23 in out shows the returned record was copied
    // from it.
    h.active->txPattern[3] = PRBS23;
    h.active->amplitudeRange[2] = {1, 2, 3};
    // The pending copy keeps maximum 2 after the call. An unforced read leaves the pending copy
    // alone, unlike the forced read above.
    h.pending->amplitudeRange[2] = {1, 2, 3};
    const int mode = Kind().lowCalibrationMode;
    Settings out;
    ASSERT_TRUE(h->GetActiveConfig(out, false));
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_EQ(out.txPattern[3], PRBS23);
    EXPECT_EQ(out.amplitudeRange[2].minimum, 100 * mode);
    // Channel 2 in the low mode: with mode 1 this is 100 .. 152.
    EXPECT_EQ(out.amplitudeRange[2].maximum, 100 * mode + 52);
    EXPECT_EQ(h.active->amplitudeRange[2].maximum, 100 * mode + 52);
    EXPECT_EQ(h.pending->amplitudeRange[2].maximum, 2);
    // The family's status applies to the unforced read too: families one and three set
    // kStatusFailed even though nothing was exchanged.
    EXPECT_EQ(*h.errorStatus, StatusAfterRead(Kind()));

    // Reading into the pending copy itself leaves it equal to the active one, ranges included.
    ASSERT_TRUE(h->GetActiveConfig(*h.pending, false));
    EXPECT_EQ(h.pending->amplitudeRange[2].maximum, 100 * mode + 52);
}

// Every model runs at least the 22.0 and 30.0 cases; only the family one edge models add rows.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackRanges, ::testing::ValuesIn(ModelRows()), RowName<const Model*>);

// ---- Family one: all ones ----------------------------------------------------------------------------

struct OnesCase {
    // The model whose erased-memory decoding the row checks.
    ModelId model;
    // The line rate SetRate writes over the erased memory; it picks the divider when the clock
    // word is all ones.
    double rate;
    // The clock mode an all-ones clock word decodes to on this model.
    IBERT_CLOCKMODE clockMode;
    // The divider decoded at this rate.
    int32_t divider;
};

// Rows at rates on both sides of each model's threshold. MapleD appears twice, giving 66 at
// 10.3125 and 165 at 26.5625. MapleE alone decodes the erased clock word as MONITORCLK_CH0toCH3
// with divider 128.
const OnesCase kFamilyOneOnes[] = {
    {ModelId::AlderB, 26.5625, IBERT_CLOCKMODE::REFCLK, 340},
    {ModelId::AlderD, 26.5625, IBERT_CLOCKMODE::REFCLK, 165},
    {ModelId::AlderE, 26.5625, IBERT_CLOCKMODE::REFCLK, 170},
    {ModelId::AlderEN, 53.125, IBERT_CLOCKMODE::REFCLK, 340},
    {ModelId::BirchB, 10.3125, IBERT_CLOCKMODE::REFCLK, 170},
    {ModelId::MapleD, 10.3125, IBERT_CLOCKMODE::REFCLK, 66},
    {ModelId::MapleD, 26.5625, IBERT_CLOCKMODE::REFCLK, 165},
    {ModelId::MapleE, 53.125, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3, 128},
};

class ReadBackFamilyOneAllOnes : public ReadBackRow {};

// EraseAllMemory leaves every register all ones, the instrument's not-set value. Only the line
// rate is written back, so each field shows what its decoder does with not-set input, and the
// active presets show which fields are kept rather than read.
TEST_P(ReadBackFamilyOneAllOnes, DecodeAsNotSet) {
    const Model& kind = Kind();
    for (const OnesCase& c : kFamilyOneOnes) {
        if (c.model != kind.id) continue;
        SCOPED_TRACE(c.rate);
        ModelHandle h = Start();
        Sim().EraseAllMemory();
        SetRate(c.rate);
        h.active->statusFlag = false;
        // Kept in the output on every family one model: with the FEC mode not set, the link mask
        // is not read.
        h.active->fecLinkMask = 0x1234;
        h.active->pmEnable = true;
        // This pending value must become PRBS7 afterwards, which shows the forced read replaces
        // the pending copy with the decoded record.
        h.pending->txPattern[0] = PRBS31;
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));

        EXPECT_EQ(out.lineRate, c.rate);
        EXPECT_EQ(out.eyeMode, NRZ);
        EXPECT_EQ(out.clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(out.clockMode, c.clockMode);
        EXPECT_EQ(out.divider, c.divider);
        EXPECT_FALSE(out.fecEnabled);
        EXPECT_EQ(out.fecMode, FEC_DISABLED);
        EXPECT_EQ(out.fecPattern, FEC_Disabled);
        EXPECT_EQ(out.fecLinkMask, 0x1234);
        EXPECT_EQ(out.tapsMode, _3TAPS);
        EXPECT_FALSE(out.grayCoding);
        EXPECT_EQ(out.afeTrim, 0);
        EXPECT_FALSE(out.shallowLoopback);
        // AlderD and MapleD do not read the status word, so they keep the preset false. The others
        // find the erased word set and report true.
        const bool readsStatus = c.model != ModelId::AlderD && c.model != ModelId::MapleD;
        EXPECT_EQ(out.statusFlag, readsStatus);
        EXPECT_EQ(out.pmEnable, c.model == ModelId::AlderB);  // kept on AlderB only
        // All-ones bytes form a NaN double, which decodes to the 29.0 default on AlderEN. The
        // other models, which lack a noise generator, end up at the same value.
        EXPECT_EQ(out.noiseLineRate, 29.0);  // AlderEN: a NaN image; the others: no generator
        EXPECT_FALSE(out.noiseStatus);
        EXPECT_EQ(out.noiseEyeMode, NRZ);
        for (int ch = 0; ch < kind.channels; ++ch) {
            SCOPED_TRACE(ch);
            const AdvancedAmplitude& amp = out.advancedAmplitude[ch];
            EXPECT_EQ(amp.preEmphasis, -1);
            EXPECT_EQ(amp.postEmphasis, -1);
            EXPECT_EQ(amp.mainTap, -1);
            EXPECT_EQ(amp.innerLevel, -1);
            EXPECT_EQ(amp.outterLevel, -1);
            EXPECT_EQ(amp.taps[6], -1);
            // The 0xFFFF scaling level and amplitude are passed through unchanged, while the
            // signed taps and levels read back as -1.
            EXPECT_EQ(amp.scalingLevel, 0xFFFF);
            EXPECT_EQ(out.txPattern[ch], PRBS7);
            EXPECT_EQ(out.rxPattern[ch], PRBS7);
            EXPECT_FALSE(out.txInvert[ch]);
            EXPECT_FALSE(out.rxInvert[ch]);
            EXPECT_TRUE(out.txEnable[ch]);
            EXPECT_TRUE(out.rxEnable[ch]);
            EXPECT_EQ(out.dspMode[ch], 0);
            EXPECT_EQ(out.amplitude[ch], 0xFFFF);
            EXPECT_EQ(out.userPattern[ch].firstWord, 0u);
            EXPECT_EQ(out.userPattern[ch].secondByte, 0);
            // An all-ones insertion pair reads as running with index 255, mode 7 and limit 255.
            // The expected mode 7 from an all-ones word is consistent with only the low bits of
            // the mode byte counting.
            EXPECT_TRUE(out.errorInsertionOn[ch]);
            EXPECT_EQ(out.errorInsertionIndex[ch], 255);
            EXPECT_EQ(out.errorInsertionMode[ch], 7);
            EXPECT_EQ(out.errorInsertionLimit[ch], 255);
            EXPECT_EQ(out.ctle[ch], 0);
            // Only AlderEN reads its noise records: the erased ones decode as enabled at level -1
            // with PRBS31, while the other models report noise disabled.
            if (c.model == ModelId::AlderEN) {
                EXPECT_TRUE(out.noiseEnable[ch]);
                EXPECT_EQ(out.noiseLevel[ch], -1);
                EXPECT_EQ(out.noiseTxPattern[ch], PRBS31);
                EXPECT_EQ(out.noiseUserPattern[ch].secondWord, 0u);
            } else {
                EXPECT_FALSE(out.noiseEnable[ch]);
            }
        }
        // A forced read replaces the pending copy.
        EXPECT_EQ(h.pending->txPattern[0], PRBS7);
        EXPECT_EQ(h.pending->divider, c.divider);
    }
}

// One instance per model named in kFamilyOneOnes.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyOneAllOnes, ::testing::ValuesIn(ModelRowsOf(kFamilyOneOnes)),
                         RowName<const Model*>);

// ---- Family one: clocking ----------------------------------------------------------------------------

struct DividerCase {
    // Printed by SCOPED_TRACE to identify the failing row.
    const char* name;
    ModelId model;
    // Written to 0x1404, the clock-mode word.
    uint16_t clockWord;
    // Written to 0x140E, the divider word.
    uint16_t dividerWord;
    // Written to 0x13005. On AlderB, AlderD and AlderE it takes part in decoding a divider word
    // whose set bits are those of 0x00FF or 0xFFFF.
    uint8_t fecByte;
    double rate;
    // The active copy is preset to 777, so 777 here means the clock mode kept the stored divider.
    int32_t divider;     // 777: kept
    // Preset to 555 in the same way. Only the B models in CDR mode replace it, with the 0x0021
    // written to 0x1414.
    int32_t cdrDivider;  // 555: kept
};

// Worked contrasts: 0x00FF on AlderE gives 255 with FEC byte 7, but on AlderB with the FEC byte
// off it gives 128. 0xFFFF gives 65535 on AlderD with FEC byte 7, yet 128 on BirchB with the same
// byte. In REFCLK mode 2 the rate alone decides: AlderB gives 340 at 23.0 and 170 at 22.99.
const DividerCase kDividerCases[] = {
    // The models whose low byte counts with the FEC byte.
    {"AlderB 0x00FF, FEC off", ModelId::AlderB, 0, 0x00FF, 0xFF, 26.0, 128, 555},
    {"AlderB 0xFFFF, FEC off", ModelId::AlderB, 0, 0xFFFF, 0xFF, 26.0, 128, 555},
    {"AlderD 0xFFFF, FEC byte 7", ModelId::AlderD, 0, 0xFFFF, 7, 26.0, 65535, 555},
    {"AlderE 0x00FF, FEC byte 7", ModelId::AlderE, 0, 0x00FF, 7, 26.0, 255, 555},
    {"AlderE 0x1234", ModelId::AlderE, 0, 0x1234, 0xFF, 26.0, 0x1234, 555},
    // The others take the word, 128 only when all of it is set.
    {"AlderEN 0x00FF, FEC off", ModelId::AlderEN, 0, 0x00FF, 0xFF, 26.0, 255, 555},
    {"BirchB 0xFFFF, FEC byte 7", ModelId::BirchB, 0, 0xFFFF, 7, 26.0, 128, 555},
    {"MapleD 0x0088", ModelId::MapleD, 0, 0x0088, 7, 10.0, 0x88, 555},
    {"MapleE 0xFFFF", ModelId::MapleE, 0, 0xFFFF, 0xFF, 53.0, 128, 555},
    // Mode 3 from the register on the Maple models only.
    {"MapleE mode 3", ModelId::MapleE, 3, 0x0044, 0xFF, 53.0, 0x44, 555},
    {"MapleD mode 3 not set", ModelId::MapleD, 3, 0xFFFF, 0xFF, 10.0, 128, 555},
    {"BirchB mode 3", ModelId::BirchB, 3, 0x0044, 0xFF, 26.0, 1, 555},
    {"AlderB mode 3", ModelId::AlderB, 3, 0x0044, 0xFF, 26.0, 1, 555},
    // CDR: the B models keep the divider and read the CDR divider word.
    {"AlderB CDR", ModelId::AlderB, 4, 0x0044, 0xFF, 26.0, 777, 0x0021},
    {"BirchB CDR", ModelId::BirchB, 4, 0x0044, 0xFF, 26.0, 777, 0x0021},
    {"AlderE CDR", ModelId::AlderE, 4, 0x0044, 0xFF, 26.0, 1, 555},
    {"MapleD CDR", ModelId::MapleD, 4, 0x0044, 0xFF, 10.0, 1, 555},
    {"AlderEN clean clock", ModelId::AlderEN, 6, 0x0044, 0xFF, 26.0, 1, 555},
    // REFCLK by the rate, at the threshold itself the upper divider.
    {"AlderB at 23.0", ModelId::AlderB, 2, 0, 0xFF, 23.0, 340, 555},
    {"AlderB below 23.0", ModelId::AlderB, 2, 0, 0xFF, 22.99, 170, 555},
    {"AlderD at 23.0", ModelId::AlderD, 2, 0, 0xFF, 23.0, 165, 555},
    {"AlderE at 30.0", ModelId::AlderE, 2, 0, 0xFF, 30.0, 340, 555},
    {"AlderEN below 30.0", ModelId::AlderEN, 2, 0, 0xFF, 29.99, 170, 555},
    {"BirchB at 23.0", ModelId::BirchB, 2, 0, 0xFF, 23.0, 340, 555},
    {"MapleD below 23.0", ModelId::MapleD, 2, 0, 0xFF, 22.99, 66, 555},
    {"MapleE at 30.0", ModelId::MapleE, 2, 0, 0xFF, 30.0, 165, 555},
    {"AlderE clock word not set", ModelId::AlderE, 0xFFFF, 0, 0xFF, 29.0, 170, 555},
};

class ReadBackFamilyOneDivider : public ReadBackRow {};

// Each row writes the clock word, divider word, FEC byte and CDR divider word. It then checks both
// dividers against the presets to tell a decoded value from a kept one.
TEST_P(ReadBackFamilyOneDivider, ByClockModeAndNotSetValues) {
    for (const DividerCase& c : kDividerCases) {
        if (c.model != Kind().id) continue;
        SCOPED_TRACE(c.name);
        ModelHandle h = Start();
        PlainCommon(c.rate);
        Sim().SetWord(0x1404, c.clockWord);
        Sim().SetWord(0x140E, c.dividerWord);
        Sim().WriteMemory(0x13005, {c.fecByte});
        // 0x0021 in the CDR divider word is what the B models' CDR rows expect in cdrDivider.
        Sim().SetWord(0x1414, 0x0021);
        h.active->divider = 777;
        h.active->cdrDivider = 555;
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.divider, c.divider);
        EXPECT_EQ(out.cdrDivider, c.cdrDivider);
    }
}

// One instance per model named in kDividerCases.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyOneDivider, ::testing::ValuesIn(ModelRowsOf(kDividerCases)),
                         RowName<const Model*>);

// ---- Family one: mode register, FEC and the model's own fields ------------------------------------------

struct ModeCase {
    const char* name;
    ModelId model;
    // Written to 0x1402, the mode register, which holds the FEC, eye, Gray, taps, AFE-trim and
    // loopback bits.
    uint16_t mode;
    // Written to 0x13005. It selects the FEC mode, but only when the mode register's FEC bit is
    // set and the register itself is not all ones.
    uint8_t fecByte;
    // Written to 0x1300A, the FEC pattern byte, which only BirchB reads.
    uint8_t patternByte;
    bool fecEnabled;
    IBERT_FECMODE fecMode;
    // Preset in the active copy as 0xAAAA. A decoded FEC mode replaces it with the 0x000F written
    // to 0x13006.
    uint16_t fecLinkMask;  // 0xAAAA: kept
    IBERT_FECPATTERN fecPattern;
    IBERT_EYEMODE_POPLAR eye;
    IBERT_TAPSMODE taps;
    bool gray;
    int afeTrim;
    bool loopback;
};

// Worked bits: 0x0920 carries the 0x0020 FEC bit that 0x0900 lacks. 0x0B09 reads as NRZ, Gray and
// seven taps. The AFE trim reads 2 from 0x0980 and 3 from 0x09C0, on the D models only. The
// loopback bit in 0x1900 counts on AlderEN alone. A mode of 0xFFFF hides a valid FEC byte and
// reads as NRZ.
const ModeCase kModeCases[] = {
    {"FEC byte 7 without the FEC bit", ModelId::AlderE, 0x0900, 7, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled,
     PAM4, _3TAPS, false, 0, false},
    {"FEC byte 7 with the FEC bit", ModelId::AlderE, 0x0920, 7, 0, true, FEC_50G_KP1_TO_KP1, 0x000F, FEC_Disabled,
     PAM4, _3TAPS, false, 0, false},
    {"FEC byte off with the FEC bit", ModelId::MapleE, 0x0920, 0xFF, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled,
     PAM4, _3TAPS, false, 0, false},
    {"mode not set hides the FEC byte", ModelId::MapleE, 0xFFFF, 7, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled,
     NRZ, _3TAPS, false, 0, false},
    {"BirchB reads its FEC pattern", ModelId::BirchB, 0x0920, 3, 2, true, FEC_100G_KP2_TO_KP1, 0x000F,
     FEC_Remote_Fault, PAM4, _3TAPS, false, 0, false},
    {"AlderB has no FEC pattern byte", ModelId::AlderB, 0x0920, 3, 2, true, FEC_100G_KP2_TO_KP1, 0x000F,
     FEC_Disabled, PAM4, _3TAPS, false, 0, false},
    {"NRZ, Gray, taps bit", ModelId::AlderB, 0x0B09, 0xFF, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled, NRZ,
     _7TAPS, true, 0, false},
    {"AFE trim on AlderD", ModelId::AlderD, 0x0980, 0xFF, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled, PAM4,
     _3TAPS, false, 2, false},
    {"AFE trim on MapleD", ModelId::MapleD, 0x09C0, 0xFF, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled, PAM4,
     _3TAPS, false, 3, false},
    {"no AFE trim on AlderE", ModelId::AlderE, 0x09C0, 0xFF, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled, PAM4,
     _3TAPS, false, 0, false},
    {"loopback bit on AlderEN", ModelId::AlderEN, 0x1900, 0xFF, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled, PAM4,
     _3TAPS, false, 0, true},
    {"no loopback bit on MapleE", ModelId::MapleE, 0x1900, 0xFF, 0, false, FEC_DISABLED, 0xAAAA, FEC_Disabled,
     PAM4, _3TAPS, false, 0, false},
};

class ReadBackFamilyOneMode : public ReadBackRow {};

// Sets the mode register, FEC byte, link-mask word and pattern byte. It then checks that every FEC
// and mode field follows the row, and that the link mask changes only where FEC decodes as
// enabled.
TEST_P(ReadBackFamilyOneMode, RegisterAndFecFields) {
    for (const ModeCase& c : kModeCases) {
        if (c.model != Kind().id) continue;
        SCOPED_TRACE(c.name);
        ModelHandle h = Start();
        PlainCommon(26.0);
        Sim().SetWord(0x1402, c.mode);
        Sim().WriteMemory(0x13005, {c.fecByte});
        Sim().SetWord(0x13006, 0x000F);
        Sim().WriteMemory(0x1300A, {c.patternByte});
        h.active->fecLinkMask = 0xAAAA;
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.fecEnabled, c.fecEnabled);
        EXPECT_EQ(out.fecMode, c.fecMode);
        EXPECT_EQ(out.fecLinkMask, c.fecLinkMask);
        EXPECT_EQ(out.fecPattern, c.fecPattern);
        EXPECT_EQ(out.eyeMode, c.eye);
        EXPECT_EQ(out.tapsMode, c.taps);
        EXPECT_EQ(out.grayCoding, c.gray);
        EXPECT_EQ(out.afeTrim, c.afeTrim);
        EXPECT_EQ(out.shallowLoopback, c.loopback);
    }
}

// One instance per model named in kModeCases.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyOneMode, ::testing::ValuesIn(ModelRowsOf(kModeCases)),
                         RowName<const Model*>);

struct SourceCase {
    // The model whose clock source, status word and CDR source the row checks.
    ModelId model;
    // Written to 0x1400; on family one models 1 decodes as EXTERNAL and 0 as INTERNAL.
    uint16_t source;
    IBERT_CLOCKSOURCE expected;
    // Written to 0x138A, the status word. AlderE reads 0x0100 as set, BirchB and MapleE read 1 as
    // set, AlderB and AlderEN read 0 as clear.
    uint16_t status;
    bool statusFlag;  // AlderD and MapleD keep the preset true
    // The expected auxiliaryWord, preset to 9. Only BirchB replaces it with the 0x0003 written to
    // 0x1412.
    int32_t cdrSource;
};

// One row per family one model. AlderD and MapleD keep the preset status flag true even though
// their status word reads 0.
const SourceCase kSourceCases[] = {
    {ModelId::AlderB, 0, IBERT_CLOCKSOURCE::INTERNAL, 0, false, 9},
    {ModelId::AlderE, 1, IBERT_CLOCKSOURCE::EXTERNAL, 0x0100, true, 9},
    {ModelId::AlderD, 1, IBERT_CLOCKSOURCE::EXTERNAL, 0, true, 9},
    {ModelId::BirchB, 0, IBERT_CLOCKSOURCE::INTERNAL, 1, true, 0x0003},
    {ModelId::MapleD, 0, IBERT_CLOCKSOURCE::INTERNAL, 0, true, 9},
    {ModelId::AlderEN, 1, IBERT_CLOCKSOURCE::EXTERNAL, 0, false, 9},
    {ModelId::MapleE, 0, IBERT_CLOCKSOURCE::INTERNAL, 1, true, 9},
};

class ReadBackFamilyOneSource : public ReadBackRow {};

// Presets statusFlag true and auxiliaryWord 9, so that a kept field can be told from a decoded one
// after the forced read.
TEST_P(ReadBackFamilyOneSource, ClockSourceStatusWordAndCdrSource) {
    for (const SourceCase& c : kSourceCases) {
        if (c.model != Kind().id) continue;
        ModelHandle h = Start();
        PlainCommon(26.0);
        Sim().SetWord(0x1400, c.source);
        Sim().SetWord(0x138A, c.status);
        Sim().SetWord(0x1412, 0x0003);
        h.active->statusFlag = true;
        h.active->auxiliaryWord = 9;
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.clockSource, c.expected);
        EXPECT_EQ(out.statusFlag, c.statusFlag);
        EXPECT_EQ(out.auxiliaryWord, c.cdrSource);
    }
}

// One instance per model named in kSourceCases.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyOneSource, ::testing::ValuesIn(ModelRowsOf(kSourceCases)),
                         RowName<const Model*>);

// ---- Family one: channels ----------------------------------------------------------------------------

class ReadBackFamilyOneChannels : public ReadBackRow {};

// Only the last channel's registers are written, so both the indexing of the final record and the
// per-register decoding are checked. Signed words such as 0xFFFB read as -5, split words give
// their bytes separately, and user-pattern words join high word first.
TEST_P(ReadBackFamilyOneChannels, RecordsDecodeByTheirRegisters) {
    const Model& kind = Kind();
    const ModelId model = kind.id;
    ModelHandle h = Start();
    PlainCommon(26.0);
    const int last = kind.channels - 1;
    // From 0x200 on: pre-emphasis 0xFFFB reads -5 and post-emphasis 0xFFF9 reads -7. The tx enable
    // word 0 reads as disabled, generator code 5 and scaling 100 follow, then the rx enable 1 and
    // checker code 9. An inversion word of 0xFFFF reads as not set, while 2 reads as inverted.
    SetChannelWords(0x200, last, {0xFFFB, 0xFFF9, 600, 900, 2000, 0, 5, 100, 1, 9, 0xFFFF, 2});
    // Seven signed tap words: 0xFFFD, 0xFFFE and 0xFFFF read as -3, -2 and -1, so an all-ones tap
    // is -1 here rather than not set.
    SetChannelWords(0x20F, last, {0xFFFD, 0xFFFE, 0xFFFF, 0, 1, 2, 3});
    // The high byte gives the insertion index, 3, and the low byte the mode, 2. In 0x8005 bit 15
    // sets the run flag and the low byte is the limit, 5.
    SetChannelWord(0x22A, last, 0x0302);
    SetChannelWord(0x22B, last, 0x8005);
    SetChannelWord(0x400, last, 431);
    SetChannelWord(0x21B, last, 3);
    // Four words joined high word first give firstWord 0x0123456789ABCDEF. The all-ones group that
    // follows reads as a secondWord of 0.
    SetChannelWords(0x22C, last, {0x0123, 0x4567, 0x89AB, 0xCDEF});
    SetChannelWords(0x230, last, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    // Only the low byte of 0x125A, 0x5A, becomes firstByte. An all-ones 0x24D gives secondByte 0.
    SetChannelWord(0x24C, last, 0x125A);
    SetChannelWord(0x24D, last, 0xFFFF);
    // The B models keep the low byte, 0x34, as CTLE. The other models leave the preset 77.
    SetChannelWord(0x21A, last, 0x1234);
    h.active->ctle[last] = 77;
    // A record past the model's last channel keeps PRBS23, showing the decoder writes only the
    // model's own channels.
    h.active->txPattern[kind.channels] = PRBS23;  // beyond the model's channels
    Settings out;
    ASSERT_TRUE(h->GetActiveConfig(out, true));
    const AdvancedAmplitude& amp = out.advancedAmplitude[last];
    EXPECT_EQ(amp.preEmphasis, -5);
    EXPECT_EQ(amp.postEmphasis, -7);
    EXPECT_EQ(amp.mainTap, 600);
    EXPECT_EQ(amp.innerLevel, 900);
    EXPECT_EQ(amp.outterLevel, 2000);
    EXPECT_EQ(amp.scalingLevel, 100);
    EXPECT_EQ(std::vector<int32_t>(amp.taps, amp.taps + 7), (std::vector<int32_t>{-3, -2, -1, 0, 1, 2, 3}));
    EXPECT_FALSE(out.txEnable[last]);
    EXPECT_TRUE(out.rxEnable[last]);
    // Generator code 5 is PRBS31 on every map; checker code 9 is PRBS13.
    EXPECT_EQ(out.txPattern[last], PRBS31);
    EXPECT_EQ(out.rxPattern[last], PRBS13);
    EXPECT_FALSE(out.txInvert[last]);  // 0xFFFF: not set
    EXPECT_TRUE(out.rxInvert[last]);
    EXPECT_EQ(out.errorInsertionIndex[last], 3);
    EXPECT_EQ(out.errorInsertionMode[last], 2);
    EXPECT_EQ(out.errorInsertionLimit[last], 5);
    EXPECT_TRUE(out.errorInsertionOn[last]);
    EXPECT_EQ(out.amplitude[last], 431);
    EXPECT_EQ(out.dspMode[last], 3);
    EXPECT_EQ(out.userPattern[last].firstWord, 0x0123456789ABCDEFull);
    EXPECT_EQ(out.userPattern[last].secondWord, 0u);
    EXPECT_EQ(out.userPattern[last].firstByte, 0x5A);
    EXPECT_EQ(out.userPattern[last].secondByte, 0);
    // The B models read their CTLE word; the others keep the value they held.
    const bool bModel = model == ModelId::AlderB || model == ModelId::BirchB;
    EXPECT_EQ(out.ctle[last], bModel ? 0x34 : 77);
    EXPECT_EQ(out.txPattern[kind.channels], PRBS23);
}

// Runs on every family one model.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyOneChannels, ::testing::ValuesIn(ModelRows(Family::One)),
                         RowName<const Model*>);

class ReadBackDModelPatterns : public ReadBackRow {};

// The D models' own translation: generator code 6 has no type there.
TEST_P(ReadBackDModelPatterns, GeneratorCodeSixHasNoType) {
    // MapleD is the only instance. Channel 0's generator code 6 falls back to PRBS7. On channel 1,
    // code 8 is USERDEFINED for the generator but PRBS7 for the checker.
    ModelHandle d = Start();
    PlainCommon(10.0);
    SetChannelWord(0x206, 0, 6);
    SetChannelWord(0x206, 1, 8);
    SetChannelWord(0x209, 1, 8);
    Settings out;
    ASSERT_TRUE(d->GetActiveConfig(out, true));
    EXPECT_EQ(out.txPattern[0], PRBS7);
    EXPECT_EQ(out.txPattern[1], USERDEFINED);
    EXPECT_EQ(out.rxPattern[1], PRBS7);
}

// The suite is instantiated for MapleD alone.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackDModelPatterns, ::testing::Values(&ModelNamed("MapleD")),
                         RowName<const Model*>);

class ReadBackAlderENNoise : public ReadBackRow {};

TEST_P(ReadBackAlderENNoise, NoiseGenerator) {
    struct Case {
        uint16_t code;
        IBERT_PATTERNTYPE pattern;
    };
    // Noise generator codes and their patterns on channel 2. Codes 5 to 7 share PRBS31, and 17 and
    // 0xFFFF, outside the listed codes, also come back PRBS31.
    const Case codes[] = {{0, PRBS7},   {5, PRBS31},  {6, PRBS31},  {7, PRBS31},  {8, USERDEFINED},
                          {10, PRBS9_4}, {15, SSPRQ}, {16, PRBS16}, {17, PRBS31}, {0xFFFF, PRBS31}};
    // A single handle serves every iteration. PlainCommon restores the common registers before
    // each forced read, so each code is decoded against the same common state.
    ModelHandle h = Start();
    for (const Case& c : codes) {
        SCOPED_TRACE(c.code);
        PlainCommon(26.0);
        SetChannelWord(0x41D, 2, c.code);
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.noiseTxPattern[2], c.pattern);
    }

    struct Globals {
        const char* name;
        double noiseRate;
        uint8_t status;
        uint16_t modeWord;
        double expectedRate;
        bool expectedStatus;
        IBERT_EYEMODE_POPLAR eye;
    };
    // The noise rate is a double at 0xBA, where a NaN gives the 29.0 default. A status byte of 1
    // reads as true and 2 as false. Bit 0 of 0x1410 selects NRZ, and bit 8 alone gives PAM4.
    const Globals globals[] = {
        {"a rate, status 1, eye bit 0 set", 25.0, 1, 0x0001, 25.0, true, NRZ},
        {"NaN rate, status 2, bit 8 alone", std::numeric_limits<double>::quiet_NaN(), 2, 0x0100, 29.0, false, PAM4},
        {"zero words", 0.0, 0, 0x0000, 0.0, false, PAM4},
    };
    for (const Globals& g : globals) {
        SCOPED_TRACE(g.name);
        PlainCommon(26.0);
        Sim().WriteMemory(0xBA, DoubleRegisterBytes(g.noiseRate));
        Sim().WriteMemory(0xC2, {g.status});
        Sim().SetWord(0x1410, g.modeWord);
        // Channel 1's noise fields: 0xFFF0 reads as level -16 and enable word 2 reads as enabled.
        // Four user-pattern words ending in 0x0042 give firstWord 0x42, and the low byte of 0x0017
        // gives secondByte 0x17.
        SetChannelWord(0x421, 1, 0xFFF0);
        SetChannelWord(0x41C, 1, 2);
        SetChannelWords(0x422, 1, {0, 0, 0, 0x0042});
        SetChannelWord(0x443, 1, 0x0017);
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.noiseLineRate, g.expectedRate);
        EXPECT_EQ(out.noiseStatus, g.expectedStatus);
        EXPECT_EQ(out.noiseEyeMode, g.eye);
        EXPECT_EQ(out.noiseLevel[1], -16);
        EXPECT_TRUE(out.noiseEnable[1]);
        EXPECT_EQ(out.noiseUserPattern[1].firstWord, 0x42u);
        EXPECT_EQ(out.noiseUserPattern[1].secondByte, 0x17);
    }

    // The eye mode reads back from the bit its setter writes, whatever else the register holds.
    PlainCommon(26.0);
    // Bit 8 is preset and must survive every setter call, checking that SetNoiseEyeMode changes
    // only bit 0. The NRZ, PAM4, NRZ order flips the bit both ways.
    Sim().SetWord(0x1410, 0x0100);
    for (IBERT_EYEMODE_POPLAR eye : {NRZ, PAM4, NRZ}) {
        SCOPED_TRACE(eye);
        ASSERT_TRUE(h->SetNoiseEyeMode(eye, false));
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.noiseEyeMode, eye);
        EXPECT_EQ(Sim().Word(0x1410) & 0x0100, 0x0100);
    }
}

// The suite is instantiated for AlderEN alone.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackAlderENNoise, ::testing::Values(&ModelNamed("AlderEN")),
                         RowName<const Model*>);

// ---- Family one: failures ----------------------------------------------------------------------------

class ReadBackFailedRequests : public ReadBackRow {};

// The first half fails the common request, which is the one containing 0x9E: neither the active
// copy nor the caller's record moves. The second half fails only channel 0's request: the common
// fields reach the active copy, but no channel field, range, pending field or caller field
// changes.
TEST_P(ReadBackFailedRequests, LeaveWhatTheyMust) {
    // The common request unanswered: nothing changes.
    ModelHandle h = Start(true);
    PlainCommon(26.0);
    h.active->lineRate = 10.0;
    h.pending->lineRate = 11.0;
    // NoReplyAt returns a rule id. FaultFired reports how many times it triggered, and the
    // expected 1 shows the read stopped at that request.
    int rule = NoReplyAt(0x9E);
    Settings out;
    out.lineRate = 12.5;
    EXPECT_FALSE(h->GetActiveConfig(out, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(h.active->lineRate, 10.0);
    EXPECT_EQ(out.lineRate, 12.5);

    // The channel request unanswered: the common fields stay decoded, nothing else moves.
    SetChannelWord(0x206, 0, 5);
    h.active->txPattern[0] = PRBS23;
    h.active->amplitudeRange[0] = {1, 2, 3};
    rule = NoReplyAt(ztsim::ChannelRegisterAddress(0x200, 0), ztsim::BlockDirection::Read);
    EXPECT_FALSE(h->GetActiveConfig(out, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // BirchB is a family one model, so the failure leaves kStatusFailed, checked here as 1.
    EXPECT_EQ(*h.errorStatus, 1);
    // The common request was answered this time, so 26.0 from PlainCommon has already replaced the
    // 10.0 preset in the active copy.
    EXPECT_EQ(h.active->lineRate, 26.0);
    EXPECT_EQ(h.active->txPattern[0], PRBS23);
    // The preset range maximum 2 survives, so the ranges are not refreshed when a channel request
    // fails.
    EXPECT_EQ(h.active->amplitudeRange[0].maximum, 2);
    EXPECT_EQ(h.pending->lineRate, 11.0);
    EXPECT_EQ(out.lineRate, 12.5);
}

// The suite is instantiated for BirchB alone.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFailedRequests, ::testing::Values(&ModelNamed("BirchB")),
                         RowName<const Model*>);

// ---- Family two: all ones ----------------------------------------------------------------------------

class ReadBackFamilyTwoAllOnes : public ReadBackRow {};

// Erased memory with only the line rate written back checks each family two model's not-set
// decoding. Preset values in the active copy show which fields a model leaves unread and therefore
// keeps.
TEST_P(ReadBackFamilyTwoAllOnes, DecodeAsNotSet) {
    const Model& kind = Kind();
    ModelHandle h = Start();
    Sim().EraseAllMemory();
    Sim().WriteMemory(0x9E, DoubleRegisterBytes(26.5625));
    Settings& a = *h.active;
    a.fecLinkMask = 0x1234;
    a.modelFlags[3] = false;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        a.advancedAmplitude[ch].innerLevel = 77;
        a.txInvert[ch] = true;
        a.errorInsertionIndex[ch] = 9;
        a.noiseLevel[ch] = 5;
        a.noiseEnable[ch] = true;
    }
    const Settings out = Read(h);
    const ModelId m = kind.id;
    const bool spruce = m == ModelId::SpruceFX;
    EXPECT_EQ(out.eyeMode, NRZ);
    EXPECT_EQ(out.clockSource, IBERT_CLOCKSOURCE::INTERNAL);
    EXPECT_EQ(out.clockMode, IBERT_CLOCKMODE::REFCLK);
    // 26.5625 is at or above BirchE's 23.0 threshold, so the upper divider 340 applies; it is
    // below the 30.0 threshold of the others, which gives 170.
    const int32_t divider = m == ModelId::BirchE ? 340 : 170;  // 26.5625 against 23.0 or 30.0
    EXPECT_EQ(out.divider, divider);
    EXPECT_FALSE(out.fecEnabled);
    EXPECT_EQ(out.fecMode, FEC_DISABLED);
    EXPECT_EQ(out.fecLinkMask, 0x1234);
    // An all-ones mode word has bit 10 set, which AlderXF decodes as 21 taps. The other models
    // decode it as three taps.
    EXPECT_EQ(out.tapsMode, m == ModelId::AlderXF ? _21TAPS : _3TAPS);
    EXPECT_FALSE(out.grayCoding);
    EXPECT_FALSE(out.shallowLoopback);
    EXPECT_EQ(out.afeTrim, 0);
    EXPECT_FALSE(out.modelFlags[0]);
    EXPECT_EQ(out.noiseLineRate, 29.0);
    EXPECT_FALSE(out.noiseStatus);
    EXPECT_EQ(out.noiseEyeMode, NRZ);
    // Any bit, bit 0, or the whole word being 1 or 3.
    EXPECT_EQ(out.statusFlag, m != ModelId::AlderXF);
    // HazelEL, MapleELN and SpruceFX take model flags 1 and 3 from the erased status word, and
    // flag 2 from 0x1428. The others keep the false presets.
    const bool lowBits = m == ModelId::HazelEL || m == ModelId::MapleELN || spruce;
    EXPECT_EQ(out.modelFlags[1], lowBits);
    EXPECT_EQ(out.modelFlags[3], lowBits);
    EXPECT_EQ(out.modelFlags[2], lowBits);  // 0x1428 read where listed
    // Jitter: BirchE takes every register, HazelEL and MapleELN the PM enable alone.
    EXPECT_EQ(out.pmEnable, m == ModelId::BirchE || m == ModelId::HazelEL || m == ModelId::MapleELN);
    EXPECT_EQ(out.fmEnable, m == ModelId::BirchE);
    // The erased frequency pair 0xFFFFFFFF, divided by 1000 with the remainder dropped, gives
    // 4294967. The jitter rows show the same scaling: 0x80000000 gives 2147483 and 100000 gives
    // 100.
    EXPECT_EQ(out.pmFrequency, m == ModelId::BirchE ? 4294967u : 0u);
    // BirchE reads these from the instrument and Cedar is not checked; the other models report the
    // fixed 200, 200 and 0.
    if (m != ModelId::BirchE && m != ModelId::Cedar) {
        EXPECT_EQ(out.pmPhaseShift, 200);
        EXPECT_EQ(out.fmShift, 200);
        EXPECT_EQ(out.pmAmplitude, 0);
    }
    if (spruce) {
        EXPECT_EQ(out.inputFrequency, 65535.0);
        EXPECT_EQ(out.lineMode, 1);
    }
    // SpruceFX is checked over every record up to kMaxChannels, since its second channel request
    // covers channels 8 to 15 whatever its channel count.
    for (int ch = 0; ch < (spruce ? kMaxChannels : kind.channels); ++ch) {
        SCOPED_TRACE(ch);
        const AdvancedAmplitude& amp = out.advancedAmplitude[ch];
        EXPECT_EQ(amp.preEmphasis, -1);
        EXPECT_EQ(amp.mainTap, -1);
        EXPECT_EQ(amp.taps[6], -1);
        EXPECT_EQ(amp.innerLevel, spruce ? 77 : -1);  // not read there
        EXPECT_EQ(out.txInvert[ch], spruce);          // not set reads as not inverted
        // Tap 9 is read only where the model has it. SpruceFX and AlderXF find it all ones and
        // report -1, while the others leave it 0. Tap 20 is -1 only on AlderXF.
        EXPECT_EQ(amp.taps[9], spruce || m == ModelId::AlderXF ? -1 : 0);
        EXPECT_EQ(amp.taps[20], m == ModelId::AlderXF ? -1 : 0);
        EXPECT_EQ(out.errorInsertionOn[ch], !spruce);
        // SpruceFX's first eight channels report insertion mode 3 and keep the preset index 9. Its
        // last eight, like the other models, decode the erased insertion word as mode 7 and index
        // 255.
        EXPECT_EQ(out.errorInsertionMode[ch], spruce && ch < 8 ? 3 : 7);
        EXPECT_EQ(out.errorInsertionIndex[ch], spruce && ch < 8 ? 9 : 255);
        EXPECT_EQ(out.dspMode[ch], 0);
        EXPECT_EQ(out.userPattern[ch].firstWord, 0u);
        // CTLE reads -1 from all ones where it is read. BirchE and Cedar report 0.
        const bool ctle = m != ModelId::BirchE && m != ModelId::Cedar;
        EXPECT_EQ(out.ctle[ch], ctle ? -1 : 0);
        // Noise: cleared without a generator, kept where the list reads none, else read.
        if (m == ModelId::Cedar) {
            EXPECT_FALSE(out.noiseEnable[ch]);
            EXPECT_EQ(out.noiseLevel[ch], 0);
        } else if (spruce && ch < 8) {
            EXPECT_TRUE(out.noiseEnable[ch]);
            EXPECT_EQ(out.noiseLevel[ch], 5);
            EXPECT_EQ(out.txPrecoder[ch], -1);
        } else {
            EXPECT_EQ(out.noiseEnable[ch], !spruce);
            EXPECT_EQ(out.noiseLevel[ch], -1);
            EXPECT_EQ(out.noiseTxPattern[ch], PRBS31);
        }
    }
    // The read replaced the pending copy.
    EXPECT_EQ(h.pending->divider, divider);
}

// Runs on every family two model.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyTwoAllOnes, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

// ---- Family two: clocking and the mode register -------------------------------------------------------

struct TwoClockCase {
    const char* name;
    ModelId model;
    // Written to 0x1404, the clock-mode word.
    uint16_t clockWord;
    // 0x1400 is the clock source on Cedar only. HazelEL takes an external source from 0x1418, and
    // BirchE's row comment places its source at 0x1418 as well.
    uint16_t source1400, source1418;
    // Written to 0x140E and to 0x1426, the CleanCLK divider that HazelEL and MapleELN decode in
    // mode 6.
    uint16_t divider, cleanDivider;
    double rate;
    IBERT_CLOCKSOURCE source;
    IBERT_CLOCKMODE mode;
    // For example, HazelEL in mode 6 takes 0x21 from 0x1426, but an all-ones 0x1426 gives 128.
    // AlderXF in mode 6 gives 1. SpruceFX reads clock word 0 as REFCLK, which gives 340 at 53.125.
    int32_t expectedDivider;
};

using CS = IBERT_CLOCKSOURCE;
using CM = IBERT_CLOCKMODE;

const TwoClockCase kTwoClockCases[] = {
    // BirchE's clock source is where its setter writes it; 0x1400 is its jitter-on word.
    {"BirchE 0x1418 = 1", ModelId::BirchE, 0, 0, 1, 0x44, 0, 26.0, CS::EXTERNAL, CM::MONITORCLK_CH0toCH3, 0x44},
    {"BirchE 0x1418 not set", ModelId::BirchE, 0, 1, 0xFFFF, 0xFFFF, 0, 26.0, CS::INTERNAL, CM::MONITORCLK_CH0toCH3,
     128},
    {"BirchE mode 3", ModelId::BirchE, 3, 0, 0, 0x44, 0, 26.0, CS::INTERNAL, CM::MONITORCLK_CH4toCH7, 1},
    {"BirchE REFCLK at 23.0", ModelId::BirchE, 2, 0, 0, 0x44, 0, 23.0, CS::INTERNAL, CM::REFCLK, 340},
    {"Cedar from 0x1400", ModelId::Cedar, 3, 1, 0, 0x44, 0, 26.0, CS::EXTERNAL, CM::MONITORCLK_CH4toCH7, 0x44},
    {"HazelEL CleanCLK", ModelId::HazelEL, 6, 0, 1, 0x44, 0x21, 26.0, CS::EXTERNAL, CM::CleanCLK, 0x21},
    {"HazelEL CleanCLK not set", ModelId::HazelEL, 6, 0, 1, 0x44, 0xFFFF, 26.0, CS::EXTERNAL, CM::CleanCLK, 128},
    {"HazelEL REFCLK below 30.0", ModelId::HazelEL, 2, 0, 0, 0x44, 0, 29.99, CS::INTERNAL, CM::REFCLK, 170},
    {"MapleELN CleanCLK", ModelId::MapleELN, 6, 0, 0, 0x44, 0x21, 26.0, CS::INTERNAL, CM::CleanCLK, 0x21},
    {"MapleELN clock word 0", ModelId::MapleELN, 0, 0, 0, 0x44, 0, 26.0, CS::INTERNAL, CM::MONITORCLK_CH0toCH3, 0x44},
    // SpruceFX takes a clock word of 0 as REFCLK.
    {"SpruceFX clock word 0", ModelId::SpruceFX, 0, 0, 0, 0x44, 0, 53.125, CS::INTERNAL, CM::REFCLK, 340},
    {"AlderXF CleanCLK", ModelId::AlderXF, 6, 0, 0, 0x44, 0x21, 26.0, CS::INTERNAL, CM::CleanCLK, 1},
    {"AlderXF clock word not set", ModelId::AlderXF, 0xFFFF, 0, 0, 0x44, 0, 30.0, CS::INTERNAL, CM::REFCLK, 340},
};

class ReadBackFamilyTwoClock : public ReadBackRow {};

// Sets every clock-related word together so a single row shows which of the two source words and
// which of the two divider words the model consults.
TEST_P(ReadBackFamilyTwoClock, SourceDividersAndClockModes) {
    for (const TwoClockCase& c : kTwoClockCases) {
        if (c.model != Kind().id) continue;
        SCOPED_TRACE(c.name);
        ModelHandle h = Start();
        PlainCommon(c.rate);
        Sim().SetWord(0x1404, c.clockWord);
        Sim().SetWord(0x1400, c.source1400);
        Sim().SetWord(0x1418, c.source1418);
        Sim().SetWord(0x140E, c.divider);
        Sim().SetWord(0x1426, c.cleanDivider);
        const Settings out = Read(h);
        EXPECT_EQ(out.clockSource, c.source);
        EXPECT_EQ(out.clockMode, c.mode);
        EXPECT_EQ(out.divider, c.expectedDivider);
    }
}

// One instance per model named in kTwoClockCases.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyTwoClock, ::testing::ValuesIn(ModelRowsOf(kTwoClockCases)),
                         RowName<const Model*>);

struct TwoModeCase {
    const char* name;
    ModelId model;
    uint16_t mode;
    uint8_t fecByte;
    // Preset in the active copy; SpruceFX keeps it when bits 9 and 10 of the mode word are both
    // set.
    IBERT_TAPSMODE presetTaps;
    IBERT_TAPSMODE taps;
    bool fecEnabled;
    IBERT_FECMODE fecMode;
    // Model flag 0; only Cedar ties it to the taps bit.
    bool tapsFlag;
    bool loopback;
};

// The taps value SpruceFX decodes from bit 9 alone. It is written by cast because the expected
// value has no enumerator used in this file.
constexpr auto kFiveTaps = static_cast<IBERT_TAPSMODE>(5);

// The worked bits: 0x0200 is bit 9, 0x0400 bit 10, 0x0020 the FEC bit, 0x1000 loopback. On
// SpruceFX a valid FEC byte turns FEC on without the bit, bit 9 alone gives five taps, bit 10
// alone ten, both keep the preset, neither gives three. AlderXF gives 11 with neither bit and 21
// with bit 10.
const TwoModeCase kTwoModeCases[] = {
    {"Cedar: model flag 0 follows the taps bit", ModelId::Cedar, 0x1200, 0xFF, _3TAPS, _7TAPS, false, FEC_DISABLED,
     true, true},
    {"BirchE FEC on", ModelId::BirchE, 0x0020, 7, _3TAPS, _3TAPS, true, FEC_50G_KP1_TO_KP1, false, false},
    {"HazelEL FEC on, taps bit", ModelId::HazelEL, 0x0220, 7, _3TAPS, _7TAPS, true, FEC_50G_KP1_TO_KP1, false, false},
    {"MapleELN byte without the FEC bit", ModelId::MapleELN, 0x0000, 7, _3TAPS, _3TAPS, false, FEC_DISABLED, false,
     false},
    {"SpruceFX: the byte alone turns FEC on", ModelId::SpruceFX, 0x0000, 7, _3TAPS, _3TAPS, true, FEC_50G_KP1_TO_KP1,
     false, false},
    {"SpruceFX bit 9 alone", ModelId::SpruceFX, 0x0200, 0xFF, _3TAPS, kFiveTaps, false, FEC_DISABLED, false, false},
    {"SpruceFX bit 10 alone", ModelId::SpruceFX, 0x0400, 0xFF, _3TAPS, _10TAPS, false, FEC_DISABLED, false, false},
    {"SpruceFX both bits keep", ModelId::SpruceFX, 0x0600, 0xFF, _21TAPS, _21TAPS, false, FEC_DISABLED, false, false},
    {"SpruceFX neither", ModelId::SpruceFX, 0x1000, 0xFF, _21TAPS, _3TAPS, false, FEC_DISABLED, false, true},
    {"AlderXF neither bit", ModelId::AlderXF, 0x0000, 0xFF, _3TAPS, _11TAPS, false, FEC_DISABLED, false, false},
    {"AlderXF bit 10", ModelId::AlderXF, 0x0400, 0xFF, _3TAPS, _21TAPS, false, FEC_DISABLED, false, false},
};

class ReadBackFamilyTwoMode : public ReadBackRow {};

// Writes the mode word, FEC byte and link-mask word 0x0303, presets the taps mode, and reads once
// per row.
TEST_P(ReadBackFamilyTwoMode, RegisterAndFec) {
    for (const TwoModeCase& c : kTwoModeCases) {
        if (c.model != Kind().id) continue;
        SCOPED_TRACE(c.name);
        ModelHandle h = Start();
        PlainCommon(26.0);
        Sim().SetWord(0x1402, c.mode);
        Sim().WriteMemory(0x13005, {c.fecByte});
        Sim().SetWord(0x13006, 0x0303);
        h.active->tapsMode = c.presetTaps;
        const Settings out = Read(h);
        EXPECT_EQ(out.tapsMode, c.taps);
        EXPECT_EQ(out.fecEnabled, c.fecEnabled);
        EXPECT_EQ(out.fecMode, c.fecMode);
        EXPECT_EQ(out.modelFlags[0], c.tapsFlag);
        EXPECT_EQ(out.shallowLoopback, c.loopback);
        // The link mask is checked only for rows that decode FEC as enabled; those must carry the
        // 0x0303 read from 0x13006.
        if (c.fecEnabled) {
            EXPECT_EQ(out.fecLinkMask, 0x0303);
        }
    }
}

// One instance per model named in kTwoModeCases.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyTwoMode, ::testing::ValuesIn(ModelRowsOf(kTwoModeCases)),
                         RowName<const Model*>);

// ---- Family two: status and model flags, jitter, noise eye mode -----------------------------------------

struct StatusCase {
    ModelId model;
    uint16_t status;
    // The expected status flag and model flags 1 and 3. The active copy presets flag 1 false and
    // flag 3 true, so a kept flag shows as false and true respectively.
    bool statusFlag, flag1, flag3;
};

// AlderXF compares the whole status word: 1 sets the status flag, 2 sets flag 1, 3 sets both, and
// 0x0101 sets neither. BirchE reads 0x0006 as status set, while HazelEL puts the same word into
// flag 1 and keeps the status flag false.
const StatusCase kStatusCases[] = {
    {ModelId::HazelEL, 0x0006, false, true, true}, {ModelId::BirchE, 0x0006, true, false, true},
    {ModelId::Cedar, 0x0100, true, false, true},   {ModelId::MapleELN, 0x0105, true, false, true},
    {ModelId::SpruceFX, 0x0003, true, true, false},
    // AlderXF: the whole word; model flag 3 keeps what it held.
    {ModelId::AlderXF, 1, true, false, true},      {ModelId::AlderXF, 2, false, true, true},
    {ModelId::AlderXF, 3, true, true, true},       {ModelId::AlderXF, 0x0101, false, false, true},
};

class ReadBackFamilyTwoStatus : public ReadBackRow {};

// Clearing 0x1428 before each read checks that model flag 2 reads false on every family two row.
TEST_P(ReadBackFamilyTwoStatus, StatusRegister) {
    for (const StatusCase& c : kStatusCases) {
        if (c.model != Kind().id) continue;
        SCOPED_TRACE(c.status);
        ModelHandle h = Start();
        PlainCommon(26.0);
        Sim().SetWord(0x138A, c.status);
        Sim().SetWord(0x1428, 0);
        h.active->modelFlags[1] = false;
        h.active->modelFlags[3] = true;
        const Settings out = Read(h);
        EXPECT_EQ(out.statusFlag, c.statusFlag);
        EXPECT_EQ(out.modelFlags[1], c.flag1);
        EXPECT_EQ(out.modelFlags[3], c.flag3);
        EXPECT_FALSE(out.modelFlags[2]);
    }
}

// One instance per model named in kStatusCases.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyTwoStatus, ::testing::ValuesIn(ModelRowsOf(kStatusCases)),
                         RowName<const Model*>);

class ReadBackJitter : public ReadBackRow {};

// HazelEL reads only the PM enable, so the branch writes non-zero jitter words and still expects
// the fixed values. BirchE reads every jitter register, checked against one word each.
TEST_P(ReadBackJitter, FieldsAndTheNoiseEyeModeBit) {
    ModelHandle h = Start();
    PlainCommon(26.0);
    if (Kind().id == ModelId::HazelEL) {
        // Its jitter fields are fixed but for the PM enable.
        Sim().SetWord(0x2802, 0);
        Sim().SetWord(0x2808, 300);
        Sim().SetWord(0x281A, 1);
        h.active->pmEnable = true;
        const Settings out = Read(h);
        EXPECT_FALSE(out.pmEnable);
        EXPECT_FALSE(out.fmEnable);
        EXPECT_EQ(out.pmAmplitude, 0);
        EXPECT_EQ(out.pmPhaseShift, 200);
        EXPECT_EQ(out.fmShift, 200);
        return;
    }
    // PM enable, frequency (high word first), amplitude, phase, RJ enable, RJ amplitude; PRBS, data
    // pattern, data swing; FM enable, frequency, amplitude; FM shift; FM RJ enable, RJ amplitude.
    for (int address : {0x2802, 0x2804, 0x2806, 0x2808, 0x280A, 0x280C, 0x280E}) Sim().SetWord(address, 0);
    Sim().SetWord(0x2802, 1);
    // Frequencies are unsigned: 0x80000000 is 2147483648 before the division by 1000 that gives
    // the expected 2147483.
    Sim().SetWord(0x2804, 0x8000);  // bit 31 set: a frequency of 2147483.648 kHz, unsigned
    Sim().SetWord(0x2806, 0x0000);
    Sim().SetWord(0x2808, 300);
    Sim().SetWord(0x280A, 45);
    // An RJ enable word of 2 reads as enabled.
    Sim().SetWord(0x280C, 2);
    Sim().SetWord(0x280E, 12);
    Sim().SetWord(0x2894, 13);
    Sim().SetWord(0x2896, 14);
    Sim().SetWord(0x2898, 15);
    Sim().SetWord(0x281A, 0);
    // Together with 0x281E this forms 0x000186A0, which is 100000, and 100000 / 1000 gives the
    // fmFrequency of 100.
    Sim().SetWord(0x281C, 0x0001);
    Sim().SetWord(0x281E, 0x86A0);  // 100000: 100 kHz
    Sim().SetWord(0x2820, 16);
    Sim().SetWord(0x2826, 17);
    Sim().SetWord(0x282A, 1);
    Sim().SetWord(0x282C, 18);
    // The noise eye mode lies in bit 0, where its setter writes it; bit 8 is something else.
    Sim().SetWord(0x1410, 0x0100);
    const Settings out = Read(h);
    EXPECT_TRUE(out.pmEnable);
    EXPECT_EQ(out.pmFrequency, 2147483u);
    EXPECT_EQ(out.pmAmplitude, 300);
    EXPECT_EQ(out.pmPhaseShift, 45);
    EXPECT_TRUE(out.pmRjEnable);
    EXPECT_EQ(out.pmRjAmplitude, 12);
    EXPECT_EQ(out.pmPrbsAmplitude, 13);
    EXPECT_EQ(out.pmDataPattern, 14);
    EXPECT_EQ(out.pmDataSwing, 15);
    EXPECT_FALSE(out.fmEnable);
    EXPECT_EQ(out.fmFrequency, 100u);
    EXPECT_EQ(out.fmAmplitude, 16);
    EXPECT_EQ(out.fmShift, 17);
    EXPECT_TRUE(out.fmRjEnable);
    EXPECT_EQ(out.fmRjAmplitude, 18);
    EXPECT_EQ(out.noiseEyeMode, PAM4);
    // Setting bit 0 alone turns the same register into NRZ, so bit 0 decides in both directions.
    Sim().SetWord(0x1410, 0x0001);
    EXPECT_EQ(Read(h).noiseEyeMode, NRZ);
}

// Instantiated for BirchE and HazelEL, the two models whose jitter reading differs.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackJitter, ::testing::Values(&ModelNamed("BirchE"), &ModelNamed("HazelEL")),
                         RowName<const Model*>);

// ---- Family two: the FEC lane-mask write ------------------------------------------------------------------

struct LaneMaskCase {
    const char* name;
    ModelId model;
    // Written to 0x1402. Bit 0x0020 is the FEC bit, and bit 0 set (0x0021) selects NRZ.
    uint16_t mode;
    // Written to 0x13005; FEC byte 20 is the mode whose mask depends on the eye mode.
    uint8_t fecByte;
    // The single value expected at 0x13007.
    int written; // -1: no write
};

// Worked masks: mode 20 in PAM4 writes 0x01 and in NRZ 0x03. MapleELN's mode 0 writes 0xFF.
// SpruceFX writes 0xFF even without the FEC bit, because its FEC byte alone enables FEC. AlderXF,
// BirchE and Cedar never write.
const LaneMaskCase kLaneMaskCases[] = {
    // Mode 20 has one lane per link in PAM4 and two otherwise; the links sit eight lanes apart.
    {"HazelEL PAM4", ModelId::HazelEL, 0x0020, 20, 0x01},
    {"HazelEL NRZ", ModelId::HazelEL, 0x0021, 20, 0x03},
    {"HazelEL FEC off", ModelId::HazelEL, 0x0020, 0xFF, -1},
    {"HazelEL without the FEC bit", ModelId::HazelEL, 0x0000, 20, -1},
    {"MapleELN mode 0", ModelId::MapleELN, 0x0020, 0, 0xFF},
    {"SpruceFX without the FEC bit", ModelId::SpruceFX, 0x0000, 3, 0xFF},
    {"AlderXF never", ModelId::AlderXF, 0x0020, 3, -1},
    {"BirchE never", ModelId::BirchE, 0x0020, 3, -1},
    {"Cedar never", ModelId::Cedar, 0x0020, 3, -1},
};

class ReadBackLaneMask : public ReadBackRow {};

// Reads with the link-mask word at 0x00F0, then inspects the writes. A model that writes must send
// exactly one word, to 0x13007, as the second request, and the returned mask must still be the
// 0x00F0 it read.
TEST_P(ReadBackLaneMask, WrittenOnlyWithFecOn) {
    for (const LaneMaskCase& c : kLaneMaskCases) {
        if (c.model != Kind().id) continue;
        SCOPED_TRACE(c.name);
        ModelHandle h = Start();
        PlainCommon(26.0);
        Sim().SetWord(0x1402, c.mode);
        Sim().WriteMemory(0x13005, {c.fecByte});
        Sim().SetWord(0x13006, 0x00F0);
        const Settings out = Read(h);
        const auto writes = WrittenWords();
        if (c.written < 0) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        EXPECT_EQ(writes, (RegisterWords{{0x13007, static_cast<uint16_t>(c.written)}}));
        // Between the common request and the channel requests; the mask read stays.
        EXPECT_FALSE(Requests()[0].write);
        EXPECT_TRUE(Requests()[1].write);
        EXPECT_EQ(out.fecLinkMask, 0x00F0);
    }
    // HazelEL also checks a refused mask write. Read still requires a successful return and the
    // family two status, so the lost write fails neither.
    if (Kind().id == ModelId::HazelEL) {
        // A refused write does not fail the read.
        ModelHandle h = Start();
        PlainCommon(26.0);
        Sim().SetWord(0x1402, 0x0020);
        Sim().WriteMemory(0x13005, {20});
        const int rule = NoReplyAt(0x13007, ztsim::BlockDirection::Write);
        Read(h);
        EXPECT_EQ(Sim().FaultFired(rule), 1);
    }
}

// One instance per model named in kLaneMaskCases.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackLaneMask, ::testing::ValuesIn(ModelRowsOf(kLaneMaskCases)),
                         RowName<const Model*>);

// ---- Family two: channels --------------------------------------------------------------------------------

class ReadBackSpruceFXChannels : public ReadBackRow {};

// Channel 2 comes from the first list of eight and channel 10 from the second. Both get the same
// register values and presets, so each difference in the output comes from which list decoded the
// channel.
TEST_P(ReadBackSpruceFXChannels, TwoListsOfEightChannels) {
    ModelHandle h = Start();
    PlainCommon(26.0);
    for (int ch : {2, 10}) {
        SetChannelWords(0x20F, ch, {1, 2, 3, 4, 5, 6, 7});
        // Taps 7 to 9 come from 0x255 on, and 0xFFF6 reads as -10. Tap 10 is not read and keeps
        // the preset 11.
        SetChannelWords(0x255, ch, {8, 9, 0xFFF6});
        SetChannelWord(0x22A, ch, 0x0402);
        SetChannelWord(0x22B, ch, 0x8005);
        SetChannelWord(0x421, ch, 0xFFF0);
        SetChannelWord(0x41C, ch, 1);
        SetChannelWord(0x41D, ch, 4);
        // The first eight channels read these as tx precoder 1, rx precoder -1 from all ones, and
        // extended reach 3.
        SetChannelWords(0x267, ch, {1, 0xFFFF, 3});
        // 0xFFFE reads as CTLE -2 on channel 2.
        SetChannelWord(0x21A, ch, 0xFFFE);
    }
    for (int ch : {2, 10}) {
        h.active->errorInsertionIndex[ch] = 9;
        h.active->noiseLevel[ch] = 5;
        h.active->noiseTxPattern[ch] = LIN;
        h.active->txPrecoder[ch] = 7;
        h.active->advancedAmplitude[ch].taps[10] = 11;
    }
    const Settings out = Read(h);
    const AdvancedAmplitude& a2 = out.advancedAmplitude[2];
    EXPECT_EQ(std::vector<int32_t>(a2.taps, a2.taps + 11), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, -10, 11}));
    // Channels 0 to 7: mode 3, index kept, run bit never on, no noise, the precoders.
    EXPECT_EQ(out.errorInsertionMode[2], 3);
    EXPECT_EQ(out.errorInsertionIndex[2], 9);
    EXPECT_EQ(out.errorInsertionLimit[2], 5);
    EXPECT_FALSE(out.errorInsertionOn[2]);
    EXPECT_EQ(out.noiseLevel[2], 5);
    EXPECT_EQ(out.noiseTxPattern[2], LIN);
    EXPECT_EQ(out.txPrecoder[2], 1);
    EXPECT_EQ(out.rxPrecoder[2], -1);
    EXPECT_EQ(out.rxExtendedReach[2], 3);
    EXPECT_EQ(out.ctle[2], -2);
    // Channels 8 to 15: the insertion word, the noise level and pattern, the enable always off.
    EXPECT_EQ(out.errorInsertionMode[10], 2);
    EXPECT_EQ(out.errorInsertionIndex[10], 4);
    EXPECT_FALSE(out.errorInsertionOn[10]);
    EXPECT_EQ(out.noiseLevel[10], -16);
    EXPECT_FALSE(out.noiseEnable[10]);
    EXPECT_EQ(out.noiseTxPattern[10], PRBS23);
    EXPECT_EQ(out.txPrecoder[10], 7);
    EXPECT_EQ(out.advancedAmplitude[10].taps[9], -10);
}

// The suite is instantiated for SpruceFX alone.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackSpruceFXChannels, ::testing::Values(&ModelNamed("SpruceFX")),
                         RowName<const Model*>);

class ReadBackAlderXFChannels : public ReadBackRow {};

// Channel 3 holds four groups of four words for the double-length user pattern, an all-ones group
// among them. Its extra taps come from 0x255 on. The single-length pattern is preset to 77, which
// shows it is not read.
TEST_P(ReadBackAlderXFChannels, DoublePatternsAndTwentyOneTaps) {
    ModelHandle h = Start();
    PlainCommon(26.0);
    SetChannelWords(0x22C, 3, {0x0123, 0x4567, 0x89AB, 0xCDEF});
    SetChannelWords(0x230, 3, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    SetChannelWords(0x234, 3, {0, 0, 0, 0x0042});
    // Each group joins high word first, so the fourth value is 0x1111222233334444, while the
    // all-ones group reads as 0.
    SetChannelWords(0x238, 3, {0x1111, 0x2222, 0x3333, 0x4444});
    SetChannelWord(0x24C, 3, 0x015A);
    SetChannelWord(0x24D, 3, 0xFFFF);
    std::vector<uint16_t> more;
    for (int i = 0; i < 14; ++i) more.push_back(static_cast<uint16_t>(100 + i));
    // Fourteen words, 100 to 113, fill taps 7 to 20 in order, so tap 7 is 100 and tap 20 is 113.
    SetChannelWords(0x255, 3, more);
    h.active->userPattern[3].firstWord = 77;
    const Settings out = Read(h);
    const UserDefinedDoublePatternDefinition& d = out.userDoublePattern[3];
    EXPECT_EQ(DoublePatternValue(d, 0), 0x0123456789ABCDEFull);
    EXPECT_EQ(DoublePatternValue(d, 1), 0u);  // all ones
    EXPECT_EQ(DoublePatternValue(d, 2), 0x42u);
    EXPECT_EQ(DoublePatternValue(d, 3), 0x1111222233334444ull);
    EXPECT_EQ(d.firstByte, 0x5A);
    EXPECT_EQ(d.secondByte, 0);
    EXPECT_EQ(out.userPattern[3].firstWord, 77u);  // the single-length pattern is not read
    EXPECT_EQ(out.advancedAmplitude[3].taps[7], 100);
    EXPECT_EQ(out.advancedAmplitude[3].taps[20], 113);
}

INSTANTIATE_TEST_SUITE_P(Models, ReadBackAlderXFChannels, ::testing::Values(&ModelNamed("AlderXF")),
                         RowName<const Model*>);

class ReadBackHazelELChannels : public ReadBackRow {};

// HazelEL needs two channel requests. Only the second, starting at channel 8, is failed, so
// channels 0 to 7 and the common fields reach the active copy while channel 12 keeps its preset.
TEST_P(ReadBackHazelELChannels, SecondChannelRequestFailing) {
    ModelHandle h = Start();
    PlainCommon(26.0);
    SetChannelWord(0x206, 3, 5);
    SetChannelWord(0x206, 12, 5);
    SetChannelWord(0x21A, 12, 0xFFFF);
    h.active->txPattern[12] = PRBS23;
    h.pending->lineRate = 11.0;
    const int rule = NoReplyAt(ztsim::ChannelRegisterAddress(0x200, 8), ztsim::BlockDirection::Read);
    Settings out;
    out.lineRate = 12.5;
    EXPECT_FALSE(h->GetActiveConfig(out, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // Family two leaves the error status untouched even when the read fails.
    EXPECT_EQ(*h.errorStatus, kEarlier);
    EXPECT_EQ(h.active->lineRate, 26.0);
    EXPECT_EQ(h.active->txPattern[3], PRBS31);   // the first eight stay decoded
    EXPECT_EQ(h.active->txPattern[12], PRBS23);
    EXPECT_EQ(h.pending->lineRate, 11.0);
    EXPECT_EQ(out.lineRate, 12.5);

    // Once the fault is cleared, the full read succeeds and channel 12 decodes as well. Its
    // all-ones CTLE word gives -1.
    Sim().ClearFaults();
    out = Read(h);
    EXPECT_EQ(out.txPattern[12], PRBS31);
    EXPECT_EQ(out.ctle[12], -1);
}

// The suite is instantiated for HazelEL alone.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackHazelELChannels, ::testing::Values(&ModelNamed("HazelEL")),
                         RowName<const Model*>);

class ReadBackFamilyTwoStatusAlone : public ReadBackRow {};

// Family two keeps kEarlier on every path. Without board information, both forced and unforced
// reads are refused without traffic. With it, a failed common request fails the forced read, while
// the unforced read still serves the stored copy.
TEST_P(ReadBackFamilyTwoStatusAlone, LeftAloneOnEveryPath) {
    ModelHandle h = Start(false, false);
    Settings out;
    EXPECT_FALSE(h->GetActiveConfig(out, true));  // no board information yet
    EXPECT_FALSE(h->GetActiveConfig(out, false));
    EXPECT_TRUE(Sim().Log().empty());
    h->GetBoardInformation();
    *h.errorStatus = kEarlier;
    Sim().ClearLog();
    NoReplyAt(0x9E, ztsim::BlockDirection::Read);
    EXPECT_FALSE(h->GetActiveConfig(out, true));
    EXPECT_TRUE(h->GetActiveConfig(out, false));
    EXPECT_EQ(*h.errorStatus, kEarlier);
}

// Runs on every family two model.
INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyTwoStatusAlone, ::testing::ValuesIn(ModelRows(Family::Two)),
                         RowName<const Model*>);

// ---- Family three ------------------------------------------------------------------------------------

class ReadBackFamilyThreeAllOnes : public ReadBackRow {};

// Erased memory with the line rate written back again, for MapleEN and AlderXEN. At 26.5625 the
// divider is 170, below the 30.0 threshold that the field table exercises.
TEST_P(ReadBackFamilyThreeAllOnes, DecodeAsNotSet) {
    const ModelId id = Kind().id;
    ModelHandle h = Start();
    Sim().EraseAllMemory();
    SetRate(26.5625);
    // The preset true must read back false, so the erased FM enable is decoded rather than kept.
    h.active->fmEnable = true;
    const Settings out = Read(h);
    EXPECT_EQ(out.eyeMode, NRZ);
    EXPECT_FALSE(out.grayCoding);
    EXPECT_FALSE(out.fecEnabled);
    EXPECT_EQ(out.fecMode, FEC_DISABLED);
    EXPECT_EQ(out.tapsMode, _3TAPS);
    EXPECT_FALSE(out.shallowLoopback);
    EXPECT_EQ(out.clockSource, IBERT_CLOCKSOURCE::INTERNAL);
    EXPECT_EQ(out.clockMode, IBERT_CLOCKMODE::REFCLK);
    EXPECT_EQ(out.divider, 170);
    EXPECT_EQ(out.noiseLineRate, 29.0);
    // A status byte of 0xFF: any bit for MapleEN, exactly 1 for AlderXEN.
    EXPECT_EQ(out.noiseStatus, id == kMaple);
    EXPECT_EQ(out.pmPhaseShift, 200);
    EXPECT_EQ(out.fmShift, 200);
    EXPECT_FALSE(out.fmEnable);
    for (int c = 0; c < Kind().channels; ++c) {
        EXPECT_EQ(out.userPattern[c].firstWord, 0u);
        EXPECT_EQ(out.userPattern[c].secondWord, 0u);
        EXPECT_EQ(out.userPattern[c].firstByte, 0);
        EXPECT_EQ(out.dspMode[c], 0);
        EXPECT_FALSE(out.txInvert[c]);
        // An erased insertion word reads as running, as in family one.
        EXPECT_TRUE(out.errorInsertionOn[c]);
    }
    // The pending copy is the record as read.
    EXPECT_EQ(h.pending->divider, 170);
    EXPECT_EQ(h.pending->noiseStatus, out.noiseStatus);
}

INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyThreeAllOnes, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

class ReadBackFamilyThreeFields : public ReadBackRow {};

// Each case starts a fresh model from the same zeroed baseline, then changes only the registers it
// names. Each check therefore isolates one decoding rule and receives the row's id for the
// expectations that differ by model.
TEST_P(ReadBackFamilyThreeFields, DecodesEachField) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void(ModelId, const Settings&)> check;
    };
    // Builds a setter closure for cases that write one word. It captures this so that each closure
    // reaches the running test's simulator.
    const auto word = [this](int address, uint16_t value) {
        return [this, address, value] { Sim().SetWord(address, value); };
    };
    // Worked values: 0x1229 reads as NRZ, Gray, loopback and seven taps. 0x050F gives index 5 and
    // mode 7, and 0x8012 gives limit 0x12 with the run bit. Noise level 0xFFFE is -2 and noise
    // code 7 is PRBS31. The four pattern words join to 0x0102030405060708, and 0x1234 gives
    // secondByte 0x34.
    const Case cases[] = {
        {"divider register not set in clock mode 0",
         [this] {
             Sim().SetWord(0x1404, 0);
             Sim().SetWord(0x140E, 0xFFFF);
             Sim().WriteMemory(0x13005, {0x03});
         },
         [](ModelId, const Settings& s) { EXPECT_EQ(s.divider, 128); }},
        {"divider register in clock mode 0",
         [this] {
             Sim().SetWord(0x1404, 0);
             Sim().SetWord(0x140E, 16);
         },
         [](ModelId, const Settings& s) { EXPECT_EQ(s.divider, 16); }},
        {"reference clock at the threshold", [this] { SetRate(30.0); },
         [](ModelId, const Settings& s) { EXPECT_EQ(s.divider, 340); }},
        {"clock mode 3", word(0x1404, 3), [](ModelId, const Settings& s) { EXPECT_EQ(s.divider, 1); }},
        {"noise rate not a number", [this] { Sim().WriteMemory(0xBA, DoubleRegisterBytes(std::nan(""))); },
         [](ModelId, const Settings& s) { EXPECT_EQ(s.noiseLineRate, 29.0); }},
        {"noise status byte 2", [this] { Sim().WriteMemory(0xC2, {2}); },
         [](ModelId id, const Settings& s) { EXPECT_EQ(s.noiseStatus, id == kMaple); }},
        {"noise status byte 1", [this] { Sim().WriteMemory(0xC2, {1}); },
         [](ModelId, const Settings& s) { EXPECT_TRUE(s.noiseStatus); }},
        {"external clock source", word(0x1418, 1),
         [](ModelId, const Settings& s) { EXPECT_EQ(s.clockSource, IBERT_CLOCKSOURCE::EXTERNAL); }},
        {"clock source not set", word(0x1418, 0xFFFF),
         [](ModelId, const Settings& s) { EXPECT_EQ(s.clockSource, IBERT_CLOCKSOURCE::INTERNAL); }},
        // 0x1400 is the jitter enable: running jitter is not an external clock.
        {"jitter running", word(0x1400, 1),
         [](ModelId, const Settings& s) { EXPECT_EQ(s.clockSource, IBERT_CLOCKSOURCE::INTERNAL); }},
        {"status word 3 and the AlderXEN flag word",
         [this] {
             Sim().SetWord(0x138A, 3);
             Sim().SetWord(0x1428, 1);
         },
         [](ModelId id, const Settings& s) {
             EXPECT_TRUE(s.statusFlag);
             EXPECT_TRUE(s.modelFlags[1]);
             EXPECT_EQ(s.modelFlags[2], id == kAlder);
         }},
        {"mode register", word(0x1402, 0x1229),
         [](ModelId, const Settings& s) {
             EXPECT_EQ(s.eyeMode, NRZ);
             EXPECT_TRUE(s.grayCoding);
             EXPECT_TRUE(s.shallowLoopback);
             EXPECT_EQ(s.tapsMode, _7TAPS);
         }},
        {"inversion 0, all ones and 1",
         [this] {
             SetChannelWord(0x20A, 0, 0);
             SetChannelWord(0x20A, 1, 0xFFFF);
             SetChannelWord(0x20A, 2, 1);
             SetChannelWord(0x20B, 2, 1);
         },
         [](ModelId, const Settings& s) {
             EXPECT_FALSE(s.txInvert[0]);
             EXPECT_FALSE(s.txInvert[1]);
             EXPECT_TRUE(s.txInvert[2]);
             EXPECT_TRUE(s.rxInvert[2]);
         }},
        {"error insertion, noise and user pattern of channel 1",
         [this] {
             SetChannelWord(0x22A, 1, 0x050F);
             SetChannelWord(0x22B, 1, 0x8012);
             SetChannelWords(0x41C, 1, {1, 7});
             SetChannelWord(0x421, 1, 0xFFFE);
             SetChannelWords(0x22C, 1, {0x0102, 0x0304, 0x0506, 0x0708});
             SetChannelWord(0x24D, 1, 0x1234);
         },
         [](ModelId, const Settings& s) {
             EXPECT_EQ(s.errorInsertionIndex[1], 5);
             EXPECT_EQ(s.errorInsertionMode[1], 7);
             EXPECT_EQ(s.errorInsertionLimit[1], 0x12);
             EXPECT_TRUE(s.errorInsertionOn[1]);
             EXPECT_TRUE(s.noiseEnable[1]);
             EXPECT_EQ(s.noiseTxPattern[1], PRBS31);  // code 7
             EXPECT_EQ(s.noiseLevel[1], -2);
             EXPECT_EQ(s.userPattern[1].firstWord, 0x0102030405060708u);
             EXPECT_EQ(s.userPattern[1].secondByte, 0x34);
         }},
    };
    const ModelId id = Kind().id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start();
        PlainCommon(26.5625);
        // Zeroing the channel words a case may touch gives every case the same starting point. The
        // eight words from 0x22C cover both user-pattern words.
        for (int ch = 0; ch < Kind().channels; ++ch) {
            for (int reg : {0x20A, 0x20B, 0x22A, 0x22B, 0x41C, 0x41D, 0x421, 0x24C, 0x24D}) {
                SetChannelWord(reg, ch, 0);
            }
            SetChannelWords(0x22C, ch, std::vector<uint16_t>(8, 0));
        }
        Sim().SetWord(0x1402, 0);
        // A noise rate of 29.5 differs from the 29.0 default, so the NaN case shows the fallback.
        // Clearing the status byte and 0x1428 keeps the flag cases clear until they set them.
        Sim().WriteMemory(0xBA, DoubleRegisterBytes(29.5));
        Sim().WriteMemory(0xC2, {0});
        Sim().SetWord(0x1428, 0);
        c.set();
        c.check(id, Read(h));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ReadBackFamilyThreeFields, ::testing::ValuesIn(ModelRows(Family::Three)),
                         RowName<const Model*>);

} // namespace

// ---- Through the exported functions ------------------------------------------------------------------

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest;

// A fixture for the exported functions, which drive a model through an instance rather than a
// handle.
class ReadBackInstance : public InstanceTest {};

// The instance initialisation reads the configuration back and sets the noise eye mode to NRZ only
// when the read-back says otherwise: once set, a second initialisation leaves it alone.
TEST_F(ReadBackInstance, InitialisationSetsTheNoiseEyeModeOnce) {
    ztsim::Profile profile;
    profile.boardId = 8113;
    profile.firmwareVersion = 0x000104;
    // The profile sets the board, firmware version and noise generator capability word;
    // initialisation then reaches the noise eye mode below.
    profile.capabilityWords[FWOPT_NOISE_GENERATOR] = 1;
    Restart(profile);
    // With bit 0 of 0x1410 clear the read-back reports PAM4, so the first initialisation calls
    // SetNoiseEyeMode. That leaves 0x0101: bit 0 set and bit 8 untouched.
    Sim().SetWord(0x1410, 0x0100);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    InstanceParams params{};
    // Searches the logged messages for the setter's start line; clearing logs_ before each
    // initialisation limits the search to that call.
    const auto setsNoise = [this] {
        const auto messages = logs_.Messages();
        return std::find(messages.begin(), messages.end(), "SetNoiseEyeMode started") != messages.end();
    };
    logs_.Clear();
    ASSERT_EQ(ztbertmgr_initializeInstance(instance_, params), BERTMGR_SUCCESS);
    EXPECT_TRUE(setsNoise());
    EXPECT_EQ(Sim().Word(0x1410), 0x0101);

    logs_.Clear();
    // The second initialisation reads NRZ back, so it makes no setter call. The exported read then
    // confirms the NRZ that the first call left.
    ASSERT_EQ(ztbertmgr_initializeInstance(instance_, params), BERTMGR_SUCCESS);
    EXPECT_FALSE(setsNoise());
    ::ConfigurationSettings host{};
    ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
    EXPECT_EQ(host.noiseEyeMode, BERTMGR_SIGMODULATION_NRZ);
}

class ExportedReadBack : public InstanceTest, public ::testing::WithParamInterface<const Model*> {};

// The exported read-back reaches the model: the host's record carries what the instrument holds,
// and the stored copy is served without a request.
TEST_P(ExportedReadBack, ReachesTheModel) {
    const Model& kind = *GetParam();
    // Family three instances open from their own profile with readyAfterReads set to 1; the other
    // families open from board and channel count.
    if (kind.family == Family::Three) {
        ztsim::Profile profile = ztsim::FamilyThreeProfile(kind.board);
        profile.readyAfterReads = 1;
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(profile));
    } else {
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(kind.board, kind.channels));
    }
    const int last = kind.channels - 1;
    Sim().WriteMemory(0x9E, DoubleRegisterBytes(53.125));
    Sim().SetWord(ztsim::ChannelRegisterAddress(0x400, last), 431);
    ::ConfigurationSettings host{};
    ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
    EXPECT_EQ(host.lineRate, 53.125);
    EXPECT_EQ(host.amplitude[last], 431);
    Sim().ClearLog();
    ::ConfigurationSettings stored{};
    ASSERT_EQ(ztbertmgr_getActiveConfig(instance_, &stored), BERTMGR_SUCCESS);
    EXPECT_EQ(stored.lineRate, 53.125);
    EXPECT_EQ(stored.amplitude[last], 431);
    EXPECT_TRUE(Sim().Log().empty());
}

// Runs on every model.
INSTANTIATE_TEST_SUITE_P(Models, ExportedReadBack, ::testing::ValuesIn(ModelRows()), RowName<const Model*>);

} // namespace

// ---- Family three through the exported functions: initialise, read back, reset, amplitude ----

namespace {

class FamilyThreeExports : public zttest::InstanceTest {};

// For both family three models: the exported read-back decodes rate and clock source. The default
// reset restores 26.5625 and writes 80 to the last channel's 0x207. The amplitude setter then
// accepts 450 and refuses 451 against the calibrated range, leaving 450 in place.
TEST_F(FamilyThreeExports, InitialiseReadBackResetAndAmplitude) {
    for (ModelId id : {kMaple, kAlder}) {
        const Model& kind = ModelOf(id);
        SCOPED_TRACE(kind.name);
        ztsim::Profile profile = ztsim::FamilyThreeProfile(kind.board);
        profile.readyAfterReads = 1;
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(profile));

        Sim().WriteMemory(0x9E, DoubleRegisterBytes(53.125));
        // A 0x1418 word of 1 reads as the external clock source on family three.
        Sim().SetWord(0x1418, 1);
        ::ConfigurationSettings host{};
        ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
        EXPECT_EQ(host.lineRate, 53.125);
        EXPECT_EQ(host.clockSource, BERTMGR_CLOCKSOURCE_EXTERNAL);

        ASSERT_EQ(ztbertmgr_ResetConfigToDefault(instance_, false), BERTMGR_SUCCESS);
        ASSERT_EQ(ztbertmgr_getActiveConfig(instance_, &host), BERTMGR_SUCCESS);
        EXPECT_EQ(host.lineRate, 26.5625);
        // After the reset only MapleEN reports channel 0's transmitter enabled.
        EXPECT_EQ(host.txEnable[0], id == kMaple);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x207, kind.channels - 1)), 80);

        // A calibration of 200 to 450 in mode 1 (the default rate is below the threshold).
        ModelView m(*Record().device, id);
        // AlderXEN's reset leaves seven taps, where no amplitude is taken (status 8).
        if (id == kAlder) {
            EXPECT_NE(ztbertmgr_setAmplitude(instance_, 1, 300, true), BERTMGR_SUCCESS);
            EXPECT_EQ(m.self->errorStatus, kStatusNotSupported);
        }
        // The taps mode and calibration are set directly in the model through ModelView, so the
        // amplitude check depends on no calibration exchange.
        m.self->activeConfig.tapsMode = _3TAPS;
        m.self->calibrationLoaded = true;
        m.self->calibrationValid = true;
        m.self->calibrationCoefficients[1][1][4] = 200.0;
        m.self->calibrationCoefficients[1][1][5] = 450.0;
        EXPECT_EQ(ztbertmgr_setAmplitude(instance_, 1, 450, true), BERTMGR_SUCCESS);
        EXPECT_EQ(m.self->activeConfig.amplitude[1], 450);
        // 451 lies one above the coefficient-5 maximum of 450, so it is refused and the stored
        // amplitude stays 450.
        EXPECT_NE(ztbertmgr_setAmplitude(instance_, 1, 451, true), BERTMGR_SUCCESS);
        EXPECT_EQ(m.self->activeConfig.amplitude[1], 450);
        // Each pass closes the instance, so the next model opens on a fresh connection.
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

} // namespace
