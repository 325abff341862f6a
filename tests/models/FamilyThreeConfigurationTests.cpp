// Configuration of MapleEN and AlderXEN: the read-back decoded from the instrument's registers, the
// whole-configuration apply on the exchange log (stages, mode word, send points, MapleEN's closing
// resend, one failure per stage) and the reset to the defaults of each model.

#include "tests/models/ConfigurationFixture.h"
#include "models/ModelView.h"
#include "models/operations/ReadBackDecoder.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

constexpr ModelId kMaple = ModelId::MapleEN;
constexpr ModelId kAlder = ModelId::AlderXEN;
constexpr int kDsp = 0x21B;

int ChannelAddress(int reg, int c) { return static_cast<int>(ztsim::ChannelRegisterAddress(reg, c)); }

class FamilyThreeConfiguration : public ConfigurationTest {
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

// ---- Read-back ---------------------------------------------------------------------------------------

TEST_F(FamilyThreeConfiguration, ReadBackRequests) {
    struct Case {
        ModelId model;
        std::vector<int> reads;
    };
    for (const Case& c : {Case{kMaple, {76, 8 * 72}}, Case{kAlder, {78, 4 * 72}}}) {
        SCOPED_TRACE(Traits(c.model).name);
        ModelHandle h = Start(c.model);
        PlainCommon(26.5625);
        Read(h);
        EXPECT_EQ(ReadSizes(), c.reads);
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(CommonReadList(c.model).back().address, 0x1418);
        int listed = 0;
        for (const ReadBlock& b : ChannelReadList(c.model)) listed += b.bytes;
        EXPECT_EQ(listed, 72);
    }
    // Without the board information nothing is exchanged.
    for (ModelId id : {kMaple, kAlder}) {
        ModelHandle h = Start(id, false);
        Settings out;
        out.lineRate = 1.5;
        EXPECT_FALSE(h->GetActiveConfig(out, true));
        EXPECT_EQ(out.lineRate, 1.5);
        EXPECT_TRUE(Requests().empty());
    }
}

TEST_F(FamilyThreeConfiguration, ReadBackOfRegistersAllOnes) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        ModelHandle h = Start(id);
        Sim().EraseAllMemory();
        SetRate(26.5625);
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
        for (int c = 0; c < Channels(id); ++c) {
            EXPECT_EQ(out.userPattern[c].firstWord, 0u);
            EXPECT_EQ(out.userPattern[c].secondWord, 0u);
            EXPECT_EQ(out.userPattern[c].firstByte, 0);
            EXPECT_EQ(out.dspMode[c], 0);
            EXPECT_FALSE(out.txInvert[c]);
            EXPECT_TRUE(out.errorInsertionOn[c]);
        }
        // The pending copy is the record as read.
        EXPECT_EQ(h.pending->divider, 170);
        EXPECT_EQ(h.pending->noiseStatus, out.noiseStatus);
    }
}

TEST_F(FamilyThreeConfiguration, ReadBackDecodesEachField) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void(ModelId, const Settings&)> check;
    };
    const auto word = [this](int address, uint16_t value) {
        return [this, address, value] { Sim().SetWord(address, value); };
    };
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
        {"noise rate not a number",
         [this] {
             Sim().WriteMemory(0xBA, DoubleRegisterBytes(std::nan("")));
         },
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
        {"status word 3 and the AlderXEN flag word", [this] {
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
    for (ModelId id : {kMaple, kAlder}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << ": " << c.name);
            ModelHandle h = Start(id);
            PlainCommon(26.5625);
            for (int ch = 0; ch < Channels(id); ++ch) {
                for (int reg : {0x20A, 0x20B, 0x22A, 0x22B, 0x41C, 0x41D, 0x421, 0x24C, 0x24D}) {
                    SetChannelWord(reg, ch, 0);
                }
                SetChannelWords(0x22C, ch, std::vector<uint16_t>(8, 0));
            }
            Sim().SetWord(0x1402, 0);
            Sim().WriteMemory(0xBA, DoubleRegisterBytes(29.5));
            Sim().WriteMemory(0xC2, {0});
            Sim().SetWord(0x1428, 0);
            c.set();
            c.check(id, Read(h));
        }
    }
}

// ---- Whole-configuration apply -----------------------------------------------------------------------

Settings Record() {
    Settings r = SampleRecord(26.5625);
    r.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
    r.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
    return r;
}

