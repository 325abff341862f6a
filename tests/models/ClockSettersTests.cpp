// Clock source, clock mode, monitor-clock divider and CDR clock of every model: the capability
// bits each setter tests, the registers, strobes, waits and re-applications on the wire, a clock
// source outside the enumeration, and what a refused or failed request leaves.

#include "core/FWOptions.h"
#include "models/operations/ClockSetters.h"
#include "sim/SimBoards.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimLmx2582.h"
#include "tests/models/ConfigurationFixture.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"

#include <chrono>
#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// A status none of these setters writes: an answer that keeps it left the status alone.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// ---- The Si5346 models (family one) ------------------------------------------------------------

namespace si5346_models {

using Settings = ZT::BertAcquisitionManager::ConfigurationSettings;

// The models with a CDR clock.
bool IsBModel(const zttest::Model& kind) { return kind.id == ModelId::AlderB || kind.id == ModelId::BirchB; }

constexpr uint64_t kAllBits = ~uint64_t{0};

class ClockSetters : public zttest::ModelTest {
protected:
    // Capability words 6 (clock modes), 7 and 8 (dividers) and 9 (clock sources).
    void Words(uint64_t modes, uint64_t lowDividers, uint64_t highDividers, uint64_t sources) {
        ztsim::Profile profile = BoardProfile(8120, 4);
        profile.capabilityWords[6] = modes;
        profile.capabilityWords[7] = lowDividers;
        profile.capabilityWords[8] = highDividers;
        profile.capabilityWords[9] = sources;
        Restart(profile);
        pacing_.Clear();
    }
};

// ---- Clock mode ----------------------------------------------------------------------------------------

TEST_F(ClockSetters, UnreadableCapabilityWordsRefuseWith8) {
    Words(kAllBits, kAllBits, kAllBits, kAllBits);
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 0});
    ModelHandle h = zttest::ModelOf(ModelId::AlderB).open(Connection());
    EXPECT_FALSE(h->SetClockMode(IBERT_CLOCKMODE::REFCLK, false));
    EXPECT_EQ(*h.errorStatus, 8);
    EXPECT_FALSE(h->SetDivider(8, false));
    EXPECT_EQ(*h.errorStatus, 8);
    EXPECT_FALSE(h->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, 0.0));
    EXPECT_EQ(*h.errorStatus, 8);
    EXPECT_GE(Sim().FaultFired(rule), 1);
    EXPECT_TRUE(Writes().empty());
}

// ---- Divider -------------------------------------------------------------------------------------------

TEST(ClockSetterPlan, DividerBits) {
    const struct {
        int divider;
        int bit;
    } rows[] = {{1, 0}, {4, 1}, {8, 2}, {16, 3}, {32, 4}, {64, 5}, {128, 6},
                {2, 2}, {0, 0}, {65, 1}, {-1, 63}, {3, 3}, {340, 20}};
    for (const auto& row : rows) EXPECT_EQ(DividerBit(row.divider), row.bit) << row.divider;
}

TEST(ClockSetterPlan, DividerWordFollowsThePendingRate) {
    EXPECT_EQ(DividerWordFor(23.0, 23.0), 7);
    EXPECT_EQ(DividerWordFor(10.0, 23.0), 7);
    EXPECT_EQ(DividerWordFor(23.0001, 23.0), 8);
    EXPECT_EQ(DividerWordFor(std::numeric_limits<double>::quiet_NaN(), 23.0), 8);
}

TEST_F(ClockSetters, DividerTestedAgainstTheWordOfThePendingRate) {
    struct Row {
        const char* name;
        int divider;
        double pendingRate;
        bool accepted;
    };
    // Word 7 (at or below the threshold) holds only divider 8's bit, word 8 only divider 1's.
    const Row rows[] = {
        {"8 at the threshold: word 7", 8, 23.0, true},
        {"2 tests divider 8's bit", 2, 23.0, true},
        {"1 is not in word 7", 1, 23.0, false},
        {"8 above the threshold: word 8", 8, 23.5, false},
        {"1 above the threshold: word 8", 1, 23.5, true},
        {"NaN pending rate counts as above", 1, std::numeric_limits<double>::quiet_NaN(), true},
    };
    Words(0, 0x4, 0x1, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sim().ClearLog();
        ModelHandle h = zttest::ModelOf(ModelId::AlderB).open(Connection());  // AlderB, threshold 23.0
        h.pending->lineRate = row.pendingRate;
        h.active->lineRate = 50.0;  // the active rate plays no part
        EXPECT_EQ(h->SetDivider(row.divider, true), row.accepted);
        const auto writes = Writes();
        if (row.accepted) {
            ASSERT_EQ(writes.size(), 1u);
            ASSERT_EQ(writes[0].blocks.size(), 1u);
            EXPECT_TRUE(writes[0].Has(0x140E));
            EXPECT_EQ(writes[0].blocks[0].Value(), static_cast<uint16_t>(row.divider));
            EXPECT_EQ(h.active->divider, row.divider);
        } else {
            EXPECT_EQ(*h.errorStatus, 8);
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(h.pending->divider, 0);
        }
    }
    // Equivalent dividers: 0 and 1, 65 and 4.
    Words(0, 0x3, 0, 0);
    ModelHandle h = zttest::ModelOf(ModelId::AlderE).open(Connection());
    h.pending->lineRate = 10.0;
    EXPECT_TRUE(h->SetDivider(0, false));
    EXPECT_TRUE(h->SetDivider(65, false));
    EXPECT_FALSE(h->SetDivider(2, false));
    // -1 tests bit 63, which no capability word the instrument reports carries.
    Words(0, kAllBits, kAllBits, 0);
    ModelHandle full = zttest::ModelOf(ModelId::AlderE).open(Connection());
    EXPECT_TRUE(full->SetDivider(128, false));
    EXPECT_FALSE(full->SetDivider(-1, false));
    EXPECT_EQ(*full.errorStatus, 8);
}

// ---- Clock source --------------------------------------------------------------------------------------

