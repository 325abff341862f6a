// Instrument-wide mode setters of every model: eye mode, Gray coding, taps mode, AFE trim, shallow
// loopback, DSP mode and CTLE. The capability bits each tests, the mode-register bits written, what
// each model strobes, waits for and re-applies with and without the apply flag, and what a
// refused or failed request leaves.

#include "link/ConfigBlock.h"
#include "link/RegisterMap.h"
#include "models/operations/SignallingModes.h"
#include "sim/SimFamilyThree.h"
#include "tests/models/ChannelFixtures.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/ViewedModelFixture.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

// ---- The Si5346 models (family one) ------------------------------------------------------------

namespace si5346_models {

// ---- Capability tables ------------------------------------------------------------------------

TEST(SignallingTables, EyeModeBits) {
    // Each row pairs an eye mode with the option bit EyeModeOptionBit returns for it. Modes 0 to 3
    // give bits 4, 3, 1 and 0. The rows outside that range, down to INT_MIN and up to INT_MAX, pin
    // the bit the function still computes for them rather than any refusal: -1 gives 4, 4 gives 63
    // and 5 gives 62.
    const struct {
        int32_t mode;
        int bit;
    } rows[] = {{0, 4}, {1, 3}, {2, 1}, {3, 0}, {4, 63}, {-1, 4}, {5, 62}, {67, 0}, {INT_MIN, 3}, {INT_MAX, 4}};
    for (const auto& row : rows) {
        // Streaming the mode names the failing row, since a single loop covers the whole table.
        EXPECT_EQ(EyeModeOptionBit(row.mode), row.bit) << row.mode;
    }
}

// An empty subclass, so that the family-one tests report under their own suite name while using
// ModeSetterTest's setup and helpers.
class SignallingModes : public ModeSetterTest {};

// ---- Commit points with apply ------------------------------------------------------------------

struct CommitCase {
    // The label used in SCOPED_TRACE, so a failure names the setter as well as the model.
    const char* setter;
    // Puts the field at its old value in both copies, then runs the setter with apply.
    std::function<void(Subject&)> prepare;
    // Calls the setter with the apply flag set and returns its boolean result, which both
    // commit-point tests check.
    std::function<bool(Subject&)> run;
    // Tells whether a settings copy carries the new value that run asks for. It is applied to the
    // copy the recorded re-application saw, and to the active and pending copies afterwards.
    std::function<bool(const zb::ConfigurationSettings&)> holdsNew;
    bool newBeforeReApply; // the re-application sees (and a failed one keeps) the new value
};

// A function-local static, built once and shared by both commit-point tests. prepare sets the old
// value and run asks for a different one, so holdsNew separates the two. Eye mode and Gray coding
// commit to the active copy only after a successful re-application, while taps mode and DSP mode
// are copied before it.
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
    // A reference to the static is returned, so the std::function members are not copied for each
    // model.
    return cases;
}

// Every eye-mode and DSP-mode bit, FEC and shallow loopback are offered, so none of the four
// setters is refused for want of a capability bit and only the commit order is under test.
const auto kEverything = Words({{FWOPT_EYE_MODES, 0xFFFF}, {FWOPT_DSP_MODES, 0xFFFF},
                                                {FWOPT_FEC_AVAILABLE, 1}, {FWOPT_SHALLOW_LOOPBACK, 1}});

// Walks every model and every field through two subjects. One subject's re-application succeeds
// and the other's answers false, which shows where the active copy is written relative to the
// re-application.
TEST_F(SignallingModes, ApplyCommitsAroundTheReApplication) {
    for (const ModelCase& model : ModelCases()) {
        // MapleE is left out of this loop because its re-application never reaches the recorded
        // stub; the following test covers it through a fault on the wire instead.
        if (model.id == ModelId::MapleE) {
            continue; // its own re-application is not virtual: below
        }
        for (const CommitCase& c : CommitCases()) {
            SCOPED_TRACE(std::string(model.name) + " " + c.setter);
            // Each pass builds a fresh subject, so the re-application log and the strobe count
            // start at zero.
            Subject s = Make(model, kEverything);
            c.prepare(s);
            ASSERT_TRUE(c.run(s));
            // Exactly one re-application is recorded, with the full mask 0xFFFF because shallow
            // loopback is off in the prepared copies.
            ASSERT_EQ(s.reApplies->size(), 1u);
            EXPECT_EQ(s.reApplies->front().mask, 0xFFFF);
            // The copy the re-application received shows the commit point. For taps and DSP mode
            // it already holds the new value; for eye mode and Gray coding it still holds the old
            // one.
            EXPECT_EQ(c.holdsNew(s.reApplies->front().active), c.newBeforeReApply);
            // Once the re-application succeeds, the active copy holds the new value whichever
            // commit point the field uses.
            EXPECT_TRUE(c.holdsNew(*s.active));
            // The setter writes the apply strobe exactly once, ahead of the re-application.
            EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 1);

            // A second subject whose re-application reports failure, so the setter must return
            // false.
            Subject failing = Make(model, kEverything);
            *failing.reApplyAnswer = false;
            c.prepare(failing);
            EXPECT_FALSE(c.run(failing));
            // After the failure, only fields committed before the re-application are active. The
            // pending copy holds the new value in every case.
            EXPECT_EQ(c.holdsNew(*failing.active), c.newBeforeReApply);
            EXPECT_TRUE(c.holdsNew(*failing.pending));
        }
    }
}

// MapleE's re-application is exercised both succeeding and failing on the simulated wire. The
// expectations on the active and pending copies match those of the recorded models.
TEST_F(SignallingModes, MapleEsOwnReApplicationKeepsTheSameCommitPoints) {
    for (bool reApplies : {true, false}) {
        for (const CommitCase& c : CommitCases()) {
            SCOPED_TRACE(std::string(c.setter) + (reApplies ? " re-applied" : " re-apply fails"));
            Subject s = Make(ModelNamed("MapleE"), kEverything);
            // FailReApply arms a fault and returns its id. -1 stands for no armed fault, and
            // FaultFired is expected to count zero for it.
            const int fault = reApplies ? -1 : FailReApply();
            c.prepare(s);
            EXPECT_EQ(c.run(s), reApplies);
            EXPECT_TRUE(s.reApplies->empty()); // never through the virtual table
            EXPECT_EQ(Sim().FaultFired(fault), reApplies ? 0 : 1);
            // For example, taps mode with a failed re-application still ends active, because its
            // newBeforeReApply is true; eye mode does not.
            EXPECT_EQ(c.holdsNew(*s.active), reApplies || c.newBeforeReApply);
            EXPECT_TRUE(c.holdsNew(*s.pending));
            EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 1);
        }
    }
}

// ---- The model's own re-application on the wire ----------------------------------------------

// Whether some access after the strobe writes register `reg` of `channel`.
bool Rewritten(const std::vector<ztsim::RegisterAccess>& accesses, int reg, int channel) {
    // Only writes count, and only per-channel ones for the given register number and channel. The
    // callers pass only the accesses made after the strobe, so a match belongs to the
    // re-application.
    for (const auto& access : accesses) {
        if (access.write && access.perChannel && access.registerNumber == reg && access.channel == channel) {
            return true;
        }
    }
    // An empty list of accesses also gives false.
    return false;
}

TEST_F(SignallingModes, EyeModeApplyReAppliesWithTheEyeModeItReplaces) {
    // levels is true when the old mode is PAM4. The eye-level registers are rewritten when
    // switching PAM4 to NRZ but not the other way, which shows the re-application runs with the
    // eye mode being replaced.
    const struct {
        IBERT_EYEMODE_POPLAR from, to;
        bool levels; // the PAM4 eye levels 0x203/0x204 are rewritten
    } rows[] = {{PAM4, NRZ, true}, {NRZ, PAM4, false}};
    for (const ModelCase& model : ModelCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " to " + std::to_string(row.to));
            // The word 0x18 carries bits 0x10 and 0x08, the bits modes 0 and 1 need, so both rows
            // are accepted. The handle's re-application runs on the simulated wire, so its
            // register accesses can be inspected.
            ModelHandle h = MakeReal(model, Words({{FWOPT_EYE_MODES, 0x18}}));
            h.active->eyeMode = h.pending->eyeMode = row.from;
            ASSERT_TRUE(h->SetEyeMode(row.to, true));
            const auto after = AccessesAfterStrobe();
            // Every channel of the model must be rewritten, not just the first.
            for (int c = 0; c < model.channels; ++c) {
                // The scaling level is rewritten whichever direction the eye mode changes.
                EXPECT_TRUE(Rewritten(after, Reg::kScalingLevel, c)) << c;
                EXPECT_EQ(Rewritten(after, Reg::kInnerEyeLevel, c), row.levels) << c;
                EXPECT_EQ(Rewritten(after, Reg::kOuterEyeLevel, c), row.levels) << c;
            }
            EXPECT_EQ(h.active->eyeMode, row.to);
        }
    }
}

