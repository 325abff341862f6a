// Configuration read-back of the newer models: each model's requests and their sizes, the fields
// only they decode (clock-source register, taps bits, status and model flags, jitter, dividers of
// the clean clock, the second channel request, precoders, double-length patterns), the lane-mask
// write that an enabled FEC mode brings, and a status they never touch.

#include "tests/models/ConfigurationFixture.h"
#include "models/ModelView.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ReadBackDecoder.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"

#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest;

// A status no family-two operation produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Every case starts from Start, so board information has been read, the status is planted and the
// log is empty before the read-back runs.
class FamilyTwoReadBack : public ConfigurationTest {
protected:
    // A model on its board, with its board information read (the read-back's precondition).
    ModelHandle Start(ModelId model) {
        // Restarts the simulated board with the model's board and channel count, then opens the
        // model on it.
        const FamilyOneModel& kind = FamilyTwo(model);
        Restart(BoardProfile(kind.board, kind.channels));
        ModelHandle h = kind.open(Connection());
        // Reading the board information first meets the read-back's precondition; without it,
        // GetActiveConfig fails, as the last read-back test shows.
        h->GetBoardInformation();
        *h.errorStatus = kEarlier;
        Sim().ClearLog();
        return h;
    }


    // The words of the write requests, in order.
    RegisterWords Writes() {
        RegisterWords writes;
        for (const auto& request : WriteRequests(Requests())) {
            // kEveryBlock makes BlockWords return all blocks of a request, not a filtered subset,
            // so the lane-mask write at 0x13007 shows up too.
            const RegisterWords words = BlockWords(request, kEveryBlock);
            writes.insert(writes.end(), words.begin(), words.end());
        }
        return writes;
    }

    // Wraps the reading call (second argument true). It requires both success and an untouched
    // status, so every case that uses it checks both.
    Settings Read(ModelHandle& h) {
        Settings out;
        EXPECT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(*h.errorStatus, kEarlier);
        return out;
    }
};

// ---- The requests ------------------------------------------------------------------------------------

TEST_F(FamilyTwoReadBack, RequestsOfEachModelsSize) {
    // reads lists the byte size of the common request and then of each channel request. For
    // example, 8 * 74 is eight channel records of 74 bytes each; HazelEL's sixteen channels
    // therefore take two requests of 592 bytes, and AlderXF takes one of 4 * 118 = 472.
    struct Case {
        ModelId model;
        std::vector<int> reads; // the common request, then each channel request
        int commonListed;
        int channelListed;
    };
    const Case cases[] = {
        // BirchE reads its clock source last, beside the jitter words.
        {ModelId::BirchE, {76, 8 * 72}, 76, 72},
        {ModelId::Cedar, {29, 8 * 66}, 29, 66},
        // Sixteen records do not fit one reply: two channel requests of eight.
        {ModelId::HazelEL, {80, 8 * 74, 8 * 74}, 80, 74},
        {ModelId::MapleELN, {80, 8 * 74}, 80, 74},
        // Channels 8 to 15 whatever the channel count, by a list of their own.
        {ModelId::SpruceFX, {84, 8 * 74, 8 * 74}, 84, 74},
        {ModelId::AlderXF, {76, 4 * 118}, 76, 118},
    };
    // The listed sums equal the bytes actually read, so the common list matches reads[0] and one
    // channel record matches each eighth or quarter of a channel request.
    for (const Case& c : cases) {
        SCOPED_TRACE(FamilyTwo(c.model).name);
        ModelHandle h = Start(c.model);
        PlainCommon(26.5625);
        Read(h);
        EXPECT_EQ(ReadSizes(), c.reads);
        EXPECT_TRUE(Writes().empty());
        int listed = 0;
        for (const ReadBlock& b : CommonReadList(c.model)) listed += b.bytes;
        EXPECT_EQ(listed, c.commonListed);
        listed = 0;
        for (const ReadBlock& b : ChannelReadList(c.model)) listed += b.bytes;
        EXPECT_EQ(listed, c.channelListed);
    }
    // Confirms the placement described above: 0x1418 is the last entry in BirchE's common list.
    const auto& birch = CommonReadList(ModelId::BirchE);
    EXPECT_EQ(birch.back().address, 0x1418);
}

