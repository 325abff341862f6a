// The channel setters of MapleEN and AlderXEN against the simulated instrument: limits and the
// refusal statuses of each model, the status the lock and histogram reads leave, the error rate,
// the user pattern, the DSP-mode plans, the taps writer, the amplitude at its calibrated ends, the
// tap optimisation and the apply-to-all plans.

#include "models/ModelView.h"
#include "models/classes/TableModel.h"
#include "models/operations/ErrorRatePlan.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/ApplyToAllRecording.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/ViewedModelFixture.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ErrorStruct;
using namespace std::chrono_literals;
using std::chrono::microseconds;
using Pauses = std::vector<microseconds>;

constexpr ModelId kMaple = ModelId::MapleEN;
constexpr ModelId kAlder = ModelId::AlderXEN;
constexpr int32_t kEarlier = kStatusClockFailed;

int ChannelAddress(int reg, int c) { return static_cast<int>(ztsim::ChannelRegisterAddress(reg, c)); }

class FamilyThreeChannels : public zttest::ViewedModelTest {
protected:
    using Subject = zttest::ViewedModel;
    // A model that has read its capability words: patterns 0-19 but not 5, no inversion on
    // channel 1, insertion modes 0, 2, 3 and 5, DSP modes 0 and 1.
    Subject Ready(ModelId id) {
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(id);
        ztsim::Profile p = ztsim::FamilyThreeProfile(kind.board);
        p.capabilityWords[13] = 0x3;
        p.capabilityWords[20] = p.capabilityWords[21] = 0xFFFFF & ~uint64_t{1u << 5};
        p.capabilityWords[22] = p.capabilityWords[25] = ~uint64_t{2};
        p.capabilityWords[37] = p.capabilityWords[38] = 0x2D;
        Sim().ClearFaults();
        return MakeReady(kind, p, kEarlier);
    }
};

// ---- Limits and refusals -----------------------------------------------------------------------------

TEST_F(FamilyThreeChannels, TapAndLevelLimits) {
    using Setter = bool (IBert::*)(int, int, bool);
    struct Case {
        const char* name;
        Setter set;
        int reg;
        int value;
        bool accepted;
    };
    const Case cases[] = {
        {"main -1000", &IBert::SetMainTap, 0x202, -1000, true}, {"main 1000", &IBert::SetMainTap, 0x202, 1000, true},
        {"main -1001", &IBert::SetMainTap, 0x202, -1001, false},
        {"main 1001", &IBert::SetMainTap, 0x202, 1001, false},
        {"post 1001", &IBert::SetPostEmphasis, 0x201, 1001, false},
        {"pre -1001", &IBert::SetPreEmphasis, 0x200, -1001, false},
        {"inner 500", &IBert::SetInnerEyeLevel, 0x203, 500, true},
        {"inner 1500", &IBert::SetInnerEyeLevel, 0x203, 1500, true},
        {"inner 499", &IBert::SetInnerEyeLevel, 0x203, 499, false},
        {"outer 1500", &IBert::SetOutterEyeLevel, 0x204, 1500, true},
        {"outer 2500", &IBert::SetOutterEyeLevel, 0x204, 2500, true},
        {"outer 2501", &IBert::SetOutterEyeLevel, 0x204, 2501, false},
        {"scaling 70", &IBert::SetScalingLevel, 0x207, 70, true},
        {"scaling 75", &IBert::SetScalingLevel, 0x207, 75, false},
    };
    for (ModelId id : {kMaple, kAlder}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << " " << c.name);
            Subject s = Ready(id);
            EXPECT_EQ(((*s.object).*c.set)(2, c.value, false), c.accepted);
            EXPECT_EQ(s.View().errorStatus, c.accepted ? kStatusFailed : kStatusOutOfRange);
            EXPECT_EQ(Sim().CountWrites(ChannelAddress(c.reg, 2)), c.accepted ? 1 : 0);
        }
    }
}

