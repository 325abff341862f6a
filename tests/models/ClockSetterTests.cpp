// Clock source, clock mode, monitor-clock divider and CDR clock of the Si5346 models.

#include "models/operations/ClockSetters.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/InstanceFixture.h"

#include <chrono>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using Settings = ZT::BertAcquisitionManager::ConfigurationSettings;
using namespace std::chrono_literals;
using namespace zttest;


// The models with a CDR clock.
bool IsBModel(const FamilyOneModel& kind) { return kind.id == ModelId::AlderB || kind.id == ModelId::BirchB; }

// This word has all 64 bits set, offering every capability bit a setter could test.
constexpr uint64_t kAllBits = ~uint64_t{0};

// Each test restarts the simulator with chosen capability words and then opens models against it.
class ClockSetters : public zttest::ModelTest {
protected:
    // Capability words 6 (clock modes), 7 and 8 (dividers) and 9 (clock sources).
    void Words(uint64_t modes, uint64_t lowDividers, uint64_t highDividers, uint64_t sources) {
        // This is the board 8120 profile with words 6 to 9 replaced. Restart applies the profile,
        // and clearing pacing_ drops any pauses recorded before the test's own calls.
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

TEST_F(ClockSetters, ClockModeByModel) {
    // The table of expected outcomes per clock mode: everywhere for models other than AlderB and
    // BirchB, onB for those two.
    struct Row {
        int mode;
        bool everywhere;  // accepted on every model with all bits set
        bool onB;         // accepted on the B models
    };
    // Modes 0, 2 and 3 are accepted on every model, mode 4 only on the B models, and modes 1, 5, 6
    // and -1 nowhere.
    const Row rows[] = {{0, true, true}, {1, false, false}, {2, true, true},   {3, true, true},
                        {4, false, true}, {5, false, false}, {6, false, false}, {-1, false, false}};
    // With every mode bit set, any refusal here comes from the model itself and not from the
    // capability word.
    Words(kAllBits, 0, 0, 0);
    for (const FamilyOneModel& kind : FamilyOneModels()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << kind.name << " mode " << row.mode);
            // Clearing the log leaves Writes holding only this row's traffic.
            Sim().ClearLog();
            ModelHandle h = kind.open(Connection());
            const bool expected = IsBModel(kind) ? row.onB : row.everywhere;
            const auto mode = static_cast<IBERT_CLOCKMODE>(row.mode);
            EXPECT_EQ(h->SetClockMode(mode, true), expected);
            const auto writes = Writes();
            if (expected) {
                // An accepted mode leaves status 1 and makes exactly one single-block write of the
                // mode number to 0x1404, with the apply flag set to true.
                EXPECT_EQ(*h.errorStatus, 1);
                ASSERT_EQ(writes.size(), 1u);  // no strobe, no re-apply, whatever the flag
                ASSERT_EQ(writes[0].blocks.size(), 1u);
                EXPECT_TRUE(writes[0].Has(0x1404));
                EXPECT_EQ(writes[0].blocks[0].Value(), row.mode);
                EXPECT_EQ(h.active->clockMode, mode);
            } else {
                // A refusal leaves status 8 and writes nothing, and the pending mode keeps its
                // default MONITORCLK_CH0toCH3.
                EXPECT_EQ(*h.errorStatus, 8);
                EXPECT_TRUE(writes.empty());
                EXPECT_EQ(h.pending->clockMode, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3);
            }
        }
    }
}

// Each mode needs one particular bit: mode 0 needs bit 1 (0x2), mode 2 bit 0 (0x1), mode 3 bit 2
// (0x4) and mode 4 bit 6 (0x40). For mode 4, 0xBF sets every low bit except bit 6 and is still
// refused.
TEST_F(ClockSetters, ClockModeNeedsItsOwnBit) {
    struct Row {
        uint64_t word;
        int mode;
        bool accepted;
    };
    const Row rows[] = {{0x2, 0, true}, {0x1, 0, false}, {0x1, 2, true}, {0x4, 2, false},
                        {0x4, 3, true}, {0x40, 3, false}, {0x40, 4, true}, {0xBF, 4, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "word " << row.word << " mode " << row.mode);
        Words(row.word, 0, 0, 0);
        ModelHandle h = FamilyOne(ModelId::BirchB).open(Connection());  // BirchB: every mode has a bit
        EXPECT_EQ(h->SetClockMode(static_cast<IBERT_CLOCKMODE>(row.mode), false), row.accepted);
        EXPECT_EQ(*h.errorStatus, row.accepted ? 1 : 8);
    }
}

