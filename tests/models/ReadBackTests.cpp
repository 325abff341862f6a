// Configuration read-back of the Si5346 models: the two requests each model sends, how every field
// is decoded from the instrument's registers (not-set values included), the model differences,
// the amplitude ranges and what a failed request leaves behind.

#include "tests/models/ConfigurationFixture.h"
#include "core/FWOptions.h"
#include "models/operations/ReadBackDecoder.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using Settings = ZT::BertAcquisitionManager::ConfigurationSettings;
using namespace zttest;

// A model whose calibration caches the test fills: mode t of channel c spans 100t .. 100t + 50 + c,
// so the range a read-back stores names the mode it asked for.
template <typename Model>
class CalibratedModel : public OpenModel<Model> {
public:
    // Coefficient slots 4 and 5 of each channel and mode become the range minimum and maximum the
    // read-back stores. For example, channel 2 in mode 3 spans 300 .. 352, and channel 0 in mode 0
    // spans 0 .. 50.
    explicit CalibratedModel(ztconnection* connection) : OpenModel<Model>(connection) {
        // Both flags are set, so the cache counts as loaded and valid without any calibration
        // read.
        this->calibrationLoaded = true;
        this->calibrationValid = true;
        for (int c = 0; c < kMaxChannels; ++c) {
            for (int t = 0; t < kCalibrationModes; ++t) {
                this->calibrationCoefficients[c][t][4] = 100.0 * t;
                this->calibrationCoefficients[c][t][5] = 100.0 * t + 50 + c;
            }
        }
    }
};

template <typename Model>
ModelHandle OpenCalibrated(ztconnection* connection) {
    // Wraps the calibrated subclass in the same handle type the ordinary open functions return, so
    // tests use either one alike.
    return HandleOf(std::make_unique<CalibratedModel<Model>>(connection));
}

ModelHandle OpenCalibratedModel(ModelId model, ztconnection* connection) {
    // Maps the runtime model id to a tag whose type member is the concrete model class, so the
    // template builds the calibrated subclass for that exact model.
    return zttest::VisitModelClass(
        model, [&](auto tag) { return OpenCalibrated<typename decltype(tag)::type>(connection); });
}

class ReadBack : public ConfigurationTest {
protected:
    // A model on its board, with its board information read (the read-back's precondition).
    ModelHandle Start(ModelId model, bool calibrated = false) {
        // The family-one entry gives the board and channel count the simulator must present, and
        // the ordinary open function used when no calibration is wanted.
        const FamilyOneModel& kind = FamilyOne(model);
        Restart(BoardProfile(kind.board, kind.channels));
        // A calibrated model takes its amplitude ranges from the cache filled above; otherwise the
        // plain model is opened.
        ModelHandle h = calibrated ? OpenCalibratedModel(model, Connection()) : kind.open(Connection());
        // GetActiveConfig refuses to run without the board information, as the failure tests show,
        // so every read-back test reads it first.
        h->GetBoardInformation();
        // Clearing the log drops the board-information traffic, so later checks of request sizes
        // and log length see only the read-back's own requests.
        Sim().ClearLog();
        return h;
    }
};

// ---- The requests ------------------------------------------------------------------------------------

struct SizeCase {
    ModelId model;
    // Bytes of the first request, which reads the registers all channels share.
    int common;
    // Bytes of one channel's record; the second request carries it once per channel.
    int perChannel;
};