// Taps mode needs no capability word, so empty words are enough. Afterwards the seven-tap register
// is rewritten on each channel and pre-emphasis is not, which shows the re-application already
// sees the new taps.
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

TEST_F(SignallingModes, ShallowLoopbackApplyLeavesTheGeneratorPatternsWhileOn) {
    // Each pass starts from the opposite loopback state, so the setter always changes the value.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        ModelHandle h = MakeReal(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
        h.active->shallowLoopback = h.pending->shallowLoopback = !on;
        ASSERT_TRUE(h->SetShallowLoopback(on, true));
        const auto after = AccessesAfterStrobe();
        // The loop covers the four channels it checks on this model.
        for (int c = 0; c < 4; ++c) {
            // The transmit pattern is rewritten only when the loopback is being switched off; the
            // receive pattern is rewritten in both cases.
            EXPECT_EQ(Rewritten(after, Reg::kTxPattern, c), !on) << c;
            EXPECT_TRUE(Rewritten(after, Reg::kRxPattern, c)) << c;
        }
        EXPECT_EQ(h.active->shallowLoopback, on);
    }
}

TEST_F(SignallingModes, AnActiveShallowLoopbackSparesTheGeneratorPatterns) {
    // The mask handed to the re-application follows the active copy's loopback flag. The setter
    // here is taps mode, not loopback.
    Subject s = Make(ModelNamed("AlderEN"), kEverything);
    s.active->shallowLoopback = true;
    ASSERT_TRUE(s->SetTapsMode(_3TAPS, true));
    // The active flag is flipped directly between the two calls; no setter is used for the switch.
    s.active->shallowLoopback = false;
    ASSERT_TRUE(s->SetTapsMode(_3TAPS, true));
    ASSERT_EQ(s.reApplies->size(), 2u);
    // With the loopback active, bit 0 of the mask is cleared (0xFFFE); with it off, the mask is
    // 0xFFFF.
    EXPECT_EQ((*s.reApplies)[0].mask, 0xFFFE);
    EXPECT_EQ((*s.reApplies)[1].mask, 0xFFFF);
}

// ---- Gray coding ------------------------------------------------------------------------------

TEST_F(SignallingModes, GrayCodingReadsTheInstrumentsBitThree) {
    // The cached active flag is set opposite to the register bit each time. The result therefore
    // shows the value is read from bit 3 (0x0008) of the instrument's mode register.
    Subject s = Make(ModelNamed("MapleD"), Words({}));
    s.active->grayCoding = false;
    bool on = false;
    SetModeRegister(0x0008);
    ASSERT_TRUE(s->GetGrayCoding(&on));
    EXPECT_TRUE(on);
    s.active->grayCoding = true;
    // In 0xFFF7 every bit except bit 3 is set, so the read must report off.
    SetModeRegister(0xFFF7);
    ASSERT_TRUE(s->GetGrayCoding(&on));
    EXPECT_FALSE(on);
    // Reading Gray coding never writes the mode register.
    EXPECT_TRUE(ModeWrites().empty());

    // With the mode register silent, the getter fails and the output flag keeps its previous
    // value. A null output pointer is refused as well.
    NoReplyAt(Reg::kModeRegister);
    on = true;
    EXPECT_FALSE(s->GetGrayCoding(&on));
    EXPECT_TRUE(on); // left alone
    EXPECT_FALSE(s->GetGrayCoding(nullptr));
}

TEST_F(SignallingModes, GrayCodingWritesBitThree) {
    // The word 0x02 carries the Gray-coding bit. With the register at 0x0001, switching on writes
    // 0x0001 | 0x0900 (the family bits) | 0x0008 = 0x0909, and switching off writes 0x0901.
    Subject s = Make(ModelNamed("AlderE"), Words({{FWOPT_EYE_MODES, 0x02}}));
    SetModeRegister(0x0001);
    ASSERT_TRUE(s->SetGrayCoding(true, false));
    ASSERT_TRUE(s->SetGrayCoding(false, false));
    EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{0x0909, 0x0901}));
}

// ---- Taps mode --------------------------------------------------------------------------------

TEST_F(SignallingModes, TapsModeIsStoredBeforeTheRegisterIsRead) {
    // The new taps mode goes into the pending copy before the mode register is read. When that
    // read fails, the status becomes failed, pending holds 21 taps and active keeps its 3 taps.
    Subject s = Make(ModelNamed("BirchB"), Words({}));
    NoReplyAt(Reg::kModeRegister);
    EXPECT_FALSE(s->SetTapsMode(_21TAPS, false));
    EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(s.pending->tapsMode, _21TAPS);
    EXPECT_EQ(s.active->tapsMode, _3TAPS);
}

// ---- AFE trim ---------------------------------------------------------------------------------

TEST_F(SignallingModes, AfeTrimLeavesThePendingCopyWhenTheRegisterCannotBeRead) {
    // Unlike taps mode, AFE trim leaves its pending copy at 0 when the mode register cannot be
    // read. No re-application happens.
    Subject s = Make(ModelNamed("AlderD"), Words({}));
    NoReplyAt(Reg::kModeRegister);
    EXPECT_FALSE(s->SetAFETrim(IBERT_AFETRIM_OPT(2), true));
    EXPECT_EQ(s.pending->afeTrim, 0);
    EXPECT_TRUE(s.reApplies->empty());
}

TEST_F(SignallingModes, AfeTrimWithApplyCommitsAfterTheReApplication) {
    // The re-application sees the old trim, 0. The active copy takes option 1 only if the
    // re-application succeeds; the pending copy holds it either way.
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

TEST_F(SignallingModes, ShallowLoopbackWritesBitTwelveBehindWordThirtyNine) {
    // Bit 12 carries the loopback. From 0x0001, on writes 0x0001 | 0x0900 | 0x1000 = 0x1901, and
    // off writes 0x0901.
    Subject s = Make(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
    SetModeRegister(0x0001);
    ASSERT_TRUE(s->SetShallowLoopback(true, false));
    EXPECT_TRUE(s.active->shallowLoopback);
    ASSERT_TRUE(s->SetShallowLoopback(false, false));
    EXPECT_FALSE(s.active->shallowLoopback);
    EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{0x1901, 0x0901}));

    // Without the capability the instrument answers as a failed request, not a missing option.
    Subject without = Make(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 0xFFFE}}));
    EXPECT_FALSE(without->SetShallowLoopback(true, false));
    EXPECT_EQ(without->GetErrorStatus(), kStatusFailed);
    EXPECT_FALSE(without.pending->shallowLoopback);
    // The refusal happens before any request reaches the instrument.
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SignallingModes, ShallowLoopbackApplyReAppliesByItsNewValue) {
    // The mask follows the value being set: switching on gives 0xFFFE and switching off gives
    // 0xFFFF. The copy the re-application received still holds the old value, so loopback commits
    // after the re-application.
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

        // When the re-application answers false, the active loopback flag keeps its old value.
        Subject failing = Make(ModelNamed("AlderEN"), Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
        failing.active->shallowLoopback = failing.pending->shallowLoopback = row.activeBefore;
        *failing.reApplyAnswer = false;
        EXPECT_FALSE(failing->SetShallowLoopback(row.on, true));
        EXPECT_EQ(failing.active->shallowLoopback, row.activeBefore);
    }
}

// ---- DSP mode ---------------------------------------------------------------------------------