// A fault rule leaves the capability reads unanswered. The rule must fire at least once, and then
// the clock-mode, divider and source setters each refuse with status 8 and write nothing.
TEST_F(ClockSetters, UnreadableCapabilityWordsRefuseWith8) {
    Words(kAllBits, kAllBits, kAllBits, kAllBits);
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 0});
    ModelHandle h = FamilyOne(ModelId::AlderB).open(Connection());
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
    // Powers of two from 1 to 128 map to bits 0 to 6. The other rows pin values that are not
    // powers of two: 2 shares 8's bit 2, 0 shares 1's bit 0, 65 shares 4's bit 1, and -1 maps to
    // bit 63.
    const struct {
        int divider;
        int bit;
    } rows[] = {{1, 0}, {4, 1}, {8, 2}, {16, 3}, {32, 4}, {64, 5}, {128, 6},
                {2, 2}, {0, 0}, {65, 1}, {-1, 63}, {3, 3}, {340, 20}};
    for (const auto& row : rows) EXPECT_EQ(DividerBit(row.divider), row.bit) << row.divider;
}

// The divider word is 7 when the pending rate is at or below the threshold and 8 otherwise. NaN
// fails the comparison, so it gets word 8.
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
    // Word 7 is 0x4, which is bit 2 (divider 8, and also 2). Word 8 is 0x1, which is bit 0
    // (divider 1, and also 0).
    Words(0, 0x4, 0x1, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sim().ClearLog();
        ModelHandle h = FamilyOne(ModelId::AlderB).open(Connection());  // AlderB, threshold 23.0
        h.pending->lineRate = row.pendingRate;
        // The active rate is set above every threshold row; the results still follow the pending
        // rate alone.
        h.active->lineRate = 50.0;  // the active rate plays no part
        EXPECT_EQ(h->SetDivider(row.divider, true), row.accepted);
        const auto writes = Writes();
        if (row.accepted) {
            ASSERT_EQ(writes.size(), 1u);
            ASSERT_EQ(writes[0].blocks.size(), 1u);
            EXPECT_TRUE(writes[0].Has(0x140E));
            // The register receives the divider as a sixteen-bit value, and the active
            // configuration records it.
            EXPECT_EQ(writes[0].blocks[0].Value(), static_cast<uint16_t>(row.divider));
            EXPECT_EQ(h.active->divider, row.divider);
        } else {
            EXPECT_EQ(*h.errorStatus, 8);
            EXPECT_TRUE(writes.empty());
            // A refused divider never reaches the pending copy, which keeps its initial 0.
            EXPECT_EQ(h.pending->divider, 0);
        }
    }
    // Equivalent dividers: 0 and 1, 65 and 4.
    Words(0, 0x3, 0, 0);
    ModelHandle h = FamilyOne(ModelId::AlderE).open(Connection());
    // The results above show the test on word 7, since word 8 is zero here and could accept
    // nothing.
    h.pending->lineRate = 10.0;
    EXPECT_TRUE(h->SetDivider(0, false));
    EXPECT_TRUE(h->SetDivider(65, false));
    EXPECT_FALSE(h->SetDivider(2, false));
    // -1 tests bit 63, which no capability word the instrument reports carries.
    Words(0, kAllBits, kAllBits, 0);
    ModelHandle full = FamilyOne(ModelId::AlderE).open(Connection());
    // With every divider bit set, 128 is accepted through bit 6, while -1 is still refused with
    // status 8.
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
    // INTERNAL is accepted even with no source bits set. EXTERNAL needs bit 0 (0x1); bit 1 (0x2)
    // alone does not do. The word written is 0 for INTERNAL and 1 for EXTERNAL.
    const Row rows[] = {{0, IBERT_CLOCKSOURCE::INTERNAL, true, 0},
                        {0, IBERT_CLOCKSOURCE::EXTERNAL, false, 0},
                        {0x2, IBERT_CLOCKSOURCE::EXTERNAL, false, 0},
                        {0x1, IBERT_CLOCKSOURCE::EXTERNAL, true, 1}};
    for (const FamilyOneModel& kind : FamilyOneModels()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << kind.name << " source " << static_cast<int>(row.source)
                                              << " word " << row.sources);
            // The simulator restarts for each row because the source word changes from row to row.
            Words(0, 0, 0, row.sources);
            ModelHandle h = kind.open(Connection());
            // The active source starts at 7, matching neither real source, so a success visibly
            // replaces it and a refusal visibly leaves it alone.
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
    // The outcomes by row: one request carries the source and the strobe, and with the apply flag
    // two more writes follow. Failing the first request stops everything after one write; failing
    // the re-apply at 0x1404 stops after two.
    const Row rows[] = {
        {"all accepted", -1, true, 3},
        {"source and strobe refused", 0x1400, false, 1},
        {"re-apply refused", 0x1404, false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Words(0, 0, 0, 0x1);
        ModelHandle h = FamilyOne(ModelId::AlderB).open(Connection());
        h.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        // NoReplyAt returns the id of its rule, which is checked to have fired exactly once.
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
        // Pending always records EXTERNAL, but the active copy changes only when the whole
        // sequence succeeds.
        EXPECT_EQ(h.active->clockSource, row.result ? IBERT_CLOCKSOURCE::EXTERNAL : IBERT_CLOCKSOURCE::INTERNAL);
    }
}

