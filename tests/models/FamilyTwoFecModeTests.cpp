// FEC mode selection of the newer models (their regime words are in every model's table): the
// range and eye-mode rules, what each model strobes, waits for and re-applies, switching FEC off on
// an instrument that never reports ready, BirchE's Si5346 and noise strobe, and what each failure
// leaves.

#include "models/operations/FecModeSelection.h"
#include "sim/SimSi5346.h"
#include "tests/models/ModeSetterFixture.h"

#include <chrono>
#include <climits>

namespace {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

// A status no FEC setter of these models writes itself.
constexpr int32_t kEarlier = kStatusInvalidCalibration;
constexpr int32_t kMode = 3;

constexpr int kFec = Reg::kFecMode, kMask = Reg::kFecLinkMask, kModeReg = Reg::kModeRegister,
              kApply = Reg::kApplyStrobe, kNoise = Reg::kNoiseApplyStrobe;

const auto kEveryFecMode =
    Words({{FWOPT_FEC_AVAILABLE, 1}, {31, kAllBits}, {32, kAllBits}, {33, kAllBits}, {34, kAllBits}});

// A long wait on an instrument that never reports ready: the pause before, then 125 seconds.
Pauses NeverReady(std::chrono::microseconds before) { return Join({before}, Pauses(125, 1s)); }

class FamilyTwoFec : public ModeSetterTest {
protected:
    Subject WithActive(const ModelCase& model, const std::array<uint64_t, 65>& words, double rate,
                       IBERT_EYEMODE_POPLAR eye, int readyAfterReads = 0) {
        Subject s = Make(model, words, readyAfterReads);
        s.active->lineRate = s.pending->lineRate = rate;
        s.active->eyeMode = s.pending->eyeMode = eye;
        *s.errorStatus = kEarlier;
        return s;
    }

    // The addresses of each write request after BirchE's Si5346 program (all of them elsewhere).
    Blocks WritesAfterProgram() {
        Blocks writes;
        for (const auto& request : RequestsAfterProgram()) {
            if (request.write) writes.push_back(BlockAddresses(request));
        }
        return writes;
    }

    // The ready-byte reads before the first request that writes.
    int ReadinessReadsBeforeFirstWrite() {
        int reads = 0;
        for (const auto& request : Requests()) {
            if (request.write) break;
            if (request.Has(Reg::kReady)) ++reads;
        }
        return reads;
    }
};

// ---- Capabilities --------------------------------------------------------------------------------

// Refused after the option read and before any traffic: the status is the read's 1.
TEST_F(FamilyTwoFec, ModesOutsideMinusOneToElevenAndMissingAvailabilityAreRefused) {
    const struct {
        int32_t mode;
        uint64_t available;
        bool accepted;
    } rows[] = {
        {0, 1, true},       {11, 0x8000, true}, {12, 1, false},     {40, 1, false},
        {-2, 1, false},     {INT_MIN, 1, false}, {kMode, 0x10000, false}, {-1, 0x10000, false},
    };
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << model.name << " mode " << row.mode << " availability "
                                              << row.available);
            auto words = kEveryFecMode;
            words[FWOPT_FEC_AVAILABLE] = row.available;
            Subject s = WithActive(model, words, 25.0, PAM4);
            EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(row.mode), FEC_Idle, true), row.accepted);
            EXPECT_EQ(*s.errorStatus, kStatusFailed);
            if (!row.accepted) {
                EXPECT_EQ(s.pending->fecMode, FEC_DISABLED);
                EXPECT_TRUE(Requests().empty());
                EXPECT_TRUE(pacing_.Pauses().empty());
            }
        }
    }
}

TEST_F(FamilyTwoFec, EyeModeRuleByModel) {
    enum Outcome { kRefused, kWritten, kNotSupported };
    const struct {
        IBERT_EYEMODE_POPLAR eye;
        Outcome outcome[6]; // BirchE, Cedar, HazelEL, MapleELN, SpruceFX, AlderXF
    } rows[] = {
        {PAM4, {kWritten, kWritten, kWritten, kWritten, kWritten, kWritten}},
        // AlderXF cannot carry a FEC mode outside PAM4 and says so.
        {NRZ, {kRefused, kRefused, kWritten, kWritten, kWritten, kNotSupported}},
        {IBERT_EYEMODE_POPLAR(2), {kRefused, kRefused, kWritten, kWritten, kWritten, kNotSupported}},
        // Its regime words would lie outside the 65: refused by every model.
        {IBERT_EYEMODE_POPLAR(40), {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused}},
        {IBERT_EYEMODE_POPLAR(-1), {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused}},
    };
    const auto& cases = FamilyTwoCases();
    for (size_t m = 0; m < cases.size(); ++m) {
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << cases[m].name << " eye " << row.eye);
            auto words = kEveryFecMode;
            words[30] = kAllBits; // the low word of eye mode 2
            Subject s = WithActive(cases[m], words, 25.0, row.eye);
            const Outcome outcome = row.outcome[m];
            EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true), outcome == kWritten);
            if (outcome == kNotSupported) {
                EXPECT_EQ(*s.errorStatus, kStatusNotSupported);
            }
            EXPECT_EQ(s.pending->fecMode, outcome == kWritten ? kMode : FEC_DISABLED);
            EXPECT_EQ(s.active->fecMode, outcome == kWritten ? kMode : FEC_DISABLED);
            EXPECT_EQ(Requests().empty(), outcome != kWritten);
        }
        // Switching FEC off asks nothing of the eye mode.
        Subject off = WithActive(cases[m], kEveryFecMode, 25.0, IBERT_EYEMODE_POPLAR(40));
        off.active->fecEnabled = true;
        EXPECT_TRUE(off->SetFECMode(FEC_DISABLED, FEC_Idle, true)) << cases[m].name;
        EXPECT_FALSE(off.active->fecEnabled) << cases[m].name;
    }
}