TEST_F(SignallingModes, DspModeWithoutApplySendsTheRegisterThenAnEmptyRequest) {
    // With the apply flag clear, every model sends exactly two requests: a write carrying only
    // channel 3's DSP register (value 9), then a write with no blocks. The active copy takes the
    // mode and no re-application is made.
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Make(model, Words({{FWOPT_DSP_MODES, 0xFFFF}}));
        ASSERT_TRUE(s->SetDSPmode(3, IBERT_DSPMODE(9), false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        ASSERT_EQ(requests[0].blocks.size(), 1u);
        // Find returns null when the request carries no such block, so the pointer is checked
        // before Value is read.
        const auto* dsp = requests[0].Find(Reg::kDspMode, 3);
        ASSERT_NE(dsp, nullptr);
        EXPECT_EQ(dsp->Value(), 9);
        EXPECT_TRUE(requests[1].write);
        EXPECT_TRUE(requests[1].blocks.empty());
        EXPECT_EQ(s.active->dspMode[3], 9);
        EXPECT_TRUE(s.reApplies->empty());
    }
}

TEST_F(SignallingModes, DspModeChannelsAndFailedRequests) {
    Subject s = Make(ModelNamed("BirchB"), Words({{FWOPT_DSP_MODES, 0xFFFF}}));
    // -1, INT_MIN and 16 lie outside the settings record and are refused as out of range, without
    // sending any request.
    for (int channel : {-1, 16, INT_MIN}) {
        EXPECT_FALSE(s->SetDSPmode(channel, IBERT_DSPMODE(1), false)) << channel;
        EXPECT_EQ(s->GetErrorStatus(), kStatusOutOfRange) << channel;
    }
    EXPECT_TRUE(Requests().empty());
    // A channel past the model's count but inside the record is written as asked.
    EXPECT_TRUE(s->SetDSPmode(15, IBERT_DSPMODE(1), false));

    // With the strobe unanswered, the apply path fails. Pending holds the new mode and active
    // keeps 0, and no re-application follows, because the commit and re-application come after the
    // strobe.
    NoReplyAt(ZT::BertAcquisitionManager::Reg::kApplyStrobe);
    EXPECT_FALSE(s->SetDSPmode(2, IBERT_DSPMODE(1), true));
    EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(s.pending->dspMode[2], 1);
    EXPECT_EQ(s.active->dspMode[2], 0);
    EXPECT_TRUE(s.reApplies->empty());
}

// ---- CTLE -------------------------------------------------------------------------------------

TEST_F(SignallingModes, CtleOnTheBModelsOnly) {
    // Only AlderB and BirchB accept CTLE. Every other model reports not supported and sends
    // nothing.
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        const bool has = model.id == ModelId::AlderB || model.id == ModelId::BirchB;
        Subject s = Make(model, Words({}));
        // The level -2 is written as the 16-bit two's-complement value 0xFFFE.
        EXPECT_EQ(s->SetCTLE(1, -2, true), has);
        if (!has) {
            EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
            EXPECT_TRUE(Requests().empty());
            continue;
        }
        // Even with apply set, CTLE sends a single request: no strobe and no re-application.
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto* ctle = requests[0].Find(Reg::kCtle, 1);
        ASSERT_NE(ctle, nullptr);
        EXPECT_EQ(ctle->Value(), 0xFFFE);
        EXPECT_EQ(s.active->ctle[1], -2);
        EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 0);
        EXPECT_TRUE(s.reApplies->empty());

        // Channel 16 is out of range.
        EXPECT_FALSE(s->SetCTLE(16, 1, false));
        EXPECT_EQ(s->GetErrorStatus(), kStatusOutOfRange);
        // A silent CTLE register on channel 2 leaves pending at 7 and active at 0.
        NoReplyAt(ZT::BertAcquisitionManager::ConfigBlock::Address(Reg::kCtle, 2));
        EXPECT_FALSE(s->SetCTLE(2, 7, false));
        EXPECT_EQ(s.pending->ctle[2], 7);
        EXPECT_EQ(s.active->ctle[2], 0);
    }
}

// ---- Through the exported functions

class SignallingExports : public zttest::InstanceTest {};

TEST_F(SignallingExports, HostCallsReachTheModelsBodies) {
    // The simulated instrument is restarted with this profile. Each exported call below then acts
    // on that instance through the model's setter.
    ztsim::Profile profile;
    profile.boardId = 8112; // AlderE
    profile.capabilityWords[FWOPT_EYE_MODES] = 0x18;
    profile.capabilityWords[FWOPT_DSP_MODES] = 0xFFFF;
    profile.capabilityWords[FWOPT_FEC_AVAILABLE] = 1;
    profile.capabilityWords[FWOPT_FEC_MODES_PAM4_LOW] = kAllBits;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // The mode register starts at 0 so each write can be traced. Eye mode 1 (NRZ) writes bit 0
    // plus the family bits: 0x0901.
    Sim().SetWord(Reg::kModeRegister, 0x0000);

    EXPECT_EQ(ztbertmgr_setEyeMode(instance_, BERTMGR_SIGMODULATION(1), false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(Reg::kModeRegister), 0x0901);
    bool gray = false;
    // Gray coding needs an active PAM4 eye mode, so its read is refused right after the switch to
    // NRZ.
    EXPECT_EQ(ztbertmgr_getGrayCoding(instance_, &gray), BERTMGR_NOT_SUPPORTED); // NRZ is active now
    EXPECT_EQ(ztbertmgr_setFECMode(instance_, BERTMGR_FECMODE(0), BERTMGR_FECPATTERN(0), false),
              BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setFECMode(instance_, BERTMGR_FECMODE(-1), BERTMGR_FECPATTERN(0), false), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_setTapsMode(instance_, BERTMGR_TAPSMODE(1), false), BERTMGR_SUCCESS);
    // DSP mode 5 has a zero mask in the table further down, so it is refused whatever word 13
    // holds. Mode 4's mask bit 0x100 lies inside 0xFFFF, so that mode is accepted.
    EXPECT_EQ(ztbertmgr_setDSPmode(instance_, 0, BERTMGR_DSPMODE(5), false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setDSPMode(instance_, 0, BERTMGR_DSPMODE(4), false), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_setDSPmode(instance_, 16, BERTMGR_DSPMODE(4), false), BERTMGR_OUT_OF_RANGE);
    // This model is not a B model, so CTLE is unsupported. It lacks shallow loopback too.
    EXPECT_EQ(ztbertmgr_setCTLE(instance_, 0, 3, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setShallowLoopback(instance_, true, false), BERTMGR_NOT_SUPPORTED);
    // On this model AFE trim returns success without sending anything. The register therefore
    // stays at 0x0B01, which taps mode 1 produced by setting bit 9 (0x0200) on top of 0x0901.
    EXPECT_EQ(ztbertmgr_setAFETrim(instance_, BERTMGR_AFETRIM_OPT(2), false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(Reg::kModeRegister), 0x0B01);
}

} // namespace si5346_models

// ---- The LMX2582 models (family two) ------------------------------------------------------------

namespace lmx2582_models {

// Offers every eye and clock mode, a clock source bit and shallow loopback, so none of the four
// mode changes is refused.
const auto kEverything = Words({{FWOPT_EYE_MODES, 0xFFFF}, {FWOPT_CLOCK_MODES, 0xFFFF}, {FWOPT_CLOCK_SOURCES, 1},
                                {FWOPT_SHALLOW_LOOPBACK, 1}});

// The four mode-register changes each setter test runs.
const std::vector<FieldChange>& ModeChanges() {
    // The four field changes the family-two failure test runs. Each provides a name, a run taking
    // the apply flag, and holdsNew.
    static const std::vector<FieldChange> changes = {EyeModeChange(), GrayCodingChange(), TapsModeChange(),
                                                     ShallowLoopbackChange()};
    return changes;
}

class FamilyTwoModes : public ModeSetterTest {};

// ---- Strobe, wait and re-application by model ------------------------------------------------------

TEST_F(FamilyTwoModes, ReApplicationSparesTheGeneratorsWhileTheLoopbackIsOn) {
    // Starting with the loopback active, the calls run in a fixed order: taps mode, loopback off,
    // loopback on, eye mode. The masks are collected in the order the re-applications were
    // recorded.
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Make(model, kEverything);
        s.active->shallowLoopback = true;
        ASSERT_TRUE(s->SetTapsMode(_3TAPS, true));
        ASSERT_TRUE(s->SetShallowLoopback(false, true));
        ASSERT_TRUE(s->SetShallowLoopback(true, true));
        ASSERT_TRUE(s->SetEyeMode(PAM4, true));
        std::vector<unsigned short> masks;
        for (const auto& call : *s.reApplies) masks.push_back(call.mask);
        // Switching the loopback off re-applies everything; switching it on spares the generators.
        EXPECT_EQ(masks, (std::vector<unsigned short>{0xFFFE, 0xFFFF, 0xFFFE, 0xFFFE}));
    }
}

TEST_F(FamilyTwoModes, AnInstrumentThatNeverReportsReadyIsWaitedForByItsShortWait) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        // The third argument, -1, makes the instrument never report ready. The setter still
        // reports success and re-applies after its 25 polls.
        Subject s = Make(model, kEverything, -1);
        EXPECT_TRUE(s->SetEyeMode(NRZ, true)); // the wait's outcome decides nothing
        EXPECT_EQ(Sim().ReadinessReads(), 25);
        // Only Cedar pauses between polls, 5 s before each of its 25 reads; the other models poll
        // with no pause.
        EXPECT_EQ(pacing_.Pauses(), model.id == ModelId::Cedar ? Pauses(25, 5s) : Pauses{});
        EXPECT_EQ(s.reApplies->size(), 1u);
    }
}

// ---- Failures ------------------------------------------------------------------------------------

TEST_F(FamilyTwoModes, AFailedWriteStillWaitsButIsNotReApplied) {
    // Each model and field is run with the mode-register write unanswered. The setter fails after
    // a single readiness read, with no re-application, and the active copy keeps the old value.
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const FieldChange& change : ModeChanges()) {
            SCOPED_TRACE(std::string(model.name) + " " + change.name);
            Subject s = Make(model, kEverything);
            // The fault hits writes only, so the read of the mode register still succeeds.
            const int fault = NoReplyAt(Reg::kModeRegister, ztsim::BlockDirection::Write);
            EXPECT_FALSE(change.run(s, true));
            EXPECT_EQ(Sim().FaultFired(fault), 1);
            EXPECT_EQ(Sim().ReadinessReads(), 1);
            EXPECT_TRUE(s.reApplies->empty());
            EXPECT_FALSE(change.holdsNew(*s.active));
        }
    }
}

} // namespace lmx2582_models

