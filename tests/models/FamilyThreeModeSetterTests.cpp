// Instrument-wide settings of MapleEN and AlderXEN: one table of operation, model and apply flag
// on the exchange log (mode-register bits, strobe, re-application, active copy, status), the
// refusals before any traffic, the clock modes and clock source, and the FEC mode's waits and
// failures.

#include "link/RegisterMap.h"
#include "tests/models/ModeSetterFixture.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

// A status none of these setters writes: an answer that keeps it left the status alone.
constexpr int32_t kEarlier = kStatusInvalidCalibration;
// Unrelated mode-register bits preset before each call, so that each mode write must keep them,
// e.g. the FEC change must write 0x0900 | Reg::kModeFec.
constexpr uint16_t kOtherBits = 0x0900;

// Capability words that open every eye mode, clock mode, FEC mode and shallow loopback; the
// clock-source word holds 1.
const auto kEverything = Words({{FWOPT_EYE_MODES, 0xFFFF},
                                {FWOPT_CLOCK_MODES, 0xFFFF},
                                {FWOPT_CLOCK_SOURCES, 1},
                                {FWOPT_FEC_AVAILABLE, 1},
                                {FWOPT_FEC_MODES_NRZ_LOW, kAllBits},
                                {FWOPT_FEC_MODES_PAM4_LOW, kAllBits},
                                {FWOPT_FEC_MODES_NRZ_HIGH, kAllBits},
                                {FWOPT_FEC_MODES_PAM4_HIGH, kAllBits},
                                {FWOPT_SHALLOW_LOOPBACK, 1}});

// Strobe and re-application whatever the apply flag says (W), or only with it (A).
enum Policy { W, A };

// One row of the operation table: the FieldChange's name, call and check on the new settings, plus
// the expected mode bit, re-application mask, strobe policy per model and pauses.
struct ModeChange : FieldChange {
    uint16_t bit;           // the mode-register bit the change sets
    unsigned short mask;    // the re-application's mask
    Policy policy[2];       // MapleEN, AlderXEN
    Pauses pauses;          // the wait on an instrument ready at once
};

// Built once as a function-local static and shared by every test that walks the table.
const std::vector<ModeChange>& ModeChanges() {
    static const std::vector<ModeChange> changes = {
        {EyeModeChange(), Reg::kModeNrz, 0xFFFF, {W, A}, {}},
        {GrayCodingChange(), Reg::kModeGrayCoding, 0xFFFF, {W, A}, {}},
        {TapsModeChange(), Reg::kModeTaps, 0xFFFF, {W, A}, {}},
        {ShallowLoopbackChange(), Reg::kModeShallowLoopback, 0xFFFE, {A, A}, {}},
        {{"FEC mode",
          [](Subject& s, bool apply) {
              // Clearing the FEC flag on both copies means holdsNew can only pass if this call
              // itself turned FEC mode 3 on with a non-zero link mask.
              s.active->fecEnabled = s.pending->fecEnabled = false;
              return s->SetFECMode(static_cast<IBERT_FECMODE>(3), static_cast<IBERT_FECPATTERN>(0), apply);
          },
          [](const zb::ConfigurationSettings& c) { return c.fecEnabled && c.fecMode == 3 && c.fecLinkMask != 0; }},
         Reg::kModeFec, 0xFFFF, {W, A}, {2s}},
    };
    return changes;
}

class FamilyThreeModes : public ModeSetterTest {
protected:
    // A model on an instrument with every capability, in PAM4 at 26.5625 GBd, status kEarlier.
    Subject Start(const ModelCase& model, const std::array<uint64_t, 65>& words = kEverything,
                  int readyAfterReads = 0) {
        // Each subject starts in PAM4 at 26.5625 GBd so that the eye-mode, Gray-coding and FEC
        // checks apply, and with status kEarlier so an untouched status can be told apart.
        Subject s = Make(model, words, readyAfterReads);
        s.active->lineRate = s.pending->lineRate = 26.5625;
        s.active->eyeMode = s.pending->eyeMode = PAM4;
        SetModeRegister(kOtherBits);
        *s.errorStatus = kEarlier;
        return s;
    }
    // The addresses of each request that writes a common configuration register.
    Blocks ConfigurationWrites() {
        Blocks writes;
        for (const auto& request : Requests()) {
            if (request.write && !request.blocks.empty() && request.blocks[0].registerNumber < 0x10000) {
                writes.push_back(BlockAddresses(request));
            }
        }
        return writes;
    }
    // True only when no request is a write and none carries a block, so any register traffic makes
    // it false.
    bool Silent() {
        for (const auto& request : Requests()) {
            if (request.write || !request.blocks.empty()) return false;
        }
        return true;
    }
};

