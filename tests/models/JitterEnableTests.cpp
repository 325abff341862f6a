// PM and FM jitter enables: the clock-mode word written twice, the jitter-on word, the PM enable
// and value words, BirchE's own FM form, the synthesizer AlderXF and AlderXEN retune around the
// jitter writes, MapleEN's clean-clock revision, and the switch-off of a line-rate change.

#include "models/classes/AlderXEN.h"
#include "models/classes/BirchE.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimLmx2582.h"
#include "tests/models/JitterInjectionFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace familytwo {
namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest::jitter;
using zttest::Subject;

// ---- Enables -------------------------------------------------------------------------------------

struct EnableRow {
    // Shown in the failure trace, so a failing row can be picked out among the others in the
    // table.
    const char* name;
    ModelId model;
    uint16_t revision;
    bool pm;          // else FM
    // Passed straight to the enable call; any nonzero value counts as on for the stored flags, but
    // only 1 turns the jitter words on, as the enable-2 row shows.
    int enable;
    uint16_t value;
    bool otherPending; // the other source's pending enable
    uint16_t clock;   // the clock-mode word of both requests
    std::vector<std::pair<int, uint16_t>> writes; // after the clock-mode word, in order
};

// Worked case: the clock word is 6 only when the board is revision 0x0201 and the jitter-on word
// ends at 1. SpruceFX with both off, BirchE on 0x0200, the enable-2 row and MapleELN on 0x0000 all
// write the active mode 2 instead.
TEST_F(JitterInjection, EnablesWriteTheClockWordTwiceThenTheJitterWords) {
    const uint16_t kActiveMode = 2; // REFCLK
    const EnableRow rows[] = {
        {"PM on, clean-clock board", ModelId::MapleELN, 0x0201, true, 1, 1, false, 6,
         {{JitterOn, 1}, {PmEnable, 1}, {PmValue, 1}}},
        {"PM off with FM off, clean-clock board", ModelId::SpruceFX, 0x0201, true, 0, 3, false, kActiveMode,
         {{JitterOn, 0}, {PmEnable, 0}, {PmValue, 3}}},
        {"PM off with FM on, clean-clock board", ModelId::HazelEL, 0x0201, true, 0, 0, true, 6,
         {{JitterOn, 1}, {PmEnable, 0}, {PmValue, 0}}},
        {"PM on, another board", ModelId::BirchE, 0x0200, true, 1, 4, false, kActiveMode,
         {{JitterOn, 1}, {PmEnable, 1}, {PmValue, 4}}},
        {"PM enable 2 is on but the words stay off", ModelId::HazelEL, 0x0201, true, 2, 1, false, kActiveMode,
         {{JitterOn, 0}, {PmEnable, 1}, {PmValue, 1}}},
        {"HazelEL FM writes its value, no FM enable bit", ModelId::HazelEL, 0x0201, false, 1, 0x55, false, 6,
         {{JitterOn, 1}, {FmValue, 0x55}}},
        {"FM off with PM on", ModelId::MapleELN, 0x0000, false, 0, 9, true, kActiveMode,
         {{JitterOn, 1}, {FmValue, 9}}},
    };
    for (const EnableRow& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(row.model, row.revision);
        // The active mode is set to 2 here so a row that expects 2 can be told apart from one that
        // expects CleanCLK's 6.
        s.active->clockMode = static_cast<IBERT_CLOCKMODE>(kActiveMode);
        (row.pm ? s.pending->fmEnable : s.pending->pmEnable) = row.otherPending;
        // The final status check expects 4 after a successful enable, so the call must leave the
        // status as this step set it.
        LeaveStatusFour(s);
        // Clearing the log drops the requests from starting the device, so the write checks below
        // see only the enable call's traffic.
        Sim().ClearLog();
        ASSERT_TRUE(row.pm ? s->EnablePM(row.enable, row.value, false) : s->EnableFM(row.enable, row.value, true));

        const auto writes = Writes();
        // There must be exactly two write requests: a lone clock-mode word, then a request that
        // repeats it ahead of the row's words, which is why the second request has one block more
        // than the row lists.
        ASSERT_EQ(writes.size(), 2u);
        ASSERT_EQ(writes[0].blocks.size(), 1u);
        EXPECT_EQ(static_cast<int>(writes[0].blocks[0].address), ClockMode);
        EXPECT_EQ(writes[0].blocks[0].Value(), row.clock);
        ASSERT_EQ(writes[1].blocks.size(), row.writes.size() + 1);
        EXPECT_EQ(static_cast<int>(writes[1].blocks[0].address), ClockMode);
        EXPECT_EQ(writes[1].blocks[0].Value(), row.clock);
        for (size_t i = 0; i < row.writes.size(); ++i) {
            EXPECT_EQ(static_cast<int>(writes[1].blocks[i + 1].address), row.writes[i].first) << i;
            EXPECT_EQ(writes[1].blocks[i + 1].Value(), row.writes[i].second) << i;
        }
        // Enable 2 sets both flags on even though its words are written as if off.
        const bool on = row.enable != 0;
        EXPECT_EQ(row.pm ? s.active->pmEnable : s.active->fmEnable, on);
        EXPECT_EQ(row.pm ? s.pending->pmEnable : s.pending->fmEnable, on);
        EXPECT_EQ(static_cast<int>(s.active->clockMode), kActiveMode); // CleanCLK never becomes the active mode
        EXPECT_EQ(s->GetErrorStatus(), 4);
    }
}

