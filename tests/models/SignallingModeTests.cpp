// Family-one eye mode, Gray coding, taps mode, AFE trim, shallow loopback, DSP mode and CTLE.

#include "link/ConfigBlock.h"
#include "models/operations/DspModePlan.h"
#include "models/operations/SignallingModes.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"

#include <climits>

namespace {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;

// ---- Capability tables ------------------------------------------------------------------------

TEST(SignallingTables, EyeModeBits) {
    // Each eye mode maps to a capability bit; modes outside 0 to 5 still map to a table bit rather
    // than failing, e.g. 67 tests bit 0 like mode 3, and -1 tests bit 4 like mode 0.
    const struct {
        int32_t mode;
        int bit;
    } rows[] = {{0, 4}, {1, 3}, {2, 1}, {3, 0}, {4, 63}, {-1, 4}, {5, 62}, {67, 0}, {INT_MIN, 3}, {INT_MAX, 4}};
    for (const auto& row : rows) {
        EXPECT_EQ(EyeModeOptionBit(row.mode), row.bit) << row.mode;
    }
}

// The DSP mode masks are the same for every model; modes 5, 6, 12 and 14 have mask 0, as does
// every mode outside 0 to 15.
TEST(SignallingTables, DspMasksAndModesOutsideTheTable) {
    // Indexed by mode 0 to 15.
    const uint16_t masks[16] = {0x1, 0x2, 0x4, 0x8, 0x100, 0, 0, 0x200, 0x10, 0x20, 0x40, 0x80, 0, 0x400, 0, 0x800};
    for (const ModelCase& model : ModelCases()) {
        for (int mode = 0; mode < 16; ++mode) {
            EXPECT_EQ(DspModeMask(model.id, mode), masks[mode]) << model.name << " " << mode;
        }
        // Out-of-table modes, including the int extremes, give mask 0 rather than indexing past
        // the table.
        for (int32_t mode : {-1, 16, 64, INT_MIN, INT_MAX}) {
            EXPECT_EQ(DspModeMask(model.id, mode), 0) << model.name << " " << mode;
        }
    }
}

class SignallingModes : public ModeSetterTest {};

// ---- Eye mode -----------------------------------------------------------------------------------

TEST_F(SignallingModes, EyeModeTestsItsBitAndWritesBitZero) {
    // `bit` is the eye-mode capability bit each mode needs, and `nrzBit` tells whether the mode
    // sets mode-register bit 0; -1 needs mode 0's bit 0x10, yet sets bit 0.
    const struct {
        int32_t mode;
        uint64_t bit;
        bool nrzBit;
    } rows[] = {{0, 0x10, false}, {1, 0x08, true}, {2, 0x02, false}, {3, 0x01, true}, {-1, 0x10, true}};
    for (const ModelCase& model : ModelCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " mode " + std::to_string(row.mode));
            // Refused when every other bit is offered: nothing sent, nothing stored.
            Subject refused = Make(model, Words({{FWOPT_EYE_MODES, 0xFFFF & ~row.bit}}));
            // Pending holds 7 before the refused call, so an unchanged 7 proves the refusal stored
            // nothing.
            refused.pending->eyeMode = IBERT_EYEMODE_POPLAR(7);
            EXPECT_FALSE(refused->SetEyeMode(IBERT_EYEMODE_POPLAR(row.mode), false));
            EXPECT_EQ(refused->GetErrorStatus(), kStatusNotSupported);
            EXPECT_EQ(refused.pending->eyeMode, 7);
            EXPECT_TRUE(Requests().empty());

            // Accepted with only its bit; the other mode-register bits stay as read.
            Subject accepted = Make(model, Words({{FWOPT_EYE_MODES, row.bit}}));
            // The preset is the opposite of what the mode writes, so the write is visible: 0x0000
            // becomes 0x0901, and 0xFFFF becomes 0xFFFE with bit 0 cleared and the rest kept.
            SetModeRegister(row.nrzBit ? 0x0000 : 0xFFFF);
            ASSERT_TRUE(accepted->SetEyeMode(IBERT_EYEMODE_POPLAR(row.mode), false));
            // Without apply, both the active and pending copies take the new mode.
            EXPECT_EQ(ModeRegister(), row.nrzBit ? 0x0901 : 0xFFFE);
            EXPECT_EQ(accepted.active->eyeMode, row.mode);
            EXPECT_EQ(accepted.pending->eyeMode, row.mode);
        }
    }
}