// ---- CDR clock -----------------------------------------------------------------------------------------

TEST_F(ClockSetters, CdrSettersOnTheBModelsOnly) {
    // With every capability word zero, the B models must still accept both CDR setters.
    Words(0, 0, 0, 0);
    for (const FamilyOneModel& kind : FamilyOneModels()) {
        SCOPED_TRACE(kind.name);
        Sim().ClearLog();
        ModelHandle h = kind.open(Connection());
        const Settings before = *h.active;
        const bool source = h->SetCDRChannelSource(37);
        // -1 reaches the register as 0xFFFF, the sixteen-bit form of the value.
        const bool sourceNegative = h->SetCDRChannelSource(-1);
        const bool divider = h->SetCDRdivider(66);
        // The other models refuse all three calls with status 8 and write nothing.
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
        // The copy taken before the calls shows the divider starting at 0, so both 66 values came
        // from SetCDRdivider.
        EXPECT_EQ(before.cdrDivider, 0);
    }
}

// On BirchB, when the CDR divider write goes unanswered, the call fails after the fault fires
// once. Pending holds 33, active keeps 0, and the status the test expects is 1.
TEST_F(ClockSetters, FailedCdrDividerSendKeepsTheActiveValue) {
    Words(0, 0, 0, 0);
    ModelHandle h = FamilyOne(ModelId::BirchB).open(Connection());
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
    // The two boards are 8120 (AlderB) and 8112 (AlderE), and only the CDR results differ between
    // them.
    const Row rows[] = {
        {8120, BERTMGR_SUCCESS, BERTMGR_SUCCESS, BERTMGR_NOT_SUPPORTED},                 // AlderB
        {8112, BERTMGR_NOT_SUPPORTED, BERTMGR_NOT_SUPPORTED, BERTMGR_NOT_SUPPORTED},     // AlderE
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.board);
        ztsim::Profile profile;
        profile.boardId = row.board;
        // Word 6 is 0x47, which sets bits 0, 1, 2 and 6: the bits that modes 2, 0, 3 and 4 need,
        // going by the bit test above.
        profile.capabilityWords[6] = 0x47;
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        double rate = 26.5625;
        // 26.5625 is accepted and 29.9 is refused as out of range, on both boards.
        EXPECT_EQ(ztbertmgr_setLinerate(instance_, &rate, false), BERTMGR_SUCCESS);
        rate = 29.9;
        EXPECT_EQ(ztbertmgr_setLinerate(instance_, &rate, false), BERTMGR_OUT_OF_RANGE);
        // The external clock mode and the clock-out query are refused on both boards.
        EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_EXTERNAL, false), BERTMGR_NOT_SUPPORTED);
        EXPECT_EQ(ztbertmgr_setClockMode(instance_, BERTMGR_CLOCKMODE_CDR, false), row.cdrMode);
        EXPECT_EQ(ztbertmgr_setCDRChannelSource(instance_, 2, false), row.cdrSource);
        double frequency = 0.0;
        EXPECT_EQ(ztbertmgr_getClockOut(instance_, &frequency), row.clockOut);
        // Each row closes its connection so that the next row's restart and open begin fresh.
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

} // namespace
