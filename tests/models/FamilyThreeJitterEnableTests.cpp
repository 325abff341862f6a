// PM and FM jitter enables of MapleEN and AlderXEN: the clock-mode words, the jitter-on word from
// all four sources, the PM enable and value words, AlderXEN's synthesizer at the first source on
// and the last off, and the switch-off of a line-rate change.

#include "models/classes/AlderXEN.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimLmx2582.h"
#include "tests/models/ModeSetterFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using zttest::Subject;
using Pauses = std::vector<std::chrono::microseconds>;
using Words = std::vector<std::pair<int, uint16_t>>;
using Settings = ZT::BertAcquisitionManager::ConfigurationSettings;
using Flag = bool Settings::*;

// Word addresses of the simulated instrument that the expected frames name; LmxRegisters and
// LmxValues carry a synthesizer program.
enum Address : int {
    JitterOn = 0x1400, ClockMode = 0x1404, PmEnable = 0x2802, PmRjEnable = 0x280C, PmValue = 0x2840,
    FmValue = 0x281A, FmRjEnable = 0x282A, LmxRegisters = 0x1092, LmxValues = 0x110C,
};
// Clock mode stored in the active settings at start; MapleEN writes it when no jitter source stays
// on.
constexpr uint16_t kActiveMode = 3;
// Clock words written while jitter is on: kRefClk by AlderXEN, kCleanClk by MapleEN on revision
// 0x0201.
constexpr uint16_t kRefClk = 2, kCleanClk = 6;

enum Source { P, R, F, G };

// Maps each source to its flag as a pointer to member, so one case table can set and check that
// flag in either the pending or the active settings.
Flag FlagOf(Source source) {
    switch (source) {
    case P: return &Settings::pmEnable;
    case R: return &Settings::pmRjEnable;
    case F: return &Settings::fmEnable;
    case G: return &Settings::fmRjEnable;
    }
    // Reached only for a value outside the four enumerators.
    return &Settings::pmEnable;
}

class FamilyThreeJitter : public zttest::ModelTest {
protected:
    // The model on its board in `revision`, at 26.5625 GBd, the board information read, the other
    // sources' pending enables as given; the log and pauses cleared.
    Subject Start(ModelId id, uint16_t revision, std::initializer_list<Source> pendingOn = {}) {
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(id);
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board, revision));
        Sim().ClearFaults();
        Subject s;
        // Builds the model so that the test reaches its device, its pending and active settings
        // and its status.
        zttest::ControlledMaker(id)(Connection(), s);
        EXPECT_EQ(s->GetBoardInformation().hardwareRevision, revision);
        s.active->clockMode = static_cast<IBERT_CLOCKMODE>(kActiveMode);
        s.pending->lineRate = s.active->lineRate = 26.5625;
        // Only the pending flags are set, so whether another source counts as on is decided from
        // the pending settings.
        for (Source source : pendingOn) s.pending->*FlagOf(source) = true;
        *s.errorStatus = kStatusOutOfRange;
        // The log and the pacing are cleared, so only the call under test is recorded.
        Sim().ClearLog();
        pacing_.Clear();
        return s;
    }
    // Each write request as (address, value) pairs, a synthesizer program (its register list and
    // its values) as one entry.
    std::vector<Words> Frames() {
        std::vector<Words> frames;
        for (const auto& r : Requests()) {
            // Reads are dropped, and so is the values half of a synthesizer program, which the
            // simulated LMX2582 checks instead.
            if (!r.write || r.Has(LmxValues)) continue;
            if (r.Has(LmxRegisters)) {
                // The register-list write becomes one marker entry, so a program compares as a
                // single frame whatever it holds.
                frames.push_back({{LmxRegisters, 0}});
                continue;
            }
            Words words;
            // Each block of an ordinary write request becomes an (address, value) pair, in request
            // order.
            for (const auto& b : r.blocks) words.push_back({static_cast<int>(b.address), b.Value()});
            frames.push_back(words);
        }
        return frames;
    }
};

// Returns a copy of a with b's pairs appended.
Words Join(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One enable call and the write frames expected from it, in order.
struct EnableCase {
    const char* name;
    Source source;
    int enable;
    uint16_t value;                  // MapleEN's EnablePM and EnableFM only
    // Sources whose pending flag is set before the call.
    std::initializer_list<Source> othersOn;
    std::vector<Words> frames;
};

// AlderXEN's PM and FM are driven through its own two-argument EnablePM and EnableFM, since the
// interface forms refuse there; value is ignored on that path.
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
    // Each MapleEN call makes two write requests: the clock word alone, then the clock word again
    // followed by the jitter words.
    const auto twice = [](uint16_t clock, const Words& writes) {
        return std::vector<Words>{{{ClockMode, clock}}, Join({{ClockMode, clock}}, writes)};
    };
    // On revision 0x0201 the clock word is kCleanClk while any source stays on and kActiveMode
    // otherwise; enable 2 sets PmEnable and PmValue to 1 but leaves the jitter-on word at 0 and
    // the clock at 3.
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
        // Revision 0x0201 is the one on which MapleEN writes kCleanClk.
        Subject s = Start(ModelId::MapleEN, 0x0201, c.othersOn);
        ASSERT_TRUE(Call(s, ModelId::MapleEN, c.source, c.enable, c.value));
        EXPECT_EQ(Frames(), c.frames);
        // The active flag follows enable != 0, so enable 2 is stored as on.
        EXPECT_EQ(s.active->*FlagOf(c.source), c.enable != 0);
        // The stored clock mode stays 3 even after kCleanClk was written.
        EXPECT_EQ(static_cast<int>(s.active->clockMode), kActiveMode);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
        // MapleEN's enables never pause.
        EXPECT_TRUE(pacing_.Pauses().empty());
    }
}