// Mode 4 tests bit 63, which a word holding only 0xFFFF lacks, so even the full low bits refuse
// it.
TEST_F(SignallingModes, EyeModeFourTestsBitSixtyThreeAndIsRefused) {
    Subject s = Make(ModelNamed("AlderB"), Words({{FWOPT_EYE_MODES, 0xFFFF}}));
    EXPECT_FALSE(s->SetEyeMode(IBERT_EYEMODE_POPLAR(4), false));
    EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
}

// Only 0x10 is offered, so the NRZ call is refused while the PAM4 call passes the check; its
// mode-register read then gets no reply, and Failed replaces the 8 from before.
TEST_F(SignallingModes, EveryModelReportsATransportFailureAsFailed) {
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Make(model, Words({{FWOPT_EYE_MODES, 0x10}}));
        EXPECT_FALSE(s->SetEyeMode(NRZ, false)); // leaves 8 behind
        ASSERT_EQ(s->GetErrorStatus(), kStatusNotSupported);
        s.pending->eyeMode = NRZ;
        // Drops the reply for any request touching the mode register; the returned id checks that
        // the fault fired.
        const int fault = NoReplyAt(Reg::kModeRegister);
        EXPECT_FALSE(s->SetEyeMode(PAM4, false));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
        // Pending takes the new mode before the register read, so it keeps PAM4 although nothing
        // was written.
        EXPECT_EQ(s.pending->eyeMode, PAM4);
        EXPECT_TRUE(ModeWrites().empty());
    }
}

// ---- Commit points with apply ------------------------------------------------------------------

struct CommitCase {
    const char* setter;
    // Puts the field at its old value in both copies, then runs the setter with apply.
    std::function<void(Subject&)> prepare;
    // Runs the setter with apply and returns its result.
    std::function<bool(Subject&)> run;
    // Tells whether a settings copy holds the setter's new value; used on the active, pending and
    // re-applied snapshots.
    std::function<bool(const zb::ConfigurationSettings&)> holdsNew;
    bool newBeforeReApply; // the re-application sees (and a failed one keeps) the new value
};

// Eye mode and Gray coding commit after re-application, while taps mode and DSP mode commit before
// it; the table is built once and shared by both tests below.
const std::vector<CommitCase>& CommitCases() {
    static const std::vector<CommitCase> cases = {
        {"eye mode", [](Subject& s) { s.active->eyeMode = s.pending->eyeMode = PAM4; },
         [](Subject& s) { return s->SetEyeMode(NRZ, true); },
         [](const zb::ConfigurationSettings& c) { return c.eyeMode == NRZ; }, false},
        {"Gray coding", [](Subject& s) { s.active->grayCoding = s.pending->grayCoding = false; },
         [](Subject& s) { return s->SetGrayCoding(true, true); },
         [](const zb::ConfigurationSettings& c) { return c.grayCoding; }, false},
        {"taps mode", [](Subject& s) { s.active->tapsMode = s.pending->tapsMode = _3TAPS; },
         [](Subject& s) { return s->SetTapsMode(_7TAPS, true); },
         [](const zb::ConfigurationSettings& c) { return c.tapsMode == _7TAPS; }, true},
        {"DSP mode", [](Subject& s) { s.active->dspMode[2] = s.pending->dspMode[2] = IBERT_DSPMODE(0); },
         [](Subject& s) { return s->SetDSPmode(2, IBERT_DSPMODE(3), true); },
         [](const zb::ConfigurationSettings& c) { return c.dspMode[2] == 3; }, true},
    };
    return cases;
}

// Offers every eye mode and DSP mode bit, FEC and shallow loopback, so no setter in the table is
// refused.
const auto kEverything = Words({{FWOPT_EYE_MODES, 0xFFFF}, {FWOPT_DSP_MODES, 0xFFFF},
                                                {FWOPT_FEC_AVAILABLE, 1}, {FWOPT_SHALLOW_LOOPBACK, 1}});