TEST_F(ReadBack, TwoRequestsOfEachModelsSize) {
    const SizeCase cases[] = {
        {ModelId::AlderB, 33, 68},  // with its CDR words after the status word
        {ModelId::AlderD, 27, 66},  {ModelId::AlderE, 29, 66}, {ModelId::AlderEN, 40, 92},
        {ModelId::BirchB, 34, 68},  {ModelId::MapleD, 27, 66}, {ModelId::MapleE, 29, 66},
    };
    for (const SizeCase& c : cases) {
        const FamilyOneModel& kind = FamilyOne(c.model);
        SCOPED_TRACE(kind.name);
        ModelHandle h = Start(c.model);
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        // The second request covers all channels at once, so its size is the per-channel size
        // times the model's channel count.
        EXPECT_EQ(ReadSizes(), (std::vector<int>{c.common, c.perChannel * kind.channels}));
        EXPECT_EQ(Requests().size(), 2u);
        // The lists the decoder reads by give the same sizes.
        int listed = 0;
        // Summing the decoder's block lists must give the sizes actually sent; a block added to
        // one but not the other would shift every later field in the reply.
        for (const ReadBlock& b : CommonReadList(c.model)) listed += b.bytes;
        EXPECT_EQ(listed, c.common);
        listed = 0;
        for (const ReadBlock& b : ChannelReadList(c.model)) listed += b.bytes;
        EXPECT_EQ(listed, c.perChannel);
    }
}

// ReplyLayout maps a register address to its byte in a reply built from consecutive blocks, and
// returns null when the field does not lie wholly inside one block.
TEST(ReadBackLayout, FindsFieldsInsideTheirBlocksOnly) {
    // Block sizes are in bytes, and the second argument is the bytes per address step, here 1, so
    // the size is 8 + 16 + 1 = 25.
    const ReplyLayout common({{0x9E, 8}, {0x1400, 16}, {0x13005, 1}}, 1);
    unsigned char reply[25] = {};
    EXPECT_EQ(common.Size(), 25);
    // The 8 bytes of the first block, then 0x140E − 0x1400 = 14 more bytes, give offset 22.
    EXPECT_EQ(common.At(reply, 0x140E, 2), reply + 22);
    EXPECT_EQ(common.At(reply, 0x13005, 1), reply + 24);
    // The block at 0x13005 holds one byte, so a two-byte field starting there overruns it.
    EXPECT_EQ(common.At(reply, 0x13005, 2), nullptr);  // beyond the block
    // The 16-byte block at 0x1400 ends at 0x140F, so 0x1410 lies in no block.
    EXPECT_EQ(common.At(reply, 0x1410, 2), nullptr);   // not read
    // With 2 bytes per address step, the 14-byte block from 0x20F covers the seven addresses 0x20F
    // .. 0x215.
    const ReplyLayout channel({{0x200, 2}, {0x20F, 14}, {0x22A, 2}}, 2);
    // The 2 bytes of block 0x200 come first, then (0x215 − 0x20F) × 2 = 12 bytes.
    EXPECT_EQ(channel.At(reply, 0x215, 2), reply + 2 + 12);
    // 2 + 14 bytes precede the block at 0x22A.
    EXPECT_EQ(channel.At(reply, 0x22A, 2), reply + 16);
    // 0x216 is one address past the last address of the 0x20F block.
    EXPECT_FALSE(channel.Covers(0x216, 2));
}

// ---- All ones ----------------------------------------------------------------------------------------

struct OnesCase {
    ModelId model;
    // The rate the simulator reports; it also picks the REFCLK divider when the clock and divider
    // words are not set.
    double rate;
    IBERT_CLOCKMODE clockMode;
    int32_t divider;
};