TEST_F(ClockSetters, ClockSourceWritesOneMinusTheSource) {
    struct Row {
        uint64_t sources;
        IBERT_CLOCKSOURCE source;
        bool accepted;
        uint16_t word;
    };
    const Row rows[] = {{0, IBERT_CLOCKSOURCE::INTERNAL, true, 0},
                        {0, IBERT_CLOCKSOURCE::EXTERNAL, false, 0},
                        {0x2, IBERT_CLOCKSOURCE::EXTERNAL, false, 0},
                        {0x1, IBERT_CLOCKSOURCE::EXTERNAL, true, 1}};
    for (const zttest::Model& kind : zttest::ModelsOf(zttest::Family::One)) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << kind.name << " source " << static_cast<int>(row.source)
                                              << " word " << row.sources);
            Words(0, 0, 0, row.sources);
            ModelHandle h = kind.open(Connection());
            h.active->clockSource = IBERT_CLOCKSOURCE(7);
            EXPECT_EQ(h->SetClockSource(row.source, false, 125.0), row.accepted);
            const auto writes = Writes();
            if (row.accepted) {
                ASSERT_EQ(writes.size(), 1u);
                ASSERT_EQ(writes[0].blocks.size(), 1u);  // no strobe without the flag
                EXPECT_TRUE(writes[0].Has(0x1400));
                EXPECT_EQ(writes[0].blocks[0].Value(), row.word);
                EXPECT_EQ(h.active->clockSource, row.source);
            } else {
                EXPECT_EQ(*h.errorStatus, 8);
                EXPECT_TRUE(writes.empty());
                EXPECT_EQ(h.active->clockSource, IBERT_CLOCKSOURCE(7));
            }
        }
    }
}

TEST_F(ClockSetters, ClockSourceWithApplyTurnsActiveOnlyAfterTheReApply) {
    struct Row {
        const char* name;
        int failingAddress;  // the first request carrying it is left unanswered; -1: none
        bool result;
        size_t writes;
    };
    const Row rows[] = {
        {"all accepted", -1, true, 3},
        {"source and strobe refused", 0x1400, false, 1},
        {"re-apply refused", 0x1404, false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Words(0, 0, 0, 0x1);
        ModelHandle h = zttest::ModelOf(ModelId::AlderB).open(Connection());
        h.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        const int rule = row.failingAddress >= 0 ? NoReplyAt(row.failingAddress) : -1;
        EXPECT_EQ(h->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, true, 0.0), row.result);
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        const auto writes = Writes();
        ASSERT_EQ(writes.size(), row.writes);
        EXPECT_TRUE(writes[0].Has(0x1400));
        EXPECT_TRUE(writes[0].Has(0x1500));  // the strobe shares the request
        EXPECT_EQ(h.pending->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
        EXPECT_EQ(h.active->clockSource, row.result ? IBERT_CLOCKSOURCE::EXTERNAL : IBERT_CLOCKSOURCE::INTERNAL);
    }
}

// ---- CDR clock -----------------------------------------------------------------------------------------

TEST_F(ClockSetters, CdrSettersOnTheBModelsOnly) {
    Words(0, 0, 0, 0);
    for (const zttest::Model& kind : zttest::ModelsOf(zttest::Family::One)) {
        SCOPED_TRACE(kind.name);
        Sim().ClearLog();
        ModelHandle h = kind.open(Connection());
        const Settings before = *h.active;
        const bool source = h->SetCDRChannelSource(37);
        const bool sourceNegative = h->SetCDRChannelSource(-1);
        const bool divider = h->SetCDRdivider(66);
        if (!IsBModel(kind)) {
            EXPECT_FALSE(source || sourceNegative || divider);
            EXPECT_EQ(*h.errorStatus, 8);
            EXPECT_TRUE(Writes().empty());
            continue;
        }
        EXPECT_TRUE(source && sourceNegative && divider);
        const auto writes = Writes();
        ASSERT_EQ(writes.size(), 3u);
        EXPECT_TRUE(writes[0].Has(0x1412));
        EXPECT_EQ(writes[0].blocks[0].Value(), 37);  // no channel check
        EXPECT_EQ(writes[1].blocks[0].Value(), 0xFFFF);
        EXPECT_TRUE(writes[2].Has(0x1414));
        EXPECT_EQ(writes[2].blocks[0].Value(), 66);
        EXPECT_EQ(h.pending->cdrDivider, 66);
        EXPECT_EQ(h.active->cdrDivider, 66);
        EXPECT_EQ(before.cdrDivider, 0);
    }
}

TEST_F(ClockSetters, FailedCdrDividerSendKeepsTheActiveValue) {
    Words(0, 0, 0, 0);
    ModelHandle h = zttest::ModelOf(ModelId::BirchB).open(Connection());
    const int rule = NoReplyAt(0x1414);
    EXPECT_FALSE(h->SetCDRdivider(33));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(*h.errorStatus, 1);
    EXPECT_EQ(h.pending->cdrDivider, 33);
    EXPECT_EQ(h.active->cdrDivider, 0);
}

// ---- Through the exported functions -------------------------------------------------------------

class ClockExports : public zttest::InstanceTest {};

// A host reaches the line rate and clocking of a connected model, with the model's statuses.
TEST_F(ClockExports, LineRateAndClockingOfAConnectedModel) {
    struct Row {
        uint16_t board;
        BERTMGR_STATUS cdrMode, cdrSource, clockOut;
    };
    const Row rows[] = {
        {8120, BERTMGR_SUCCESS, BERTMGR_SUCCESS, BERTMGR_NOT_SUPPORTED},                 // AlderB
        {8112, BERTMGR_NOT_SUPPORTED, BERTMGR_NOT_SUPPORTED, BERTMGR_NOT_SUPPORTED},     // AlderE
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.board);
        ztsim::Profile profile;
        profile.boardId = row.board;
        profile.capabilityWords[6] = 0x47;
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        double rate = 26.5625;
        EXPECT_EQ(ztbertmgr_setLinerate(instance_, &rate, false), BERTMGR_SUCCESS);
        rate = 29.9;
        EXPECT_EQ(ztbertmgr_setLinerate(instance_, &rate, false), BERTMGR_OUT_OF_RANGE);
        EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_EXTERNAL, false), BERTMGR_NOT_SUPPORTED);
        EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_CDR, false), row.cdrMode);
        EXPECT_EQ(ztbertmgr_setCDRChannelSource(instance_, 2, false), row.cdrSource);
        double frequency = 0.0;
        EXPECT_EQ(ztbertmgr_getClockOut(instance_, &frequency), row.clockOut);
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

} // namespace si5346_models

// ---- A clock source outside the enumeration, one model of each family -------------------------