// Each setter re-applies once with 0xFFFF and strobes once; the active snapshot the re-application
// sees holds the new value only for setters that commit first, and after a failing re-application
// only those keep it active, while pending always holds it.
TEST_F(SignallingModes, ApplyCommitsAroundTheReApplication) {
    for (const ModelCase& model : ModelCases()) {
        if (model.id == ModelId::MapleE) {
            continue; // its own re-application is not virtual: below
        }
        for (const CommitCase& c : CommitCases()) {
            SCOPED_TRACE(std::string(model.name) + " " + c.setter);
            Subject s = Make(model, kEverything);
            c.prepare(s);
            ASSERT_TRUE(c.run(s));
            ASSERT_EQ(s.reApplies->size(), 1u);
            EXPECT_EQ(s.reApplies->front().mask, 0xFFFF);
            // `front().active` is the copy recorded at re-application time, not the final one.
            EXPECT_EQ(c.holdsNew(s.reApplies->front().active), c.newBeforeReApply);
            EXPECT_TRUE(c.holdsNew(*s.active));
            EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 1);

            // A second subject, so the failing run starts from an untouched model and a fresh log.
            Subject failing = Make(model, kEverything);
            *failing.reApplyAnswer = false;
            c.prepare(failing);
            EXPECT_FALSE(c.run(failing));
            // A failed re-application leaves the active copy new only if the commit came before
            // it.
            EXPECT_EQ(c.holdsNew(*failing.active), c.newBeforeReApply);
            EXPECT_TRUE(c.holdsNew(*failing.pending));
        }
    }
}

// MapleE's non-virtual re-application is failed through a simulator fault instead of the scripted
// answer, and must give the same commit outcomes as the table expects.
TEST_F(SignallingModes, MapleEsOwnReApplicationKeepsTheSameCommitPoints) {
    for (bool reApplies : {true, false}) {
        for (const CommitCase& c : CommitCases()) {
            SCOPED_TRACE(std::string(c.setter) + (reApplies ? " re-applied" : " re-apply fails"));
            Subject s = Make(ModelNamed("MapleE"), kEverything);
            // -1 stands for no fault; FaultFired(-1) is then expected to report 0.
            const int fault = reApplies ? -1 : FailReApply();
            c.prepare(s);
            EXPECT_EQ(c.run(s), reApplies);
            EXPECT_TRUE(s.reApplies->empty()); // never through the virtual table
            EXPECT_EQ(Sim().FaultFired(fault), reApplies ? 0 : 1);
            // Active holds the new value when re-application succeeded, or when the setter commits
            // before it.
            EXPECT_EQ(c.holdsNew(*s.active), reApplies || c.newBeforeReApply);
            EXPECT_TRUE(c.holdsNew(*s.pending));
            EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 1);
        }
    }
}

// ---- The model's own re-application on the wire ----------------------------------------------

// Whether some access after the strobe writes register `reg` of `channel`.
bool Rewritten(const std::vector<ztsim::RegisterAccess>& accesses, int reg, int channel) {
    for (const auto& access : accesses) {
        if (access.write && access.perChannel && access.registerNumber == reg && access.channel == channel) {
            return true;
        }
    }
    return false;
}

// Eye mode commits after re-application, so the re-application writes the levels of the mode being
// left: from PAM4 the inner and outer eye levels are rewritten on every channel, from NRZ only the
// scaling level is.
TEST_F(SignallingModes, EyeModeApplyReAppliesWithTheEyeModeItReplaces) {
    const struct {
        IBERT_EYEMODE_POPLAR from, to;
        bool levels; // the PAM4 eye levels 0x203/0x204 are rewritten
    } rows[] = {{PAM4, NRZ, true}, {NRZ, PAM4, false}};
    for (const ModelCase& model : ModelCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " to " + std::to_string(row.to));
            // 0x18 offers the bits of modes 0 and 1, enough for both directions.
            ModelHandle h = MakeReal(model, Words({{FWOPT_EYE_MODES, 0x18}}));
            h.active->eyeMode = h.pending->eyeMode = row.from;
            ASSERT_TRUE(h->SetEyeMode(row.to, true));
            const auto after = AccessesAfterStrobe();
            for (int c = 0; c < model.channels; ++c) {
                EXPECT_TRUE(Rewritten(after, Reg::kScalingLevel, c)) << c;
                // `levels` is true only when leaving PAM4, as the rows set it.
                EXPECT_EQ(Rewritten(after, Reg::kInnerEyeLevel, c), row.levels) << c;
                EXPECT_EQ(Rewritten(after, Reg::kOuterEyeLevel, c), row.levels) << c;
            }
            EXPECT_EQ(h.active->eyeMode, row.to);
        }
    }
}

// Taps mode commits before re-application, so the rewritten taps registers are the seven-taps ones
// and pre-emphasis is left untouched, on every channel.
TEST_F(SignallingModes, TapsModeApplyReAppliesTheNewTaps) {
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        ModelHandle h = MakeReal(model, Words({}));
        ASSERT_TRUE(h->SetTapsMode(_7TAPS, true));
        const auto after = AccessesAfterStrobe();
        for (int c = 0; c < model.channels; ++c) {
            EXPECT_TRUE(Rewritten(after, Reg::kSevenTaps, c)) << c;
            EXPECT_FALSE(Rewritten(after, Reg::kPreEmphasis, c)) << c;
        }
    }
}