TEST_F(ReadBack, RegistersAllOnesDecodeAsNotSet) {
    const OnesCase cases[] = {
        {ModelId::AlderB, 26.5625, IBERT_CLOCKMODE::REFCLK, 340},
        {ModelId::AlderD, 26.5625, IBERT_CLOCKMODE::REFCLK, 165},
        {ModelId::AlderE, 26.5625, IBERT_CLOCKMODE::REFCLK, 170},
        {ModelId::AlderEN, 53.125, IBERT_CLOCKMODE::REFCLK, 340},
        {ModelId::BirchB, 10.3125, IBERT_CLOCKMODE::REFCLK, 170},
        {ModelId::MapleD, 10.3125, IBERT_CLOCKMODE::REFCLK, 66},
        {ModelId::MapleD, 26.5625, IBERT_CLOCKMODE::REFCLK, 165},
        {ModelId::MapleE, 53.125, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3, 128},
    };
    for (const OnesCase& c : cases) {
        const FamilyOneModel& kind = FamilyOne(c.model);
        SCOPED_TRACE(::testing::Message() << kind.name << " at " << c.rate);
        ModelHandle h = Start(c.model);
        // After the erase every register reads as all ones, the not-set pattern each field below
        // must recognise.
        Sim().EraseAllMemory();
        // The rate is set after the erase, which would otherwise overwrite it; the expected
        // dividers depend on it.
        SetRate(c.rate);
        // These presets separate kept fields from decoded ones. statusFlag is replaced where the
        // model reads the status word. fecLinkMask survives because FEC decodes as off. pmEnable
        // survives on AlderB only.
        h.active->statusFlag = false;
        h.active->fecLinkMask = 0x1234;
        h.active->pmEnable = true;
        h.pending->txPattern[0] = PRBS31;
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));

        EXPECT_EQ(out.lineRate, c.rate);
        EXPECT_EQ(out.eyeMode, NRZ);
        EXPECT_EQ(out.clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(out.clockMode, c.clockMode);
        // With the words all ones, REFCLK dividers come from the rate thresholds the divider test
        // traces. AlderB at 26.5625 is at least 23.0 and gets 340; MapleD at 10.3125 is below 23.0
        // and gets 66. On MapleE an all-ones divider word gives 128.
        EXPECT_EQ(out.divider, c.divider);
        EXPECT_FALSE(out.fecEnabled);
        EXPECT_EQ(out.fecMode, FEC_DISABLED);
        EXPECT_EQ(out.fecPattern, FEC_Disabled);
        // FEC decodes as disabled, and the link mask is replaced only when FEC is enabled, as the
        // mode test shows, so the preset stays.
        EXPECT_EQ(out.fecLinkMask, 0x1234);
        EXPECT_EQ(out.tapsMode, _3TAPS);
        EXPECT_FALSE(out.grayCoding);
        EXPECT_EQ(out.afeTrim, 0);
        EXPECT_FALSE(out.shallowLoopback);
        // AlderD and MapleD do not read the status word and keep the false preset; the other
        // models decode the all-ones word as set.
        const bool readsStatus = c.model != ModelId::AlderD && c.model != ModelId::MapleD;
        EXPECT_EQ(out.statusFlag, readsStatus);
        EXPECT_EQ(out.pmEnable, c.model == ModelId::AlderB);  // kept on AlderB only
        EXPECT_EQ(out.noiseLineRate, 29.0);  // AlderEN: a NaN image; the others: no generator
        EXPECT_FALSE(out.noiseStatus);
        EXPECT_EQ(out.noiseEyeMode, NRZ);
        for (int ch = 0; ch < kind.channels; ++ch) {
            SCOPED_TRACE(ch);
            const AdvancedAmplitude& amp = out.advancedAmplitude[ch];
            // Signed 16-bit words of all ones read as −1, the same sign extension that turns
            // 0xFFFB into −5 in the channel test.
            EXPECT_EQ(amp.preEmphasis, -1);
            EXPECT_EQ(amp.postEmphasis, -1);
            EXPECT_EQ(amp.mainTap, -1);
            EXPECT_EQ(amp.innerLevel, -1);
            EXPECT_EQ(amp.outterLevel, -1);
            EXPECT_EQ(amp.taps[6], -1);
            // The scaling level, and the amplitude below, keep the raw unsigned 0xFFFF.
            EXPECT_EQ(amp.scalingLevel, 0xFFFF);
            // An all-ones pattern code decodes to PRBS7 for both generator and checker on every
            // model listed here.
            EXPECT_EQ(out.txPattern[ch], PRBS7);
            EXPECT_EQ(out.rxPattern[ch], PRBS7);
            EXPECT_FALSE(out.txInvert[ch]);
            EXPECT_FALSE(out.rxInvert[ch]);
            EXPECT_TRUE(out.txEnable[ch]);
            EXPECT_TRUE(out.rxEnable[ch]);
            EXPECT_EQ(out.dspMode[ch], 0);
            EXPECT_EQ(out.amplitude[ch], 0xFFFF);
            // All-ones user pattern words give zero, as the channel test also shows for the second
            // word.
            EXPECT_EQ(out.userPattern[ch].firstWord, 0u);
            EXPECT_EQ(out.userPattern[ch].secondByte, 0);
            // The error-insertion words are split into a bit and bytes. All ones gives the on bit,
            // index 255, mode 7 and limit 255; the channel test traces the layout with distinct
            // values.
            EXPECT_TRUE(out.errorInsertionOn[ch]);
            EXPECT_EQ(out.errorInsertionIndex[ch], 255);
            EXPECT_EQ(out.errorInsertionMode[ch], 7);
            EXPECT_EQ(out.errorInsertionLimit[ch], 255);
            EXPECT_EQ(out.ctle[ch], 0);
            // Only AlderEN reads noise-generator channel fields. An all-ones noise pattern code
            // gives PRBS31, matching the noise test's code table.
            if (c.model == ModelId::AlderEN) {
                EXPECT_TRUE(out.noiseEnable[ch]);
                EXPECT_EQ(out.noiseLevel[ch], -1);
                EXPECT_EQ(out.noiseTxPattern[ch], PRBS31);
                EXPECT_EQ(out.noiseUserPattern[ch].secondWord, 0u);
            } else {
                // Models without the generator report every noise channel as disabled.
                EXPECT_FALSE(out.noiseEnable[ch]);
            }
        }
        // A forced read replaces the pending copy.
        EXPECT_EQ(h.pending->txPattern[0], PRBS7);
        // The pending copy takes the decoded divider too, so pending and active agree after a
        // forced read.
        EXPECT_EQ(h.pending->divider, c.divider);
    }
}