// ---- One table: operation x model x apply -----------------------------------------------------

TEST_F(FamilyThreeModes, EachOperationByModelAndApplyFlag) {
    const auto& models = FamilyThreeCases();
    for (size_t m = 0; m < models.size(); ++m) {
        for (const ModeChange& change : ModeChanges()) {
            for (bool apply : {false, true}) {
                SCOPED_TRACE(std::string(models[m].name) + " " + change.name + (apply ? " with apply" : " without"));
                Subject s = Start(models[m]);
                ASSERT_TRUE(change.run(s, apply));
                // A W policy strobes and re-applies regardless of the flag, an A policy only with
                // apply; e.g. shallow loopback without apply writes the mode register alone and
                // queues nothing on either model.
                const bool due = change.policy[m] == W || apply;
                EXPECT_EQ(ConfigurationWrites(),
                          (Blocks{due ? std::vector<int>{Reg::kModeRegister, Reg::kApplyStrobe}
                                      : std::vector<int>{Reg::kModeRegister}}));
                // Exactly one mode write, equal to kOtherBits with the change's bit added, so the
                // setter reads the register and keeps its other bits.
                EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{static_cast<uint16_t>(kOtherBits | change.bit)}));
                ASSERT_EQ(s.reApplies->size(), due ? 1u : 0u);
                if (due) {
                    EXPECT_EQ(s.reApplies->front().mask, change.mask);
                }
                // The readiness poll after the change (ready at once), after the FEC mode's pause.
                EXPECT_EQ(Sim().ReadinessReads(), 1);
                EXPECT_EQ(pacing_.Pauses(), change.pauses);
                EXPECT_TRUE(change.holdsNew(*s.active));
                // The readiness query leaves 1, also after the eye mode, which writes no status itself.
                EXPECT_EQ(*s.errorStatus, kStatusFailed);
            }
        }
    }
}

TEST_F(FamilyThreeModes, OnlyTheTapsModeIsActiveBeforeAFailedReApplication) {
    for (const ModelCase& model : FamilyThreeCases()) {
        for (const ModeChange& change : ModeChanges()) {
            SCOPED_TRACE(std::string(model.name) + " " + change.name);
            Subject s = Start(model);
            ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheTapsModeActiveAfterAFailedReApplication(s, change));
        }
    }
}

// ---- Refusals before any traffic ----------------------------------------------------------------

TEST_F(FamilyThreeModes, RefusalsSendNothingAndReportEachModelsStatus) {
    // Both factories return closures that capture the mode by value, so each row owns its own
    // call.
    const auto fec = [](int32_t mode) {
        return [mode](Subject& s) {
            return s->SetFECMode(static_cast<IBERT_FECMODE>(mode), static_cast<IBERT_FECPATTERN>(0), true);
        };
    };
    const auto eye = [](int32_t mode) {
        return [mode](Subject& s) { return s->SetEyeMode(static_cast<IBERT_EYEMODE_POPLAR>(mode), true); };
    };
    const struct Row {
        const char* name;
        std::array<uint64_t, 65> words;
        IBERT_EYEMODE_POPLAR activeEye;
        std::function<bool(Subject&)> call;
        bool result[2];
        // Per-model status column: for the eye-mode refusals MapleEN leaves kEarlier in place
        // while AlderXEN writes kStatusNotSupported, and shallow loopback without its bit reports
        // kStatusFailed on both.
        int32_t status[2]; // MapleEN, AlderXEN
    } rows[] = {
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
        {"FEC mode -2", kEverything, PAM4, fec(-2), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC mode INT_MIN", kEverything, PAM4, fec(INT_MIN), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC mode 12", kEverything, PAM4, fec(12), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC without availability", Words({{FWOPT_FEC_MODES_PAM4_LOW, kAllBits}}), PAM4, fec(3), {false, false},
         {kStatusFailed, kStatusNotSupported}},
        {"FEC mode not in the regime word", Words({{FWOPT_FEC_AVAILABLE, 1}, {FWOPT_FEC_MODES_PAM4_LOW, ~8ull}}),
         PAM4, fec(3), {false, false}, {kStatusFailed, kStatusNotSupported}},
        // Neither can carry out a FEC mode in NRZ: both refuse it as not supported.
        {"FEC mode in NRZ", kEverything, NRZ, fec(3), {false, false}, {kStatusNotSupported, kStatusNotSupported}},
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
    const auto& models = FamilyThreeCases();
    for (size_t m = 0; m < models.size(); ++m) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(models[m].name) + ": " + row.name);
            Subject s = Start(models[m], row.words);
            s.active->eyeMode = s.pending->eyeMode = row.activeEye;
            // A byte copy of the active settings taken before the call; the memcmp below proves
            // the refusal changed none of them.
            const zb::ConfigurationSettings before = *s.active;
            EXPECT_EQ(row.call(s), row.result[m]);
            EXPECT_EQ(*s.errorStatus, row.status[m]);
            EXPECT_TRUE(Silent());
            EXPECT_TRUE(pacing_.Pauses().empty());
            EXPECT_TRUE(s.reApplies->empty());
            EXPECT_EQ(std::memcmp(&before, s.active, sizeof before), 0);
        }
    }
}