// Turning the loopback on leaves the generator (Tx) pattern unwritten on AlderEN's four channels,
// turning it off rewrites it; the Rx pattern is rewritten either way.
TEST_F(SignallingModes, ShallowLoopbackApplyLeavesTheGeneratorPatternsWhileOn) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        ModelHandle h = MakeReal(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
        h.active->shallowLoopback = h.pending->shallowLoopback = !on;
        ASSERT_TRUE(h->SetShallowLoopback(on, true));
        const auto after = AccessesAfterStrobe();
        for (int c = 0; c < 4; ++c) {
            // Tx pattern is rewritten exactly when the loopback ends up off.
            EXPECT_EQ(Rewritten(after, Reg::kTxPattern, c), !on) << c;
            EXPECT_TRUE(Rewritten(after, Reg::kRxPattern, c)) << c;
        }
        EXPECT_EQ(h.active->shallowLoopback, on);
    }
}

// For other setters the mask follows the active copy's loopback at the time of the call: 0xFFFE
// while it is on, 0xFFFF once it is off.
TEST_F(SignallingModes, AnActiveShallowLoopbackSparesTheGeneratorPatterns) {
    Subject s = Make(ModelNamed("AlderEN"), kEverything);
    s.active->shallowLoopback = true;
    ASSERT_TRUE(s->SetTapsMode(_3TAPS, true));
    s.active->shallowLoopback = false;
    ASSERT_TRUE(s->SetTapsMode(_3TAPS, true));
    ASSERT_EQ(s.reApplies->size(), 2u);
    // The first call ran with the loopback active.
    EXPECT_EQ((*s.reApplies)[0].mask, 0xFFFE);
    EXPECT_EQ((*s.reApplies)[1].mask, 0xFFFF);
}

// ---- Gray coding ------------------------------------------------------------------------------

TEST_F(SignallingModes, GrayCodingNeedsItsBitAndAnActivePam4) {
    // Setting Gray coding needs an active PAM4 and eye word bit 0x02; getting it needs only an
    // active PAM4; otherwise both refuse with NotSupported and send nothing.
    const struct {
        IBERT_EYEMODE_POPLAR active;
        uint64_t eyeWord;
        bool accepted;
    } rows[] = {{PAM4, 0x02, true}, {PAM4, 0xFFFD, false}, {NRZ, 0xFFFF, false}, {IBERT_EYEMODE_POPLAR(2), 0xFFFF, false}};
    for (const ModelCase& model : ModelCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " eye " + std::to_string(row.active));
            Subject s = Make(model, Words({{FWOPT_EYE_MODES, row.eyeWord}}));
            s.active->eyeMode = row.active;
            SetModeRegister(0x0000);
            bool read = false;
            // A successful call leaves the status at Failed rather than clearing it, so Failed
            // marks acceptance and NotSupported marks refusal.
            EXPECT_EQ(s->SetGrayCoding(true, false), row.accepted);
            EXPECT_EQ(s->GetErrorStatus(), row.accepted ? kStatusFailed : kStatusNotSupported);
            EXPECT_EQ(s.pending->grayCoding, row.accepted);
            // With the register preset to 0, `read` comes back true only when the set just wrote
            // bit 3.
            EXPECT_EQ(s->GetGrayCoding(&read), row.active == PAM4);
            EXPECT_EQ(s->GetErrorStatus(), row.active == PAM4 ? kStatusFailed : kStatusNotSupported);
            if (row.active != PAM4) {
                EXPECT_TRUE(Requests().empty()); // neither set nor get touched the instrument
            } else {
                EXPECT_EQ(read, row.accepted);
            }
        }
    }
}