// ---- MapleEN and AlderXEN (family three) -------------------------------------------------------

namespace two_synthesizer_models {

using namespace zttest::family_three_mode_setters;

// ---- Refusals before any traffic ----------------------------------------------------------------

TEST_F(FamilyThreeModes, RefusalsSendNothingAndReportEachModelsStatus) {
    // Wraps a raw integer as an eye mode, so that out-of-enum values such as 4, -1 and INT_MIN can
    // be passed.
    const auto eye = [](int32_t mode) {
        return [mode](Subject& s) { return s->SetEyeMode(static_cast<IBERT_EYEMODE_POPLAR>(mode), true); };
    };
    // Each row lists the words offered, the active eye mode, the call, its expected results and
    // the statuses that ExpectRefusals checks. In every row the refusal must come before any
    // request.
    const Refusal rows[] = {
        {"eye mode 4", kEverything, PAM4, eye(4), {false, false}, {kEarlier, kStatusNotSupported}},
        {"eye mode -1", kEverything, PAM4, eye(-1), {false, false}, {kEarlier, kStatusNotSupported}},
        {"eye mode INT_MIN", kEverything, PAM4, eye(INT_MIN), {false, false}, {kEarlier, kStatusNotSupported}},
        {"eye mode without its bit", Words({{FWOPT_EYE_MODES, 0xFFFF & ~0x08ull}}), PAM4, eye(NRZ), {false, false},
         {kEarlier, kStatusNotSupported}},
        {"Gray coding in NRZ", kEverything, NRZ, [](Subject& s) { return s->SetGrayCoding(true, true); },
         {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"Gray coding without its bit", Words({{FWOPT_EYE_MODES, 0xFFFD}}), PAM4,
         [](Subject& s) { return s->SetGrayCoding(true, true); }, {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"Gray coding read in NRZ", kEverything, NRZ,
         [](Subject& s) {
             bool on = false;
             return s->GetGrayCoding(&on);
         },
         {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"clock mode 6", Words({{FWOPT_CLOCK_MODES, 0x04}}), PAM4,
         [](Subject& s) { return s->SetClockMode(static_cast<IBERT_CLOCKMODE>(6), true); }, {false, false},
         {kStatusFailed, kStatusNotSupported}},
        {"clock mode 7", kEverything, PAM4,
         [](Subject& s) { return s->SetClockMode(static_cast<IBERT_CLOCKMODE>(7), true); }, {false, false},
         {kStatusFailed, kStatusNotSupported}},
        {"external clock without its bit", Words({{FWOPT_CLOCK_SOURCES, 2}}), PAM4,
         [](Subject& s) { return s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, true, 156.25); }, {false, false},
         {kStatusNotSupported, kStatusNotSupported}},
        {"shallow loopback without its bit", Words({{FWOPT_SHALLOW_LOOPBACK, 2}}), PAM4,
         [](Subject& s) { return s->SetShallowLoopback(true, true); }, {false, false},
         {kStatusFailed, kStatusFailed}},
    };
    ExpectRefusals(rows);
}

// ---- Monitor-clock channel -----------------------------------------------------------------------

TEST_F(FamilyThreeModes, MonitorClockChannelWritesItsLowSixteenBits) {
    for (const ModelCase& model : FamilyThreeCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Start(model);
        // 0x10005 keeps only its low 16 bits, so 5 is written in a single configuration block, and
        // the status is left alone.
        EXPECT_TRUE(s->SetMonitorClockChannel(0x10005, false));
        EXPECT_EQ(ConfigurationWrites(), (Blocks{{Reg::kMonitorClockChannel}}));
        EXPECT_EQ(Sim().Word(Reg::kMonitorClockChannel), 5);
        EXPECT_EQ(*s.errorStatus, kEarlier);
    }
}

} // namespace two_synthesizer_models

// ---- DSP-mode plans of the later models: what follows the register, up to the re-application ----

namespace dsp_plans {

using std::chrono::microseconds;

// A status no family-two setter writes: finding it after a call shows the call left it alone.
constexpr int32_t kEarlier = kStatusInvalidCalibration;
// Short names for the two per-channel registers the plan classifier looks for.
constexpr int Ctle = Reg::kCtle, Dsp = Reg::kDspMode;

// Turns whole seconds into a Pauses list, for comparison with the pacing log.
Pauses Seconds(std::initializer_list<int> seconds) {
    Pauses out;
    for (int s : seconds) out.push_back(std::chrono::seconds(s));
    return out;
}

class FamilyTwoChannels : public ViewedModelTest {
protected:
    using Subject = ViewedModel;
    // A model that has read its capability words (every pattern bit, no inversion on channel 1,
    // every DSP mode) with an empty log and an earlier status.
    Subject Ready(ModelId id) {
        // Capability words are set by index on the board profile before the model is made ready.
        // MakeReady leaves the status at kEarlier and the request log empty.
        const Model& model = ModelOf(id);
        ztsim::Profile p = BoardProfile(model.board, model.channels);
        p.capabilityWords[13] = ~uint64_t{0};
        p.capabilityWords[20] = p.capabilityWords[21] = ~uint64_t{0};
        p.capabilityWords[22] = p.capabilityWords[25] = ~uint64_t{2};
        p.capabilityWords[37] = 0x9;
        p.capabilityWords[38] = 0x2D;
        return MakeReady(model, p, kEarlier);
    }
};

// The requests of a DSP-mode change up to its re-application: 0x21B, the strobe or an empty
// frame, a CTLE write; the rest is the re-application's.
TEST_F(FamilyTwoChannels, DspModePlansByModel) {
    // readyAfter is the number of readiness reads before the instrument reports ready, with -1 for
    // never. steps and pauses describe only what precedes the re-application, and reApplied says
    // whether one was seen.
    struct Row {
        const char* name;
        ModelId id;
        bool apply;
        bool failRegister;
        int readyAfter;
        std::vector<std::string> steps; // before the re-application
        Pauses pauses;                  // before the re-application
        bool reApplied;
        bool result;
    };
    // Cedar's wait when the instrument is never ready: 25 pauses of 5 s.
    const Pauses cedarPolls(25, std::chrono::seconds(5));
    const Row rows[] = {
        {"BirchE flag false", ModelId::BirchE, false, false, 0, {"dsp", "strobe"}, {}, true, true},
        {"Cedar never ready", ModelId::Cedar, true, false, -1, {"dsp", "strobe"}, cedarPolls, true, true},
        {"HazelEL flag false", ModelId::HazelEL, false, false, 0, {"strobe", "ctle"}, Seconds({1}), true, true},
        {"HazelEL flag true", ModelId::HazelEL, true, false, 0, {"dsp", "strobe", "ctle"}, Seconds({1}), true, true},
        {"MapleELN flag false", ModelId::MapleELN, false, false, 0, {"empty", "ctle"}, Seconds({1}), false, true},
        {"MapleELN flag true", ModelId::MapleELN, true, false, 0, {"dsp", "strobe", "ctle"}, Seconds({1}), true, true},
        {"SpruceFX flag false", ModelId::SpruceFX, false, false, 0, {"strobe", "ctle"}, Seconds({1}), true, true},
        {"AlderXF flag false", ModelId::AlderXF, false, false, 0, {"dsp", "empty"}, {}, true, true},
        {"BirchE failed register", ModelId::BirchE, true, true, -1, {"dsp"}, {}, false, false},
        {"MapleELN failed register", ModelId::MapleELN, true, true, 0, {"dsp", "ctle"}, Seconds({1}), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Ready(row.id);
        ModelView v = s.View();
        // A distinctive active CTLE value (0x1234), together with the old DSP mode 0. The CTLE
        // register can then be shown to be rewritten from the active copy.
        v.self->activeConfig.ctle[4] = 0x1234;
        v.self->activeConfig.dspMode[4] = static_cast<IBERT_DSPMODE>(0);
        ztsim::Profile p = Sim().GetProfile();
        // Readiness is configured after Ready, and reads are counted from readsBefore, so the
        // polls made during setup are left out.
        p.readyAfterReads = row.readyAfter;
        Sim().SetProfile(p);
        const int readsBefore = Sim().ReadinessReads();
        // Only channel 4's DSP register is silenced. In the BirchE row this stops the plan after
        // "dsp"; MapleELN still writes CTLE.
        if (row.failRegister) NoReplyAt(ztsim::ChannelRegisterAddress(Dsp, 4));
        const bool result = s->SetDSPmode(4, static_cast<IBERT_DSPMODE>(7), row.apply);
        EXPECT_EQ(result, row.result);

        // Name the requests up to the first that belongs to the re-application.
        std::vector<std::string> steps;
        bool reApplied = false;
        // Reads are skipped. A write with no blocks, or with a single known block, is named; the
        // first write of any other shape is taken as the start of the re-application.
        for (const auto& r : Requests()) {
            if (!r.write) continue;
            if (r.blocks.empty()) steps.push_back("empty");
            else if (r.Has(Dsp, 4) && r.blocks.size() == 1) steps.push_back("dsp");
            else if (r.Has(0x1500) && r.blocks.size() == 1) steps.push_back("strobe");
            else if (r.Has(Ctle, 4) && r.blocks.size() == 1) steps.push_back("ctle");
            else {
                reApplied = true;
                break;
            }
        }
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(reApplied, row.reApplied);
        const Pauses pauses = pacing_.Pauses();
        ASSERT_GE(pauses.size(), row.pauses.size());
        // Only the leading pauses are compared, because the re-application may pace further.
        EXPECT_EQ(Pauses(pauses.begin(), pauses.begin() + static_cast<long>(row.pauses.size())), row.pauses);
        const int polls = Sim().ReadinessReads() - readsBefore;
        // An instrument that never reports ready costs at least 25 polls; otherwise at least one.
        EXPECT_GE(polls, row.readyAfter < 0 ? 25 : 1);
        // Without a re-application, nothing else polls, so exactly 25 polls are seen.
        if (row.readyAfter < 0 && !row.reApplied) {
            EXPECT_EQ(polls, 25);
        }
        // For example, the MapleELN flag-false row returns true without re-applying, yet its
        // active copy holds 7. Both failed-register rows leave 0.
        EXPECT_EQ(v.self->activeConfig.dspMode[4], row.result || row.reApplied ? 7 : 0);
        EXPECT_EQ(v.self->pendingConfig.dspMode[4], 7);
        // No row changes the status, so kEarlier survives every plan.
        EXPECT_EQ(v.self->errorStatus, kEarlier);
        // The CTLE rewritten is the active one.
        if (std::find(row.steps.begin(), row.steps.end(), "ctle") != row.steps.end()) {
            // The CTLE rewrite carries the active copy's 0x1234, not any new value.
            EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Ctle, 4)), 0x1234);
        }
    }
}

using zttest::family_three_channels::FamilyThreeChannels;
using zttest::family_three_channels::kAlder;
using zttest::family_three_channels::kMaple;

TEST_F(FamilyThreeChannels, DspModePlans) {
    struct Case {
        ModelId model;
        bool apply;
        std::vector<size_t> strobeBlocks; // blocks of the request after the register
    };
    // strobeBlocks has one entry, the block count of the request after the DSP register write.
    // Only Alder without apply sends an empty frame there (0 blocks).
    const Case cases[] = {{kMaple, false, {1}}, {kMaple, true, {1}}, {kAlder, true, {1}}, {kAlder, false, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " apply " << c.apply);
        Subject s = Ready(c.model);
        ASSERT_TRUE(s->SetDSPmode(1, IBERT_DSPMODE(1), c.apply));
        const auto writes = Writes();
        ASSERT_GE(writes.size(), 3u);
        // The first write puts 1 into register 0x21B of channel 1. The third already belongs to
        // the re-application.
        EXPECT_EQ(writes[0].Find(0x21B, 1)->Value(), 1);
        EXPECT_EQ(writes[1].blocks.size(), c.strobeBlocks[0]);
        EXPECT_TRUE(writes[2].Has(0x1400));  // the re-application's clock group
        EXPECT_EQ(s.View().self->activeConfig.dspMode[1], 1);
    }
}

} // namespace dsp_plans

