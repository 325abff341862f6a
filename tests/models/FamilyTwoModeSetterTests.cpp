// Instrument-wide mode setters of the newer models: eye mode, Gray coding, taps mode, shallow
// loopback, clock mode and clock source. What each model strobes, waits for and re-applies with
// and without the apply flag, its bits and masks, and what a refused or failed request leaves.

#include "models/operations/ClockSetters.h"
#include "models/operations/SignallingModes.h"
#include "sim/SimLmx2582.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"

#include <chrono>
#include <climits>
#include <limits>

namespace {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

// A status no mode setter of these models writes: an answer that keeps it left the status alone.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Grants every eye-mode and clock-mode bit in the low sixteen, and bit zero of the clock-source
// and shallow-loopback words, so no capability check refuses the requests of the tests that use
// it.
const auto kEverything = Words({{FWOPT_EYE_MODES, 0xFFFF}, {FWOPT_CLOCK_MODES, 0xFFFF}, {FWOPT_CLOCK_SOURCES, 1},
                                {FWOPT_SHALLOW_LOOPBACK, 1}});

// Where the strobe and the re-application go: whatever the apply flag says (W), only with it (A),
// or the strobe with it and the re-application whatever it says (S).
enum Policy { W, A, S };

// Adds to a field change the strobe and re-application policy that each model applies to it; the
// tests run the change through `run` and check it with `holdsNew`.
struct ModeChange : FieldChange {
    // Indexed by IndexOf, so the six entries must follow the order of FamilyTwoCases(); a
    // reordered case list silently pairs a model with another model's policy.
    Policy policy[6]; // BirchE, Cedar, HazelEL, MapleELN, SpruceFX, AlderXF
};

// Built once, on the first call, as a function-local static; shallow loopback is the one change
// whose policy is W on every model.
const std::vector<ModeChange>& ModeChanges() {
    static const std::vector<ModeChange> changes = {
        {EyeModeChange(), {W, W, W, A, W, A}},
        {GrayCodingChange(), {W, W, W, A, A, S}},
        {TapsModeChange(), {W, W, W, A, W, S}},
        {ShallowLoopbackChange(), {W, W, W, W, W, W}},
    };
    return changes;
}

class FamilyTwoModes : public ModeSetterTest {
protected:
    // Collects, in request order, the block addresses of each write request and skips the reads;
    // each inner vector is one request, so {kModeRegister, kApplyStrobe} means the strobe rode in
    // the same block as the mode register.
    std::vector<std::vector<int>> WriteBlocks() {
        std::vector<std::vector<int>> writes;
        for (const auto& request : Requests()) {
            if (request.write) writes.push_back(BlockAddresses(request));
        }
        return writes;
    }
};

// Linear search by id; an id not among the cases falls back to index 0, so it would take the first
// model's column rather than fail.
size_t IndexOf(const ModelCase& model) {
    const auto& cases = FamilyTwoCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].id == model.id) return i;
    }
    return 0;
}

// ---- Strobe, wait and re-application by model ------------------------------------------------------

TEST_F(FamilyTwoModes, StrobeAndReApplicationFollowEachModelsTable) {
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const ModeChange& change : ModeChanges()) {
            // The policy decides two things separately; for example, AlderXF Gray coding is S, so
            // without apply it writes no strobe but still re-applies, while MapleELN eye mode is A
            // and does neither without apply.
            const Policy policy = change.policy[IndexOf(model)];
            for (bool apply : {false, true}) {
                SCOPED_TRACE(std::string(model.name) + " " + change.name + (apply ? " with apply" : " without"));
                Subject s = Make(model, kEverything);
                *s.errorStatus = kEarlier;
                // Presets bits outside the eye, taps and loopback bits, so the read-modify-write
                // can be seen to keep them.
                SetModeRegister(0x0900);
                ASSERT_TRUE(change.run(s, apply));
                // W strobes regardless of the flag; A and S strobe only with it.
                const bool strobes = policy == W || apply;
                // Only A without the flag skips the re-application; W and S re-apply either way.
                const bool reApplies = policy != A || apply;
                const auto writes = WriteBlocks();
                // One write request per change, whatever the policy: the strobe, when there is
                // one, is appended to the mode-register block rather than sent on its own.
                ASSERT_EQ(writes.size(), 1u);
                EXPECT_EQ(writes[0], strobes ? (std::vector<int>{Reg::kModeRegister, Reg::kApplyStrobe})
                                             : (std::vector<int>{Reg::kModeRegister}));
                // The bits the setter does not own stay as read: no family bits are added.
                EXPECT_EQ(ModeWrites()[0] & 0x0900, 0x0900);
                // The re-application is counted through the calls the subject records, one per
                // setter call.
                EXPECT_EQ(s.reApplies->size(), reApplies ? 1u : 0u);
                // The short readiness wait after the change, whatever the flag; ready at once.
                EXPECT_EQ(Sim().ReadinessReads(), 1);
                EXPECT_TRUE(pacing_.Pauses().empty());
                EXPECT_TRUE(change.holdsNew(*s.active));
                EXPECT_EQ(*s.errorStatus, kEarlier);
            }
        }
    }
}