// ---- Strobes, waits and re-application -------------------------------------------------------------

TEST_F(FamilyTwoFec, StrobesWaitsAndReApplicationByModel) {
    const Blocks kOneStrobe{{kFec, kMask}, {kModeReg, kApply}};
    const Blocks kNoStrobe{{kFec, kMask}, {kModeReg}};
    // BirchE sends the mode word's request again with the noise strobe, then once more with a second
    // apply strobe after its wait.
    const Blocks kBirchE{
        {kFec, kMask}, {kModeReg, kApply}, {kModeReg, kApply, kNoise}, {kModeReg, kApply, kNoise, kApply}};
    const struct {
        const char* model;
        bool apply;
        Blocks writes;
        bool reApplied;
        Pauses pauses;
        int readinessReads;
    } rows[] = {
        {"BirchE", false, kBirchE, true, {3s}, 1},   {"BirchE", true, kBirchE, true, {3s}, 1},
        {"Cedar", false, kOneStrobe, true, {2s}, 1}, {"HazelEL", false, kOneStrobe, true, {2s}, 1},
        {"MapleELN", false, kNoStrobe, false, {2s}, 0}, {"MapleELN", true, kOneStrobe, true, {2s}, 0},
        {"SpruceFX", false, kOneStrobe, true, {}, 0},  {"SpruceFX", true, kOneStrobe, true, {}, 0},
        {"AlderXF", false, kNoStrobe, true, {2s}, 1},  {"AlderXF", true, kOneStrobe, true, {2s}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + (row.apply ? " with apply" : " without"));
        const ModelCase& model = ModelNamed(row.model);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        SetModeRegister(0x0901);
        ASSERT_TRUE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Remote_Fault, row.apply));
        EXPECT_EQ(WritesAfterProgram(), row.writes);
        for (uint16_t word : ModeWrites()) {
            EXPECT_EQ(word, 0x0921); // bit 5 set, the rest as read
        }
        EXPECT_EQ(Sim().Word(kFec) >> 8, kMode);
        EXPECT_EQ(s.reApplies->size(), row.reApplied ? 1u : 0u);
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        EXPECT_EQ(Sim().ReadinessReads(), row.readinessReads);
        const uint16_t mask = s->GetFECModeLinksSettings(IBERT_FECMODE(kMode), PAM4).laneMask;
        EXPECT_TRUE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, kMode);
        EXPECT_EQ(s.active->fecLinkMask, mask);
        // The pattern is neither sent nor recorded.
        EXPECT_EQ(Sim().CountWrites(Reg::kFecPattern), 0);
        EXPECT_EQ(s.active->fecPattern, FEC_Disabled);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
    }
}

TEST_F(FamilyTwoFec, SwitchingOffAnInstrumentThatNeverReportsReadyWaitsBeforeAndAfter) {
    const struct {
        const char* model;
        Pauses before, after;
    } rows[] = {
        {"BirchE", NeverReady(2s), NeverReady(3s)},   {"Cedar", NeverReady(2s), NeverReady(2s)},
        {"HazelEL", NeverReady(2s), NeverReady(2s)},  {"MapleELN", {2s}, {2s}},
        {"AlderXF", NeverReady(2s), NeverReady(2s)},  {"SpruceFX", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        Subject s = WithActive(ModelNamed(row.model), kEveryFecMode, 25.0, NRZ, -1);
        s.active->fecEnabled = true;
        s.active->fecMode = IBERT_FECMODE(kMode);
        s.active->fecLinkMask = 0x00FF;
        SetModeRegister(0x0021);
        // The waits decide nothing.
        ASSERT_TRUE(s->SetFECMode(FEC_DISABLED, FEC_Idle, true));
        EXPECT_EQ(pacing_.Pauses(), Join(row.before, row.after));
        // The first wait runs before anything is written.
        EXPECT_EQ(ReadinessReadsBeforeFirstWrite(), row.before.size() > 1 ? 125 : 0);
        EXPECT_EQ(Sim().Word(kFec) >> 8, 0xFF);
        EXPECT_EQ(Sim().Word(kMask), 0);
        EXPECT_EQ(ModeRegister(), 0x0001);
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecLinkMask, 0);
    }
}