// ---- Clocking ---------------------------------------------------------------------------------------

struct DividerCase {
    const char* name;
    ModelId model;
    // The clock mode word at 0x1404; 0xFFFF counts as not set and falls back to REFCLK chosen by
    // rate.
    uint16_t clockWord;
    uint16_t dividerWord;
    // The FEC byte at 0x13005; on AlderB, AlderD and AlderE it decides whether a divider low byte
    // of 0xFF means not set.
    uint8_t fecByte;
    double rate;
    int32_t divider;     // 777: kept
    int32_t cdrDivider;  // 555: kept
};

TEST_F(ReadBack, DividerByModelClockModeAndNotSetValues) {
    // On AlderB, AlderD and AlderE, a divider with low byte 0xFF gives 128 only if the FEC byte is
    // also 0xFF; otherwise the word stands (0x00FF gives 255, 0xFFFF gives 65535). Other models
    // give 128 only for 0xFFFF. Mode 3 reads the word on the Maple models and gives 1 elsewhere.
    // Mode 4 keeps the divider on the B models and reads the CDR word, giving 1 elsewhere. Mode 2
    // picks from the rate.
    const DividerCase cases[] = {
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
    for (const DividerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        PlainCommon(c.rate);
        // 0x1404 holds the clock mode, 0x140E the divider word, 0x13005 the FEC byte and 0x1414
        // the CDR divider word. The CDR word is 0x0021 in every case, so only the B models in mode
        // 4 show it.
        Sim().SetWord(0x1404, c.clockWord);
        Sim().SetWord(0x140E, c.dividerWord);
        Sim().WriteMemory(0x13005, {c.fecByte});
        Sim().SetWord(0x1414, 0x0021);
        // The sentinels 777 and 555 show which outputs a case keeps from the active copy rather
        // than decodes.
        h.active->divider = 777;
        h.active->cdrDivider = 555;
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.divider, c.divider);
        EXPECT_EQ(out.cdrDivider, c.cdrDivider);
    }
}

// ---- Mode register, FEC and the model's own fields ------------------------------------------------------

struct ModeCase {
    const char* name;
    ModelId model;
    uint16_t mode;
    uint8_t fecByte;
    uint8_t patternByte;
    bool fecEnabled;
    IBERT_FECMODE fecMode;
    uint16_t fecLinkMask;  // 0xAAAA: kept
    IBERT_FECPATTERN fecPattern;
    IBERT_EYEMODE_POPLAR eye;
    IBERT_TAPSMODE taps;
    bool gray;
    int afeTrim;
    bool loopback;
};