TEST_F(JitterInjection, EnableFailures) {
    // The clock-mode request's answer is not used: the jitter request carries the word again.
    Subject s = Start(ModelId::HazelEL, 0x0201);
    // The fault firing exactly once shows the clock-mode request was really sent and went
    // unanswered, so the success below is not from skipping it.
    int fault = NoReplyAt(ClockMode);
    EXPECT_TRUE(s->EnablePM(1, 1, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_TRUE(s.active->pmEnable);

    // A refused jitter request: pending on, active as it was, status left alone.
    s = Start(ModelId::SpruceFX);
    LeaveStatusFour(s);
    // FmValue travels in the jitter request, so this fault leaves the whole jitter request
    // unanswered.
    fault = NoReplyAt(FmValue);
    EXPECT_FALSE(s->EnableFM(1, 2, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_TRUE(s.pending->fmEnable);
    EXPECT_FALSE(s.active->fmEnable);
    EXPECT_EQ(s->GetErrorStatus(), 4);
}

// The interface form with a value argument is refused with status 8 before any traffic and without
// touching the pending flag; only BirchE's own two-argument form goes through.
TEST_F(JitterInjection, BirchEEnablesFMOnlyInItsOwnForm) {
    Subject s = Start(ModelId::BirchE, 0x0200);
    EXPECT_FALSE(s->EnableFM(1, 1, false));
    EXPECT_EQ(s->GetErrorStatus(), 8);
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_FALSE(s.pending->fmEnable);

    // A dynamic_cast to a reference throws std::bad_cast if the device is not a BirchE, which
    // fails the test outright.
    auto& birch = dynamic_cast<BirchE&>(*s.device);
    // The active mode is set to REFCLK so the switch-off below can show that mode coming back in
    // place of CleanCLK.
    s.active->clockMode = IBERT_CLOCKMODE::REFCLK;
    // CleanCLK on any board; the jitter-on word also to the clock-source register; the FM enable
    // itself to the FM register.
    ASSERT_TRUE(birch.EnableFM(1, false));
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    // The first request holds CleanCLK even on revision 0x0200, where the generic PM row for
    // BirchE writes the active mode instead.
    EXPECT_EQ(writes[0].blocks[0].Value(), 6);
    ASSERT_EQ(writes[1].blocks.size(), 4u);
    const int order[] = {ClockMode, JitterOn, ClockSource, FmValue};
    const uint16_t values[] = {6, 1, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<int>(writes[1].blocks[i].address), order[i]) << i;
        EXPECT_EQ(writes[1].blocks[i].Value(), values[i]) << i;
    }
    EXPECT_TRUE(s.active->fmEnable);

    Sim().ClearLog();
    // When switching off, the clock word returns to REFCLK and the jitter-on, clock-source and FM
    // words are all written as 0.
    ASSERT_TRUE(birch.EnableFM(0, true));
    writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].blocks[0].Value(), static_cast<int>(IBERT_CLOCKMODE::REFCLK));
    EXPECT_EQ(writes[1].blocks[1].Value(), 0);
    EXPECT_EQ(writes[1].blocks[2].Value(), 0);
    EXPECT_EQ(writes[1].blocks[3].Value(), 0);
    EXPECT_FALSE(s.active->fmEnable);
}

// ---- AlderXF's synthesizer -------------------------------------------------------------------------

TEST_F(JitterInjection, AlderXFRetunesItsSynthesizerAroundTheJitterWrites) {
    // One synthesizer case per row; the expected frequencies are given as the formulas they come
    // from, so the divisor for each line rate is visible.
    struct Row {
        const char* name;
        bool pm;
        int enable;
        double lineRate;
        double mhz;          // 0: no program
        // True when the synthesizer program request comes before the request that carries the
        // jitter value word. In the rows this holds for switching off and not for switching on.
        bool programFirst;
    };
    // Worked numbers: off at 25.0 expects 25000/165, about 151.5 MHz, programmed first; on at
    // 26.5625 expects 1562.5, ten times 156.25, programmed after; FM on at 20.0 expects about
    // 1515.2 MHz.
    const Row rows[] = {
        {"PM off at 25.0: the table output first", true, 0, 25.0, 25000.0 / 165, true},
        {"PM on at 26.5625: ten times it after", true, 1, 26.5625, 1562.5, false},
        {"FM on at 20.0", false, 1, 20.0, 10 * 20000.0 / 132, false},
        {"FM off at 35.0, in no band and above the threshold", false, 0, 35.0, 35000.0 / 340, true},
        {"PM enable 2: no program", true, 2, 26.5625, 0.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(ModelId::AlderXF);
        s.pending->lineRate = row.lineRate;
        // Tuning from 53.125 would give a different frequency, so the MHz check can only pass if
        // the pending rate is the one used.
        s.active->lineRate = 53.125; // not the one it reads
        // The simulated synthesizer listens on the simulator and records each program and any
        // protocol violations.
        ztsim::SimLmx2582 lmx(Sim());
        ASSERT_TRUE(row.pm ? s->EnablePM(row.enable, 7, false) : s->EnableFM(row.enable, 7, false));

        const auto requests = Requests();
        // AlderXF sends no separate clock-mode request, unlike the two-request form in the enable
        // table.
        EXPECT_EQ(IndexOf(requests, ClockMode), -1);
        const int jitter = IndexOf(requests, row.pm ? PmValue : FmValue);
        ASSERT_GE(jitter, 0);
        const auto* on = At(requests[static_cast<size_t>(jitter)], JitterOn);
        ASSERT_NE(on, nullptr);
        // The jitter-on word sits in the same request as the value word; enable 2 writes it as 0.
        EXPECT_EQ(on->Value(), row.enable == 1 ? 1 : 0);
        const auto programs = lmx.Programs();
        EXPECT_TRUE(lmx.Violations().empty());
        if (row.mhz == 0.0) {
            EXPECT_TRUE(programs.empty());
            EXPECT_EQ(IndexOf(requests, LmxRegisters), -1);
            continue;
        }
        ASSERT_EQ(programs.size(), 1u);
        const auto mhz = programs[0].OutputMHz(156.25);
        ASSERT_TRUE(mhz.has_value());
        // The tolerance is relative, one part in a billion of the expected frequency.
        EXPECT_NEAR(*mhz, row.mhz, row.mhz * 1e-9);
        const int program = IndexOf(requests, LmxRegisters);
        ASSERT_GE(program, 0);
        // Compares request positions, so a program sent on the wrong side of the jitter writes
        // fails even when its frequency is right.
        EXPECT_EQ(program < jitter, row.programFirst);
        EXPECT_EQ(row.pm ? s.active->pmEnable : s.active->fmEnable, row.enable != 0);
    }
}

TEST_F(JitterInjection, AlderXFSwitchingOnNeedsBothTheWritesAndTheSynthesizer) {
    struct Row {
        const char* name;
        int failAt;
        int enable;
        bool result;
        int32_t status; // kEarlier: left as it was
    };
    const Row rows[] = {
        {"jitter writes refused, synthesizer retuned", PmValue, 1, false, kEarlier},
        {"synthesizer refused", LmxRegisters, 1, false, kStatusClockFailed},
        {"synthesizer refused while switching off: still off", LmxRegisters, 0, false, kStatusClockFailed},
        {"jitter writes refused while switching off", PmValue, 0, false, kEarlier},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(ModelId::AlderXF);
        s.pending->lineRate = 26.5625;
        // The active flag starts opposite to the requested state, so any change or lack of one is
        // visible.
        s.active->pmEnable = row.enable == 0;
        *s.errorStatus = kEarlier;
        ztsim::SimLmx2582 lmx(Sim());
        // A fault at PmValue makes the jitter request go unanswered; a fault at LmxRegisters makes
        // the synthesizer program go unanswered.
        const int fault = NoReplyAt(row.failAt);
        EXPECT_EQ(s->EnablePM(row.enable, 1, false), row.result);
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        // A refused jitter request leaves the status unchanged, while a refused synthesizer sets
        // kStatusClockFailed, even when the jitter writes succeeded.
        EXPECT_EQ(*s.errorStatus, row.status);
        // Switched off once the jitter writes went through, retuned or not; never on unretuned.
        const bool off = row.enable == 0 && row.failAt != PmValue;
        // Worked rows: switching off with the synthesizer refused gives off true, so active is
        // expected false; switching off with the jitter writes refused keeps it true; switching on
        // always expects false, since each on row fails.
        EXPECT_EQ(s.active->pmEnable, row.enable == 0 && !off);
        // The pending flag takes the requested state whether or not the call succeeds.
        EXPECT_EQ(s.pending->pmEnable, row.enable != 0);
        // The synthesizer is programmed whatever the jitter request's answer.
        EXPECT_GE(IndexOf(Requests(), LmxRegisters), 0);
    }
}

} // namespace
} // namespace familytwo