// The getter reports mode-register bit 3 from the instrument, not the stored copy: 0x0008 reads
// true although active says false, and 0xFFF7 reads false although active says true.
TEST_F(SignallingModes, GrayCodingReadsTheInstrumentsBitThree) {
    Subject s = Make(ModelNamed("MapleD"), Words({}));
    s.active->grayCoding = false;
    bool on = false;
    // MapleD is given no capability words; the getter needs none.
    SetModeRegister(0x0008);
    ASSERT_TRUE(s->GetGrayCoding(&on));
    EXPECT_TRUE(on);
    s.active->grayCoding = true;
    SetModeRegister(0xFFF7);
    ASSERT_TRUE(s->GetGrayCoding(&on));
    EXPECT_FALSE(on);
    EXPECT_TRUE(ModeWrites().empty());

    // On a failed read the output keeps its previous value, and a null output is refused.
    NoReplyAt(Reg::kModeRegister);
    on = true;
    EXPECT_FALSE(s->GetGrayCoding(&on));
    EXPECT_TRUE(on); // left alone
    EXPECT_FALSE(s->GetGrayCoding(nullptr));
}

// From 0x0001, turning Gray coding on writes 0x0001 | 0x0008 | 0x0900 = 0x0909, and turning it off
// writes 0x0901.
TEST_F(SignallingModes, GrayCodingWritesBitThree) {
    Subject s = Make(ModelNamed("AlderE"), Words({{FWOPT_EYE_MODES, 0x02}}));
    SetModeRegister(0x0001);
    ASSERT_TRUE(s->SetGrayCoding(true, false));
    ASSERT_TRUE(s->SetGrayCoding(false, false));
    EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{0x0909, 0x0901}));
}

// ---- Taps mode --------------------------------------------------------------------------------

TEST_F(SignallingModes, TapsModeSetsBitNineForEveryModeButThreeTaps) {
    // Only mode 0 (three taps) clears bit 9 (0xFFFF gives 0xFDFF); every other mode, including 99
    // and -1, sets it, e.g. 0x0000 gives 0x0200 | 0x0900 = 0x0B00.
    const struct {
        int32_t mode;
        uint16_t preset, written;
    } rows[] = {{0, 0xFFFF, 0xFDFF}, {1, 0x0000, 0x0B00}, {2, 0x0000, 0x0B00}, {3, 0x0000, 0x0B00},
                {4, 0x0000, 0x0B00}, {99, 0x0000, 0x0B00}, {-1, 0x0200, 0x0B00}};
    for (const ModelCase& model : ModelCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " taps " + std::to_string(row.mode));
            Subject s = Make(model, Words({}));
            SetModeRegister(row.preset);
            // Taps mode needs no capability word; each model accepts any value.
            ASSERT_TRUE(s->SetTapsMode(IBERT_TAPSMODE(row.mode), false));
            EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{row.written});
            EXPECT_EQ(s.active->tapsMode, row.mode);
            // Without apply there is no strobe.
            EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 0);
        }
    }
}

// The pending copy takes the new taps before the register read, so after the read fails pending
// holds _21TAPS while active keeps _3TAPS.
TEST_F(SignallingModes, TapsModeIsStoredBeforeTheRegisterIsRead) {
    Subject s = Make(ModelNamed("BirchB"), Words({}));
    NoReplyAt(Reg::kModeRegister);
    EXPECT_FALSE(s->SetTapsMode(_21TAPS, false));
    EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(s.pending->tapsMode, _21TAPS);
    EXPECT_EQ(s.active->tapsMode, _3TAPS);
}

// ---- AFE trim ---------------------------------------------------------------------------------

TEST_F(SignallingModes, AfeTrimIsRealOnlyOnTheDModels) {
    // On AlderD and MapleD the option's low two bits fill bits 6 and 7: 5 writes 1 (0x00C1 becomes
    // 0x0041 | 0x0900 = 0x0941), and -1 writes 3 (0x09C0); both copies store the option unmasked.
    const struct {
        int32_t option;
        uint16_t preset, written;
    } rows[] = {{0, 0x00FF, 0x093F}, {2, 0x0000, 0x0980}, {3, 0x0000, 0x09C0}, {5, 0x00C1, 0x0941}, {-1, 0, 0x09C0}};
    for (const ModelCase& model : ModelCases()) {
        const bool real = model.id == ModelId::AlderD || model.id == ModelId::MapleD;
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " option " + std::to_string(row.option));
            Subject s = Make(model, Words({}));
            SetModeRegister(row.preset);
            // Every model returns true, those without the trim included.
            EXPECT_TRUE(s->SetAFETrim(IBERT_AFETRIM_OPT(row.option), false));
            EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
            // The AFE trim is real only on these two models; elsewhere the call succeeds without
            // sending or storing anything.
            if (real) {
                EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{row.written});
                EXPECT_EQ(s.pending->afeTrim, row.option);
                EXPECT_EQ(s.active->afeTrim, row.option);
            } else {
                EXPECT_TRUE(Requests().empty());
                EXPECT_EQ(s.pending->afeTrim, 0);
                EXPECT_EQ(s.active->afeTrim, 0);
            }
        }
    }
}