TEST_F(ReadBack, ModeRegisterAndFecFields) {
    // The mode word at 0x1402 carries the FEC bit 0x0020 (0x0900 against 0x0920) and the AFE trim
    // in bits 7..6 (0x0980 gives 2, 0x09C0 gives 3, read on AlderD and MapleD only). It also
    // carries the loopback bit 0x1000, read on AlderEN only. FEC is on only when its bit is set
    // and the FEC byte is not 0xFF. An all-ones mode word hides the FEC byte and reads as NRZ.
    const ModeCase cases[] = {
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
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        PlainCommon(26.0);
        Sim().SetWord(0x1402, c.mode);
        Sim().WriteMemory(0x13005, {c.fecByte});
        // The link-mask word 0x000F replaces the 0xAAAA preset only when FEC decodes as enabled.
        Sim().SetWord(0x13006, 0x000F);
        // The FEC pattern byte at 0x1300A; BirchB decodes 2 as FEC_Remote_Fault, while AlderB does
        // not read it and reports FEC_Disabled.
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

TEST_F(ReadBack, ClockSourceStatusWordAndCdrSource) {
    struct Case {
        ModelId model;
        // The clock source word at 0x1400: 0 gives INTERNAL, 1 gives EXTERNAL.
        uint16_t source;
        IBERT_CLOCKSOURCE expected;
        // The status word at 0x138A; the nonzero values tried (1 and 0x0100) read as set, and 0
        // reads as clear.
        uint16_t status;
        bool statusFlag;  // AlderD and MapleD keep the preset true
        // The CDR source word at 0x1412 reaches auxiliaryWord on BirchB only; the other models
        // listed keep the preset 9.
        int32_t cdrSource;
    };
    const Case cases[] = {
        {ModelId::AlderB, 0, IBERT_CLOCKSOURCE::INTERNAL, 0, false, 9},
        {ModelId::AlderE, 1, IBERT_CLOCKSOURCE::EXTERNAL, 0x0100, true, 9},
        {ModelId::AlderD, 1, IBERT_CLOCKSOURCE::EXTERNAL, 0, true, 9},
        {ModelId::BirchB, 0, IBERT_CLOCKSOURCE::INTERNAL, 1, true, 0x0003},
        {ModelId::MapleD, 0, IBERT_CLOCKSOURCE::INTERNAL, 0, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FamilyOne(c.model).name);
        ModelHandle h = Start(c.model);
        PlainCommon(26.0);
        Sim().SetWord(0x1400, c.source);
        Sim().SetWord(0x138A, c.status);
        Sim().SetWord(0x1412, 0x0003);
        // Presets a model shows unchanged when it decodes neither the status word nor the CDR
        // source.
        h.active->statusFlag = true;
        h.active->auxiliaryWord = 9;
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.clockSource, c.expected);
        EXPECT_EQ(out.statusFlag, c.statusFlag);
        EXPECT_EQ(out.auxiliaryWord, c.cdrSource);
    }
}

// ---- Channels ----------------------------------------------------------------------------------------

TEST_F(ReadBack, ChannelRecordsDecodeByTheirRegisters) {
    // Only the last channel is written, so a wrong per-channel stride in the decoder would read
    // another channel's words.
    for (ModelId model : {ModelId::AlderB, ModelId::AlderD, ModelId::BirchB}) {
        const FamilyOneModel& kind = FamilyOne(model);
        SCOPED_TRACE(kind.name);
        ModelHandle h = Start(model);
        PlainCommon(26.0);
        const int last = kind.channels - 1;
        // Consecutive words from 0x200 hold the signed pre- and post-emphasis (0xFFFB is −5,
        // 0xFFF9 is −7) and the main tap, inner and outer levels. They also hold enable words 0
        // and 1 (transmitter off, receiver on), generator code 5, scaling 100, checker code 9, and
        // an invert pair where 0xFFFF is not set and 2 is set.
        SetChannelWords(0x200, last, {0xFFFB, 0xFFF9, 600, 900, 2000, 0, 5, 100, 1, 9, 0xFFFF, 2});
        // Seven signed tap words from 0x20F decode to −3 .. 3.
        SetChannelWords(0x20F, last, {0xFFFD, 0xFFFE, 0xFFFF, 0, 1, 2, 3});
        // 0x22A splits into the index in its high byte (3) and the mode in its low byte (2). 0x22B
        // holds the on flag in bit 15 and the limit (5) in its low byte.
        SetChannelWord(0x22A, last, 0x0302);
        SetChannelWord(0x22B, last, 0x8005);
        SetChannelWord(0x400, last, 431);
        SetChannelWord(0x21B, last, 3);
        // The four words from 0x22C form the 64-bit first pattern word, most significant first,
        // giving 0x0123456789ABCDEF. The four all-ones words at 0x230 give a second word of 0.
        SetChannelWords(0x22C, last, {0x0123, 0x4567, 0x89AB, 0xCDEF});
        SetChannelWords(0x230, last, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
        // Only the low byte of 0x24C becomes the first pattern byte, so 0x125A gives 0x5A; all
        // ones at 0x24D gives 0.
        SetChannelWord(0x24C, last, 0x125A);
        SetChannelWord(0x24D, last, 0xFFFF);
        // The B models take the low byte of this word as the CTLE value (0x34); AlderD does not
        // read it and keeps the preset 77.
        SetChannelWord(0x21A, last, 0x1234);
        h.active->ctle[last] = 77;
        // This entry lies past the last channel and must survive, showing the decoder writes only
        // the model's own channels.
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
        const bool bModel = model != ModelId::AlderD;
        EXPECT_EQ(out.ctle[last], bModel ? 0x34 : 77);
        EXPECT_EQ(out.txPattern[kind.channels], PRBS23);
    }
    // The D models' own translation: generator code 6 has no type there.
    ModelHandle d = Start(ModelId::MapleD);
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

TEST_F(ReadBack, AlderENNoiseGenerator) {
    struct Case {
        uint16_t code;
        IBERT_PATTERNTYPE pattern;
    };
    // Several codes (5, 6, 7, 17 and all ones) all give PRBS31 on the noise generator.
    const Case codes[] = {{0, PRBS7},   {5, PRBS31},  {6, PRBS31},  {7, PRBS31},  {8, USERDEFINED},
                          {10, PRBS9_4}, {15, SSPRQ}, {16, PRBS16}, {17, PRBS31}, {0xFFFF, PRBS31}};
    // One handle serves every case; each iteration rewrites the common registers and the single
    // code word it checks.
    ModelHandle h = Start(ModelId::AlderEN);
    for (const Case& c : codes) {
        SCOPED_TRACE(c.code);
        PlainCommon(26.0);
        // 0x41D holds channel 2's noise generator code.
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
    // The noise rate is stored as a double's byte image at 0xBA, and a NaN image reads back as
    // 29.0. The status byte at 0xC2 is set only for 1; 2 reads as clear. Bit 0 of the word at
    // 0x1410 gives NRZ when set and PAM4 when clear, whatever bit 8 holds.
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
        // Channel 1's noise words: 0xFFF0 is a signed level of −16, 2 enables the channel, the
        // four words from 0x422 give first pattern word 0x42, and the low byte of 0x443 gives
        // second byte 0x17.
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
    // Bit 8 is set beforehand and must survive every SetNoiseEyeMode call, so the setter may
    // change only its own bit.
    Sim().SetWord(0x1410, 0x0100);
    // The sequence NRZ, PAM4, NRZ moves the eye-mode bit both ways.
    for (IBERT_EYEMODE_POPLAR eye : {NRZ, PAM4, NRZ}) {
        SCOPED_TRACE(eye);
        ASSERT_TRUE(h->SetNoiseEyeMode(eye, false));
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.noiseEyeMode, eye);
        EXPECT_EQ(Sim().Word(0x1410) & 0x0100, 0x0100);
    }
}

// ---- Amplitude ranges and the unforced read ------------------------------------------------------------

struct RangeCase {
    ModelId model;
    double rate;
    int mode;  // the calibration mode whose range the read stores
};

TEST_F(ReadBack, RangesFollowEachModelsCalibrationModes) {
    // The calibration mode by model and rate: AlderB uses 1 below 23.0 and 3 at 23.0; AlderD uses
    // 0 at 22.0 and 2 at 26.0; MapleD uses 2 at 23.0; MapleE uses 1 at 29.0 and 3 at 30.0; AlderEN
    // uses 3 at 53.0. For AlderB at 23.0, channel 1 stores 300 .. 351.
    const RangeCase cases[] = {
        {ModelId::AlderB, 22.0, 1}, {ModelId::AlderB, 23.0, 3}, {ModelId::AlderD, 22.0, 0},
        {ModelId::AlderD, 26.0, 2}, {ModelId::MapleD, 23.0, 2}, {ModelId::MapleE, 29.0, 1},
        {ModelId::MapleE, 30.0, 3}, {ModelId::AlderEN, 53.0, 3},
    };
    for (const RangeCase& c : cases) {
        const FamilyOneModel& kind = FamilyOne(c.model);
        SCOPED_TRACE(::testing::Message() << kind.name << " at " << c.rate);
        ModelHandle h = Start(c.model, true);
        PlainCommon(c.rate);
        // A pending range the read must not keep, since the pending copy is replaced by the active
        // one.
        h.pending->amplitudeRange[1] = {5, 6, 7};
        Settings out;
        ASSERT_TRUE(h->GetActiveConfig(out, true));
        for (int ch = 0; ch < kind.channels; ++ch) {
            EXPECT_EQ(out.amplitudeRange[ch].minimum, 100 * c.mode);
            EXPECT_EQ(out.amplitudeRange[ch].maximum, 100 * c.mode + 50 + ch);
            // Each stored range carries calibration mode −1, whichever mode supplied it.
            EXPECT_EQ(out.amplitudeRange[ch].calibrationMode, -1);
        }
        // The pending copy took the active one before the ranges were refreshed.
        EXPECT_EQ(h.pending->amplitudeRange[1].maximum, 0);
    }
}

TEST_F(ReadBack, UnforcedReadSendsNothingAndRefreshesTheRanges) {
    // MapleD at 10.0 uses mode 0, so channel 2's range becomes 0 .. 52.
    ModelHandle h = Start(ModelId::MapleD, true);
    h.active->lineRate = 10.0;
    h.active->txPattern[3] = PRBS23;
    h.active->amplitudeRange[2] = {1, 2, 3};
    h.pending->amplitudeRange[2] = {1, 2, 3};
    Settings out;
    // Without forcing, the output comes from the active copy with no traffic. The ranges are still
    // recomputed into both the output and the active copy, while the pending copy keeps its own
    // range.
    ASSERT_TRUE(h->GetActiveConfig(out, false));
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_EQ(out.txPattern[3], PRBS23);
    EXPECT_EQ(out.amplitudeRange[2].minimum, 0);  // mode 0
    EXPECT_EQ(out.amplitudeRange[2].maximum, 52);
    EXPECT_EQ(h.active->amplitudeRange[2].maximum, 52);
    EXPECT_EQ(h.pending->amplitudeRange[2].maximum, 2);
    EXPECT_EQ(*h.errorStatus, 1);

    // Reading into the pending copy itself leaves it equal to the active one, ranges included.
    ASSERT_TRUE(h->GetActiveConfig(*h.pending, false));
    EXPECT_EQ(h.pending->amplitudeRange[2].maximum, 52);
}

// ---- Failures ----------------------------------------------------------------------------------------

TEST_F(ReadBack, WithoutBoardInformationNothingHappens) {
    // The model is opened without Start, so its board information is never read; both the forced
    // and the unforced read must refuse.
    for (const bool read : {false, true}) {
        const FamilyOneModel& kind = FamilyOne(ModelId::AlderE);
        Restart(BoardProfile(kind.board, kind.channels));
        ModelHandle h = kind.open(Connection());
        Settings out;
        out.lineRate = 12.5;
        *h.errorStatus = 0;
        // The refusal sets the error status from the 0 preset to 1, leaves the output untouched
        // and sends nothing.
        EXPECT_FALSE(h->GetActiveConfig(out, read));
        EXPECT_EQ(*h.errorStatus, 1);
        EXPECT_EQ(out.lineRate, 12.5);
        EXPECT_EQ(Sim().LogSize(), 0u);
    }
}

TEST_F(ReadBack, FailedRequestsLeaveWhatTheyMust) {
    // The common request unanswered: nothing changes.
    ModelHandle h = Start(ModelId::BirchB, true);
    PlainCommon(26.0);
    h.active->lineRate = 10.0;
    h.pending->lineRate = 11.0;
    // NoReplyAt returns a rule id, and FaultFired counts how often that rule triggered, confirming
    // the read stopped at the common request.
    int rule = NoReplyAt(0x9E);
    Settings out;
    out.lineRate = 12.5;
    EXPECT_FALSE(h->GetActiveConfig(out, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // When the common request fails, neither the active copy nor the output changes.
    EXPECT_EQ(h.active->lineRate, 10.0);
    EXPECT_EQ(out.lineRate, 12.5);

    // The channel request unanswered: the common fields stay decoded, nothing else moves.
    SetChannelWord(0x206, 0, 5);
    // Presets that a decoded channel record would overwrite, since generator code 5 decodes as
    // PRBS31.
    h.active->txPattern[0] = PRBS23;
    h.active->amplitudeRange[0] = {1, 2, 3};
    // The fault targets the read of channel 0's record at 0x200, where the channel request starts.
    rule = NoReplyAt(ztsim::ChannelRegisterAddress(0x200, 0), ztsim::BlockDirection::Read);
    EXPECT_FALSE(h->GetActiveConfig(out, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(*h.errorStatus, 1);
    // The common fields reached the active copy before the channel request failed, so the line
    // rate is 26.0. The channel pattern, the range and the pending copy keep their presets, and
    // the output is never filled.
    EXPECT_EQ(h.active->lineRate, 26.0);
    EXPECT_EQ(h.active->txPattern[0], PRBS23);
    EXPECT_EQ(h.active->amplitudeRange[0].maximum, 2);
    EXPECT_EQ(h.pending->lineRate, 11.0);
    EXPECT_EQ(out.lineRate, 12.5);
}

} // namespace

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest;

// Instance-level tests that drive the model through the library's exported ztbertmgr functions.
class ReadBackInstance : public InstanceTest {};

// The instance initialisation reads the configuration back and sets the noise eye mode to NRZ only
// when the read-back says otherwise: once set, a second initialisation leaves it alone.
TEST_F(ReadBackInstance, InitialisationSetsTheNoiseEyeModeOnce) {
    // A profile with the noise-generator capability word set, so initialisation takes the noise
    // path.
    ztsim::Profile profile;
    profile.boardId = 8113;
    profile.firmwareVersion = 0x000104;
    profile.capabilityWords[FWOPT_NOISE_GENERATOR] = 1;
    Restart(profile);
    // Bit 0 is clear, so the read-back gives PAM4; bit 8 is set, so its survival shows afterwards.
    Sim().SetWord(0x1410, 0x0100);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    InstanceParams params{};
    // Detects a call to the setter by its start message in the captured log.
    const auto setsNoise = [this] {
        const auto messages = logs_.Messages();
        return std::find(messages.begin(), messages.end(), "SetNoiseEyeMode started") != messages.end();
    };
    logs_.Clear();
    ASSERT_EQ(ztbertmgr_initializeInstance(instance_, params), BERTMGR_SUCCESS);
    EXPECT_TRUE(setsNoise());
    // Initialisation set bit 0 (NRZ) and kept bit 8, giving 0x0101.
    EXPECT_EQ(Sim().Word(0x1410), 0x0101);

    logs_.Clear();
    ASSERT_EQ(ztbertmgr_initializeInstance(instance_, params), BERTMGR_SUCCESS);
    // The read-back now gives NRZ, so the second initialisation skips the setter.
    EXPECT_FALSE(setsNoise());
    ::ConfigurationSettings host{};
    // The exported call reports the eye mode in the host's own enum.
    ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
    EXPECT_EQ(host.noiseEyeMode, BERTMGR_SIGMODULATION_NRZ);
}

} // namespace