// ---- Family three ----------------------------------------------------------------------------------

namespace familythree {
namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using zttest::Subject;
using Pauses = std::vector<std::chrono::microseconds>;
using Words = std::vector<std::pair<int, uint16_t>>;
using Settings = ZT::BertAcquisitionManager::ConfigurationSettings;
using Flag = bool Settings::*;

// These are family three's register addresses as the expected frames spell them. The synthesizer
// has two separate request kinds.
enum Address : int {
    JitterOn = 0x1400, ClockMode = 0x1404, PmEnable = 0x2802, PmRjEnable = 0x280C, PmValue = 0x2840,
    FmValue = 0x281A, FmRjEnable = 0x282A, LmxRegisters = 0x1092, LmxValues = 0x110C,
};
// The active mode is 3 here, distinct from REFCLK's 2 and CleanCLK's 6, so every clock word in a
// frame shows which of the three was written.
constexpr uint16_t kActiveMode = 3;
constexpr uint16_t kRefClk = 2, kCleanClk = 6;

enum Source { P, R, F, G };

// Maps each source to its flag as a pointer to member, so one expression can read or set it
// through active or pending with ->*. A value outside the four enumerators falls back to pmEnable.
Flag FlagOf(Source source) {
    switch (source) {
    case P: return &Settings::pmEnable;
    case R: return &Settings::pmRjEnable;
    case F: return &Settings::fmEnable;
    case G: return &Settings::fmRjEnable;
    }
    return &Settings::pmEnable;
}

class FamilyThreeJitter : public zttest::ModelTest {
protected:
    // The model on its board in `revision`, at 26.5625 GBd, the board information read, the other
    // sources' pending enables as given; the log and pauses cleared.
    Subject Start(ModelId id, uint16_t revision, std::initializer_list<Source> pendingOn = {}) {
        const zttest::Model& kind = zttest::ModelOf(id);
        // The profile is set before the device is made, so reading the board information returns
        // the requested revision, which the next check confirms.
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board, revision));
        // Faults from an earlier case are dropped so they cannot fire inside this one.
        Sim().ClearFaults();
        Subject s;
        zttest::ControlledMaker(id)(Connection(), s);
        EXPECT_EQ(s->GetBoardInformation().hardwareRevision, revision);
        s.active->clockMode = static_cast<IBERT_CLOCKMODE>(kActiveMode);
        s.pending->lineRate = s.active->lineRate = 26.5625;
        for (Source source : pendingOn) s.pending->*FlagOf(source) = true;
        *s.errorStatus = kStatusOutOfRange;
        // The log and pauses are cleared after the board information read, so frames and pauses
        // hold only what the call under test does.
        Sim().ClearLog();
        pacing_.Clear();
        return s;
    }
    // Each write request as (address, value) pairs, a synthesizer program (its register list and
    // its values) as one entry.
    std::vector<Words> Frames() {
        // Reads and synthesizer value requests are skipped. A register-list request collapses to a
        // single {LmxRegisters, 0} marker, so the expected frames check where a program falls
        // without spelling out its register contents.
        std::vector<Words> frames;
        for (const auto& r : Requests()) {
            if (!r.write || r.Has(LmxValues)) continue;
            if (r.Has(LmxRegisters)) {
                frames.push_back({{LmxRegisters, 0}});
                continue;
            }
            Words words;
            for (const auto& b : r.blocks) words.push_back({static_cast<int>(b.address), b.Value()});
            frames.push_back(words);
        }
        return frames;
    }
};