TEST_F(FamilyThreeChannels, AdvancedAmplitudeLimits) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Ready(id);
        AdvancedAmplitude a;
        a.mainTap = 1000;
        a.innerLevel = 1000;
        a.outterLevel = 2000;
        a.scalingLevel = 80;
        int amplitude = -5;
        a.postEmphasis = 1001;
        EXPECT_FALSE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        EXPECT_EQ(s.View().errorStatus, kStatusOutOfRange);
        a.postEmphasis = 0;
        a.innerLevel = 400;
        EXPECT_FALSE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        // In NRZ the levels are neither tested nor written.
        s.View().active.eyeMode = NRZ;
        EXPECT_TRUE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        EXPECT_EQ(Sim().CountWrites(ChannelAddress(0x203, 0)), 0);
        EXPECT_EQ(s.View().active.amplitudeRange[0].calibrationMode, -1);
        a.scalingLevel = 75;
        EXPECT_FALSE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        EXPECT_EQ(Sim().CountWrites(ChannelAddress(0x207, 0)), 1);
    }
}

TEST_F(FamilyThreeChannels, RefusalStatusesPerModel) {
    struct Case {
        const char* name;
        std::function<bool(IBert&, ModelView)> call;
        int32_t maple;
        int32_t alder;
    };
    const Case cases[] = {
        {"transmit pattern not offered", [](IBert& b, ModelView) { return b.SetTxPattern(0, {PRBS15, false}, false); },
         kStatusFailed, kStatusNotSupported},
        {"transmit pattern type 64", [](IBert& b, ModelView) { return b.SetTxPattern(0, {IBERT_PATTERNTYPE(64), false}, false); },
         kStatusFailed, kStatusNotSupported},
        {"transmit inversion on channel 1", [](IBert& b, ModelView) { return b.SetTxPattern(1, {PRBS7, true}, false); },
         kStatusFailed, kStatusNotSupported},
        {"receive pattern not offered", [](IBert& b, ModelView) { return b.SetRxPattern(0, {PRBS15, false}, false); },
         kStatusNotSupported, kStatusNotSupported},
        {"DSP mode 2", [](IBert& b, ModelView) { return b.SetDSPmode(0, IBERT_DSPMODE(2), true); }, kStatusFailed,
         kStatusNotSupported},
        {"DSP mode -1", [](IBert& b, ModelView) { return b.SetDSPmode(0, IBERT_DSPMODE(-1), true); }, kStatusFailed,
         kStatusNotSupported},
        {"insertion mode 1", [](IBert& b, ModelView) { return b.SetErrorInsertion(0, {1, 0, 0}, true); }, kStatusNotSupported,
         kStatusNotSupported},
        {"amplitude in seven-tap mode",
         [](IBert& b, ModelView m) {
             m.active.tapsMode = _7TAPS;
             return b.SetAmplitude(0, 300, true);
         },
         kStatusFailed, kStatusNotSupported},
        {"amplitude without a valid calibration",
         [](IBert& b, ModelView m) {
             m.calibrationLoaded = true;
             m.calibrationValid = false;
             return b.SetAmplitude(0, 300, true);
         },
         kStatusFailed, kStatusInvalidCalibration},
        {"channel 16", [](IBert& b, ModelView) { return b.SetRxPattern(16, {PRBS7, false}, false); }, kStatusOutOfRange,
         kStatusOutOfRange},
    };
    for (ModelId id : {kMaple, kAlder}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << ": " << c.name);
            Subject s = Ready(id);
            EXPECT_FALSE(c.call(*s.object, s.View()));
            EXPECT_EQ(s.View().errorStatus, id == kMaple ? c.maple : c.alder);
        }
    }
}

// ---- Error insertion and rate ------------------------------------------------------------------------