// Unlike taps mode, AFE trim stores nothing in pending when the register read fails, and stops
// before re-application.
TEST_F(SignallingModes, AfeTrimLeavesThePendingCopyWhenTheRegisterCannotBeRead) {
    Subject s = Make(ModelNamed("AlderD"), Words({}));
    NoReplyAt(Reg::kModeRegister);
    EXPECT_FALSE(s->SetAFETrim(IBERT_AFETRIM_OPT(2), true));
    EXPECT_EQ(s.pending->afeTrim, 0);
    EXPECT_TRUE(s.reApplies->empty());
}

// AFE trim commits after re-application: the re-application sees active 0, and active becomes 1
// only when the re-application succeeds, while pending takes 1 either way.
TEST_F(SignallingModes, AfeTrimWithApplyCommitsAfterTheReApplication) {
    for (bool reApplies : {true, false}) {
        Subject s = Make(ModelNamed("MapleD"), Words({}));
        *s.reApplyAnswer = reApplies;
        EXPECT_EQ(s->SetAFETrim(IBERT_AFETRIM_OPT(1), true), reApplies);
        ASSERT_EQ(s.reApplies->size(), 1u);
        EXPECT_EQ(s.reApplies->front().active.afeTrim, 0);
        EXPECT_EQ(s.active->afeTrim, reApplies ? 1 : 0);
        EXPECT_EQ(s.pending->afeTrim, 1);
    }
}

// ---- Shallow loopback -------------------------------------------------------------------------

TEST_F(SignallingModes, ShallowLoopbackIsAlderENsOnly) {
    // Every other model refuses with NotSupported and no traffic, even with the loopback
    // capability offered.
    for (const ModelCase& model : ModelCases()) {
        if (model.id == ModelId::AlderEN) {
            continue;
        }
        SCOPED_TRACE(model.name);
        Subject s = Make(model, kEverything);
        EXPECT_FALSE(s->SetShallowLoopback(true, true));
        EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
        EXPECT_TRUE(Requests().empty());
    }
}

// The loopback is bit 12: from 0x0001, on writes 0x1000 | 0x0900 | 0x0001 = 0x1901 and off writes
// 0x0901; the capability is bit 0 of the FWOPT_SHALLOW_LOOPBACK word.
TEST_F(SignallingModes, ShallowLoopbackWritesBitTwelveBehindWordThirtyNine) {
    Subject s = Make(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
    SetModeRegister(0x0001);
    ASSERT_TRUE(s->SetShallowLoopback(true, false));
    EXPECT_TRUE(s.active->shallowLoopback);
    ASSERT_TRUE(s->SetShallowLoopback(false, false));
    EXPECT_FALSE(s.active->shallowLoopback);
    // The active copy follows each set without apply.
    EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{0x1901, 0x0901}));

    // Without the capability the instrument answers as a failed request, not a missing option.
    Subject without = Make(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 0xFFFE}}));
    // 0xFFFE lacks bit 0, so the set is refused, leaving pending unchanged and the wire silent.
    EXPECT_FALSE(without->SetShallowLoopback(true, false));
    EXPECT_EQ(without->GetErrorStatus(), kStatusFailed);
    EXPECT_FALSE(without.pending->shallowLoopback);
    EXPECT_TRUE(Requests().empty());
}