// Covers the mask passed to the re-application, which depends on the loopback state after each
// call rather than before it.
TEST_F(FamilyTwoModes, ReApplicationSparesTheGeneratorsWhileTheLoopbackIsOn) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Make(model, kEverything);
        // Starting with the loopback on makes the first call, a taps change, re-apply with bit
        // zero of the mask cleared.
        s.active->shallowLoopback = true;
        // Four calls in turn: taps with loopback on, loopback off, loopback on, eye mode with
        // loopback on; their masks are recorded in that order.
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

// The third argument to Make makes the instrument never report ready.
TEST_F(FamilyTwoModes, AnInstrumentThatNeverReportsReadyIsWaitedForByItsShortWait) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Make(model, kEverything, -1);
        // The setter reports success although the wait ran out.
        EXPECT_TRUE(s->SetEyeMode(NRZ, true)); // the wait's outcome decides nothing
        // Twenty-five polls is the limit of the short wait on every model.
        EXPECT_EQ(Sim().ReadinessReads(), 25);
        // Only Cedar pauses between polls, five seconds after each of the 25; the other models
        // poll back to back.
        EXPECT_EQ(pacing_.Pauses(), model.id == ModelId::Cedar ? Pauses(25, 5s) : Pauses{});
        // The re-application still follows the timed-out wait.
        EXPECT_EQ(s.reApplies->size(), 1u);
    }
}

// Runs the shared helper for every model and change; ASSERT_NO_FATAL_FAILURE turns a fatal failure
// inside the helper, which would only return from the helper, into the end of this test.
TEST_F(FamilyTwoModes, CopiedBeforeOrAfterTheReApplication) {
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const ModeChange& change : ModeChanges()) {
            SCOPED_TRACE(std::string(model.name) + " " + change.name);
            Subject s = Make(model, kEverything);
            ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheTapsModeActiveAfterAFailedReApplication(s, change));
        }
    }
}

// ---- Failures ------------------------------------------------------------------------------------

TEST_F(FamilyTwoModes, AModeRegisterThatCannotBeReadEndsTheSetterAtOnce) {
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const ModeChange& change : ModeChanges()) {
            SCOPED_TRACE(std::string(model.name) + " " + change.name);
            Subject s = Make(model, kEverything);
            *s.errorStatus = kEarlier;
            // Makes the read of the mode register go unanswered, so the setter fails before
            // composing any value to write.
            const int fault = NoReplyAt(Reg::kModeRegister);
            EXPECT_FALSE(change.run(s, true));
            EXPECT_EQ(Sim().FaultFired(fault), 1);
            // Nothing is written, no readiness wait runs and nothing is re-applied.
            EXPECT_TRUE(ModeWrites().empty());
            EXPECT_EQ(Sim().ReadinessReads(), 0);
            EXPECT_TRUE(s.reApplies->empty());
            // The new value reaches the pending settings before the hardware is touched, but is
            // copied to the active ones only after success; the error status is left as it was.
            EXPECT_TRUE(change.holdsNew(*s.pending));
            EXPECT_FALSE(change.holdsNew(*s.active));
            EXPECT_EQ(*s.errorStatus, kEarlier);
        }
    }
}

