// The clock source of one model from each family: a value outside EXTERNAL and INTERNAL through
// the setter and the whole-configuration apply, the external reference's capability in the apply,
// the register word of each source, and a read-back of a clock-source register holding any other
// word.

#include "core/FWOptions.h"
#include "models/operations/ClockSetters.h"
#include "sim/SimBoards.h"
#include "tests/models/ConfigurationFixture.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"

#include <climits>
#include <functional>
#include <string>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest;

constexpr int32_t kEarlier = kStatusInvalidCalibration;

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

} // namespace