// ---- All ones ----------------------------------------------------------------------------------------

TEST_F(FamilyTwoReadBack, RegistersAllOnesDecodeAsNotSet) {
    // After the erase, every register reads as all ones and only the line rate at 0x9E is written.
    // This tells apart the fields that are decoded as not set, the fields left at their preset
    // active values, and the fields given fixed values.
    for (const FamilyOneModel& kind : FamilyTwoModels()) {
        SCOPED_TRACE(kind.name);
        ModelHandle h = Start(kind.id);
        Sim().EraseAllMemory();
        Sim().WriteMemory(0x9E, DoubleRegisterBytes(26.5625));
        Settings& a = *h.active;
        // The preset link mask survives because FEC decodes as disabled, so the mask is not taken
        // from the instrument.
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
        const int32_t divider = m == ModelId::BirchE ? 340 : 170;  // 26.5625 against 23.0 or 30.0
        EXPECT_EQ(out.divider, divider);
        EXPECT_FALSE(out.fecEnabled);
        EXPECT_EQ(out.fecMode, FEC_DISABLED);
        EXPECT_EQ(out.fecLinkMask, 0x1234);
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
        const bool lowBits = m == ModelId::HazelEL || m == ModelId::MapleELN || spruce;
        EXPECT_EQ(out.modelFlags[1], lowBits);
        EXPECT_EQ(out.modelFlags[3], lowBits);
        EXPECT_EQ(out.modelFlags[2], lowBits);  // 0x1428 read where listed
        // Jitter: BirchE takes every register, HazelEL and MapleELN the PM enable alone.
        EXPECT_EQ(out.pmEnable, m == ModelId::BirchE || m == ModelId::HazelEL || m == ModelId::MapleELN);
        EXPECT_EQ(out.fmEnable, m == ModelId::BirchE);
        // The 32-bit all-ones frequency is reported as 4294967295 / 1000 = 4294967, the same
        // scaling as 0x80000000 giving 2147483 in the jitter test.
        EXPECT_EQ(out.pmFrequency, m == ModelId::BirchE ? 4294967u : 0u);
        if (m != ModelId::BirchE && m != ModelId::Cedar) {
            EXPECT_EQ(out.pmPhaseShift, 200);
            EXPECT_EQ(out.fmShift, 200);
            EXPECT_EQ(out.pmAmplitude, 0);
        }
        if (spruce) {
            EXPECT_EQ(out.inputFrequency, 65535.0);
            EXPECT_EQ(out.lineMode, 1);
        }
        // On SpruceFX all channels are checked, because its channels 8 to 15 are read whatever the
        // channel count.
        for (int ch = 0; ch < (spruce ? kMaxChannels : kind.channels); ++ch) {
            SCOPED_TRACE(ch);
            const AdvancedAmplitude& amp = out.advancedAmplitude[ch];
            EXPECT_EQ(amp.preEmphasis, -1);
            EXPECT_EQ(amp.mainTap, -1);
            EXPECT_EQ(amp.taps[6], -1);
            EXPECT_EQ(amp.innerLevel, spruce ? 77 : -1);  // not read there
            EXPECT_EQ(out.txInvert[ch], spruce);          // not set reads as not inverted
            // A tap reads -1 where the model reads that register and stays at its default of 0
            // where it does not.
            EXPECT_EQ(amp.taps[9], spruce || m == ModelId::AlderXF ? -1 : 0);
            EXPECT_EQ(amp.taps[20], m == ModelId::AlderXF ? -1 : 0);
            EXPECT_EQ(out.errorInsertionOn[ch], !spruce);
            // SpruceFX's first eight channels always report insertion mode 3 and keep the preset
            // index 9; every other channel decodes mode 7 and index 255 from all-ones words.
            EXPECT_EQ(out.errorInsertionMode[ch], spruce && ch < 8 ? 3 : 7);
            EXPECT_EQ(out.errorInsertionIndex[ch], spruce && ch < 8 ? 9 : 255);
            EXPECT_EQ(out.dspMode[ch], 0);
            EXPECT_EQ(out.userPattern[ch].firstWord, 0u);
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
}

// ---- Clocking and the mode register ------------------------------------------------------------------

TEST_F(FamilyTwoReadBack, ClockSourceDividersAndClockModes) {
    struct Case {
        const char* name;
        ModelId model;
        uint16_t clockWord;
        uint16_t source1400, source1418;
        uint16_t divider, cleanDivider;
        double rate;
        IBERT_CLOCKSOURCE source;
        IBERT_CLOCKMODE mode;
        int32_t expectedDivider;
    };
    using CS = IBERT_CLOCKSOURCE;
    using CM = IBERT_CLOCKMODE;
    // In the monitor-clock modes, the divider word is read as it stands (0x44), except for BirchE
    // in mode 3 and AlderXF in CleanCLK, which report 1. In REFCLK the divider follows the line
    // rate, for example 29.99 on HazelEL gives 170 while 30.0 on AlderXF gives 340. A divider or
    // clean divider of 0xFFFF reads as 128.
    const Case cases[] = {
        // BirchE's clock source is where its setter writes it; 0x1400 is its jitter-on word.
        {"BirchE 0x1418 = 1", ModelId::BirchE, 0, 0, 1, 0x44, 0, 26.0, CS::EXTERNAL, CM::MONITORCLK_CH0toCH3, 0x44},
        {"BirchE 0x1418 not set", ModelId::BirchE, 0, 1, 0xFFFF, 0xFFFF, 0, 26.0, CS::INTERNAL,
         CM::MONITORCLK_CH0toCH3, 128},
        {"BirchE mode 3", ModelId::BirchE, 3, 0, 0, 0x44, 0, 26.0, CS::INTERNAL, CM::MONITORCLK_CH4toCH7, 1},
        {"BirchE REFCLK at 23.0", ModelId::BirchE, 2, 0, 0, 0x44, 0, 23.0, CS::INTERNAL, CM::REFCLK, 340},
        {"Cedar from 0x1400", ModelId::Cedar, 3, 1, 0, 0x44, 0, 26.0, CS::EXTERNAL, CM::MONITORCLK_CH4toCH7, 0x44},
        {"HazelEL CleanCLK", ModelId::HazelEL, 6, 0, 1, 0x44, 0x21, 26.0, CS::EXTERNAL, CM::CleanCLK, 0x21},
        {"HazelEL CleanCLK not set", ModelId::HazelEL, 6, 0, 1, 0x44, 0xFFFF, 26.0, CS::EXTERNAL, CM::CleanCLK, 128},
        {"HazelEL REFCLK below 30.0", ModelId::HazelEL, 2, 0, 0, 0x44, 0, 29.99, CS::INTERNAL, CM::REFCLK, 170},
        {"MapleELN CleanCLK", ModelId::MapleELN, 6, 0, 0, 0x44, 0x21, 26.0, CS::INTERNAL, CM::CleanCLK, 0x21},
        {"MapleELN clock word 0", ModelId::MapleELN, 0, 0, 0, 0x44, 0, 26.0, CS::INTERNAL, CM::MONITORCLK_CH0toCH3,
         0x44},
        // SpruceFX takes a clock word of 0 as REFCLK.
        {"SpruceFX clock word 0", ModelId::SpruceFX, 0, 0, 0, 0x44, 0, 53.125, CS::INTERNAL, CM::REFCLK, 340},
        {"AlderXF CleanCLK", ModelId::AlderXF, 6, 0, 0, 0x44, 0x21, 26.0, CS::INTERNAL, CM::CleanCLK, 1},
        {"AlderXF clock word not set", ModelId::AlderXF, 0xFFFF, 0, 0, 0x44, 0, 30.0, CS::INTERNAL, CM::REFCLK, 340},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        PlainCommon(c.rate);
        Sim().SetWord(0x1404, c.clockWord);
        Sim().SetWord(0x1400, c.source1400);
        Sim().SetWord(0x1418, c.source1418);
        Sim().SetWord(0x140E, c.divider);
        Sim().SetWord(0x1426, c.cleanDivider);
        // Five words are set per case, so a case only passes if the model reads its source, mode
        // and divider from its own addresses.
        const Settings out = Read(h);
        EXPECT_EQ(out.clockSource, c.source);
        EXPECT_EQ(out.clockMode, c.mode);
        EXPECT_EQ(out.divider, c.expectedDivider);
    }
}

TEST_F(FamilyTwoReadBack, ModeRegisterAndFecByModel) {
    struct Case {
        const char* name;
        ModelId model;
        uint16_t mode;
        uint8_t fecByte;
        IBERT_TAPSMODE presetTaps;
        IBERT_TAPSMODE taps;
        bool fecEnabled;
        IBERT_FECMODE fecMode;
        bool tapsFlag;
        bool loopback;
    };
    constexpr auto kFive = static_cast<IBERT_TAPSMODE>(5);
    // On SpruceFX, bit 9 alone gives mode 5, bit 10 alone gives 10 taps, neither gives 3 taps, and
    // both keep the preset; AlderXF gives 11 or 21 taps. FEC needs the 0x0020 bit with a FEC byte
    // other than 0xFF, except on SpruceFX, where the byte alone turns it on.
    const Case cases[] = {
        {"Cedar: model flag 0 follows the taps bit", ModelId::Cedar, 0x1200, 0xFF, _3TAPS, _7TAPS, false, FEC_DISABLED,
         true, true},
        {"BirchE FEC on", ModelId::BirchE, 0x0020, 7, _3TAPS, _3TAPS, true, FEC_50G_KP1_TO_KP1, false, false},
        {"MapleELN byte without the FEC bit", ModelId::MapleELN, 0x0000, 7, _3TAPS, _3TAPS, false, FEC_DISABLED,
         false, false},
        {"SpruceFX: the byte alone turns FEC on", ModelId::SpruceFX, 0x0000, 7, _3TAPS, _3TAPS, true,
         FEC_50G_KP1_TO_KP1, false, false},
        {"SpruceFX bit 9 alone", ModelId::SpruceFX, 0x0200, 0xFF, _3TAPS, kFive, false, FEC_DISABLED, false, false},
        {"SpruceFX bit 10 alone", ModelId::SpruceFX, 0x0400, 0xFF, _3TAPS, _10TAPS, false, FEC_DISABLED, false, false},
        {"SpruceFX both bits keep", ModelId::SpruceFX, 0x0600, 0xFF, _21TAPS, _21TAPS, false, FEC_DISABLED, false,
         false},
        {"SpruceFX neither", ModelId::SpruceFX, 0x1000, 0xFF, _21TAPS, _3TAPS, false, FEC_DISABLED, false, true},
        {"AlderXF neither bit", ModelId::AlderXF, 0x0000, 0xFF, _3TAPS, _11TAPS, false, FEC_DISABLED, false, false},
        {"AlderXF bit 10", ModelId::AlderXF, 0x0400, 0xFF, _3TAPS, _21TAPS, false, FEC_DISABLED, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        PlainCommon(26.0);
        Sim().SetWord(0x1402, c.mode);
        Sim().WriteMemory(0x13005, {c.fecByte});
        Sim().SetWord(0x13006, 0x0303);
        // The preset taps mode is what the "keep" case expects back, so it must differ from every
        // mode the bits could choose.
        h.active->tapsMode = c.presetTaps;
        const Settings out = Read(h);
        EXPECT_EQ(out.tapsMode, c.taps);
        EXPECT_EQ(out.fecEnabled, c.fecEnabled);
        EXPECT_EQ(out.fecMode, c.fecMode);
        EXPECT_EQ(out.modelFlags[0], c.tapsFlag);
        EXPECT_EQ(out.shallowLoopback, c.loopback);
        // The link mask is only compared when FEC decodes on; it comes from 0x13006 (0x0303).
        if (c.fecEnabled) {
            EXPECT_EQ(out.fecLinkMask, 0x0303);
        }
    }
}

// ---- Status and model flags, jitter, noise eye mode -----------------------------------------------------

TEST_F(FamilyTwoReadBack, StatusRegisterByModel) {
    struct Case {
        ModelId model;
        uint16_t status;
        bool statusFlag, flag1, flag3;
    };
    // The same word 0x0006 gives HazelEL no status flag but flags 1 and 3, while BirchE gets the
    // status flag and flag 3 but not flag 1. AlderXF compares the whole word: 0x0101 sets nothing.
    const Case cases[] = {
        {ModelId::HazelEL, 0x0006, false, true, true}, {ModelId::BirchE, 0x0006, true, false, true},
        {ModelId::Cedar, 0x0100, true, false, true},   {ModelId::MapleELN, 0x0105, true, false, true},
        {ModelId::SpruceFX, 0x0003, true, true, false},
        // AlderXF: the whole word; model flag 3 keeps what it held.
        {ModelId::AlderXF, 1, true, false, true},      {ModelId::AlderXF, 2, false, true, true},
        {ModelId::AlderXF, 3, true, true, true},       {ModelId::AlderXF, 0x0101, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyTwo(c.model).name << " " << c.status);
        ModelHandle h = Start(c.model);
        PlainCommon(26.0);
        Sim().SetWord(0x138A, c.status);
        // 0x1428 is zeroed, so modelFlags[2] must decode false on every model.
        Sim().SetWord(0x1428, 0);
        // Flag 1 is preset false and flag 3 true, so a model that does not decode flag 3 (AlderXF)
        // still shows true, and flag 1 turns true only when decoded.
        h.active->modelFlags[1] = false;
        h.active->modelFlags[3] = true;
        const Settings out = Read(h);
        EXPECT_EQ(out.statusFlag, c.statusFlag);
        EXPECT_EQ(out.modelFlags[1], c.flag1);
        EXPECT_EQ(out.modelFlags[3], c.flag3);
        EXPECT_FALSE(out.modelFlags[2]);
    }
}

TEST_F(FamilyTwoReadBack, JitterFieldsAndTheNoiseEyeModeBit) {
    ModelHandle h = Start(ModelId::BirchE);
    PlainCommon(26.0);
    // PM enable, frequency (high word first), amplitude, phase, RJ enable, RJ amplitude; PRBS, data
    // pattern, data swing; FM enable, frequency, amplitude; FM shift; FM RJ enable, RJ amplitude.
    for (int address : {0x2802, 0x2804, 0x2806, 0x2808, 0x280A, 0x280C, 0x280E}) Sim().SetWord(address, 0);
    Sim().SetWord(0x2802, 1);
    Sim().SetWord(0x2804, 0x8000);  // bit 31 set: a frequency of 2147483.648 kHz, unsigned
    Sim().SetWord(0x2806, 0x0000);
    Sim().SetWord(0x2808, 300);
    Sim().SetWord(0x280A, 45);
    Sim().SetWord(0x280C, 2);
    Sim().SetWord(0x280E, 12);
    Sim().SetWord(0x2894, 13);
    Sim().SetWord(0x2896, 14);
    Sim().SetWord(0x2898, 15);
    Sim().SetWord(0x281A, 0);
    Sim().SetWord(0x281C, 0x0001);
    Sim().SetWord(0x281E, 0x86A0);  // 100000: 100 kHz
    Sim().SetWord(0x2820, 16);
    Sim().SetWord(0x2826, 17);
    Sim().SetWord(0x282A, 1);
    Sim().SetWord(0x282C, 18);
    // The noise eye mode lies in bit 0, where its setter writes it; bit 8 is something else.
    Sim().SetWord(0x1410, 0x0100);
    Settings out = Read(h);
    EXPECT_TRUE(out.pmEnable);
    // 0x80000000 is 2147483648 and divided by 1000 truncates to 2147483; read as signed, the value
    // would have gone negative.
    EXPECT_EQ(out.pmFrequency, 2147483u);
    EXPECT_EQ(out.pmAmplitude, 300);
    EXPECT_EQ(out.pmPhaseShift, 45);
    EXPECT_TRUE(out.pmRjEnable);
    EXPECT_EQ(out.pmRjAmplitude, 12);
    EXPECT_EQ(out.pmPrbsAmplitude, 13);
    EXPECT_EQ(out.pmDataPattern, 14);
    EXPECT_EQ(out.pmDataSwing, 15);
    EXPECT_FALSE(out.fmEnable);
    // 0x000186A0 is 100000, so the same division by 1000 gives 100.
    EXPECT_EQ(out.fmFrequency, 100u);
    EXPECT_EQ(out.fmAmplitude, 16);
    EXPECT_EQ(out.fmShift, 17);
    EXPECT_TRUE(out.fmRjEnable);
    EXPECT_EQ(out.fmRjAmplitude, 18);
    EXPECT_EQ(out.noiseEyeMode, PAM4);
    // With bit 0 set and bit 8 clear, the noise eye mode reads NRZ, so bit 8 alone gave the PAM4
    // seen above.
    Sim().SetWord(0x1410, 0x0001);
    EXPECT_EQ(Read(h).noiseEyeMode, NRZ);

    // HazelEL: its jitter fields are fixed but for the PM enable.
    ModelHandle hazel = Start(ModelId::HazelEL);
    PlainCommon(26.0);
    Sim().SetWord(0x2802, 0);
    Sim().SetWord(0x2808, 300);
    Sim().SetWord(0x281A, 1);
    // The preset true would survive if HazelEL ignored 0x2802; reading false shows the PM enable
    // is decoded. Meanwhile 0x2808 = 300 and 0x281A = 1 are ignored in favour of fixed values.
    hazel.active->pmEnable = true;
    out = Read(hazel);
    EXPECT_FALSE(out.pmEnable);
    EXPECT_FALSE(out.fmEnable);
    EXPECT_EQ(out.pmAmplitude, 0);
    EXPECT_EQ(out.pmPhaseShift, 200);
    EXPECT_EQ(out.fmShift, 200);
}

// ---- The FEC lane-mask write -----------------------------------------------------------------------------

TEST_F(FamilyTwoReadBack, LaneMaskWrittenOnlyWithFecOn) {
    struct Case {
        const char* name;
        ModelId model;
        uint16_t mode;
        uint8_t fecByte;
        int written; // -1: no write
    };
    // Under mode 20, HazelEL writes 0x01 in PAM4 and 0x03 in NRZ, with one lane per link versus
    // two.
    const Case cases[] = {
        // Mode 20 has one lane per link in PAM4 and two otherwise; the links sit eight lanes apart.
        {"HazelEL PAM4", ModelId::HazelEL, 0x0020, 20, 0x01},
        {"HazelEL NRZ", ModelId::HazelEL, 0x0021, 20, 0x03},
        {"HazelEL FEC off", ModelId::HazelEL, 0x0020, 0xFF, -1},
        {"HazelEL without the FEC bit", ModelId::HazelEL, 0x0000, 20, -1},
        {"MapleELN mode 0", ModelId::MapleELN, 0x0020, 0, 0xFF},
        {"SpruceFX without the FEC bit", ModelId::SpruceFX, 0x0000, 3, 0xFF},
        {"AlderXF never", ModelId::AlderXF, 0x0020, 3, -1},
        {"BirchE never", ModelId::BirchE, 0x0020, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model);
        PlainCommon(26.0);
        Sim().SetWord(0x1402, c.mode);
        Sim().WriteMemory(0x13005, {c.fecByte});
        // The instrument's mask is 0x00F0, unlike any written value, so a read-back that took the
        // written mask instead of the read one would show.
        Sim().SetWord(0x13006, 0x00F0);
        const Settings out = Read(h);
        const auto writes = Writes();
        if (c.written < 0) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        // Exactly one write is made, to 0x13007, and it contains only the computed lanes.
        EXPECT_EQ(writes, (RegisterWords{{0x13007, static_cast<uint16_t>(c.written)}}));
        // Between the common request and the channel requests; the mask read stays.
        EXPECT_FALSE(Requests()[0].write);
        EXPECT_TRUE(Requests()[1].write);
        EXPECT_EQ(out.fecLinkMask, 0x00F0);
    }
    // A refused write does not fail the read.
    ModelHandle h = Start(ModelId::HazelEL);
    PlainCommon(26.0);
    Sim().SetWord(0x1402, 0x0020);
    Sim().WriteMemory(0x13005, {20});
    // Only the lane-mask write is refused; Read still demands success and an untouched status.
    const int rule = NoReplyAt(0x13007, ztsim::BlockDirection::Write);
    Read(h);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
}

// ---- Channels ----------------------------------------------------------------------------------------

TEST_F(FamilyTwoReadBack, SpruceFXReadsTwoListsOfEightChannels) {
    // The same registers are set on channels 2 and 10, one from each list of eight, so the two
    // lists' different decoding shows side by side.
    ModelHandle h = Start(ModelId::SpruceFX);
    PlainCommon(26.0);
    for (int ch : {2, 10}) {
        SetChannelWords(0x20F, ch, {1, 2, 3, 4, 5, 6, 7});
        SetChannelWords(0x255, ch, {8, 9, 0xFFF6});
        SetChannelWord(0x22A, ch, 0x0402);
        SetChannelWord(0x22B, ch, 0x8005);
        SetChannelWord(0x421, ch, 0xFFF0);
        SetChannelWord(0x41C, ch, 1);
        SetChannelWord(0x41D, ch, 4);
        SetChannelWords(0x267, ch, {1, 0xFFFF, 3});
        SetChannelWord(0x21A, ch, 0xFFFE);
    }
    // Preset active values mark the fields that one list keeps and the other reads, for example
    // txPrecoder 7 kept on channel 10.
    for (int ch : {2, 10}) {
        h.active->errorInsertionIndex[ch] = 9;
        h.active->noiseLevel[ch] = 5;
        h.active->noiseTxPattern[ch] = LIN;
        h.active->txPrecoder[ch] = 7;
        h.active->advancedAmplitude[ch].taps[10] = 11;
    }
    const Settings out = Read(h);
    const AdvancedAmplitude& a2 = out.advancedAmplitude[2];
    // The seven words of 0x20F fill taps 0 to 6, and the three words of 0x255 fill taps 7 to 9,
    // with 0xFFF6 signed as 65526 - 65536 = -10. taps[10] keeps its preset 11.
    EXPECT_EQ(std::vector<int32_t>(a2.taps, a2.taps + 11), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, -10, 11}));
    // Channels 0 to 7: mode 3, index kept, run bit never on, no noise, the precoders.
    EXPECT_EQ(out.errorInsertionMode[2], 3);
    EXPECT_EQ(out.errorInsertionIndex[2], 9);
    EXPECT_EQ(out.errorInsertionLimit[2], 5);
    EXPECT_FALSE(out.errorInsertionOn[2]);
    EXPECT_EQ(out.noiseLevel[2], 5);
    EXPECT_EQ(out.noiseTxPattern[2], LIN);
    // The three words of 0x267 give txPrecoder 1, rxPrecoder -1 from 0xFFFF, and reach 3; 0x21A's
    // 0xFFFE gives ctle -2.
    EXPECT_EQ(out.txPrecoder[2], 1);
    EXPECT_EQ(out.rxPrecoder[2], -1);
    EXPECT_EQ(out.rxExtendedReach[2], 3);
    EXPECT_EQ(out.ctle[2], -2);
    // Channels 8 to 15: the insertion word, the noise level and pattern, the enable always off.
    EXPECT_EQ(out.errorInsertionMode[10], 2);
    EXPECT_EQ(out.errorInsertionIndex[10], 4);
    EXPECT_FALSE(out.errorInsertionOn[10]);
    // 0xFFF0 from 0x421 reads as the signed value -16.
    EXPECT_EQ(out.noiseLevel[10], -16);
    EXPECT_FALSE(out.noiseEnable[10]);
    EXPECT_EQ(out.noiseTxPattern[10], PRBS23);
    EXPECT_EQ(out.txPrecoder[10], 7);
    EXPECT_EQ(out.advancedAmplitude[10].taps[9], -10);
}

// Each of the four patterns is four words high first, so 0x0123, 0x4567, 0x89AB, 0xCDEF gives
// 0x0123456789ABCDEF. firstByte takes the low byte of 0x015A, and the fourteen words at 0x255 fill
// taps 7 to 20 (100 to 113).
TEST_F(FamilyTwoReadBack, AlderXFDoublePatternsAndTwentyOneTaps) {
    ModelHandle h = Start(ModelId::AlderXF);
    PlainCommon(26.0);
    SetChannelWords(0x22C, 3, {0x0123, 0x4567, 0x89AB, 0xCDEF});
    SetChannelWords(0x230, 3, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    SetChannelWords(0x234, 3, {0, 0, 0, 0x0042});
    SetChannelWords(0x238, 3, {0x1111, 0x2222, 0x3333, 0x4444});
    SetChannelWord(0x24C, 3, 0x015A);
    SetChannelWord(0x24D, 3, 0xFFFF);
    std::vector<uint16_t> more;
    for (int i = 0; i < 14; ++i) more.push_back(static_cast<uint16_t>(100 + i));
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

// Only the second channel request, the one starting at channel 8, is refused. The common fields
// and channels 0 to 7 are already decoded into the active copy, while channel 12 keeps its preset.
// Neither the pending copy nor out is replaced, and the status stays as planted.
TEST_F(FamilyTwoReadBack, HazelELsSecondChannelRequestFailing) {
    ModelHandle h = Start(ModelId::HazelEL);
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
    EXPECT_EQ(*h.errorStatus, kEarlier);
    EXPECT_EQ(h.active->lineRate, 26.0);
    EXPECT_EQ(h.active->txPattern[3], PRBS31);   // the first eight stay decoded
    EXPECT_EQ(h.active->txPattern[12], PRBS23);
    EXPECT_EQ(h.pending->lineRate, 11.0);
    EXPECT_EQ(out.lineRate, 12.5);

    // With the fault gone, a second read decodes channel 12: its 0x21A of 0xFFFF gives ctle -1.
    Sim().ClearFaults();
    out = Read(h);
    EXPECT_EQ(out.txPattern[12], PRBS31);
    EXPECT_EQ(out.ctle[12], -1);
}

// Without board information, both calls fail and send nothing. Once it has been read and the read
// at 0x9E is refused, the reading call fails but the call with false still succeeds without that
// read. The status stays untouched on every path.
TEST_F(FamilyTwoReadBack, LeavesTheStatusAloneOnEveryPath) {
    for (const FamilyOneModel& kind : FamilyTwoModels()) {
        SCOPED_TRACE(kind.name);
        Restart(BoardProfile(kind.board, kind.channels));
        ModelHandle h = kind.open(Connection());
        *h.errorStatus = kEarlier;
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
}

class FamilyTwoReadBackInstance : public InstanceTest {};

// The exported read-back reaches the model: the host's record carries what the instrument holds.
TEST_F(FamilyTwoReadBackInstance, ExportedReadBackReachesTheModel) {
    // ztbertmgr_GetActiveConfig reads the instrument, as shown by the 0x9E line rate and channel
    // 15's 0x400 word arriving in the host record. ztbertmgr_getActiveConfig then returns the same
    // amplitude with an empty log.
    ASSERT_NO_FATAL_FAILURE(OpenInitialised(8123, 16));
    Sim().WriteMemory(0x9E, DoubleRegisterBytes(53.125));
    Sim().SetWord(ztsim::ChannelRegisterAddress(0x400, 15), 431);
    ::ConfigurationSettings host{};
    ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
    EXPECT_EQ(host.lineRate, 53.125);
    EXPECT_EQ(host.amplitude[15], 431);
    Sim().ClearLog();
    ::ConfigurationSettings stored{};
    ASSERT_EQ(ztbertmgr_getActiveConfig(instance_, &stored), BERTMGR_SUCCESS);
    EXPECT_EQ(stored.amplitude[15], 431);
    EXPECT_TRUE(Sim().Log().empty());
}

} // namespace