// Takes the first list by value, appends the second and returns the copy, so the caller's list is
// left untouched.
Words Join(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct EnableCase {
    const char* name;
    Source source;
    int enable;
    uint16_t value;                  // MapleEN's EnablePM and EnableFM only
    std::initializer_list<Source> othersOn;
    // The expected write frames, in the form that Frames produces, compared in order.
    std::vector<Words> frames;
};

// For AlderXEN, PM and FM go through its own two-argument forms, because the interface forms with
// a value are refused on that model. Random-jitter sources and other models go through the
// interface. The static_cast assumes the device really is an AlderXEN.
bool Call(Subject& s, ModelId model, Source source, int enable, uint16_t value) {
    if (model == ModelId::AlderXEN && (source == P || source == F)) {
        auto& own = static_cast<AlderXEN&>(*s.device);
        return source == P ? own.EnablePM(enable, true) : own.EnableFM(enable, true);
    }
    switch (source) {
    case P: return s->EnablePM(enable, value, true);
    case R: return s->EnablePMRJ(enable, true);
    case F: return s->EnableFM(enable, value, true);
    case G: return s->EnableFMRJ(enable, true);
    }
    return false;
}

// ---- MapleEN -------------------------------------------------------------------------------------

TEST_F(FamilyThreeJitter, MapleENWordsOnTheCleanClockRevision) {
    // Builds the expected pair of frames: a lone clock word, then the same clock word followed by
    // the jitter words.
    const auto twice = [](uint16_t clock, const Words& writes) {
        return std::vector<Words>{{{ClockMode, clock}}, Join({{ClockMode, clock}}, writes)};
    };
    // Worked case: with PM off and PM random jitter still on, PmEnable stays 1 and the jitter
    // stays on under CleanCLK. With FM random jitter on in its place, PmEnable drops to 0 while
    // the jitter-on word stays 1.
    const EnableCase cases[] = {
        // The PM value word carries the flag, not the value argument.
        {"PM on", P, 1, 5, {}, twice(kCleanClk, {{JitterOn, 1}, {PmEnable, 1}, {PmValue, 1}})},
        {"PM off", P, 0, 5, {}, twice(kActiveMode, {{JitterOn, 0}, {PmEnable, 0}, {PmValue, 0}})},
        {"PM off, PM random jitter on", P, 0, 0, {R}, twice(kCleanClk, {{JitterOn, 1}, {PmEnable, 1}, {PmValue, 0}})},
        {"PM off, FM random jitter on", P, 0, 0, {G}, twice(kCleanClk, {{JitterOn, 1}, {PmEnable, 0}, {PmValue, 0}})},
        {"PM enable 2: on, the words as if off", P, 2, 0, {}, twice(kActiveMode, {{JitterOn, 0}, {PmEnable, 1}, {PmValue, 1}})},
        {"PM random jitter on", R, 1, 0, {}, twice(kCleanClk, {{JitterOn, 1}, {PmEnable, 1}, {PmRjEnable, 1}})},
        {"PM random jitter off, PM on", R, 0, 0, {P}, twice(kCleanClk, {{JitterOn, 1}, {PmEnable, 1}, {PmRjEnable, 0}})},
        {"FM on sends its value", F, 1, 0x55, {}, twice(kCleanClk, {{JitterOn, 1}, {FmValue, 0x55}})},
        // Switching FM off leaves the jitter on while FM random jitter still is.
        {"FM off, FM random jitter on", F, 0, 0, {G}, twice(kCleanClk, {{JitterOn, 1}, {FmValue, 0}})},
        {"FM random jitter on", G, 1, 0, {}, twice(kCleanClk, {{JitterOn, 1}, {FmRjEnable, 1}})},
        {"FM random jitter off", G, 0, 0, {}, twice(kActiveMode, {{JitterOn, 0}, {FmRjEnable, 0}})},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = Start(ModelId::MapleEN, 0x0201, c.othersOn);
        ASSERT_TRUE(Call(s, ModelId::MapleEN, c.source, c.enable, c.value));
        EXPECT_EQ(Frames(), c.frames);
        EXPECT_EQ(s.active->*FlagOf(c.source), c.enable != 0);
        EXPECT_EQ(static_cast<int>(s.active->clockMode), kActiveMode);
        // Start seeds kStatusOutOfRange, so reading kStatusFailed here shows each successful
        // enable wrote the status itself.
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
        // MapleEN has no synthesizer wait, so no pause may be recorded.
        EXPECT_TRUE(pacing_.Pauses().empty());
    }
}

TEST_F(FamilyThreeJitter, MapleENKeepsItsClockModeOnOtherRevisions) {
    // On these revisions both clock words keep the active mode 3 even while PM goes on; CleanCLK
    // appears only on 0x0201.
    for (uint16_t revision : {0x0301, 0x0302}) {
        Subject s = Start(ModelId::MapleEN, revision);
        ASSERT_TRUE(s->EnablePM(1, 0, false));
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], (Words{{ClockMode, kActiveMode}})) << revision;
        EXPECT_EQ(frames[1][0], (std::pair<int, uint16_t>{ClockMode, kActiveMode})) << revision;
    }
}