TEST_F(FamilyTwoModes, AFailedWriteStillWaitsButIsNotReApplied) {
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const ModeChange& change : ModeChanges()) {
            SCOPED_TRACE(std::string(model.name) + " " + change.name);
            Subject s = Make(model, kEverything);
            // This time the read succeeds and the write goes unanswered.
            const int fault = NoReplyAt(Reg::kModeRegister, ztsim::BlockDirection::Write);
            EXPECT_FALSE(change.run(s, true));
            EXPECT_EQ(Sim().FaultFired(fault), 1);
            // The readiness wait runs even after the failed write, but the value neither reaches
            // the active settings nor is re-applied.
            EXPECT_EQ(Sim().ReadinessReads(), 1);
            EXPECT_TRUE(s.reApplies->empty());
            EXPECT_FALSE(change.holdsNew(*s.active));
        }
    }
}

// ---- Capabilities --------------------------------------------------------------------------------

TEST_F(FamilyTwoModes, EyeModesZeroToThreeByTheirBitsAndNoOthers) {
    const struct {
        int32_t mode;
        // The capability bit each eye mode needs: modes 0 to 3 take 0x10, 0x08, 0x02 and 0x01; 4,
        // -1, 66 and INT_MIN have none.
        uint64_t bit; // 0: refused whatever the word holds
        // Whether the mode sets bit zero of the mode register: modes 1 and 3 set it, modes 0 and 2
        // clear it.
        bool nrzBit;
    } rows[] = {{0, 0x10, false}, {1, 0x08, true}, {2, 0x02, false}, {3, 0x01, true},
                {4, 0, false},    {-1, 0, false},  {66, 0, false},   {INT_MIN, 0, false}};
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " mode " + std::to_string(row.mode));
            // Refused with every other bit: nothing sent, nothing stored, the status as it was.
            Subject refused = Make(model, Words({{FWOPT_EYE_MODES, row.bit == 0 ? kAllBits : kAllBits & ~row.bit}}));
            *refused.errorStatus = kEarlier;
            // Presets pending to 7 to show that a refusal does not even store the request.
            refused.pending->eyeMode = IBERT_EYEMODE_POPLAR(7);
            EXPECT_FALSE(refused->SetEyeMode(IBERT_EYEMODE_POPLAR(row.mode), true));
            EXPECT_EQ(*refused.errorStatus, kEarlier);
            EXPECT_EQ(refused.pending->eyeMode, 7);
            EXPECT_TRUE(Requests().empty());
            // Modes without a bit have no accepted case.
            if (row.bit == 0) continue;

            // Only the mode's own bit is granted, so no other bit can be what lets it through.
            Subject accepted = Make(model, Words({{FWOPT_EYE_MODES, row.bit}}));
            // Presets the register to the opposite of the expected bit: mode 1 goes from 0x0000 to
            // 0x0001 and mode 0 from 0xFFFF to 0xFFFE, so only bit zero changes.
            SetModeRegister(row.nrzBit ? 0x0000 : 0xFFFF);
            ASSERT_TRUE(accepted->SetEyeMode(IBERT_EYEMODE_POPLAR(row.mode), true));
            EXPECT_EQ(ModeRegister(), row.nrzBit ? 0x0001 : 0xFFFE);
            EXPECT_EQ(accepted.active->eyeMode, row.mode);
        }
    }
}