// On revisions 0x0301 and 0x0302 MapleEN writes kActiveMode both times, even for PM on.
TEST_F(FamilyThreeJitter, MapleENKeepsItsClockModeOnOtherRevisions) {
    for (uint16_t revision : {0x0301, 0x0302}) {
        Subject s = Start(ModelId::MapleEN, revision);
        ASSERT_TRUE(s->EnablePM(1, 0, false));
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], (Words{{ClockMode, kActiveMode}})) << revision;
        // Only the leading clock word of the second request is compared.
        EXPECT_EQ(frames[1][0], (std::pair<int, uint16_t>{ClockMode, kActiveMode})) << revision;
    }
}

// ---- AlderXEN ------------------------------------------------------------------------------------

TEST_F(FamilyThreeJitter, AlderXENRetunesForTheFirstSourceOnAndTheLastOff) {
    // The marker Frames emits for one synthesizer program.
    const Words kLmx{{LmxRegisters, 0}};
    // AlderXEN writes kRefClk while jitter is on; the program follows the jitter request when the
    // first source comes on and precedes it when the last goes off, and none is sent while another
    // source stays on.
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
        // Records every synthesizer program written through the simulator.
        ztsim::SimLmx2582 lmx(Sim());
        ASSERT_TRUE(Call(s, ModelId::AlderXEN, c.source, c.enable, 0));
        EXPECT_EQ(Frames(), c.frames);
        const auto programs = lmx.Programs();
        // A program is expected exactly when the case's frames contain the marker.
        const bool retuned = std::find(c.frames.begin(), c.frames.end(), kLmx) != c.frames.end();
        ASSERT_EQ(programs.size(), retuned ? 1u : 0u);
        if (retuned) {
            const auto mhz = programs[0].OutputMHz(156.25);
            ASSERT_TRUE(mhz.has_value());
            // Turning on tunes to 1562.5 MHz from the 156.25 MHz reference (ten times it), and
            // turning off brings the output back to 156.25.
            EXPECT_NEAR(*mhz, c.enable == 1 ? 1562.5 : 156.25, 1e-6);
            EXPECT_EQ(pacing_.Pauses(), Pauses{1s}); // the synthesizer's second once it took the program
        }
        EXPECT_EQ(s.active->*FlagOf(c.source), c.enable != 0);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
    }
}

// The interface forms, with their value argument, are refused with kStatusNotSupported: nothing is
// sent and the pending flags stay clear.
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
    // The jitter-on write gets no reply.
    const int fault = NoReplyAt(JitterOn);
    EXPECT_FALSE(static_cast<AlderXEN&>(*s.device).EnablePM(1, true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    // The synthesizer is still programmed once, and the pending flag stays set while the active
    // one is not taken.
    EXPECT_EQ(lmx.Programs().size(), 1u);
    EXPECT_TRUE(s.pending->pmEnable);
    EXPECT_FALSE(s.active->pmEnable);
    EXPECT_EQ(*s.errorStatus, kStatusFailed);
}

// ---- The line-rate change's switch-off -------------------------------------------------------------

TEST_F(FamilyThreeJitter, ALineRateChangeSwitchesEverySourceOffThroughTheEnables) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        SCOPED_TRACE(Traits(id).name);
        // All four sources are on, in the pending and in the active settings, on both models.
        Subject s = Start(id, 0x0201, {P, R, F, G});
        for (Source source : {P, R, F, G}) s.active->*FlagOf(source) = true;
        double rate = 26.5625;
        // Even a rate equal to the current one runs the switch-off.
        ASSERT_TRUE(s->SetLinerate(&rate, false));
        std::vector<uint16_t> jitterOn;
        std::vector<int> sources;
        for (const auto& r : Requests()) {
            if (!r.write || !r.Has(JitterOn)) continue;
            jitterOn.push_back(r.Find(JitterOn)->Value());
            // The last block of each request is that source's own word, which identifies which
            // enable sent it.
            sources.push_back(static_cast<int>(r.blocks.back().address));
        }
        // PM, PM random, FM, FM random, each with the jitter-on word 0 (the flags are cleared first).
        EXPECT_EQ(jitterOn, (std::vector<uint16_t>{0, 0, 0, 0}));
        // The switch-off order is PM, PM random jitter, FM, FM random jitter, one request each.
        EXPECT_EQ(sources, (std::vector<int>{PmValue, PmRjEnable, FmValue, FmRjEnable}));
        for (Source source : {P, R, F, G}) {
            EXPECT_FALSE(s.pending->*FlagOf(source));
            EXPECT_FALSE(s.active->*FlagOf(source));
        }
        // The line-rate call also leaves kStatusFailed as its status.
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
    }
}

} // namespace