TEST_F(FamilyThreeConfiguration, ApplyStagesAndSendPoints) {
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
        SCOPED_TRACE(Traits(c.model).name);
        std::vector<std::vector<int>> traffic;
        for (const bool flag : {false, true}) {
            ModelHandle h = Start(c.model);
            h.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
            h.active->fecLinkMask = 0x0F;
            ASSERT_TRUE(h->SetActiveConfig(Record(), flag));
            EXPECT_EQ(*h.errorStatus, kStatusFailed);
            EXPECT_TRUE(pacing_.Pauses().empty());
            const auto writes = Writes();
            const bool maple = c.model == kMaple;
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

TEST_F(FamilyThreeConfiguration, ApplyModeWord) {
    const ModeWordCase cases[] = {
        {PAM4, 30.0, false, FEC_DISABLED, _3TAPS, 0x0900},  // the threshold is not above it
        {NRZ, 26.5625, false, FEC_DISABLED, _3TAPS, 0x0901},
        {PAM4, 53.125, false, FEC_DISABLED, _3TAPS, 0x0902},
        {PAM4, 26.5625, true, FEC_DISABLED, _3TAPS, 0x0908},
        {PAM4, 26.5625, false, FEC_400G_KP8_TO_KP4, _3TAPS, 0x0920},
        {NRZ, 53.125, true, FEC_400G_KP8_TO_KP4, _7TAPS, 0x0B2B},
    };
    for (ModelId id : {kMaple, kAlder}) {
        for (const ModeWordCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << " " << c.word);
            ModelHandle h = Start(id);
            Settings r = Record();
            SetModeFields(r, c);
            ASSERT_TRUE(h->SetActiveConfig(r, false));
            EXPECT_EQ(Writes()[3].Find(0x1402)->Value(), c.word);
        }
    }
}

TEST_F(FamilyThreeConfiguration, ApplySkipsUncodedPatternsAndNoiseThatIsOff) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        ModelHandle h = Start(id);
        Settings r = Record();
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
        EXPECT_EQ(std::vector<int>(zero.begin() + 1, zero.begin() + 12),
                  (std::vector<int>{0x206, 0x209, 0x20B, 0x205, 0x200, 0x201, 0x202, 0x203, 0x204, 0x207, 0x400}));
    }
}

TEST_F(FamilyThreeConfiguration, ApplyFailurePerStage) {
    struct Case {
        const char* name;
        int address;
        bool wideCopied;    // the active clock mode follows the record
        bool channelsCopied;
        size_t resendBlocks; // MapleEN's closing request: the blocks it carries
    };
    const Case cases[] = {
        {"FEC registers", 0x13005, false, false, 0},
        {"line rate", 0x9E, false, false, 0},
        {"DSP modes", ChannelAddress(kDsp, 0), false, false, 0},
        {"instrument-wide", 0x1402, false, false, 5},
        {"first channel pass", ChannelAddress(0x206, 0), true, false, 5},
        {"second channel pass", ChannelAddress(0x41C, 0), true, false, 5},
    };
    for (ModelId id : {kMaple, kAlder}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << ": " << c.name);
            ModelHandle h = Start(id);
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
}

} // namespace

// ---- Through the exported functions ------------------------------------------------------------------

namespace {

class FamilyThreeExports : public zttest::InstanceTest {};

TEST_F(FamilyThreeExports, InitialiseReadBackResetAndAmplitude) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        const FamilyOneModel& kind = FamilyThree(id);
        ztsim::Profile profile = ztsim::FamilyThreeProfile(kind.board);
        profile.readyAfterReads = 1;
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(profile));

        Sim().WriteMemory(0x9E, DoubleRegisterBytes(53.125));
        Sim().SetWord(0x1418, 1);
        ::ConfigurationSettings host{};
        ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
        EXPECT_EQ(host.lineRate, 53.125);
        EXPECT_EQ(host.clockSource, BERTMGR_CLOCKSOURCE_EXTERNAL);

        ASSERT_EQ(ztbertmgr_ResetConfigToDefault(instance_, false), BERTMGR_SUCCESS);
        ASSERT_EQ(ztbertmgr_getActiveConfig(instance_, &host), BERTMGR_SUCCESS);
        EXPECT_EQ(host.lineRate, 26.5625);
        EXPECT_EQ(host.txEnable[0], id == kMaple);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x207, kind.channels - 1)), 80);

        // A calibration of 200 to 450 in mode 1 (the default rate is below the threshold).
        ModelView m(*Record().device, id);
        // AlderXEN's reset leaves seven taps, where no amplitude is taken (status 8).
        if (id == kAlder) {
            EXPECT_NE(ztbertmgr_setAmplitude(instance_, 1, 300, true), BERTMGR_SUCCESS);
            EXPECT_EQ(m.errorStatus, kStatusNotSupported);
        }
        m.active.tapsMode = _3TAPS;
        m.calibrationLoaded = true;
        m.calibrationValid = true;
        m.calibrationCoefficients[1][1][4] = 200.0;
        m.calibrationCoefficients[1][1][5] = 450.0;
        EXPECT_EQ(ztbertmgr_setAmplitude(instance_, 1, 450, true), BERTMGR_SUCCESS);
        EXPECT_EQ(m.active.amplitude[1], 450);
        EXPECT_NE(ztbertmgr_setAmplitude(instance_, 1, 451, true), BERTMGR_SUCCESS);
        EXPECT_EQ(m.active.amplitude[1], 450);
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

} // namespace