// ---- Clock mode, clock source, monitor-clock channel ---------------------------------------------

TEST_F(FamilyThreeModes, ClockModesByEachModelsMasks) {
    // The masks differ per model: mode 3 passes on MapleEN with word 0x20 and on AlderXEN with
    // 0x04, while mode 1 is refused on both even with 0xFFFF.
    const struct {
        int32_t mode;
        uint64_t word;
        bool accepted[2]; // MapleEN (MapleELN's masks), AlderXEN (AlderXF's)
    } rows[] = {
        {3, 0x20, {true, false}}, {3, 0x04, {false, true}}, {6, 0x20, {true, false}},
        {0, 0x02, {true, true}},  {2, 0x01, {true, true}},  {1, 0xFFFF, {false, false}},
    };
    const auto& models = FamilyThreeCases();
    for (size_t m = 0; m < models.size(); ++m) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(models[m].name) + " mode " + std::to_string(row.mode));
            Subject s = Start(models[m], Words({{FWOPT_CLOCK_MODES, row.word}}));
            const bool accepted = row.accepted[m];
            EXPECT_EQ(s->SetClockMode(static_cast<IBERT_CLOCKMODE>(row.mode), true), accepted);
            EXPECT_EQ(ConfigurationWrites(), accepted ? Blocks{{Reg::kClockMode}} : Blocks{});
            // A refused mode leaves the active clock mode at 0.
            EXPECT_EQ(static_cast<int32_t>(s.active->clockMode), accepted ? row.mode : 0);
            // MapleEN lets the clock settle for a second; neither strobes, waits or re-applies.
            EXPECT_EQ(pacing_.Pauses(), accepted && m == 0 ? Pauses{1s} : Pauses{});
            EXPECT_EQ(Sim().ReadinessReads(), 0);
            EXPECT_TRUE(s.reApplies->empty());
        }
    }
}

TEST_F(FamilyThreeModes, ClockSourceRequestsByModelAndApplyFlag) {
    // Expected writes per model and apply flag; AlderXEN's flag word must end at 1 with apply and
    // 0 without.
    const int kFlag = Reg::kModelFlagWord, kSource = Reg::kClockSourceLmx, kApply = Reg::kApplyStrobe;
    const struct {
        ModelId model;
        bool apply;
        Blocks writes;
    } rows[] = {
        {ModelId::MapleEN, true, {{kSource, kApply}}},
        {ModelId::MapleEN, false, {{kSource}}},
        // AlderXEN's flag goes out alone, then again with the source.
        {ModelId::AlderXEN, true, {{kFlag}, {kFlag, kSource, kApply}}},
        {ModelId::AlderXEN, false, {{kFlag}, {kFlag, kSource}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(Traits(row.model).name) + (row.apply ? " with apply" : " without"));
        Subject s = Start(ModelNamed(Traits(row.model).name));
        // Presetting flag 2 to the opposite of the apply flag makes any write to it visible:
        // AlderXEN must overwrite it with the flag, MapleEN must leave it alone.
        s.active->modelFlags[2] = !row.apply;
        EXPECT_TRUE(s->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, row.apply, 0.0));
        EXPECT_EQ(ConfigurationWrites(), row.writes);
        EXPECT_EQ(Sim().Word(kSource), 0); // 1 - INTERNAL
        if (row.model == ModelId::AlderXEN) {
            EXPECT_EQ(Sim().Word(kFlag), row.apply ? 1 : 0);
            EXPECT_EQ(s.active->modelFlags[2], row.apply);
        } else {
            EXPECT_EQ(s.active->modelFlags[2], !row.apply);
        }
        EXPECT_EQ(Sim().ReadinessReads(), 1);
        EXPECT_EQ(s.reApplies->size(), row.apply ? 1u : 0u);
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
    }
}