TEST_F(FamilyTwoModes, GrayCodingOnlyInPam4AndBehindItsBit) {
    // Gray coding needs both an active eye mode of PAM4 and bit 0x02 of the eye-mode word; lacking
    // either, the setter returns false.
    const struct {
        IBERT_EYEMODE_POPLAR active;
        uint64_t eyeWord;
        bool set;
    } rows[] = {{PAM4, 0x02, true}, {PAM4, 0xFFFD, false}, {NRZ, 0xFFFF, false}, {IBERT_EYEMODE_POPLAR(2), 0xFFFF, false}};
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " eye " + std::to_string(row.active));
            Subject s = Make(model, Words({{FWOPT_EYE_MODES, row.eyeWord}}));
            s.active->eyeMode = row.active;
            *s.errorStatus = kEarlier;
            SetModeRegister(0x0000);
            // Called without apply; the result and the stored pending value both follow the
            // capability rule.
            EXPECT_EQ(s->SetGrayCoding(true, false), row.set);
            EXPECT_EQ(s.pending->grayCoding, row.set);
            bool read = false;
            // The getter succeeds only while the active eye mode is PAM4, regardless of the
            // capability word.
            EXPECT_EQ(s->GetGrayCoding(&read), row.active == PAM4);
            EXPECT_EQ(*s.errorStatus, kEarlier);
            if (row.active != PAM4) {
                // Outside PAM4 neither the setter nor the getter sends anything, not even a read.
                EXPECT_TRUE(Requests().empty());
            } else {
                // With the register preset to zero, the read reports true only if the setter wrote
                // the bit.
                EXPECT_EQ(read, row.set);
            }
        }
    }
}

TEST_F(FamilyTwoModes, ShallowLoopbackNeedsBitZeroOfItsWord) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        // 0xFFFE is every bit except bit zero, so the refusal depends on that bit alone.
        Subject s = Make(model, Words({{FWOPT_SHALLOW_LOOPBACK, 0xFFFE}}));
        *s.errorStatus = kEarlier;
        EXPECT_FALSE(s->SetShallowLoopback(true, true));
        EXPECT_EQ(*s.errorStatus, kEarlier);
        EXPECT_FALSE(s.pending->shallowLoopback);
        EXPECT_TRUE(Requests().empty());

        Subject on = Make(model, Words({{FWOPT_SHALLOW_LOOPBACK, 1}}));
        // Bit zero is preset to show it is kept: 0x0001 becomes 0x1001, so the loopback is bit
        // 0x1000 and the rest stays as read.
        SetModeRegister(0x0001);
        ASSERT_TRUE(on->SetShallowLoopback(true, false));
        EXPECT_EQ(ModeRegister(), 0x1001);
    }
}

// BirchE, Cedar, HazelEL and MapleELN change only bit 0x0200 and leave 0x0400 as read; SpruceFX
// and AlderXF write the two-bit field 0x0600 whole.
TEST_F(FamilyTwoModes, TapsModeBitsByModel) {
    const struct {
        const char* model;
        int32_t mode;
        // Preset is the register value read; written is the value expected back, e.g. SpruceFX 3
        // taps from 0xFFFF clears the field to 0xF9FF.
        uint16_t preset, written;
    } rows[] = {
        {"BirchE", _10TAPS, 0x0000, 0x0200},   {"BirchE", _3TAPS, 0xFFFF, 0xFDFF},
        {"Cedar", _21TAPS, 0x0400, 0x0600},    {"HazelEL", _7TAPS, 0x0000, 0x0200},
        {"MapleELN", _10TAPS, 0x0400, 0x0600}, {"MapleELN", _3TAPS, 0x0600, 0x0400},
        {"SpruceFX", _10TAPS, 0x0200, 0x0400}, {"SpruceFX", 5, 0x0400, 0x0200},
        {"SpruceFX", _21TAPS, 0x0600, 0x0000}, {"SpruceFX", _3TAPS, 0xFFFF, 0xF9FF},
        {"AlderXF", _21TAPS, 0x0000, 0x0600},  {"AlderXF", _10TAPS, 0x0200, 0x0400},
        {"AlderXF", _3TAPS, 0x0000, 0x0400},   {"AlderXF", -1, 0x0200, 0x0400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " taps " + std::to_string(row.mode));
        // No capability word is given: the taps setter checks none.
        Subject s = Make(ModelNamed(row.model), Words({}));
        SetModeRegister(row.preset);
        ASSERT_TRUE(s->SetTapsMode(IBERT_TAPSMODE(row.mode), false));
        EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{row.written});
        // The active settings take the requested value as given, including 5 and -1.
        EXPECT_EQ(s.active->tapsMode, row.mode);
    }
}

// ---- Clock mode ----------------------------------------------------------------------------------