// ---- AlderXEN ------------------------------------------------------------------------------------

TEST_F(FamilyThreeJitter, AlderXENRetunesForTheFirstSourceOnAndTheLastOff) {
    // Matches the placeholder that Frames emits for a synthesizer program.
    const Words kLmx{{LmxRegisters, 0}};
    // The clock word is REFCLK while any source stays on and the active mode once the last one
    // goes off. A retune happens only for the first source on (after the jitter request) or the
    // last off (before it), as the case names say. FM sends three requests instead of two.
    const EnableCase cases[] = {
        {"PM on, the first", P, 1, 0, {},
         {{{ClockMode, kRefClk}}, {{ClockMode, kRefClk}, {JitterOn, 1}, {PmEnable, 1}, {PmValue, 1}}, kLmx}},
        {"PM on beside PM random jitter", P, 1, 0, {R},
         {{{ClockMode, kRefClk}}, {{ClockMode, kRefClk}, {JitterOn, 1}, {PmEnable, 1}, {PmValue, 1}}}},
        {"PM off, the last", P, 0, 0, {},
         {{{ClockMode, kActiveMode}}, kLmx, {{ClockMode, kActiveMode}, {JitterOn, 0}, {PmEnable, 0}, {PmValue, 0}}}},
        {"PM off beside FM", P, 0, 0, {F},
         {{{ClockMode, kRefClk}}, {{ClockMode, kRefClk}, {JitterOn, 1}, {PmEnable, 0}, {PmValue, 0}}}},
        {"PM random jitter on, the first", R, 1, 0, {},
         {{{ClockMode, kRefClk}}, {{ClockMode, kRefClk}, {JitterOn, 1}, {PmEnable, 1}, {PmRjEnable, 1}}, kLmx}},
        {"FM random jitter off, the last", G, 0, 0, {},
         {{{ClockMode, kActiveMode}}, kLmx, {{ClockMode, kActiveMode}, {JitterOn, 0}, {FmRjEnable, 0}}}},
        // FM writes CleanCLK ahead of the clock word while FM or PM is on.
        {"FM on, the first", F, 1, 0, {},
         {{{ClockMode, kCleanClk}},
          {{ClockMode, kCleanClk}, {ClockMode, kRefClk}},
          {{ClockMode, kCleanClk}, {ClockMode, kRefClk}, {JitterOn, 1}, {FmValue, 1}},
          kLmx}},
        {"FM off beside PM", F, 0, 0, {P},
         {{{ClockMode, kCleanClk}},
          {{ClockMode, kCleanClk}, {ClockMode, kRefClk}},
          {{ClockMode, kCleanClk}, {ClockMode, kRefClk}, {JitterOn, 1}, {FmValue, 0}}}},
        {"FM off beside FM random jitter", F, 0, 0, {G},
         {{{ClockMode, kActiveMode}},
          {{ClockMode, kActiveMode}, {ClockMode, kRefClk}},
          {{ClockMode, kActiveMode}, {ClockMode, kRefClk}, {JitterOn, 1}, {FmValue, 0}}}},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = Start(ModelId::AlderXEN, 0x0301, c.othersOn);
        ztsim::SimLmx2582 lmx(Sim());
        ASSERT_TRUE(Call(s, ModelId::AlderXEN, c.source, c.enable, 0));
        EXPECT_EQ(Frames(), c.frames);
        const auto programs = lmx.Programs();
        // Whether a retune is expected comes from the expected frames, so the program count and
        // the frames cannot disagree.
        const bool retuned = std::find(c.frames.begin(), c.frames.end(), kLmx) != c.frames.end();
        ASSERT_EQ(programs.size(), retuned ? 1u : 0u);
        if (retuned) {
            const auto mhz = programs[0].OutputMHz(156.25);
            ASSERT_TRUE(mhz.has_value());
            // Switching on tunes to 1562.5 MHz, ten times 156.25; switching off tunes back to
            // 156.25.
            EXPECT_NEAR(*mhz, c.enable == 1 ? 1562.5 : 156.25, 1e-6);
            EXPECT_EQ(pacing_.Pauses(), Pauses{1s}); // the synthesizer's second once it took the program
        }
        EXPECT_EQ(s.active->*FlagOf(c.source), c.enable != 0);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
    }
}