TEST_F(FamilyTwoFec, BirchEProgramsItsSi5346ForThePendingRateFirst) {
    const ModelCase& model = ModelNamed("BirchE");
    Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
    ztsim::SimSi5346 chip(Sim());
    ASSERT_TRUE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, false));
    ASSERT_EQ(chip.Programs().size(), 1u);
    EXPECT_TRUE(chip.Violations().empty());
    // The program goes out before the mode register is read.
    const auto requests = Requests();
    size_t programmed = requests.size(), read = requests.size();
    for (size_t i = 0; i < requests.size(); ++i) {
        if (programmed == requests.size() && requests[i].Has(ztsim::SimSi5346::kValueBlock)) programmed = i;
        if (read == requests.size() && !requests[i].write && requests[i].Has(kModeReg)) read = i;
    }
    EXPECT_LT(programmed, read);
    // The noise strobe's request is sent once more with the deciding strobe.
    EXPECT_EQ(Sim().CountWrites(kNoise), 2);

    // A program the instrument refuses ends it with status 9 (the FEC synthesizer failures are
    // tabled with the others); the other models program no Si5346.
    Subject refused = WithActive(model, kEveryFecMode, 25.0, PAM4);
    const int fault = NoReplyAt(ztsim::SimSi5346::kValueBlock, ztsim::BlockDirection::Write);
    EXPECT_FALSE(refused->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(*refused.errorStatus, kStatusClockFailed);
    for (const ModelCase& other : FamilyTwoCases()) {
        if (other.id == ModelId::BirchE) continue;
        Subject o = WithActive(other, kEveryFecMode, 25.0, PAM4);
        ztsim::SimSi5346 none(Sim());
        ASSERT_TRUE(o->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true)) << other.name;
        EXPECT_TRUE(none.Programs().empty()) << other.name;
        EXPECT_EQ(Sim().CountWrites(kNoise), 0) << other.name;
    }
}

// ---- Failures ------------------------------------------------------------------------------------

TEST_F(FamilyTwoFec, AModeRegisterThatCannotBeReadEndsItBeforeAnyWait) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        const int fault = NoReplyAt(kModeReg, ztsim::BlockDirection::Read);
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(Sim().CountWrites(kFec), 0);
        EXPECT_TRUE(ModeWrites().empty());
        EXPECT_TRUE(pacing_.Pauses().empty());
        EXPECT_EQ(Sim().ReadinessReads(), 0);
        EXPECT_EQ(s.pending->fecMode, kMode);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
}

// The FEC byte and link mask the instrument did not take: the steps after it run, the answer is
// false and the active FEC fields stay.
TEST_F(FamilyTwoFec, AFecRequestTheInstrumentDidNotTakeIsNoSuccess) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        SetModeRegister(0x0001);
        const int fault = NoReplyAt(kFec, ztsim::BlockDirection::Write);
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_FALSE(ModeWrites().empty());
        EXPECT_EQ(ModeRegister(), 0x0021);
        EXPECT_EQ(s.reApplies->size(), 1u);
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecLinkMask, 0);
        EXPECT_EQ(s.pending->fecMode, kMode);
    }
}

TEST_F(FamilyTwoFec, AFailedDecidingSendStillWaitsButIsNotReApplied) {
    const struct {
        const char* model;
        int occurrence; // of the write requests carrying the mode register
        Pauses pauses;
    } rows[] = {
        {"BirchE", 3, {3s}}, {"Cedar", 1, {2s}},    {"HazelEL", 1, {2s}},
        {"MapleELN", 1, {2s}}, {"SpruceFX", 1, {}}, {"AlderXF", 1, {2s}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        Subject s = WithActive(ModelNamed(row.model), kEveryFecMode, 25.0, PAM4);
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = kModeReg;
        rule.onBlockDirection = ztsim::BlockDirection::Write;
        rule.onOccurrence = row.occurrence;
        const int fault = Sim().AddFault(rule);
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        EXPECT_TRUE(s.reApplies->empty());
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
    // BirchE's earlier sends do not decide.
    Subject s = WithActive(ModelNamed("BirchE"), kEveryFecMode, 25.0, PAM4);
    const int fault = NoReplyAt(kModeReg, ztsim::BlockDirection::Write);
    EXPECT_TRUE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
}

TEST_F(FamilyTwoFec, AFailedReApplicationKeepsTheActiveFields) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        *s.reApplyAnswer = false;
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        ASSERT_EQ(s.reApplies->size(), 1u);
        EXPECT_EQ(s.reApplies->front().active.fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.pending->fecMode, kMode);
    }
}

} // namespace