TEST_F(FamilyTwoModes, ClockModeMasksAndPausesByModel) {
    using CM = IBERT_CLOCKMODE;
    // The capability bits of modes 0 to 6 (0: never accepted) and the pause after the write.
    const struct {
        const char* model;
        // The capability bit each clock mode 0 to 6 needs; modes 1, 4 and 5 have none on any
        // model.
        uint64_t masks[7];
        // Whether a one-second pause follows the clock-mode write.
        bool pauses;
    } rows[] = {
        {"BirchE", {0x2, 0, 0x1, 0x20, 0, 0, 0x20}, true},  {"HazelEL", {0x2, 0, 0x1, 0x20, 0, 0, 0x20}, true},
        {"MapleELN", {0x2, 0, 0x1, 0x20, 0, 0, 0x20}, true}, {"SpruceFX", {0x2, 0, 0x1, 0x20, 0, 0, 0x20}, true},
        {"Cedar", {0x2, 0, 0x1, 0x4, 0, 0, 0}, false},       {"AlderXF", {0x2, 0, 0x1, 0x4, 0, 0, 0}, false},
    };
    for (const auto& row : rows) {
        const ModelCase& model = ModelNamed(row.model);
        for (int mode = -1; mode <= 7; ++mode) {
            SCOPED_TRACE(std::string(row.model) + " mode " + std::to_string(mode));
            // Modes -1 and 7 fall outside the table and need no bit, so they are expected to be
            // refused.
            const uint64_t mask = mode >= 0 && mode < 7 ? row.masks[mode] : 0;
            EXPECT_EQ(ClockModeMask(model.id, CM(mode)), mask);
            // A mode without a bit is refused even when every bit is granted, and leaves no
            // request, pause or status change.
            if (mask == 0) {
                Subject s = Make(model, Words({{FWOPT_CLOCK_MODES, kAllBits}}));
                *s.errorStatus = kEarlier;
                EXPECT_FALSE(s->SetClockMode(CM(mode), true));
                EXPECT_EQ(*s.errorStatus, kEarlier);
                EXPECT_TRUE(Requests().empty());
                EXPECT_TRUE(pacing_.Pauses().empty());
                continue;
            }
            // Refused when the word lacks exactly this mode's bit.
            Subject without = Make(model, Words({{FWOPT_CLOCK_MODES, kAllBits & ~mask}}));
            EXPECT_FALSE(without->SetClockMode(CM(mode), true));
            EXPECT_TRUE(Requests().empty());

            Subject s = Make(model, Words({{FWOPT_CLOCK_MODES, mask}}));
            ASSERT_TRUE(s->SetClockMode(CM(mode), true));
            const auto writes = WriteBlocks();
            // The clock-mode register goes alone in its block: no strobe follows, and neither the
            // flag nor the mode adds one.
            ASSERT_EQ(writes, (std::vector<std::vector<int>>{{Reg::kClockMode}})); // no strobe, whatever the flag
            // The register holds the mode number itself, not its capability bit.
            EXPECT_EQ(Sim().Word(Reg::kClockMode), mode);
            EXPECT_EQ(s.active->clockMode, CM(mode));
            EXPECT_TRUE(s.reApplies->empty());
            // No readiness wait and no re-application follow the clock-mode change, only the
            // model's pause.
            EXPECT_EQ(Sim().ReadinessReads(), 0);
            EXPECT_EQ(pacing_.Pauses(), row.pauses ? Pauses{1s} : Pauses{});
        }
    }
}

// A failed write still stores the pending mode, keeps the active one, and on BirchE still pauses.
TEST_F(FamilyTwoModes, ClockModePausesAfterAFailedWriteToo) {
    for (const char* name : {"BirchE", "Cedar"}) {
        SCOPED_TRACE(name);
        // The word holds only 0x1, the bit REFCLK needs, since the unanswered write is reached.
        Subject s = Make(ModelNamed(name), Words({{FWOPT_CLOCK_MODES, 0x1}}));
        const int fault = NoReplyAt(Reg::kClockMode);
        EXPECT_FALSE(s->SetClockMode(IBERT_CLOCKMODE::REFCLK, false));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(s.pending->clockMode, IBERT_CLOCKMODE::REFCLK);
        EXPECT_EQ(s.active->clockMode, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3);
        EXPECT_EQ(pacing_.Pauses(), std::string(name) == "BirchE" ? Pauses{1s} : Pauses{});
    }
}