TEST_F(FamilyThreeChannels, ErrorInsertionWordsAndIndexLimit) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Ready(id);
        ErrorStruct e;
        e.mode = -61; // 3 modulo 64, offered; the control word takes -61 & 7
        e.index = 7;
        e.limit = 9;
        ASSERT_TRUE(s->SetErrorInsertion(2, e, true));
        EXPECT_EQ(Sim().Word(ChannelAddress(0x22A, 2)), 7 * 256 + 3);
        EXPECT_EQ(Sim().Word(ChannelAddress(0x22B, 2)), 0x8009);
        EXPECT_TRUE(s.View().active.errorInsertionOn[2]);
        EXPECT_FALSE(s.View().pending.errorInsertionOn[2]);
        // A failed stop: false, no insertion words, the pending values stored.
        Sim().ClearLog();
        NoReplyAt(ChannelAddress(0x22B, 2), ztsim::BlockDirection::Write);
        e.index = 8;
        EXPECT_FALSE(s->SetErrorInsertion(2, e, true));
        EXPECT_EQ(Sim().CountWrites(ChannelAddress(0x22A, 2)), 0);
        EXPECT_EQ(s.View().pending.errorInsertionIndex[2], 8);
        EXPECT_EQ(s.View().active.errorInsertionIndex[2], 7);
    }
}

TEST(FamilyThreeErrorRate, FirstIndexFromAZeroStep) {
    const ErrorRateRow familyThree{128, 32768, 16384, 16384, 512, 256, true};
    const ErrorRateRow familyTwo{128, 32768, 16384, 16384, 512, 256};
    const auto three = PlanErrorRate(familyThree, 53.125, 0, 416.0, 255);
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(three->mode, 0);
    EXPECT_EQ(three->index, 0);
    EXPECT_DOUBLE_EQ(three->obtained, 53125.0 / 128.0);
    // Without the column the step of 1 is skipped and step 2 gives the same rate as mode 2.
    const auto two = PlanErrorRate(familyTwo, 53.125, 0, 416.0, 255);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->mode, 2);
}

TEST_F(FamilyThreeChannels, ErrorRateThroughTheModel) {
    struct Case {
        double rate;
        bool accepted;
    };
    for (ModelId id : {kMaple, kAlder}) {
        for (const Case& c : {Case{1000.0, true}, Case{1000.5, false}, Case{std::nan(""), false}, Case{0.0, false},
                              Case{416.0, true}}) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << " " << c.rate);
            Subject s = Ready(id);
            s.View().active.lineRate = 53.125;
            s.View().active.eyeMode = PAM4;
            s.View().pending.eyeMode = PAM4;
            double obtained = -1.0;
            EXPECT_EQ(s->SetErrorRate(0, c.rate, obtained, true), c.accepted);
            EXPECT_EQ(obtained > 0.0, c.accepted);
            if (c.rate == 416.0) {
                EXPECT_EQ(Sim().Word(ChannelAddress(0x22A, 0)), 0);  // index 0, mode 0
                EXPECT_EQ(Sim().Word(ChannelAddress(0x22B, 0)), 0x80FF);
            }
        }
    }
}

// ---- Patterns and DSP mode ---------------------------------------------------------------------------

TEST_F(FamilyThreeChannels, UserPatternFieldsAndTheGeneratorRewrite) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Ready(id);
        // Never set: the active all-zero pattern goes with the user-defined code.
        ASSERT_TRUE(s->SetTxPattern(0, {USERDEFINED, true}, false));
        EXPECT_EQ(Sim().Word(ChannelAddress(0x22C, 0)), 0);
        EXPECT_EQ(Sim().CountWrites(ChannelAddress(0x24D, 0)), 1);
        EXPECT_EQ(Sim().Word(ChannelAddress(0x20A, 0)), 1);
        UserDefinedPatternDefinition u;
        u.firstWord = 0x1122334455667788ull;
        u.firstByte = 0x9A;
        u.secondWord = 0x0102030405060708ull;
        u.secondByte = 0xBC;
        ASSERT_TRUE(s->SetUserDefinedPattern(3, u, false));
        const std::vector<std::pair<int, uint16_t>> expected = {
            {0x22C, 0x1122}, {0x22D, 0x3344}, {0x22E, 0x5566}, {0x22F, 0x7788}, {0x230, 0x0102},
            {0x233, 0x0708}, {0x24C, 0x9A},   {0x24D, 0xBC}};
        for (const auto& e : expected) EXPECT_EQ(Sim().Word(ChannelAddress(e.first, 3)), e.second) << e.first;
        EXPECT_EQ(s.View().active.userPattern[3].secondByte, 0xBC);
        EXPECT_NE(s.View().active.txPattern[3], USERDEFINED);
    }
}