// The mask follows the value being set, not the active one: turning on re-applies with 0xFFFE, and
// turning off with 0xFFFF; the commit comes after, so the re-application still sees the old value,
// and a failed one keeps it.
TEST_F(SignallingModes, ShallowLoopbackApplyReAppliesByItsNewValue) {
    const struct {
        bool on;
        bool activeBefore;
        unsigned short mask;
    } rows[] = {{true, false, 0xFFFE}, {false, true, 0xFFFF}};
    for (const auto& row : rows) {
        Subject s = Make(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
        s.active->shallowLoopback = s.pending->shallowLoopback = row.activeBefore;
        ASSERT_TRUE(s->SetShallowLoopback(row.on, true));
        ASSERT_EQ(s.reApplies->size(), 1u);
        EXPECT_EQ(s.reApplies->front().mask, row.mask);
        EXPECT_EQ(s.reApplies->front().active.shallowLoopback, row.activeBefore);
        EXPECT_EQ(s.active->shallowLoopback, row.on);

        Subject failing = Make(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
        failing.active->shallowLoopback = failing.pending->shallowLoopback = row.activeBefore;
        *failing.reApplyAnswer = false;
        EXPECT_FALSE(failing->SetShallowLoopback(row.on, true));
        EXPECT_EQ(failing.active->shallowLoopback, row.activeBefore);
    }
}

// ---- DSP mode ---------------------------------------------------------------------------------

TEST_F(SignallingModes, DspModesRefusedWhateverTheWordHolds) {
    // Modes whose mask is 0, or that lie outside the table, are refused even when every bit is
    // offered; pending for channel 1 stays 0 and nothing is sent.
    for (const ModelCase& model : ModelCases()) {
        for (int32_t mode : {5, 6, 12, 14, 16, -1, INT_MIN}) {
            SCOPED_TRACE(std::string(model.name) + " mode " + std::to_string(mode));
            Subject s = Make(model, Words({{FWOPT_DSP_MODES, kAllBits}}));
            EXPECT_FALSE(s->SetDSPmode(1, IBERT_DSPMODE(mode), true));
            EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
            EXPECT_EQ(s.pending->dspMode[1], 0);
            EXPECT_TRUE(Requests().empty());
        }
    }
}

// Each accepted mode needs its own mask bit from the table, e.g. mode 4 needs 0x100, which 0xFEFF
// lacks, and mode 15 needs 0x800, which 0x7FF lacks.
TEST_F(SignallingModes, DspModeNeedsItsOwnBit) {
    const struct {
        int32_t mode;
        uint64_t word;
        bool accepted;
    } rows[] = {{4, 0x100, true}, {4, 0xFEFF, false}, {0, 0x1, true}, {7, 0x200, true},
                {8, 0x10, true},  {13, 0x400, true},  {15, 0x800, true}, {15, 0x7FF, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        Subject s = Make(ModelNamed("AlderE"), Words({{FWOPT_DSP_MODES, row.word}}));
        EXPECT_EQ(s->SetDSPmode(0, IBERT_DSPMODE(row.mode), false), row.accepted);
        EXPECT_EQ(s.active->dspMode[0], row.accepted ? row.mode : 0);
    }
}

// Without apply, the DSP mode goes out as a one-block request for channel 3 holding 9, followed by
// a write request carrying no blocks; active is committed and nothing is re-applied.
TEST_F(SignallingModes, DspModeWithoutApplySendsTheRegisterThenAnEmptyRequest) {
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Make(model, Words({{FWOPT_DSP_MODES, 0xFFFF}}));
        ASSERT_TRUE(s->SetDSPmode(3, IBERT_DSPMODE(9), false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        ASSERT_EQ(requests[0].blocks.size(), 1u);
        const auto* dsp = requests[0].Find(Reg::kDspMode, 3);
        ASSERT_NE(dsp, nullptr);
        EXPECT_EQ(dsp->Value(), 9);
        EXPECT_TRUE(requests[1].write);
        EXPECT_TRUE(requests[1].blocks.empty());
        EXPECT_EQ(s.active->dspMode[3], 9);
        EXPECT_TRUE(s.reApplies->empty());
    }
}

// Channels below 0 or above 15 fail with OutOfRange before any traffic.
TEST_F(SignallingModes, DspModeChannelsAndFailedRequests) {
    Subject s = Make(ModelNamed("BirchB"), Words({{FWOPT_DSP_MODES, 0xFFFF}}));
    for (int channel : {-1, 16, INT_MIN}) {
        EXPECT_FALSE(s->SetDSPmode(channel, IBERT_DSPMODE(1), false)) << channel;
        EXPECT_EQ(s->GetErrorStatus(), kStatusOutOfRange) << channel;
    }
    EXPECT_TRUE(Requests().empty());
    // A channel past the model's count but inside the record is written as asked.
    EXPECT_TRUE(s->SetDSPmode(15, IBERT_DSPMODE(1), false));

    // With apply, a lost reply to the strobe fails the setter: pending holds 1, active stays 0 and
    // the re-application never runs.
    NoReplyAt(ZT::BertAcquisitionManager::Reg::kApplyStrobe);
    EXPECT_FALSE(s->SetDSPmode(2, IBERT_DSPMODE(1), true));
    EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(s.pending->dspMode[2], 1);
    EXPECT_EQ(s.active->dspMode[2], 0);
    EXPECT_TRUE(s.reApplies->empty());
}

// ---- CTLE -------------------------------------------------------------------------------------

TEST_F(SignallingModes, CtleOnTheBModelsOnly) {
    // CTLE is accepted only on AlderB and BirchB, and even with apply it sends one request without
    // a strobe or re-application.
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        const bool has = model.id == ModelId::AlderB || model.id == ModelId::BirchB;
        Subject s = Make(model, Words({}));
        EXPECT_EQ(s->SetCTLE(1, -2, true), has);
        if (!has) {
            EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
            EXPECT_TRUE(Requests().empty());
            continue;
        }
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto* ctle = requests[0].Find(Reg::kCtle, 1);
        ASSERT_NE(ctle, nullptr);
        // -2 is written as its 16-bit two's complement, 0xFFFE.
        EXPECT_EQ(ctle->Value(), 0xFFFE);
        EXPECT_EQ(s.active->ctle[1], -2);
        EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 0);
        EXPECT_TRUE(s.reApplies->empty());

        // Channel 16 is out of range for CTLE as well.
        EXPECT_FALSE(s->SetCTLE(16, 1, false));
        EXPECT_EQ(s->GetErrorStatus(), kStatusOutOfRange);
        // Targets the CTLE block of channel 2 only; pending takes 7 before the send fails, while
        // active stays 0.
        NoReplyAt(ZT::BertAcquisitionManager::ConfigBlock::Address(Reg::kCtle, 2));
        EXPECT_FALSE(s->SetCTLE(2, 7, false));
        EXPECT_EQ(s.pending->ctle[2], 7);
        EXPECT_EQ(s.active->ctle[2], 0);
    }
}

} // namespace

// ---- Through the exported functions -------------------------------------------------------------

namespace {

class SignallingExports : public zttest::InstanceTest {};

// Exported calls on an AlderE (board 8112) reach the model's setters and turn their statuses into
// BERTMGR codes; eye word 0x18 offers modes 0 and 1.
TEST_F(SignallingExports, HostCallsReachTheModelsBodies) {
    ztsim::Profile profile;
    profile.boardId = 8112; // AlderE
    profile.capabilityWords[FWOPT_EYE_MODES] = 0x18;
    profile.capabilityWords[FWOPT_DSP_MODES] = 0xFFFF;
    profile.capabilityWords[FWOPT_FEC_AVAILABLE] = 1;
    profile.capabilityWords[FWOPT_FEC_MODES_PAM4_LOW] = kAllBits;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    Sim().SetWord(Reg::kModeRegister, 0x0000);

    // Modulation 1 sets bit 0 together with bits 8 and 11, giving 0x0901.
    EXPECT_EQ(ztbertmgr_setEyeMode(instance_, BERTMGR_SIGMODULATION(1), false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(Reg::kModeRegister), 0x0901);
    bool gray = false;
    EXPECT_EQ(ztbertmgr_getGrayCoding(instance_, &gray), BERTMGR_NOT_SUPPORTED); // NRZ is active now
    EXPECT_EQ(ztbertmgr_setFECMode(instance_, BERTMGR_FECMODE(0), BERTMGR_FECPATTERN(0), false),
              BERTMGR_NOT_SUPPORTED);
    // FEC mode 0 is refused while -1 succeeds with these capability words.
    EXPECT_EQ(ztbertmgr_setFECMode(instance_, BERTMGR_FECMODE(-1), BERTMGR_FECPATTERN(0), false), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_setTapsMode(instance_, BERTMGR_TAPSMODE(1), false), BERTMGR_SUCCESS);
    // Mode 5 has mask 0 and is refused through `ztbertmgr_setDSPmode`; mode 4 succeeds through the
    // differently cased `ztbertmgr_setDSPMode`.
    EXPECT_EQ(ztbertmgr_setDSPmode(instance_, 0, BERTMGR_DSPMODE(5), false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setDSPMode(instance_, 0, BERTMGR_DSPMODE(4), false), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_setDSPmode(instance_, 16, BERTMGR_DSPMODE(4), false), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_setCTLE(instance_, 0, 3, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setShallowLoopback(instance_, true, false), BERTMGR_NOT_SUPPORTED);
    // AlderE is not a D model, so the trim returns success without changing the register.
    EXPECT_EQ(ztbertmgr_setAFETrim(instance_, BERTMGR_AFETRIM_OPT(2), false), BERTMGR_SUCCESS);
    // 0x0B01 is the eye mode's 0x0901 plus bit 9 from taps mode 1; the AFE trim left bits 6 and 7
    // clear.
    EXPECT_EQ(Sim().Word(Reg::kModeRegister), 0x0B01);
}

} // namespace