// ---- Clock source --------------------------------------------------------------------------------

TEST_F(FamilyTwoModes, InternalClockSourceRequestsByModel) {
    // Cedar writes the older source register, the other models the one named after the
    // synthesizer.
    constexpr int Src = Reg::kClockSourceLmx, Old = Reg::kClockSource, Apply = Reg::kApplyStrobe;
    using Writes = std::vector<std::vector<int>>;
    const struct {
        const char* model;
        bool apply;
        Writes writes;
        bool reApplied;
        // Readiness reads expected in total over the whole call.
        int readinessReads;
        // Pauses expected in total over the whole call.
        Pauses pauses;
    } rows[] = {
        {"BirchE", false, {{Src, Apply}}, true, 1, {}},
        {"BirchE", true, {{Src, Apply}}, true, 1, {}},
        {"Cedar", false, {{Old, Apply}}, true, 1, {}},
        // The second strobe half a second after the first, the block sent again whole.
        {"HazelEL", false, {{Src, Apply}, {Src, Apply, Apply}}, true, 2, {500ms}},
        // The block is never emptied: each send repeats what went before.
        {"MapleELN", true, {{Src, Apply}, {Src, Apply, Src}, {Src, Apply, Src, Apply}}, true, 2, {500ms}},
        {"MapleELN", false, {{Src, Apply}, {Src, Apply, Src}, {Src, Apply, Src}}, false, 2, {500ms}},
        {"SpruceFX", false, {{Src, Apply}, {Src, Apply, Src}, {Src, Apply, Src, Apply}}, true, 0, {}},
        {"SpruceFX", true, {{Src, Apply}, {Src, Apply, Src}, {Src, Apply, Src, Apply}}, true, 0, {}},
        // Writes nothing; one readiness query.
        {"AlderXF", true, {}, false, 1, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + (row.apply ? " with apply" : " without"));
        Subject s = Make(ModelNamed(row.model), Words({}));
        *s.errorStatus = kEarlier;
        // Starting from external makes the switch to internal a real change.
        s.active->clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        ASSERT_TRUE(s->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, row.apply, 156.25));
        EXPECT_EQ(WriteBlocks(), row.writes);
        // Every access to either source register carries 0, the value for internal; the external
        // cases below write 1.
        for (const auto& access : Accesses()) {
            if (access.registerNumber == Src || access.registerNumber == Old) {
                EXPECT_EQ(access.Value(), 0);
            }
        }
        EXPECT_EQ(s.reApplies->size(), row.reApplied ? 1u : 0u);
        EXPECT_EQ(Sim().ReadinessReads(), row.readinessReads);
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(*s.errorStatus, kEarlier);
    }
}

// A refusal, unlike the failed write above, leaves even the pending source unchanged.
TEST_F(FamilyTwoModes, ExternalClockSourceNeedsBitZeroOfTheSourceWord) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        // 0xFFFE is every bit except bit zero.
        Subject s = Make(model, Words({{FWOPT_CLOCK_SOURCES, 0xFFFE}}));
        *s.errorStatus = kEarlier;
        s.pending->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        EXPECT_FALSE(s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, true, 100.0));
        EXPECT_EQ(s.pending->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(*s.errorStatus, kEarlier);
        EXPECT_TRUE(Requests().empty());
    }
}

// These three models write 1 to their source register and program no synthesizer, whatever
// frequency is passed.
TEST_F(FamilyTwoModes, ExternalClockSourceOfTheFirstNewerModelsWritesOne) {
    const struct {
        const char* model;
        int address;
    } rows[] = {{"BirchE", Reg::kClockSourceLmx}, {"Cedar", Reg::kClockSource}, {"HazelEL", Reg::kClockSourceLmx}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        Subject s = Make(ModelNamed(row.model), Words({{FWOPT_CLOCK_SOURCES, 1}}));
        ztsim::SimLmx2582 lmx(Sim());
        ASSERT_TRUE(s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, 100.0));
        EXPECT_TRUE(lmx.Programs().empty()); // the frequency argument is not used
        EXPECT_EQ(Sim().Word(row.address), 1);
        EXPECT_EQ(s.reApplies->size(), 1u);
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
    }
}