// ---- Every model ------------------------------------------------------------------------------

namespace every_model {

// A status no mode setter writes: finding it after a call shows the call left the status alone.
constexpr int32_t kLeft = kStatusInvalidCalibration;

// What a model's mode-register writes show of it: the bits family one sets in every write, the
// status a capability refusal leaves.
struct ModeRegisterRow {
    // One row per model, built from the shown family rules by ModeRegisterRows.
    const Model* model;
    uint16_t familyBits;
    int32_t eyeRefusal; // SetEyeMode without the mode's bit
    uint64_t offered;   // every capability bit the model's words carry
    // Eye modes outside 0 to 3 and the bit each tests (0: refused whatever the word holds).
    std::vector<std::pair<int32_t, uint64_t>> otherModes;
};

// Family one ORs 0x0900 into its writes, refuses with not supported and offers the low 16 bits.
// Family two adds no bits and leaves the status. In family three, AlderXEN reports not supported
// and MapleEN leaves the status.
std::vector<ModeRegisterRow> ModeRegisterRows() {
    // Family one tests the bit its rule gives any mode: -1 tests 0x10, 4 bit 63, which no word
    // carries; the later models refuse every mode outside 0 to 3.
    const std::vector<std::pair<int32_t, uint64_t>> wrapped = {{-1, 0x10}, {4, 0}};
    const std::vector<std::pair<int32_t, uint64_t>> refused = {{4, 0}, {-1, 0}, {66, 0}, {INT_MIN, 0}};
    std::vector<ModeRegisterRow> rows;
    for (const Model& model : Models()) {
        switch (model.family) {
        case Family::One: rows.push_back({&model, 0x0900, kStatusNotSupported, 0xFFFF, wrapped}); break;
        case Family::Two: rows.push_back({&model, 0x0000, kLeft, kAllBits, refused}); break;
        case Family::Three:
            rows.push_back(
                {&model, 0x0000, model.id == ModelId::AlderXEN ? kStatusNotSupported : kLeft, kAllBits, refused});
            break;
        }
    }
    return rows;
}

// Parameterised by ModeRegisterRow, so each model runs as a separate instance.
class EyeModeOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<ModeRegisterRow> {};

// Modes 0 to 3 need bits 0x10, 0x08, 0x02 and 0x01 of word 3 and write bit 0 := mode & 1 (with
// family one's bits), the other bits as read; refused without the bit before any traffic.
TEST_P(EyeModeOfEveryModel, TestsItsBitAndWritesBitZero) {
    const ModeRegisterRow& row = GetParam();
    // The four valid modes with the bits they need, followed by the row's out-of-range modes.
    std::vector<std::pair<int32_t, uint64_t>> modes = {{0, 0x10}, {1, 0x08}, {2, 0x02}, {3, 0x01}};
    modes.insert(modes.end(), row.otherModes.begin(), row.otherModes.end());
    for (const auto& [mode, bit] : modes) {
      for (bool apply : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << (apply ? " with apply" : " without"));
        // The refused subject is offered every bit except the tested one. When the bit is 0, the
        // mask removes nothing and the mode must still be refused.
        Subject refused = Make(*row.model, Words({{FWOPT_EYE_MODES, row.offered & ~bit}}));
        *refused.errorStatus = kLeft;
        // A pending value of 7 no setter would write, so it shows a refusal leaves the pending
        // copy untouched.
        refused.pending->eyeMode = IBERT_EYEMODE_POPLAR(7);
        EXPECT_FALSE(refused->SetEyeMode(IBERT_EYEMODE_POPLAR(mode), apply));
        EXPECT_EQ(*refused.errorStatus, row.eyeRefusal);
        EXPECT_EQ(refused.pending->eyeMode, 7);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(refused.reApplies->empty());
        // A mode refused whatever the word holds has no accepted case.
        if (bit == 0) continue;
        // mode & 1 decides NRZ, so -1 on family one counts as NRZ: it is written as 0x0001 |
        // 0x0900 = 0x0901 and stored as -1.
        const bool nrz = (mode & 1) != 0;
        Subject accepted = Make(*row.model, Words({{FWOPT_EYE_MODES, bit}}));
        // The register is preset opposite to the expected result. Going from 0x0000 to NRZ gives
        // 0x0001 plus the family bits; going from 0xFFFF to PAM4 clears bit 0 only, giving 0xFFFE.
        SetModeRegister(nrz ? 0x0000 : 0xFFFF);
        ASSERT_TRUE(accepted->SetEyeMode(IBERT_EYEMODE_POPLAR(mode), apply));
        EXPECT_EQ(ModeRegister(), nrz ? (0x0001 | row.familyBits) : 0xFFFE);
        EXPECT_EQ(accepted.active->eyeMode, mode);
        EXPECT_EQ(accepted.pending->eyeMode, mode);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, EyeModeOfEveryModel, ::testing::ValuesIn(ModeRegisterRows()),
                         RowName<ModeRegisterRow>);

// Gray coding needs bit 0x02 of word 3 and an active PAM4 eye mode; its read-back reads bit 3 of
// the mode register, in PAM4 only. The statuses each model leaves differ.
struct GrayRow {
    const Model* model;
    int32_t setRefused, setAccepted;
    int32_t getPam4, getOther; // after GetGrayCoding in PAM4, in any other eye mode
};

// Family two leaves the status in every case, and MapleEN always reports failed. The remaining
// models report not supported when a set is refused or a read is made outside PAM4, and failed
// otherwise, including after an accepted set.
std::vector<GrayRow> GrayRows() {
    std::vector<GrayRow> rows;
    for (const Model& model : Models()) {
        if (model.family == Family::Two) {
            rows.push_back({&model, kLeft, kLeft, kLeft, kLeft});
        } else if (model.id == ModelId::MapleEN) {
            rows.push_back({&model, kStatusFailed, kStatusFailed, kStatusFailed, kStatusFailed});
        } else {
            rows.push_back({&model, kStatusNotSupported, kStatusFailed, kStatusFailed, kStatusNotSupported});
        }
    }
    return rows;
}

class GrayCodingOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<GrayRow> {};

TEST_P(GrayCodingOfEveryModel, NeedsItsBitAndAnActivePam4) {
    const GrayRow& row = GetParam();
    // Only PAM4 with bit 0x02 accepts. PAM4 without that bit, NRZ and eye mode 2 are all refused,
    // the last two even though every bit is offered.
    const struct {
        IBERT_EYEMODE_POPLAR active;
        uint64_t eyeWord;
        bool set;
    } cases[] = {{PAM4, 0x02, true}, {PAM4, 0xFFFD, false}, {NRZ, 0xFFFF, false}, {IBERT_EYEMODE_POPLAR(2), 0xFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "eye " << c.active << " word " << c.eyeWord);
        Subject s = Make(*row.model, Words({{FWOPT_EYE_MODES, c.eyeWord}}));
        s.active->eyeMode = c.active;
        *s.errorStatus = kLeft;
        // The register starts at 0, so the later read returns true only if the accepted set wrote
        // bit 3.
        SetModeRegister(0x0000);
        EXPECT_EQ(s->SetGrayCoding(true, false), c.set);
        EXPECT_EQ(*s.errorStatus, c.set ? row.setAccepted : row.setRefused);
        EXPECT_EQ(s.pending->grayCoding, c.set);
        if (!c.set) {
            EXPECT_TRUE(Requests().empty());
        }
        *s.errorStatus = kLeft;
        // The output is seeded opposite to the expected value, so a successful read must overwrite
        // it.
        bool read = !c.set;
        EXPECT_EQ(s->GetGrayCoding(&read), c.active == PAM4);
        EXPECT_EQ(*s.errorStatus, c.active == PAM4 ? row.getPam4 : row.getOther);
        if (c.active != PAM4) {
            EXPECT_TRUE(Requests().empty()); // neither set nor get touched the instrument
        } else {
            EXPECT_EQ(read, c.set);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, GrayCodingOfEveryModel, ::testing::ValuesIn(GrayRows()), RowName<GrayRow>);

// The taps mode needs no capability; each model sets its own bits of the mode register, and
// strobes without the apply flag where its policy says so.
struct TapsRow {
    // One row per model, with the register preset and expected write for each taps mode it tries.
    const Model* model;
    bool strobesWithoutApply;
    struct Case {
        int32_t mode;
        uint16_t preset, written;
    };
    std::vector<Case> cases;
};

// In family one, 3 taps clears bit 9: 0xFFFF becomes 0xFDFF. Every other value, including 99 and
// -1, sets bit 9 along with the family bits: 0x0000 becomes 0x0B00.
std::vector<TapsRow> TapsRows() {
    // Family one: bit 9 for every mode but 3 taps, with the family bits.
    const std::vector<TapsRow::Case> familyOne = {{_3TAPS, 0xFFFF, 0xFDFF}, {_7TAPS, 0x0000, 0x0B00},
                                                  {_11TAPS, 0x0000, 0x0B00}, {_21TAPS, 0x0000, 0x0B00},
                                                  {_10TAPS, 0x0000, 0x0B00}, {99, 0x0000, 0x0B00},
                                                  {-1, 0x0200, 0x0B00}};
    // Family three: bit 9 := mode != 0.
    const std::vector<TapsRow::Case> familyThree = {{_3TAPS, 0xFFFF, 0xFDFF}, {_7TAPS, 0x0000, 0x0200},
                                                    {_10TAPS, 0x0400, 0x0600}, {-1, 0x0000, 0x0200}};
    std::vector<TapsRow> rows;
    for (const Model& model : ModelsOf(Family::One)) rows.push_back({&model, false, familyOne});
    // These rows list what each family-two model writes from the given preset. SpruceFX, for
    // example, writes 0x0000 for 21 taps from 0x0600, and clears both bits 9 and 10 for 3 taps.
    rows.push_back({&ModelNamed("BirchE"), true, {{_10TAPS, 0x0000, 0x0200}, {_3TAPS, 0xFFFF, 0xFDFF}}});
    rows.push_back({&ModelNamed("Cedar"), true, {{_21TAPS, 0x0400, 0x0600}}});
    rows.push_back({&ModelNamed("HazelEL"), true, {{_7TAPS, 0x0000, 0x0200}}});
    rows.push_back({&ModelNamed("MapleELN"), false, {{_10TAPS, 0x0400, 0x0600}, {_3TAPS, 0x0600, 0x0400}}});
    rows.push_back({&ModelNamed("SpruceFX"), true,
                    {{_10TAPS, 0x0200, 0x0400}, {5, 0x0400, 0x0200}, {_21TAPS, 0x0600, 0x0000}, {_3TAPS, 0xFFFF, 0xF9FF}}});
    rows.push_back({&ModelNamed("AlderXF"), false,
                    {{_21TAPS, 0x0000, 0x0600}, {_10TAPS, 0x0200, 0x0400}, {_3TAPS, 0x0000, 0x0400}, {-1, 0x0200, 0x0400}}});
    // In family three, only MapleEN strobes without the apply flag.
    for (const Model& model : ModelsOf(Family::Three)) {
        rows.push_back({&model, model.id == ModelId::MapleEN, familyThree});
    }
    return rows;
}

class TapsModeOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<TapsRow> {};

TEST_P(TapsModeOfEveryModel, WritesTheModelsBits) {
    for (const TapsRow::Case& c : GetParam().cases) {
        SCOPED_TRACE(::testing::Message() << "taps " << c.mode << " from " << c.preset);
        Subject s = Make(*GetParam().model, Words({}));
        SetModeRegister(c.preset);
        ASSERT_TRUE(s->SetTapsMode(IBERT_TAPSMODE(c.mode), false));
        EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{c.written});
        EXPECT_EQ(s.active->tapsMode, c.mode);
        EXPECT_EQ(s.pending->tapsMode, c.mode);
        // With apply clear, a strobe appears only where the row says the model strobes anyway.
        EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), GetParam().strobesWithoutApply ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, TapsModeOfEveryModel, ::testing::ValuesIn(TapsRows()), RowName<TapsRow>);

// Shallow loopback: AlderEN's alone in family one, every later model's; behind bit 0 of word 39,
// written to bit 12.
struct LoopbackRow {
    // written is the expected mode-register write starting from 0x0001.
    const Model* model;
    bool has;
    int32_t withoutBit; // the status a refusal for want of the bit leaves
    uint16_t written;   // from 0x0001
};

// In family one, only AlderEN has the loopback, and it reports failed when the bit is missing; the
// rest report not supported. Family two writes 0x1001 and leaves the status. Family three writes
// 0x1001 too, but reports failed.
std::vector<LoopbackRow> LoopbackRows() {
    std::vector<LoopbackRow> rows;
    for (const Model& model : Models()) {
        switch (model.family) {
        case Family::One:
            if (model.id == ModelId::AlderEN) {
                // Without the capability the instrument answers as a failed request.
                rows.push_back({&model, true, kStatusFailed, 0x1901});
            } else {
                rows.push_back({&model, false, kStatusNotSupported, 0});
            }
            break;
        case Family::Two: rows.push_back({&model, true, kLeft, 0x1001}); break;
        case Family::Three: rows.push_back({&model, true, kStatusFailed, 0x1001}); break;
        }
    }
    return rows;
}

class ShallowLoopbackOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<LoopbackRow> {};

TEST_P(ShallowLoopbackOfEveryModel, NeedsBitZeroOfItsWordAndWritesBitTwelve) {
    const LoopbackRow& row = GetParam();
    // 0xFFFE withholds bit 0, the bit the setter tests.
    Subject without = Make(*row.model, Words({{FWOPT_SHALLOW_LOOPBACK, 0xFFFE}}));
    *without.errorStatus = kLeft;
    EXPECT_FALSE(without->SetShallowLoopback(true, true));
    EXPECT_EQ(*without.errorStatus, row.withoutBit);
    EXPECT_FALSE(without.pending->shallowLoopback);
    EXPECT_TRUE(Requests().empty());

    Subject with = Make(*row.model, Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
    *with.errorStatus = kLeft;
    SetModeRegister(0x0001);
    // Models without loopback are asked with apply set and models with it without, so the expected
    // write is the single mode-register word. Models without loopback refuse even with the bit
    // offered.
    EXPECT_EQ(with->SetShallowLoopback(true, !row.has), row.has);
    if (!row.has) {
        EXPECT_EQ(*with.errorStatus, kStatusNotSupported);
        EXPECT_TRUE(Requests().empty());
        return;
    }
    EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{row.written});
    EXPECT_TRUE(with.active->shallowLoopback);
}

INSTANTIATE_TEST_SUITE_P(Models, ShallowLoopbackOfEveryModel, ::testing::ValuesIn(LoopbackRows()),
                         RowName<LoopbackRow>);

// The AFE trim is real on AlderD and MapleD (mode-register bits 6 and 7); every other model answers
// true and sends nothing.
struct TrimRow {
    const Model* model;
    bool real;
    int32_t status; // after the call
};

// The status after the call is left alone on family two and set to failed elsewhere, even where
// the call returns true and sends nothing.
std::vector<TrimRow> TrimRows() {
    std::vector<TrimRow> rows;
    for (const Model& model : Models()) {
        const bool real = model.id == ModelId::AlderD || model.id == ModelId::MapleD;
        rows.push_back({&model, real, model.family == Family::Two ? kLeft : kStatusFailed});
    }
    return rows;
}

class AfeTrimOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<TrimRow> {};

TEST_P(AfeTrimOfEveryModel, WritesBitsSixAndSevenOnlyWhereReal) {
    const TrimRow& row = GetParam();
    const struct {
        int32_t option;
        uint16_t preset, written;
    } cases[] = {{0, 0x00FF, 0x093F}, {2, 0x0000, 0x0980}, {3, 0x0000, 0x09C0}, {5, 0x00C1, 0x0941}, {-1, 0, 0x09C0}};
    for (const auto& c : cases) {
      for (bool apply : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "option " << c.option << (apply ? " with apply" : " without"));
        Subject s = Make(*row.model, Words({}));
        *s.errorStatus = kLeft;
        SetModeRegister(c.preset);
        EXPECT_TRUE(s->SetAFETrim(IBERT_AFETRIM_OPT(c.option), apply));
        EXPECT_EQ(*s.errorStatus, row.status);
        if (row.real) {
            EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{c.written});
            EXPECT_EQ(s.pending->afeTrim, c.option);
            EXPECT_EQ(s.active->afeTrim, c.option);
        } else {
            EXPECT_TRUE(Requests().empty());
            EXPECT_EQ(s.pending->afeTrim, 0);
            EXPECT_EQ(s.active->afeTrim, 0);
        }
        // A re-application happens only on the two models where trim is real, and only with apply
        // set.
        EXPECT_EQ(s.reApplies->size(), row.real && apply ? 1u : 0u);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AfeTrimOfEveryModel, ::testing::ValuesIn(TrimRows()), RowName<TrimRow>);

// The DSP mode of a channel needs a bit of its mode's mask in word 13; modes whose mask is 0, and
// every mode outside 0 to 15, are refused whatever the word holds. Accepted, both copies hold the
// mode and register 0x21B of the channel is written with it (HazelEL, MapleELN and SpruceFX write it
// only with the apply flag).
struct DspRow {
    const Model* model;
    std::array<uint64_t, 16> masks;
    int32_t refusal;         // the status a refusal leaves
    bool writesWithoutApply; // register 0x21B is written without the apply flag too
};

std::vector<DspRow> DspRows() {
    // Modes 5, 6, 12 and 14 have a zero mask here, so they are always refused. AlderXF gives every
    // one of the 16 modes a bit.
    const std::array<uint64_t, 16> masks = {0x1,  0x2,  0x4,  0x8,  0x100, 0,     0, 0x200,
                                            0x10, 0x20, 0x40, 0x80, 0,     0x400, 0, 0x800};
    const std::array<uint64_t, 16> alderXF = {0x1,  0x2,  0x4,  0x8,  0x100,  0x1000, 0x2000, 0x200,
                                              0x10, 0x20, 0x40, 0x80, 0x4000, 0x400,  0x8000, 0x800};
    std::vector<DspRow> rows;
    for (const Model& model : Models()) {
        // Family one and AlderXEN refuse with not supported, MapleEN with failed, and every other
        // model leaves the status.
        const int32_t refusal = model.family == Family::One || model.id == ModelId::AlderXEN ? kStatusNotSupported
                                : model.id == ModelId::MapleEN                             ? kStatusFailed
                                                                                           : kLeft;
        const bool writes =
            model.id != ModelId::HazelEL && model.id != ModelId::MapleELN && model.id != ModelId::SpruceFX;
        rows.push_back({&model, model.id == ModelId::AlderXF ? alderXF : masks, refusal, writes});
    }
    return rows;
}

class DspModeOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<DspRow> {};

TEST_P(DspModeOfEveryModel, NeedsABitOfItsMask) {
    const DspRow& row = GetParam();
    std::vector<int32_t> modes;
    for (int32_t mode = 0; mode < 16; ++mode) modes.push_back(mode);
    for (int32_t mode : {16, 64, -1, INT_MIN, INT_MAX}) modes.push_back(mode);
    for (int32_t mode : modes) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        // Modes outside 0 to 15 get mask 0 and are only checked for refusal.
        const uint64_t mask = mode >= 0 && mode < 16 ? row.masks[static_cast<size_t>(mode)] : 0;
        // The refused subject is offered every bit except the mode's mask. With a zero mask it is
        // offered every bit and still refuses.
        Subject refused = Make(*row.model, Words({{FWOPT_DSP_MODES, mask == 0 ? kAllBits : kAllBits & ~mask}}));
        *refused.errorStatus = kLeft;
        EXPECT_FALSE(refused->SetDSPmode(1, IBERT_DSPMODE(mode), true));
        EXPECT_EQ(*refused.errorStatus, row.refusal);
        EXPECT_EQ(refused.pending->dspMode[1], 0);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(refused.reApplies->empty());
        if (mask == 0) continue;

        for (bool apply : {false, true}) {
            Subject accepted = Make(*row.model, Words({{FWOPT_DSP_MODES, mask}}));
            ASSERT_TRUE(accepted->SetDSPmode(1, IBERT_DSPMODE(mode), apply)) << apply;
            std::vector<uint16_t> written;
            // Collects each value written to channel 1's DSP register. Without apply, HazelEL,
            // MapleELN and SpruceFX must write none, while every other model writes the mode once.
            for (const auto& request : Requests()) {
                const auto* block = request.Find(Reg::kDspMode, 1);
                if (request.write && block != nullptr) written.push_back(block->Value());
            }
            EXPECT_EQ(written, apply || row.writesWithoutApply ? std::vector<uint16_t>{static_cast<uint16_t>(mode)}
                                                               : std::vector<uint16_t>{})
                << apply;
            EXPECT_EQ(accepted.pending->dspMode[1], mode) << apply;
            EXPECT_EQ(accepted.active->dspMode[1], mode) << apply;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, DspModeOfEveryModel, ::testing::ValuesIn(DspRows()), RowName<DspRow>);

// A mode change on every model whose re-application fails: only the taps mode, which is copied
// before the re-application, is active; the pending copy holds every change. MapleE re-applies
// through its own body, failed here on the wire.
class ModeChangeFailuresOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<const Model*> {
protected:
    // In family one only AlderEN has shallow loopback; every later model has it.
    static bool HasShallowLoopback(const Model& model) {
        return model.family != Family::One || model.id == ModelId::AlderEN;
    }
    // Loopback is added only where the model has it, so a change is never refused before the
    // failure under test.
    std::vector<FieldChange> ChangesOf(const Model& model) {
        std::vector<FieldChange> changes = {EyeModeChange(), GrayCodingChange(), TapsModeChange()};
        if (HasShallowLoopback(model)) changes.push_back(ShallowLoopbackChange());
        return changes;
    }
    const std::array<uint64_t, 65> words_ = Words({{FWOPT_EYE_MODES, 0xFFFF}, {FWOPT_SHALLOW_LOOPBACK, 1}});
};

std::vector<const Model*> AllModels() {
    std::vector<const Model*> models;
    for (const Model& model : Models()) models.push_back(&model);
    return models;
}

TEST_P(ModeChangeFailuresOfEveryModel, OnlyTheTapsModeIsActiveAfterAFailedReApplication) {
    const Model& model = *GetParam();
    for (const FieldChange& change : ChangesOf(model)) {
        SCOPED_TRACE(change.name);
        Subject s = Make(model, words_);
        if (model.id != ModelId::MapleE) {
            ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheTapsModeActiveAfterAFailedReApplication(s, change));
            continue;
        }
        // MapleE's own re-application is failed on the wire. Only taps mode, copied before the
        // re-application, ends up active.
        const int fault = FailReApply();
        EXPECT_FALSE(change.run(s, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_TRUE(s.reApplies->empty());
        EXPECT_EQ(change.holdsNew(*s.active), std::string(change.name) == "taps mode");
        EXPECT_TRUE(change.holdsNew(*s.pending));
    }
}

// A mode register that cannot be read ends the change at once: nothing written, no wait, no
// re-application; the pending copy holds the change, the active one does not.
TEST_P(ModeChangeFailuresOfEveryModel, AModeRegisterThatCannotBeReadEndsTheChange) {
    const Model& model = *GetParam();
    for (const FieldChange& change : ChangesOf(model)) {
      // Each unanswered read costs a transport timeout: the flag is varied on the eye mode alone.
      const bool eyeMode = std::string(change.name) == "eye mode";
      for (bool apply : {true, false}) {
        if (!apply && !eyeMode) continue;
        SCOPED_TRACE(std::string(change.name) + (apply ? " with apply" : " without"));
        // The status is seeded with kLeft, so a setter that leaves it can be told apart from one
        // that writes it.
        Subject s = Make(model, words_);
        *s.errorStatus = kLeft;
        const int fault = NoReplyAt(Reg::kModeRegister);
        EXPECT_FALSE(change.run(s, apply));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_TRUE(ModeWrites().empty());
        // No readiness read happens: the change stops before any write or wait.
        EXPECT_EQ(Sim().ReadinessReads(), 0);
        EXPECT_TRUE(s.reApplies->empty());
        EXPECT_TRUE(change.holdsNew(*s.pending));
        EXPECT_FALSE(change.holdsNew(*s.active));
        // Family one reports the failed request; the later models leave the status as it was,
        // but for family three's setters that start with 1 (all but the eye mode).
        const int32_t status = model.family == Family::One                  ? kStatusFailed
                               : model.family == Family::Three && !eyeMode ? kStatusFailed
                                                                           : kLeft;
        EXPECT_EQ(*s.errorStatus, status);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ModeChangeFailuresOfEveryModel, ::testing::ValuesIn(AllModels()),
                         RowName<const Model*>);

// Where each model strobes and re-applies after a mode-register change: whatever the apply flag
// says (W), only with it (A), or the strobe with it and the re-application whatever it says (S).
enum class Due { W, A, S };

struct PolicyRow {
    // eye, gray, taps and loopback hold each setter's Due letter.
    const Model* model;
    Due eye, gray, taps, loopback;
    bool hasLoopback;
    int readinessReads; // the readiness wait after the change, ready at once
    int32_t status;     // after an accepted change
    uint16_t tapsBit;   // the bit seven taps set; 0: not shown here (the taps-mode table has them)
};

std::vector<PolicyRow> PolicyRows() {
    using D = Due;
    std::vector<PolicyRow> rows;
    for (const Model& model : ModelsOf(Family::One)) {
        // Family one strobes and re-applies only with apply set, never polls readiness, reports
        // failed after success and sets the taps bit kModeTaps.
        rows.push_back({&model, D::A, D::A, D::A, D::A, model.id == ModelId::AlderEN, 0, kStatusFailed, Reg::kModeTaps});
    }
    const auto& M = ModelNamed;
    rows.push_back({&M("BirchE"), D::W, D::W, D::W, D::W, true, 1, kLeft, 0});
    rows.push_back({&M("Cedar"), D::W, D::W, D::W, D::W, true, 1, kLeft, 0});
    rows.push_back({&M("HazelEL"), D::W, D::W, D::W, D::W, true, 1, kLeft, Reg::kModeTaps});
    rows.push_back({&M("MapleELN"), D::A, D::A, D::A, D::W, true, 1, kLeft, 0});
    rows.push_back({&M("SpruceFX"), D::W, D::A, D::W, D::W, true, 1, kLeft, 0});
    rows.push_back({&M("AlderXF"), D::A, D::S, D::S, D::W, true, 1, kLeft, 0});
    rows.push_back({&M("MapleEN"), D::W, D::W, D::W, D::A, true, 1, kStatusFailed, Reg::kModeTaps});
    rows.push_back({&M("AlderXEN"), D::A, D::A, D::A, D::A, true, 1, kStatusFailed, Reg::kModeTaps});
    return rows;
}

class ModeChangePolicyOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<PolicyRow> {};

TEST_P(ModeChangePolicyOfEveryModel, StrobeAndReApplicationFollowTheModelsTable) {
    const PolicyRow& row = GetParam();
    struct Change {
        FieldChange change;
        Due due;
        uint16_t bit; // set in the mode register by the change (the taps bits are the model's own)
        unsigned short mask;
    };
    // Each change is paired with the mode-register bit it sets and the re-application mask it
    // should carry.
    std::vector<Change> changes = {{EyeModeChange(), row.eye, Reg::kModeNrz, 0xFFFF},
                                   {GrayCodingChange(), row.gray, Reg::kModeGrayCoding, 0xFFFF},
                                   {TapsModeChange(), row.taps, row.tapsBit, 0xFFFF}};
    // Switching the loopback on spares the generators in the re-application.
    if (row.hasLoopback) changes.push_back({ShallowLoopbackChange(), row.loopback, Reg::kModeShallowLoopback, 0xFFFE});
    // MapleE re-applies through its own body: its requests follow the strobe.
    const bool ownReApplication = row.model->id == ModelId::MapleE;
    for (const Change& c : changes) {
        for (bool apply : {false, true}) {
            SCOPED_TRACE(std::string(c.change.name) + (apply ? " with apply" : " without"));
            // Every eye-mode bit and the loopback bit are offered, so no change in the table is
            // refused.
            Subject s = Make(*row.model, Words({{FWOPT_EYE_MODES, 0xFFFF}, {FWOPT_SHALLOW_LOOPBACK, 1}}));
            *s.errorStatus = kLeft;
            // The register is preset to 0x0900, so each expected write is 0x0900 | the change's
            // bit. Family one's bits are then already present whatever the model.
            SetModeRegister(0x0900);
            ASSERT_TRUE(c.change.run(s, apply));
            // Under S the strobe needs apply but the re-application does not. AlderXF's Gray
            // coding without apply therefore re-applies with no strobe.
            const bool strobes = c.due == Due::W || apply;
            const bool reApplies = c.due != Due::A || apply;
            std::vector<std::vector<int>> writes = WriteBlocks();
            ASSERT_FALSE(writes.empty());
            // MapleE's own re-application shows up as further write requests, the second of them
            // starting with the clock mode. Once that is checked, only the first write is kept for
            // comparison.
            if (ownReApplication && reApplies) {
                ASSERT_GE(writes.size(), 2u);
                EXPECT_EQ(writes[1].front(), Reg::kClockMode); // the re-application's first exchange
                writes.resize(1);
            }
            // The first write request carries the mode register alone, or the mode register and
            // the strobe together.
            EXPECT_EQ(writes, (std::vector<std::vector<int>>{
                                  strobes ? std::vector<int>{Reg::kModeRegister, Reg::kApplyStrobe}
                                          : std::vector<int>{Reg::kModeRegister}}));
            // The bits the setter does not own stay as read.
            const std::vector<uint16_t> modeWrites = ModeWrites();
            ASSERT_FALSE(modeWrites.empty());
            // Bits 0x0900 survive every write, whichever bit the setter owns.
            EXPECT_EQ(modeWrites.front() & 0x0900, 0x0900);
            if (c.bit != 0) {
                EXPECT_EQ(modeWrites.front(), 0x0900 | c.bit);
            }
            ASSERT_EQ(s.reApplies->size(), reApplies && !ownReApplication ? 1u : 0u);
            if (reApplies && !ownReApplication) {
                EXPECT_EQ(s.reApplies->front().mask, c.mask);
            }
            // Family one reads readiness zero times and the later models once, since the
            // instrument is ready at once.
            EXPECT_EQ(Sim().ReadinessReads(), row.readinessReads);
            if (!ownReApplication) {
                EXPECT_TRUE(pacing_.Pauses().empty());
            }
            EXPECT_TRUE(c.change.holdsNew(*s.active));
            // The status after an accepted change follows the row: left on family two, failed on
            // family one and family three.
            EXPECT_EQ(*s.errorStatus, row.status);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ModeChangePolicyOfEveryModel, ::testing::ValuesIn(PolicyRows()),
                         RowName<PolicyRow>);

} // namespace every_model

} // namespace