namespace source_range {

// One model of each family, with the register its clock source is written to and read back from.
struct SourceModel {
    const char* name;
    int reg;
};
const SourceModel kModels[] = {{"MapleE", Reg::kClockSource}, {"MapleELN", Reg::kClockSourceLmx},
                               {"MapleEN", Reg::kClockSourceLmx}};

// A record the model can apply: a line rate in every model's bands, the given clock source.
Settings RecordWith(IBERT_CLOCKSOURCE source) {
    Settings r = SampleRecord(26.5625);
    r.clockSource = source;
    return r;
}

class ClockSourceRange : public ModeSetterTest {
protected:
    // The model on a board whose clock-source word is `sources`, its capability words read, the
    // status an earlier call left standing in for "untouched".
    Subject Start(const char* name, uint64_t sources) {
        Subject s = Make(ModelNamed(name), Words({{FWOPT_CLOCK_SOURCES, sources}}));
        s.active->clockSource = s.pending->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        *s.errorStatus = kEarlier;
        return s;
    }
};

TEST(ClockSourceWords, OnlyTheTwoSourcesHaveAWordAndEveryWordReadsAsOne) {
    EXPECT_TRUE(IsClockSource(IBERT_CLOCKSOURCE::EXTERNAL));
    EXPECT_TRUE(IsClockSource(IBERT_CLOCKSOURCE::INTERNAL));
    for (int32_t value : {2, -1, 65536, 65537, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(IsClockSource(static_cast<IBERT_CLOCKSOURCE>(value))) << value;
        // Never the external reference, whatever slipped into a configuration copy.
        EXPECT_EQ(ClockSourceWord(static_cast<IBERT_CLOCKSOURCE>(value)), 0) << value;
    }
    EXPECT_EQ(ClockSourceWord(IBERT_CLOCKSOURCE::EXTERNAL), 1);
    EXPECT_EQ(ClockSourceWord(IBERT_CLOCKSOURCE::INTERNAL), 0);
    const struct {
        uint16_t word;
        IBERT_CLOCKSOURCE source;
    } rows[] = {{0, IBERT_CLOCKSOURCE::INTERNAL}, {1, IBERT_CLOCKSOURCE::EXTERNAL}, {2, IBERT_CLOCKSOURCE::INTERNAL},
                {0x8000, IBERT_CLOCKSOURCE::INTERNAL}, {0xFFFE, IBERT_CLOCKSOURCE::INTERNAL},
                {0xFFFF, IBERT_CLOCKSOURCE::INTERNAL}};
    for (const auto& row : rows) EXPECT_EQ(ClockSourceOfWord(row.word), row.source) << row.word;
}

// 65536 once wrote 1 (the external reference) and INT_MIN overflowed 1 - source; -1 and 2 are
// plain values outside the enumeration. Every one is refused with 4 before anything is sent, by
// the setter and by the apply, on a board with an external reference input or without one.
TEST_F(ClockSourceRange, ValuesOutsideTheEnumerationAreRefusedBeforeAnyTraffic) {
    using Call = std::function<bool(Subject&, IBERT_CLOCKSOURCE)>;
    const struct {
        const char* name;
        Call call;
    } paths[] = {
        {"setter", [](Subject& s, IBERT_CLOCKSOURCE v) { return s->SetClockSource(v, true, 156.25); }},
        {"apply", [](Subject& s, IBERT_CLOCKSOURCE v) { return s->SetActiveConfig(RecordWith(v), false); }},
    };
    for (const SourceModel& model : kModels) {
        for (const auto& path : paths) {
            for (int32_t value : {65536, -1, INT_MIN, 2}) {
                for (uint64_t sources : {0ull, 1ull}) {
                    SCOPED_TRACE(std::string(model.name) + " " + path.name + " " + std::to_string(value) +
                                 (sources ? " with" : " without") + " an external input");
                    Subject s = Start(model.name, sources);
                    const Settings pending = *s.pending;
                    EXPECT_FALSE(path.call(s, static_cast<IBERT_CLOCKSOURCE>(value)));
                    EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
                    EXPECT_TRUE(Sim().Log().empty());
                    EXPECT_TRUE(pacing_.Pauses().empty());
                    EXPECT_EQ(s.pending->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
                    EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
                    EXPECT_EQ(s.pending->lineRate, pending.lineRate);
                    EXPECT_EQ(s.pending->clockMode, pending.clockMode);
                }
            }
        }
    }
}

// The apply asks for the external reference's capability bit as the setter does: refused before
// any traffic with the status the setter leaves (8; MapleELN's family reports no capability
// refusal and leaves the earlier one), and nothing of the record is taken.
TEST_F(ClockSourceRange, ExternalThroughTheApplyNeedsTheCapabilityAsTheSetterDoes) {
    for (const SourceModel& model : kModels) {
        SCOPED_TRACE(model.name);
        Subject setter = Start(model.name, 0xFFFE);
        EXPECT_FALSE(setter->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, 156.25));
        const int32_t setterStatus = *setter.errorStatus;
        EXPECT_EQ(setterStatus, std::string(model.name) == "MapleELN" ? kEarlier : kStatusNotSupported);

        Subject s = Start(model.name, 0xFFFE);
        const Settings pending = *s.pending;
        EXPECT_FALSE(s->SetActiveConfig(RecordWith(IBERT_CLOCKSOURCE::EXTERNAL), false));
        EXPECT_EQ(*s.errorStatus, setterStatus);
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_EQ(Sim().Word(model.reg), 0);
        EXPECT_EQ(s.pending->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(s.pending->lineRate, pending.lineRate);
        EXPECT_EQ(s.pending->fecMode, pending.fecMode);

        // INTERNAL needs nothing of the board.
        EXPECT_TRUE(s->SetActiveConfig(RecordWith(IBERT_CLOCKSOURCE::INTERNAL), false));
        EXPECT_EQ(Sim().Word(model.reg), 0);
    }
}

// A clock-source register holding any word but 0 and 1 reads back as INTERNAL, so the record the
// read-back gives is one the apply takes again, also on a board without an external input.
TEST_F(ClockSourceRange, AnOddClockSourceWordReadsBackAsInternalAndAppliesAgain) {
    const struct {
        uint16_t word;
        IBERT_CLOCKSOURCE source;
    } words[] = {{2, IBERT_CLOCKSOURCE::INTERNAL}, {0x8001, IBERT_CLOCKSOURCE::INTERNAL},
                 {0xFFFE, IBERT_CLOCKSOURCE::INTERNAL}, {1, IBERT_CLOCKSOURCE::EXTERNAL}};
    for (const SourceModel& model : kModels) {
        for (const auto& row : words) {
            SCOPED_TRACE(std::string(model.name) + " word " + std::to_string(row.word));
            Subject s = Start(model.name, 0);
            ASSERT_TRUE(s->GetBoardInformation().boardId != 0);
            Sim().WriteMemory(Reg::kLineRate, DoubleRegisterBytes(26.5625));
            Sim().SetWord(model.reg, row.word);
            Settings back;
            ASSERT_TRUE(s->GetActiveConfig(back, true));
            EXPECT_EQ(back.clockSource, row.source);
            if (row.source == IBERT_CLOCKSOURCE::INTERNAL) {
                EXPECT_TRUE(s->SetActiveConfig(back, false));
                EXPECT_EQ(Sim().Word(model.reg), 0);
            }
        }
    }
}

// The same refusal reaches the host as BERTMGR_OUT_OF_RANGE, with nothing sent.
class ClockSourceRangeExports : public InstanceTest {};

TEST_F(ClockSourceRangeExports, HostCallsWithAnOutOfRangeSourceAnswerOutOfRange) {
    ASSERT_NO_FATAL_FAILURE(OpenInitialised(ztsim::BoardProfile(*ztsim::FindBoard(8115))));
    ::ConfigurationSettings host{};
    ASSERT_EQ(ztbertmgr_getActiveConfig(instance_, &host), BERTMGR_SUCCESS);
    Sim().ClearLog();
    EXPECT_EQ(ztbertmgr_setClockSource(instance_, static_cast<BERTMGR_CLOCKSOURCE>(65536), true, 0.0),
              BERTMGR_OUT_OF_RANGE);
    host.clockSource = static_cast<BERTMGR_CLOCKSOURCE>(INT_MIN);
    EXPECT_EQ(ztbertmgr_setActiveConfig(instance_, host, false), BERTMGR_OUT_OF_RANGE);
    EXPECT_TRUE(Sim().Log().empty());
}

} // namespace source_range

// ---- The LMX2582 models (family two) ------------------------------------------------------------

namespace lmx2582_models {

class FamilyTwoModes : public ModeSetterTest {};

// ---- Clock mode ----------------------------------------------------------------------------------

TEST_F(FamilyTwoModes, ClockModePausesAfterAFailedWriteToo) {
    for (const char* name : {"BirchE", "Cedar"}) {
        SCOPED_TRACE(name);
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
        double outputMHz; // of the LMX2582 from a 100 MHz reference; 0: no program
        Pauses firstPauses; // the clock-source script's own, before the input frequency's
    } rows[] = {
        {"MapleELN", 25781.25 / 136, {500ms}},
        {"SpruceFX", 0, {}},
        {"AlderXF", 25781.25 / 165, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        Subject s = Make(ModelNamed(row.model), Words({{FWOPT_CLOCK_SOURCES, 1}}));
        s.active->lineRate = s.pending->lineRate = 25.78125;
        *s.errorStatus = kEarlier;
        ztsim::SimLmx2582 lmx(Sim());
        ASSERT_TRUE(s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, 100.0));
        if (row.outputMHz > 0) {
            ASSERT_EQ(lmx.Programs().size(), 1u);
            EXPECT_NEAR(*lmx.Programs()[0].OutputMHz(100.0), row.outputMHz, 1e-6);
        } else {
            EXPECT_TRUE(lmx.Programs().empty());
            EXPECT_EQ(Sim().Word(Reg::kInputFrequency), 100);
        }
        const Pauses pauses = pacing_.Pauses();
        ASSERT_GE(pauses.size(), row.firstPauses.size());
        EXPECT_EQ(Pauses(pauses.begin(), pauses.begin() + static_cast<long>(row.firstPauses.size())), row.firstPauses);
        EXPECT_EQ(Sim().Word(Reg::kClockSourceLmx), 1);
        EXPECT_EQ(s.reApplies->size(), 1u); // the input frequency's own
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);

        // A frequency the synthesizer cannot run from is no success, and the source stays as it was;
        // what was sent before stays sent.
        Subject refused = Make(ModelNamed(row.model), Words({{FWOPT_CLOCK_SOURCES, 1}}));
        refused.active->lineRate = 25.78125;
        refused.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        EXPECT_FALSE(refused->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, true,
                                             std::numeric_limits<double>::quiet_NaN()));
        EXPECT_EQ(refused.pending->clockSource, IBERT_CLOCKSOURCE::EXTERNAL);
        EXPECT_EQ(refused.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_TRUE(refused.reApplies->empty());
        EXPECT_EQ(Sim().CountWrites(Reg::kClockSourceLmx), row.model == std::string("AlderXF") ? 0 : 1);
    }
}

TEST_F(FamilyTwoModes, TheLastClockSourceSendDecides) {
    const struct {
        const char* model;
        int occurrence; // of the requests carrying the source register, the one left unanswered
        bool apply;
        bool result;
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
        s.active->clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = Reg::kClockSourceLmx;
        rule.onOccurrence = row.occurrence;
        const int fault = Sim().AddFault(rule);
        EXPECT_EQ(s->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, row.apply, 0.0), row.result);
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        // Without apply, a resend follows only a send that went through.
        EXPECT_EQ(WriteBlocks().size(), row.requests);
        EXPECT_EQ(s.reApplies->size(), row.result && row.apply ? 1u : 0u);
        EXPECT_EQ(s.pending->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(s.active->clockSource, row.result ? IBERT_CLOCKSOURCE::INTERNAL : IBERT_CLOCKSOURCE::EXTERNAL);
        // The waits before the decision ran all the same.
        EXPECT_EQ(Sim().ReadinessReads(), model.id == ModelId::SpruceFX ? 0 : model.id == ModelId::BirchE ? 1 : 2);
    }
}

class FamilyTwoLineRate : public ModeSetterTest {
protected:
    // A model of the row on its board, its re-application recorded; the capability words offered
    // and cached, the log and the pauses cleared.
    Subject Start(ModelId id, bool ready = true, uint16_t revision = 0, std::array<uint64_t, 65> words = {}) {
        const Model& kind = ModelOf(id);
        ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
        profile.hardwareRevision = revision;
        profile.readyAfterReads = ready ? 0 : -1;
        profile.capabilityWords = words;
        return MakeOn(profile, ControlledMaker(id), kind.name);
    }
};

// ---- Divider ------------------------------------------------------------------------------------------

struct DividerCase {
    const char* name;
    ModelId model;
    uint16_t revision;
    int divider;
    bool apply;
    double activeRate;
    bool accepted;
    int address;                   // 0: nothing written
    uint16_t value;
    std::vector<std::vector<int>> after; // the requests after the divider write
    Pauses pauses;
    size_t reApplies;
};

TEST_F(FamilyTwoLineRate, DividerByModelRevisionAndRate) {
    const std::vector<std::vector<int>> kStrobe = {{0x1500}, {-0xC8}};
    const DividerCase cases[] = {
        {"BirchE revision 0x0301: untested, 0x1426", ModelId::BirchE, 0x0301, 5, true, 26.5625, true, 0x1426, 5, {},
         {200ms}, 0},
        {"BirchE other revisions: tested, 0x140E, strobed", ModelId::BirchE, 0x0100, 8, false, 26.5625, true, 0x140E, 8,
         kStrobe, {200ms, 2s}, 1},
        {"BirchE refusal is silent", ModelId::BirchE, 0x0100, 16, true, 26.5625, false, 0, 0, {}, {}, 0},
        {"Cedar: tested, not strobed", ModelId::Cedar, 0, 8, true, 26.5625, true, 0x140E, 8, {}, {}, 0},
        {"Cedar refusal", ModelId::Cedar, 0, 1, true, 26.5625, false, 0, 0, {}, {}, 0},
        {"HazelEL takes any divider", ModelId::HazelEL, 0, 3, true, 26.5625, true, 0x1426, 3, {}, {200ms}, 0},
        {"HazelEL low 16 bits", ModelId::HazelEL, 0, 70000, true, 26.5625, true, 0x1426, 4464, {}, {200ms}, 0},
        {"MapleELN", ModelId::MapleELN, 0, 16, true, 26.5625, true, 0x1426, 16, {}, {200ms}, 0},
        {"SpruceFX", ModelId::SpruceFX, 0, 1000, false, 26.5625, true, 0x1426, 1000, {}, {200ms}, 0},
        {"AlderXF doubles at 53.125", ModelId::AlderXF, 0, 4, true, 53.125, true, 0x140E, 8, kStrobe, {2s}, 1},
        {"AlderXF quadruples at 26.5625", ModelId::AlderXF, 0, 4, true, 26.5625, true, 0x140E, 16, kStrobe, {2s}, 1},
        {"AlderXF keeps it at 35", ModelId::AlderXF, 0, 4, true, 35.0, true, 0x140E, 4, kStrobe, {2s}, 1},
        {"AlderXF without apply: a request without writes", ModelId::AlderXF, 0, 4, false, 53.125, true, 0x140E, 8,
         {{}, {-0xC8}}, {2s}, 1},
        {"AlderXF refusal", ModelId::AlderXF, 0, 16, true, 53.125, false, 0, 0, {}, {}, 0},
    };
    // Each word holds divider 4's and 8's bits; the pending rate (26.5625) picks the low-rate word.
    const auto words = zttest::Words({{FWOPT_DIVIDERS_LOW_RATE, 0x6}, {FWOPT_DIVIDERS_HIGH_RATE, 0x6}});
    for (const DividerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = Start(c.model, true, c.revision, words);
        s.pending->lineRate = 26.5625;
        s.active->lineRate = c.activeRate;
        s.pending->divider = s.active->divider = 77;
        EXPECT_FALSE(s->SetCDRdivider(1)); // status 8, which a refusal leaves
        Sim().ClearLog();
        EXPECT_EQ(s->SetDivider(c.divider, c.apply), c.accepted);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        EXPECT_EQ(s.reApplies->size(), c.reApplies);
        EXPECT_EQ(s.active->divider, c.accepted ? c.divider : 77);
        EXPECT_EQ(s.pending->divider, c.accepted ? c.divider : 77);
        auto requests = Requests();
        // The board information is read where the row depends on the revision.
        if (!requests.empty() && !requests[0].write) requests.erase(requests.begin());
        if (!c.accepted) {
            EXPECT_EQ(s->GetErrorStatus(), 8);
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(BlockAddresses(requests[0]), std::vector<int>{c.address});
        EXPECT_EQ(requests[0].blocks[0].Value(), c.value);
        std::vector<std::vector<int>> after;
        for (size_t i = 1; i < requests.size(); ++i) {
            std::vector<int> addresses = BlockAddresses(requests[i]);
            if (!requests[i].write) addresses[0] = -addresses[0];
            after.push_back(addresses);
        }
        EXPECT_EQ(after, c.after);
    }
}

// The clean-clock synthesizer follows MapleELN's divider on its board; its transfer decides.
TEST_F(FamilyTwoLineRate, MapleELNDividerProgramsTheCleanClock) {
    for (bool transferFails : {false, true}) {
        SCOPED_TRACE(transferFails ? "transfer fails" : "transfer succeeds");
        Subject s = Start(ModelId::MapleELN, true, 0x0201);
        s.pending->lineRate = 25.78125;
        s.active->clockMode = IBERT_CLOCKMODE::CleanCLK;
        s.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        s.active->divider = 2;
        ztsim::SimLmx2582 lmx(Sim());
        if (transferFails) NoReplyAt(0x180, ztsim::BlockDirection::Write);
        EXPECT_EQ(s->SetDivider(4, true), !transferFails);
        EXPECT_EQ(s.active->divider, transferFails ? 2 : 4);
        EXPECT_EQ(pacing_.Pauses(), Pauses{200ms});
        if (!transferFails) {
            ASSERT_EQ(lmx.Programs().size(), 1u);
            EXPECT_EQ(lmx.Programs()[0].synthesizer, 1);
            EXPECT_NEAR(*lmx.Programs()[0].OutputMHz(156.25), 4 * 25781.25 / 170, 1e-6);
        }
    }
}

// A divider write that fails makes the setter fail, while the steps after it still run.
TEST_F(FamilyTwoLineRate, AFailedDividerWriteIsNotHiddenByLaterSteps) {
    const struct {
        ModelId model;
        uint16_t revision;
        int address;
        Pauses pauses;
        int laterWrites; // requests after the failed one: the strobe, the clean-clock tables
    } cases[] = {
        {ModelId::BirchE, 0x0100, 0x140E, {200ms, 2s}, 1},
        {ModelId::MapleELN, 0x0201, 0x1426, {200ms}, 2},
        {ModelId::AlderXF, 0, 0x140E, {2s}, 1},
    };
    const auto words = zttest::Words({{FWOPT_DIVIDERS_LOW_RATE, 0x6}, {FWOPT_DIVIDERS_HIGH_RATE, 0x6}});
    for (const auto& c : cases) {
        SCOPED_TRACE(zttest::ModelOf(c.model).name);
        Subject s = Start(c.model, true, c.revision, words);
        s.pending->lineRate = 26.5625;
        s.active->clockMode = IBERT_CLOCKMODE::CleanCLK;
        const int rule = NoReplyAt(c.address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(s->SetDivider(4, true));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(s.pending->divider, 4);
        EXPECT_EQ(s.active->divider, 0);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        EXPECT_TRUE(s.reApplies->empty());
        int later = 0, seen = 0;
        for (const auto& request : Requests()) {
            if (seen > 0 && request.write) ++later;
            if (request.write && request.Has(c.address)) ++seen;
        }
        EXPECT_EQ(later, c.laterWrites);
    }
}

// ---- Through the exported functions

class FamilyTwoModeExports : public zttest::InstanceTest {};

// A refusal reports whatever status the previous operation left, except FEC mode's.
TEST_F(FamilyTwoModeExports, ARefusalReportsTheStatusLeftBefore) {
    ztsim::Profile profile;
    profile.boardId = 8122; // SpruceFX
    profile.channelCount = 8;
    profile.capabilityWords[FWOPT_CLOCK_MODES] = 0x20;
    profile.capabilityWords[FWOPT_FEC_AVAILABLE] = 1;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_EQ(ztbertmgr_setCDRChannelSource(instance_, 1, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_EXTERNAL, false), BERTMGR_NOT_SUPPORTED);
    unsigned long words[65] = {};
    ASSERT_EQ(ztbertmgr_ReadFWOptions(instance_, words, false), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_EXTERNAL, false), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE(6), false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(Reg::kClockMode), 6);
    // A FEC refusal reports the 1 its own option read leaves.
    ASSERT_EQ(ztbertmgr_setCDRChannelSource(instance_, 1, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setFECMode(instance_, BERTMGR_FECMODE(12), BERTMGR_FECPATTERN_IDLE, false), BERTMGR_FAILED);
}

} // namespace lmx2582_models

// ---- MapleEN and AlderXEN (family three) -------------------------------------------------------

namespace two_synthesizer_models {

using namespace zttest::family_three_mode_setters;

// ---- Clock mode and clock source ----------------------------------------------------------------

TEST_F(FamilyThreeModes, AlderXENRecordsItsApplyFlagEvenWhenNothingGoesThrough) {
    Subject s = Start(ModelNamed("AlderXEN"));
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

class FamilyThreeLineRate : public zttest::ModeSetterTest {
protected:
    Subject Start(ModelId id, uint16_t revision = 0x0301, std::array<uint64_t, 65> words = {}) {
        const zttest::Model& kind = zttest::ModelOf(id);
        ztsim::Profile profile = ztsim::FamilyThreeProfile(kind.board, revision);
        profile.capabilityWords = words;
        return MakeOn(profile, zttest::ControlledMaker(id), kind.name);
    }
};

TEST_F(FamilyThreeLineRate, DividerByRevision) {
    struct Row {
        const char* name;
        ModelId model;
        uint16_t revision;
        int divider;
        bool allowed;
        int address;     // the divider register
        bool strobed;    // strobe, 2 s and the long poll, the re-application
        bool fails;      // the divider register's request fails
        bool result;
        int32_t status;
        Pauses pauses;
    };
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
    const Row rows[] = {
        {"MapleEN 0x0301", M, 0x0301, 7, false, 0x1426, false, false, true, kStatusFailed, {200ms}},
        {"MapleEN 0x0301 fails", M, 0x0301, 4, true, 0x1426, false, true, false, kStatusFailed, {200ms}},
        {"MapleEN 0x0302", M, 0x0302, 7, false, 0x1426, true, false, true, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0302 fails", M, 0x0302, 4, true, 0x1426, true, true, false, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0201", M, 0x0201, 4, true, 0x140E, true, false, true, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0201 fails", M, 0x0201, 4, true, 0x140E, true, true, false, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0201 refused", M, 0x0201, 8, false, 0, false, false, false, kStatusFailed, {}},
        {"MapleEN residue of -60", M, 0x0201, -60, true, 0x140E, true, false, true, kStatusFailed, {200ms, 2s}},
        {"AlderXEN", A, 0x0301, 4, true, 0x140E, true, false, true, kStatusFailed, {2s}},
        {"AlderXEN fails", A, 0x0302, 4, true, 0x140E, true, true, false, kStatusFailed, {2s}},
        {"AlderXEN refused", A, 0x0201, 16, false, 0, false, false, false, kStatusNotSupported, {}},
    };
    // Dividers 1 and 4 (bits 0 and 1), and -60 (bit 4 as the non-negative residue modulo 64).
    const auto words = zttest::Words({{FWOPT_DIVIDERS_LOW_RATE, 0x13}, {FWOPT_DIVIDERS_HIGH_RATE, 0}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(row.model, row.revision, words);
        s.pending->lineRate = 26.5625;
        s.active->divider = 1;
        const int rule = row.fails ? NoReplyAt(row.address, ztsim::BlockDirection::Write) : -1;
        EXPECT_EQ(s->SetDivider(row.divider, false), row.result);
        EXPECT_EQ(s->GetErrorStatus(), row.status);
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        EXPECT_EQ(s.active->divider, row.result ? row.divider : 1);
        const auto writes = Writes();
        if (row.address == 0) {
            EXPECT_TRUE(writes.empty()); // MapleEN has read its board information
            continue;
        }
        EXPECT_EQ(s.pending->divider, row.divider);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(BlockAddresses(writes[0]), std::vector<int>{row.address});
        EXPECT_EQ(Sim().CountWrites(0x1500), row.strobed ? 1 : 0);
        EXPECT_EQ(Sim().ReadinessReads(), row.strobed ? 1 : 0);
        EXPECT_EQ(s.reApplies->size(), row.strobed && !row.fails ? 1u : 0u);
    }
}

} // namespace two_synthesizer_models

// ---- Every model ------------------------------------------------------------------------------

namespace every_model {

// A status no clock setter writes: finding it after a call shows the call left the status alone.
constexpr int32_t kLeft = kStatusInvalidCalibration;

// The capability bits of clock modes 0 to 6 in word 6 (0: never accepted), the pause after the
// write and the status a refusal leaves.
struct ClockModeRow {
    const Model* model;
    uint64_t masks[7];
    bool pauses;
    int32_t refusal;
    int32_t accepted; // the status after an accepted mode
};

std::vector<ClockModeRow> ClockModeRows() {
    std::vector<ClockModeRow> rows;
    for (const Model& model : Models()) {
        const bool b = model.id == ModelId::AlderB || model.id == ModelId::BirchB;
        switch (model.id) {
        case ModelId::Cedar:
        case ModelId::AlderXF:
            rows.push_back({&model, {0x2, 0, 0x1, 0x4, 0, 0, 0}, false, kLeft, kLeft});
            break;
        case ModelId::AlderXEN:
            rows.push_back({&model, {0x2, 0, 0x1, 0x4, 0, 0, 0}, false, kStatusNotSupported, kStatusFailed});
            break;
        case ModelId::MapleEN:
            rows.push_back({&model, {0x2, 0, 0x1, 0x20, 0, 0, 0x20}, true, kStatusFailed, kStatusFailed});
            break;
        default:
            if (model.family == Family::One) {
                rows.push_back(
                    {&model, {0x2, 0, 0x1, 0x4, b ? 0x40u : 0u, 0, 0}, false, kStatusNotSupported, kStatusFailed});
            } else {
                rows.push_back({&model, {0x2, 0, 0x1, 0x20, 0, 0, 0x20}, true, kLeft, kLeft});
            }
        }
    }
    return rows;
}

class ClockModeOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<ClockModeRow> {};

// Each mode needs its own bit: refused without it (or always, when it has none) before any
// traffic; accepted with only it, one write of the clock-mode register, no strobe and no
// re-application whatever the apply flag says.
TEST_P(ClockModeOfEveryModel, NeedsItsOwnBitAndWritesOneRegister) {
    const ClockModeRow& row = GetParam();
    using CM = IBERT_CLOCKMODE;
    for (int mode = -1; mode <= 7; ++mode) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        const uint64_t mask = mode >= 0 && mode < 7 ? row.masks[mode] : 0;
        Subject refused = Make(*row.model, Words({{FWOPT_CLOCK_MODES, mask == 0 ? kAllBits : kAllBits & ~mask}}));
        *refused.errorStatus = kLeft;
        EXPECT_FALSE(refused->SetClockMode(CM(mode), true));
        EXPECT_EQ(*refused.errorStatus, row.refusal);
        EXPECT_EQ(refused.pending->clockMode, CM::MONITORCLK_CH0toCH3);
        EXPECT_EQ(refused.active->clockMode, CM::MONITORCLK_CH0toCH3);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(pacing_.Pauses().empty());
        if (mask == 0) continue;

        Subject s = Make(*row.model, Words({{FWOPT_CLOCK_MODES, mask}}));
        *s.errorStatus = kLeft;
        ASSERT_TRUE(s->SetClockMode(CM(mode), true));
        EXPECT_EQ(*s.errorStatus, row.accepted);
        EXPECT_EQ(WriteBlocks(), (std::vector<std::vector<int>>{{Reg::kClockMode}}));
        EXPECT_EQ(Sim().Word(Reg::kClockMode), mode);
        EXPECT_EQ(s.active->clockMode, CM(mode));
        EXPECT_TRUE(s.reApplies->empty());
        EXPECT_EQ(Sim().ReadinessReads(), 0);
        EXPECT_EQ(pacing_.Pauses(), row.pauses ? Pauses{1s} : Pauses{});
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ClockModeOfEveryModel, ::testing::ValuesIn(ClockModeRows()),
                         RowName<ClockModeRow>);

// The external reference needs bit 0 of word 9: refused without it before any traffic, the
// pending source kept, with the model's refusal status.
struct ExternalRow {
    const Model* model;
    int32_t refusal;
};

std::vector<ExternalRow> ExternalRows() {
    std::vector<ExternalRow> rows;
    for (const Model& model : Models()) {
        rows.push_back({&model, model.family == Family::Two ? kLeft : kStatusNotSupported});
    }
    return rows;
}

class ExternalClockOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<ExternalRow> {};

TEST_P(ExternalClockOfEveryModel, NeedsBitZeroOfTheSourceWord) {
    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "with apply" : "without");
        Subject s = Make(*GetParam().model, Words({{FWOPT_CLOCK_SOURCES, 0xFFFE}}));
        *s.errorStatus = kLeft;
        s.pending->clockSource = s.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        EXPECT_FALSE(s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, apply, 100.0));
        EXPECT_EQ(*s.errorStatus, GetParam().refusal);
        EXPECT_EQ(s.pending->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(pacing_.Pauses().empty());
        EXPECT_TRUE(s.reApplies->empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ExternalClockOfEveryModel, ::testing::ValuesIn(ExternalRows()),
                         RowName<ExternalRow>);

// The internal clock source of every model: the requests that write it (the source register
// written 1 - INTERNAL = 0, with the strobe where due), the re-application, the readiness reads
// and pauses, and AlderXEN's apply flag in its model flags.
struct InternalSourceRow {
    const Model* model;
    const char* variant;
    bool apply;
    std::vector<std::vector<int>> writes;
    bool reApplied;
    int readinessReads;
    Pauses pauses;
    int32_t status; // after the call
};

std::vector<InternalSourceRow> InternalSourceRows() {
    constexpr int Src = Reg::kClockSourceLmx, Old = Reg::kClockSource, Apply = Reg::kApplyStrobe;
    constexpr int Flag = Reg::kModelFlagWord;
    using W = std::vector<std::vector<int>>;
    const W growing = {{Src, Apply}, {Src, Apply, Src}, {Src, Apply, Src, Apply}};
    std::vector<InternalSourceRow> rows;
    for (const Model& model : ModelsOf(Family::One)) {
        rows.push_back({&model, "Without", false, {{Old}}, false, 0, {}, kStatusFailed});
        if (model.id == ModelId::MapleE) {
            // Its own re-application, not the virtual one, follows the request.
            rows.push_back({&model, "Apply", true, {{Old, Apply}}, false, 0, {100ms, 4s}, kStatusFailed});
        } else {
            rows.push_back({&model, "Apply", true, {{Old, Apply}}, true, 0, {}, kStatusFailed});
        }
    }
    const auto& M = ModelNamed;
    rows.push_back({&M("BirchE"), "Without", false, {{Src, Apply}}, true, 1, {}, kLeft});
    rows.push_back({&M("BirchE"), "Apply", true, {{Src, Apply}}, true, 1, {}, kLeft});
    rows.push_back({&M("Cedar"), "Without", false, {{Old, Apply}}, true, 1, {}, kLeft});
    // The second strobe half a second after the first, the block sent again whole.
    rows.push_back({&M("HazelEL"), "Without", false, {{Src, Apply}, {Src, Apply, Apply}}, true, 2, {500ms}, kLeft});
    // The block is never emptied: each send repeats what went before.
    rows.push_back({&M("MapleELN"), "Apply", true, growing, true, 2, {500ms}, kLeft});
    rows.push_back({&M("MapleELN"), "Without", false, {{Src, Apply}, {Src, Apply, Src}, {Src, Apply, Src}}, false, 2,
                    {500ms}, kLeft});
    rows.push_back({&M("SpruceFX"), "Without", false, growing, true, 0, {}, kLeft});
    rows.push_back({&M("SpruceFX"), "Apply", true, growing, true, 0, {}, kLeft});
    // Writes nothing; one readiness query.
    rows.push_back({&M("AlderXF"), "Apply", true, {}, false, 1, {}, kLeft});
    rows.push_back({&M("MapleEN"), "Apply", true, {{Src, Apply}}, true, 1, {}, kStatusFailed});
    rows.push_back({&M("MapleEN"), "Without", false, {{Src}}, false, 1, {}, kStatusFailed});
    // AlderXEN's flag goes out alone, then again with the source.
    rows.push_back({&M("AlderXEN"), "Apply", true, {{Flag}, {Flag, Src, Apply}}, true, 1, {}, kStatusFailed});
    rows.push_back({&M("AlderXEN"), "Without", false, {{Flag}, {Flag, Src}}, false, 1, {}, kStatusFailed});
    return rows;
}

class InternalClockSourceOfEveryModel : public ModeSetterTest,
                                        public ::testing::WithParamInterface<InternalSourceRow> {};

TEST_P(InternalClockSourceOfEveryModel, RequestsWaitsAndReApplication) {
    const InternalSourceRow& row = GetParam();
    Subject s = Make(*row.model, Words({}));
    *s.errorStatus = kLeft;
    s.active->clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
    s.active->modelFlags[2] = !row.apply;
    ASSERT_TRUE(s->SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, row.apply, 156.25));
    const bool ownReApplication = row.model->id == ModelId::MapleE && row.apply;
    auto writes = WriteBlocks();
    if (ownReApplication) {
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes[1].front(), Reg::kClockMode); // the re-application's first exchange
        writes.resize(1);
    }
    EXPECT_EQ(writes, row.writes);
    for (const auto& access : Accesses()) {
        if (access.registerNumber == Reg::kClockSourceLmx || access.registerNumber == Reg::kClockSource) {
            EXPECT_EQ(access.Value(), 0);
        }
    }
    const bool alderXEN = row.model->id == ModelId::AlderXEN;
    if (alderXEN) {
        EXPECT_EQ(Sim().Word(Reg::kModelFlagWord), row.apply ? 1 : 0);
    }
    EXPECT_EQ(s.active->modelFlags[2], alderXEN ? row.apply : !row.apply);
    EXPECT_EQ(s.reApplies->size(), row.reApplied ? 1u : 0u);
    EXPECT_EQ(Sim().ReadinessReads(), row.readinessReads);
    EXPECT_EQ(pacing_.Pauses(), row.pauses);
    EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
    EXPECT_EQ(*s.errorStatus, row.status);
}

INSTANTIATE_TEST_SUITE_P(Models, InternalClockSourceOfEveryModel, ::testing::ValuesIn(InternalSourceRows()),
                         RowName<InternalSourceRow>);

// The monitor-clock divider of every model: a divider whose bit the rate's word lacks is refused
// before any traffic where the model tests it; one it offers (or any, where the model does not
// test) is written to the model's divider register, AlderXF's scaled to the rate.
struct DividerRow {
    const Model* model;
    const char* variant;
    uint16_t revision;
    bool tested;     // the divider is tested against the capability word
    int32_t refusal; // the status a refusal leaves
    int address;     // the divider register
    uint16_t four;   // the word divider 4 writes at 26.5625 GBd
};

std::vector<DividerRow> DividerRows() {
    std::vector<DividerRow> rows;
    for (const Model& model : ModelsOf(Family::One)) {
        rows.push_back({&model, "", 0, true, kStatusNotSupported, 0x140E, 4});
    }
    const auto& M = ModelNamed;
    rows.push_back({&M("BirchE"), "", 0x0100, true, kLeft, 0x140E, 4});
    rows.push_back({&M("BirchE"), "Rev0301", 0x0301, false, kLeft, 0x1426, 4});
    rows.push_back({&M("Cedar"), "", 0, true, kLeft, 0x140E, 4});
    rows.push_back({&M("HazelEL"), "", 0, false, kLeft, 0x1426, 4});
    rows.push_back({&M("MapleELN"), "", 0, false, kLeft, 0x1426, 4});
    rows.push_back({&M("SpruceFX"), "", 0, false, kLeft, 0x1426, 4});
    rows.push_back({&M("AlderXF"), "", 0, true, kLeft, 0x140E, 16});
    rows.push_back({&M("MapleEN"), "", 0x0201, true, kStatusFailed, 0x140E, 4});
    rows.push_back({&M("MapleEN"), "Rev0301", 0x0301, false, kStatusFailed, 0x1426, 4});
    rows.push_back({&M("AlderXEN"), "", 0x0301, true, kStatusNotSupported, 0x140E, 4});
    return rows;
}

class DividerOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<DividerRow> {
protected:
    // The model on its board of the row's revision, offering divider 4 alone in both words.
    Subject Start() {
        const DividerRow& row = GetParam();
        const Model& model = *row.model;
        ztsim::Profile profile = model.family == Family::Three ? ztsim::FamilyThreeProfile(model.board, row.revision)
                                                               : BoardProfile(model.board, model.channels);
        profile.hardwareRevision = row.revision;
        profile.capabilityWords = Words({{FWOPT_DIVIDERS_LOW_RATE, 0x2}, {FWOPT_DIVIDERS_HIGH_RATE, 0x2}});
        Subject s = MakeOn(profile, ControlledMaker(model.id), model.name);
        s.pending->lineRate = s.active->lineRate = 26.5625;
        s.pending->divider = s.active->divider = 77;
        *s.errorStatus = kLeft;
        return s;
    }
    // The divider words written since the log was cleared, as (address, word).
    std::vector<std::pair<int, uint16_t>> DividerWrites() {
        std::vector<std::pair<int, uint16_t>> writes;
        for (const auto& access : Accesses()) {
            if (access.write && !access.perChannel && (access.registerNumber == 0x140E || access.registerNumber == 0x1426)) {
                writes.push_back({access.registerNumber, access.Value()});
            }
        }
        return writes;
    }
};

TEST_P(DividerOfEveryModel, TestsItsBitAndWritesTheModelsRegister) {
    const DividerRow& row = GetParam();
    Subject refused = Start();
    EXPECT_EQ(refused->SetDivider(8, false), !row.tested);
    if (row.tested) {
        EXPECT_EQ(*refused.errorStatus, row.refusal);
        EXPECT_TRUE(DividerWrites().empty());
        EXPECT_EQ(refused.active->divider, 77);
        EXPECT_TRUE(refused.reApplies->empty());
    } else {
        EXPECT_EQ(DividerWrites(), (std::vector<std::pair<int, uint16_t>>{{row.address, 8}}));
        EXPECT_EQ(refused.active->divider, 8);
    }

    Subject s = Start();
    ASSERT_TRUE(s->SetDivider(4, false));
    EXPECT_EQ(DividerWrites(), (std::vector<std::pair<int, uint16_t>>{{row.address, row.four}}));
    EXPECT_EQ(s.pending->divider, 4);
    EXPECT_EQ(s.active->divider, 4);
}

INSTANTIATE_TEST_SUITE_P(Models, DividerOfEveryModel, ::testing::ValuesIn(DividerRows()), RowName<DividerRow>);

} // namespace every_model

} // namespace