// The later models take an external reference through their input frequency: the synthesizer runs
// from it (SpruceFX is told its whole megahertz) for the active line rate.
TEST_F(FamilyTwoModes, ExternalClockSourceOfTheLaterModelsTakesTheInputFrequency) {
    const struct {
        const char* model;
        // The synthesizer output expected from a 100 MHz reference, e.g. AlderXF: 25781.25 / 165 =
        // 156.25 MHz; MapleELN: 25781.25 / 136, about 189.57 MHz.
        double outputMHz; // of the LMX2582 from a 100 MHz reference; 0: no program
        // Only the leading pauses are compared, since the input-frequency step may add its own
        // after them.
        Pauses firstPauses; // the clock-source script's own, before the input frequency's
    } rows[] = {
        {"MapleELN", 25781.25 / 136, {500ms}},
        {"SpruceFX", 0, {}},
        {"AlderXF", 25781.25 / 165, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        Subject s = Make(ModelNamed(row.model), Words({{FWOPT_CLOCK_SOURCES, 1}}));
        // Both line rates are set so that the input-frequency step finds 25.78125 whichever
        // settings it reads.
        s.active->lineRate = s.pending->lineRate = 25.78125;
        *s.errorStatus = kEarlier;
        ztsim::SimLmx2582 lmx(Sim());
        ASSERT_TRUE(s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, 100.0));
        if (row.outputMHz > 0) {
            ASSERT_EQ(lmx.Programs().size(), 1u);
            EXPECT_NEAR(*lmx.Programs()[0].OutputMHz(100.0), row.outputMHz, 1e-6);
        } else {
            EXPECT_TRUE(lmx.Programs().empty());
            // SpruceFX gets the reference written as whole megahertz to its input-frequency
            // register instead of a synthesizer program.
            EXPECT_EQ(Sim().Word(Reg::kInputFrequency), 100);
        }
        const Pauses pauses = pacing_.Pauses();
        ASSERT_GE(pauses.size(), row.firstPauses.size());
        EXPECT_EQ(Pauses(pauses.begin(), pauses.begin() + static_cast<long>(row.firstPauses.size())), row.firstPauses);
        // MapleELN, SpruceFX and AlderXF all end with 1 in the synthesizer source register.
        EXPECT_EQ(Sim().Word(Reg::kClockSourceLmx), 1);
        EXPECT_EQ(s.reApplies->size(), 1u); // the input frequency's own
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);

        // A frequency the synthesizer cannot run from is no success, and the source stays as it was;
        // what was sent before stays sent.
        Subject refused = Make(ModelNamed(row.model), Words({{FWOPT_CLOCK_SOURCES, 1}}));
        refused.active->lineRate = 25.78125;
        refused.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        // A NaN reference frequency makes the input-frequency step fail, and with it the whole
        // call.
        EXPECT_FALSE(refused->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, true,
                                             std::numeric_limits<double>::quiet_NaN()));
        // The pending source has already taken the request; the active one keeps internal and
        // nothing is re-applied.
        EXPECT_EQ(refused.pending->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
        EXPECT_EQ(refused.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_TRUE(refused.reApplies->empty());
        EXPECT_EQ(Sim().CountWrites(Reg::kClockSourceLmx), row.model == std::string("AlderXF") ? 0 : 1);
    }
}