TEST_F(FamilyThreeChannels, CdrLockForms) {
    Subject maple = Ready(kMaple);
    Sim().WriteMemory(0x14060 + 2, {0x05});
    int lock = -1;
    EXPECT_TRUE(maple->GetCDRLock(2, lock, false));
    EXPECT_EQ(lock, 5);
    bool flag = true;
    EXPECT_FALSE(maple->GetCDRLock(2, flag, false));
    NoReplyAt(0x14060 + 2);
    lock = 77;
    EXPECT_FALSE(maple->GetCDRLock(2, lock, false));
    EXPECT_EQ(lock, 77);  // a failed read leaves the value alone

    Subject alder = Ready(kAlder);
    Sim().WriteMemory(0x14060 + 1, {0x02});
    flag = false;
    EXPECT_TRUE(alder->GetCDRLock(1, flag, false));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(alder->GetCDRLock(1, lock, false));
}

// The lock and histogram reads set 1 first, as every operation of these models does: a failed
// read after an earlier refusal reports itself, not the refusal.
TEST_F(FamilyThreeChannels, ReadsReportTheirOwnOutcome) {
    struct Case {
        const char* name;
        ModelId model;
        int address;
        std::function<bool(IBert&)> read;
    };
    const Case cases[] = {
        {"MapleEN lock byte", kMaple, 0x14060 + 2, [](IBert& b) { int lock = 0; return b.GetCDRLock(2, lock, false); }},
        {"AlderXEN lock flag", kAlder, 0x14060 + 2, [](IBert& b) { bool lock = false; return b.GetCDRLock(2, lock, false); }},
        {"MapleEN histogram", kMaple, 0x140D0 + 640 * 2,
         [](IBert& b) { unsigned int bins[160] = {}; return b.ReadHistogramData(2, bins); }},
        {"AlderXEN histogram", kAlder, 0x140D0 + 640 * 2,
         [](IBert& b) { unsigned int bins[160] = {}; return b.ReadHistogramData(2, bins); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = Ready(c.model);
        for (bool answered : {true, false}) {
            ASSERT_FALSE(s->SetMainTap(2, 1001, false));
            ASSERT_EQ(s.View().errorStatus, kStatusOutOfRange);
            const int rule = answered ? -1 : NoReplyAt(c.address, ztsim::BlockDirection::Read);
            EXPECT_EQ(c.read(*s.object), answered);
            EXPECT_EQ(s.View().errorStatus, kStatusFailed);
            if (!answered) {
                EXPECT_EQ(Sim().FaultFired(rule), 1);
            }
        }
    }
}

// ---- Taps, amplitude and optimisation ----------------------------------------------------------------

TEST_F(FamilyThreeChannels, TapsWriterByModelAndApply) {
    struct Case {
        ModelId model;
        IBERT_TAPSMODE taps;
        bool apply;
        std::vector<int> registers; // written to channel 0, in order
    };
    const Case cases[] = {
        {kMaple, _3TAPS, true, {0x200, 0x201, 0x202, 0x203, 0x204, 0x207}},
        {kMaple, _3TAPS, false, {0x203, 0x204, 0x207}},
        {kMaple, _7TAPS, true, {0x20F, 0x210, 0x211, 0x212, 0x213, 0x214, 0x215, 0x203, 0x204, 0x207}},
        {kMaple, _7TAPS, false, {0x20F, 0x210, 0x214, 0x215, 0x203, 0x204, 0x207}},
        {kAlder, _3TAPS, false, {0x200, 0x201, 0x202, 0x203, 0x204, 0x207}},
        {kAlder, _7TAPS, false, {0x20F, 0x203, 0x204, 0x207}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << Traits(c.model).name << " taps " << c.taps << " apply " << c.apply);
        Subject s = Ready(c.model);
        s.View().active.tapsMode = c.taps;
        AdvancedAmplitude a;
        a.preEmphasis = -10;
        a.mainTap = 900;
        a.innerLevel = 1000;
        a.outterLevel = 2000;
        a.scalingLevel = 90;
        for (int i = 0; i < 7; ++i) a.taps[i] = 10 * i;
        ASSERT_TRUE(static_cast<TableModel&>(*s.object).SetAdvancedAmplitude(0, a, c.apply));
        std::vector<int> registers;
        const auto writes = Writes();
        ASSERT_FALSE(writes.empty());
        for (const auto& block : writes[0].blocks) registers.push_back(block.registerNumber);
        EXPECT_EQ(registers, c.registers);
        const AdvancedAmplitude& active = s.View().active.advancedAmplitude[0];
        EXPECT_EQ(active.scalingLevel, 90);
        if (c.taps == _7TAPS) {
            EXPECT_EQ(active.taps[5], 50);
        } else {
            EXPECT_EQ(active.mainTap == 900, c.apply || c.model == kAlder);
        }
    }
}

TEST_F(FamilyThreeChannels, AmplitudeAtTheCalibratedEnds) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Ready(id);
        ModelView m = s.View();
        m.calibrationLoaded = true;
        m.calibrationValid = true;
        m.active.lineRate = 26.5625;  // below the threshold: mode 1
        m.calibrationCoefficients[0][1][4] = 200.0;
        m.calibrationCoefficients[0][1][5] = 450.0;
        for (const int v : {200, 450}) {
            EXPECT_TRUE(s->SetAmplitude(0, v, true)) << v;
            EXPECT_EQ(m.active.amplitudeRange[0].calibrationMode, 1);
            EXPECT_EQ(m.active.amplitude[0], v);
        }
        for (const int v : {199, 451}) {
            EXPECT_FALSE(s->SetAmplitude(0, v, true)) << v;
            EXPECT_EQ(m.errorStatus, kStatusOutOfRange);
        }
        m.calibrationCoefficients[0][1][5] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(s->SetAmplitude(0, 300, true));
        EXPECT_EQ(m.errorStatus, kStatusInvalidCalibration);
    }
}