TEST_F(FamilyThreeModes, AlderXENRecordsItsApplyFlagEvenWhenNothingGoesThrough) {
    Subject s = Start(ModelNamed("AlderXEN"));
    // The rule drops the first two requests whatever their address; AlderXEN still records flag 2
    // as true, the active clock source reads EXTERNAL, and nothing is re-applied.
    ztsim::FaultRule rule;
    rule.fault = ztsim::Fault::NoReply;
    rule.onBlockAddress = ztsim::kAnyBlockAddress;
    rule.times = 2;
    const int fault = Sim().AddFault(rule);
    EXPECT_FALSE(s->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, true, 0.0));
    EXPECT_EQ(Sim().FaultFired(fault), 2);
    EXPECT_TRUE(s.active->modelFlags[2]);
    EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
    EXPECT_TRUE(s.reApplies->empty());
}

TEST_F(FamilyThreeModes, MonitorClockChannelWritesItsLowSixteenBits) {
    for (const ModelCase& model : FamilyThreeCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Start(model);
        // 0x10005 is cut to its low sixteen bits, so the register holds 5; the status stays
        // kEarlier and nothing is strobed.
        EXPECT_TRUE(s->SetMonitorClockChannel(0x10005, false));
        EXPECT_EQ(ConfigurationWrites(), (Blocks{{Reg::kMonitorClockChannel}}));
        EXPECT_EQ(Sim().Word(Reg::kMonitorClockChannel), 5);
        EXPECT_EQ(*s.errorStatus, kEarlier);
    }
}

// ---- FEC mode ------------------------------------------------------------------------------------

TEST_F(FamilyThreeModes, SwitchingFecOffOnAnInstrumentThatNeverReportsReadyWaitsTwice) {
    Pauses longWait{2s};
    // One full wait is a 2 s pause followed by 125 one-second polls; switching FEC off runs it
    // twice, 254 pauses and 250 readiness reads in all.
    longWait.insert(longWait.end(), 125, 1s);
    Pauses both = longWait;
    both.insert(both.end(), longWait.begin(), longWait.end());
    for (const ModelCase& model : FamilyThreeCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Start(model, kEverything, -1);
        s.active->fecEnabled = s.pending->fecEnabled = true;
        SetModeRegister(kOtherBits | Reg::kModeFec);
        EXPECT_TRUE(s->SetFECMode(FEC_DISABLED, static_cast<IBERT_FECPATTERN>(0), true));
        EXPECT_EQ(pacing_.Pauses(), both);
        EXPECT_EQ(Sim().ReadinessReads(), 250);
        // Switching off leaves 0xFF in the FEC-mode register and removes Reg::kModeFec from the
        // mode word, leaving kOtherBits alone.
        EXPECT_EQ(Sim().ReadMemory(Reg::kFecMode, 1), (std::vector<uint8_t>{0xFF}));
        EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{kOtherBits}));
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
}

TEST_F(FamilyThreeModes, AFecRequestTheInstrumentDidNotTakeIsNoSuccess) {
    for (const ModelCase& model : FamilyThreeCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Start(model);
        // With the FEC-mode write unanswered, the mode write and the re-application still happen;
        // the active FEC fields keep their earlier values while the pending copy holds fecEnabled
        // set.
        const int fault = NoReplyAt(Reg::kFecMode, ztsim::BlockDirection::Write);
        EXPECT_FALSE(s->SetFECMode(static_cast<IBERT_FECMODE>(3), static_cast<IBERT_FECPATTERN>(0), true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        // The mode word and its tail still go out; the FEC fields stay as they were.
        EXPECT_EQ(ModeWrites().size(), 1u);
        EXPECT_EQ(s.reApplies->size(), 1u);
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecLinkMask, 0);
        EXPECT_TRUE(s.pending->fecEnabled);
    }
}

} // namespace