// The interface forms with a value are refused before any traffic, with kStatusNotSupported, and
// the pending flags are not touched.
TEST_F(FamilyThreeJitter, AlderXENAnswersTheInterfaceFormsAsTheGenericInstrument) {
    Subject s = Start(ModelId::AlderXEN, 0x0301);
    EXPECT_FALSE(s->EnablePM(1, 1, true));
    EXPECT_FALSE(s->EnableFM(1, 1, true));
    EXPECT_EQ(*s.errorStatus, kStatusNotSupported);
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_FALSE(s.pending->pmEnable || s.pending->fmEnable);
}

TEST_F(FamilyThreeJitter, AlderXENRetunesEvenWhenTheJitterRequestFails) {
    Subject s = Start(ModelId::AlderXEN, 0x0301);
    ztsim::SimLmx2582 lmx(Sim());
    // The fault sits in the jitter request, so only that request fails; the synthesizer is still
    // programmed once.
    const int fault = NoReplyAt(JitterOn);
    EXPECT_FALSE(static_cast<AlderXEN&>(*s.device).EnablePM(1, true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(lmx.Programs().size(), 1u);
    EXPECT_TRUE(s.pending->pmEnable);
    EXPECT_FALSE(s.active->pmEnable);
    // Unlike AlderXF, which leaves the status as it was when the jitter writes fail, this model
    // reports kStatusFailed.
    EXPECT_EQ(*s.errorStatus, kStatusFailed);
}

// ---- The line-rate change's switch-off -------------------------------------------------------------

TEST_F(FamilyThreeJitter, ALineRateChangeSwitchesEverySourceOffThroughTheEnables) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        // All four sources start on in both pending and active. The rate passed equals the current
        // one, and it still switches every source off.
        Subject s = Start(id, 0x0201, {P, R, F, G});
        for (Source source : {P, R, F, G}) s.active->*FlagOf(source) = true;
        double rate = 26.5625;
        ASSERT_TRUE(s->SetLinerate(&rate, false));
        std::vector<uint16_t> jitterOn;
        std::vector<int> sources;
        for (const auto& r : Requests()) {
            // Only write requests that carry the jitter-on word are kept. The last block's address
            // names the source whose enable is being written.
            if (!r.write || !r.Has(JitterOn)) continue;
            jitterOn.push_back(r.Find(JitterOn)->Value());
            sources.push_back(static_cast<int>(r.blocks.back().address));
        }
        // PM, PM random, FM, FM random, each with the jitter-on word 0 (the flags are cleared first).
        EXPECT_EQ(jitterOn, (std::vector<uint16_t>{0, 0, 0, 0}));
        // Sources are switched off in this fixed order, one request each.
        EXPECT_EQ(sources, (std::vector<int>{PmValue, PmRjEnable, FmValue, FmRjEnable}));
        for (Source source : {P, R, F, G}) {
            EXPECT_FALSE(s.pending->*FlagOf(source));
            EXPECT_FALSE(s.active->*FlagOf(source));
        }
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
    }
}

} // namespace
} // namespace familythree