TEST_F(FamilyThreeChannels, TransmitterOptimisation) {
    struct Case {
        ModelId model;
        std::vector<short> in;
        std::vector<short> out; // the first seven
    };
    const Case cases[] = {
        // Windows 0, 1 and 2 all sum to 1000: the lowest start wins.
        {kMaple, {0, 0, 500, -250, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 500, -250, 250, 0, 0}},
        {kMaple, std::vector<short>(16, 0), std::vector<short>(7, 0)},
        {kAlder, {0, 0, 500, -250, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 225, -113, 113, 0, 0}},
        // A window summing to 450 or less is copied as it is.
        {kAlder, {0, 0, 0, 0, 0, 100, -50, 20, 0, 0, 0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 100, -50, 20}},
        {kAlder, std::vector<short>(16, 0), std::vector<short>(7, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Traits(c.model).name);
        Subject s = Ready(c.model);
        std::vector<short> taps = c.in;
        EXPECT_FALSE(s->SetTXOptimization(taps.data()));
        EXPECT_EQ(std::vector<short>(taps.begin(), taps.begin() + 7), c.out);
        EXPECT_EQ(std::vector<short>(taps.begin() + 7, taps.end()), std::vector<short>(c.in.begin() + 7, c.in.end()));
        EXPECT_EQ(s.View().errorStatus, kEarlier);
        EXPECT_TRUE(Requests().empty());
    }
}

// ---- Apply to all ------------------------------------------------------------------------------------

std::unique_ptr<IBert> MakeRecording(ModelId id, ztconnection* connection, zttest::CallTrace& trace) {
    return zttest::VisitModelClass(id, [&](auto tag) -> std::unique_ptr<IBert> {
        return std::make_unique<zttest::Recording<typename decltype(tag)::type>>(connection, trace);
    });
}

// Two channels, the caller's flag false: each call's word ('^' handed true) and the pauses.
TEST_F(FamilyThreeChannels, ApplyToAllOrderPausesAndExits) {
    struct Case {
        ModelId model;
        bool rx;
        bool advanced;
        std::string failCall;
        bool result;
        const char* trace;
    };
    const char* const mapleTx = "tx0^ amp0^ stop0^ en0 ~200 tx0^ noise-0^ ~100 tx1^ amp1^ stop1^ en1 ~200 tx1^ noise-1^ ~100";
    const Case cases[] = {
        {kMaple, false, false, "", true, mapleTx},
        {kMaple, false, true, "", true,
         "tx0^ adv0 stop0^ en0 ~200 noise-0^ ~100 tx1^ adv1 stop1^ en1 ~200 noise-1^ ~100"},
        {kMaple, false, false, "amp1^", false, "tx0^ amp0^ stop0^ en0 ~200 tx0^ noise-0^ ~100 tx1^ amp1^ ~200 ~100"},
        {kMaple, false, false, "noise-0^", false, "tx0^ amp0^ stop0^ en0 ~200 tx0^ noise-0^ ~100"},
        {kAlder, false, false, "", true, "tx0 amp0 stop0 en0 ~200 noise-0 tx1 amp1 stop1 en1 ~200 noise-1"},
        {kAlder, false, false, "en0", false, "tx0 amp0 stop0 en0 ~200"},
        {kAlder, false, false, "noise-0", false, "tx0 amp0 stop0 en0 ~200 noise-0"},
        {kMaple, true, false, "", true, "rxp0 rxen0 dsp0 ~100 rxp1 rxen1 dsp1 ~100"},
        {kMaple, true, false, "rxen0", false, "rxp0 rxen0 ~100"},
        {kMaple, true, false, "dsp1", false, "rxp0 rxen0 dsp0 ~100 rxp1 rxen1 dsp1 ~100"},
        {kAlder, true, false, "", true, "rxp0 rxen0 dsp0 rxp1 rxen1 dsp1"},
        {kAlder, true, false, "rxp1", false, "rxp0 rxen0 dsp0 rxp1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << Traits(c.model).name << (c.rx ? " rx" : " tx") << " failing "
                                          << c.failCall);
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(c.model);
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board));
        zttest::CallTrace trace;
        trace.markApply = true;
        trace.expectedApply = false;
        trace.failCall = c.failCall;
        auto object = MakeRecording(c.model, Connection(), trace);
        ModelView view(*object, c.model);
        view.channels = 2;
        bool ok = false;
        if (c.rx) {
            ConfigurationSettingForAllRXIbert rx;
            ok = object->ApplyToAllRxChannels(rx, false);
        } else {
            ConfigurationSettingForAllTXIbert tx;
            tx.patternType = PRBS31;
            tx.useAdvancedAmplitude = c.advanced;
            tx.amplitude = 900;
            ok = object->ApplyToAllTxChannels(tx, false);
        }
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(trace.Text(), c.trace);
        if (!c.rx && !c.advanced) {
            // Clamped to the channel's active maximum.
            for (int a : trace.amplitudes) EXPECT_EQ(a, 0);
        }
    }
    // No channel: true without a call.
    for (ModelId id : {kMaple, kAlder}) {
        zttest::CallTrace trace;
        auto object = MakeRecording(id, Connection(), trace);
        ModelView(*object, id).channels = 0;
        ConfigurationSettingForAllRXIbert rx;
        ConfigurationSettingForAllTXIbert tx;
        EXPECT_TRUE(object->ApplyToAllRxChannels(rx, true));
        EXPECT_TRUE(object->ApplyToAllTxChannels(tx, true));
        EXPECT_EQ(trace.Text(), "");
    }
}

} // namespace