TEST_F(FamilyTwoModes, TheLastClockSourceSendDecides) {
    const struct {
        const char* model;
        // Counted from 1 among the requests carrying the synthesizer source register; later sends
        // ride over an earlier failure, the last one does not.
        int occurrence; // of the requests carrying the source register, the one left unanswered
        bool apply;
        bool result;
        // HazelEL and SpruceFX send the same number of blocks whichever send fails; MapleELN
        // without apply stops after a failed second send.
        size_t requests; // carrying the source register
    } rows[] = {
        {"HazelEL", 1, true, true, 2},  {"HazelEL", 2, true, false, 2},  {"MapleELN", 1, true, true, 3},
        {"MapleELN", 3, true, false, 3}, {"MapleELN", 1, false, true, 3}, {"MapleELN", 2, false, false, 2},
        {"SpruceFX", 2, true, true, 3},  {"SpruceFX", 3, true, false, 3}, {"BirchE", 1, true, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " request " + std::to_string(row.occurrence) +
                     (row.apply ? " with apply" : " without"));
        const ModelCase& model = ModelNamed(row.model);
        Subject s = Make(model, Words({}));
        // Starts from external so that the active source shows whether the switch took.
        s.active->clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = Reg::kClockSourceLmx;
        rule.onOccurrence = row.occurrence;
        const int fault = Sim().AddFault(rule);
        // The frequency argument is 0.0 here; only the internal source is requested.
        EXPECT_EQ(s->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, row.apply, 0.0), row.result);
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        // Without apply, a resend follows only a send that went through.
        EXPECT_EQ(WriteBlocks().size(), row.requests);
        // The re-application needs both the flag and success.
        EXPECT_EQ(s.reApplies->size(), row.result && row.apply ? 1u : 0u);
        // The pending source takes the request whether the call succeeds or fails.
        EXPECT_EQ(s.pending->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(s.active->clockSource, row.result ? IBERT_CLOCKSOURCE::INTERNAL : IBERT_CLOCKSOURCE::EXTERNAL);
        // The waits before the decision ran all the same.
        EXPECT_EQ(Sim().ReadinessReads(), model.id == ModelId::SpruceFX ? 0 : model.id == ModelId::BirchE ? 1 : 2);
    }
}

// The AFE-trim setter on these models reports success without storing the option or sending
// anything.
TEST_F(FamilyTwoModes, AfeTrimIsAcceptedAndChangesNothing) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Make(model, Words({}));
        *s.errorStatus = kEarlier;
        EXPECT_TRUE(s->SetAFETrim(IBERT_AFETRIM_OPT(3), true));
        EXPECT_EQ(s.pending->afeTrim, 0);
        EXPECT_TRUE(Requests().empty());
        EXPECT_EQ(*s.errorStatus, kEarlier);
    }
}

} // namespace

// ---- Through the exported functions -------------------------------------------------------------

namespace {

// Runs a full instance through the exported functions rather than the model objects.
class FamilyTwoModeExports : public zttest::InstanceTest {};

// A refusal reports whatever status the previous operation left, except FEC mode's.
TEST_F(FamilyTwoModeExports, ARefusalReportsTheStatusLeftBefore) {
    ztsim::Profile profile;
    // Eight channels; clock-mode word 0x20, the bit that the table above gives mode 6 on SpruceFX;
    // FEC reported available.
    profile.boardId = 8122; // SpruceFX
    profile.channelCount = 8;
    profile.capabilityWords[FWOPT_CLOCK_MODES] = 0x20;
    profile.capabilityWords[FWOPT_FEC_AVAILABLE] = 1;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // The CDR-source call is refused here and leaves its status, which the clock-mode refusal that
    // follows reports.
    ASSERT_EQ(ztbertmgr_setCDRChannelSource(instance_, 1, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_EXTERNAL, false), BERTMGR_NOT_SUPPORTED);
    // Sixty-five words receive the option read, which replaces the status left by the earlier
    // refusal.
    unsigned long words[65] = {};
    ASSERT_EQ(ztbertmgr_ReadFWOptions(instance_, words, false), BERTMGR_SUCCESS);
    // The same refusal after the option read now reports failure instead of not-supported.
    EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_EXTERNAL, false), BERTMGR_FAILED);
    // Mode 6 is accepted, since the word grants its bit, and its number lands in the clock-mode
    // register.
    EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE(6), false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(Reg::kClockMode), 6);
    // A FEC refusal reports the 1 its own option read leaves.
    ASSERT_EQ(ztbertmgr_setCDRChannelSource(instance_, 1, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setFECMode(instance_, BERTMGR_FECMODE(12), BERTMGR_FECPATTERN_IDLE, false), BERTMGR_FAILED);
}

} // namespace
