// PM and FM jitter injection of the newer models against the simulated instrument: the setters of
// one register each, the frequency words and the refused frequencies, the enables with their
// clock-mode word, jitter-on word and (AlderXF) synthesizer, the amplitude in unit intervals, and
// the models that have none of it.

#include "models/classes/BirchE.h"
#include "models/classes/Cedar.h"
#include "sim/SimLmx2582.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::Subject;
using ZT::BertAcquisitionManager::ConfigurationSettings;

// Quiet NaN and infinity feed the unit-interval rows that must be refused before any register
// traffic is sent.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A sentinel status. A test writes it into the status before a call and expects it back when the
// call must leave the status untouched.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Common byte addresses of the jitter block, 16-bit words two bytes apart. A 32-bit value spans
// address and address + 2, high word first. For example, 70000 x 1000 = 0x042C1D80 lands as
// 0x042C, then 0x1D80.
enum Address : int {
    JitterOn = 0x1400, ClockMode = 0x1404, ClockSource = 0x1418, PmEnable = 0x2802, PmFrequency = 0x2804,
    PmAmplitude = 0x2808, PmPhaseShift = 0x280A, PmRjEnable = 0x280C, PmRjAmplitude = 0x280E, PmValue = 0x2840,
    PmPrbs = 0x2894, PmDataPattern = 0x2896, PmDataSwing = 0x2898, FmValue = 0x281A, FmFrequency = 0x281C,
    FmAmplitude = 0x2820, FmShift = 0x2826, FmRjEnable = 0x282A, FmRjAmplitude = 0x282C, LmxRegisters = 0x1092,
};

// The models that run the shared setter rows. Each row starts its model afresh, so no setting
// carries from one row to the next.
const ModelId kInjecting[] = {ModelId::BirchE, ModelId::HazelEL, ModelId::MapleELN, ModelId::SpruceFX,
                              ModelId::AlderXF};

class JitterInjection : public zttest::ModelTest {
protected:
    // A model on its board of hardware revision `revision`, its re-application recorded, the board
    // information already read; the log cleared.
    Subject Start(ModelId id, uint16_t revision = 0) {
        // The model's board and channel count pick the simulated profile, so each model talks to
        // the board it is built for.
        const zttest::FamilyOneModel& kind = zttest::FamilyTwo(id);
        ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
        profile.hardwareRevision = revision;
        Sim().SetProfile(profile);
        // Clears faults armed by an earlier Start in the same test, so they cannot fire while the
        // model is being built.
        Sim().ClearFaults();
        Subject subject;
        // ControlledMaker builds the model into the subject against the simulator. The revision
        // check below confirms the board information was read with the profile just set.
        zttest::ControlledMaker(id)(Connection(), subject);
        EXPECT_EQ(subject->GetBoardInformation().hardwareRevision, revision);
        // Clearing the log after construction leaves only the traffic of the call under test in
        // Requests() and Writes().
        Sim().ClearLog();
        return subject;
    }

    // Leaves status 4 behind: a refusal every family records.
    static void LeaveStatusFour(Subject& s) {
        // EnableNoise refuses channel 99. The ASSERT stops the test if the status is not 4,
        // because later checks rely on that 4 surviving the call under test.
        EXPECT_FALSE(s->EnableNoise(99, true, false));
        ASSERT_EQ(s->GetErrorStatus(), 4);
    }
};

// ---- Setters of one register -------------------------------------------------------------------

struct SetterRow {
    const char* name;
    // Calls the setter under test through IBert. The bool is passed straight through as the
    // setter's last argument.
    std::function<bool(IBert&, uint64_t, bool)> call;
    // The one common address at which the single written block must start.
    int address;
    uint64_t value;
    // The expected 16-bit words. They are checked both in the request and in simulator memory at
    // address + 2 x index.
    std::vector<uint16_t> words;
    // Reads the matching settings field back as a number, so the pending and active copies can be
    // compared with value. The RJ enables map true back to the row's value.
    std::function<uint64_t(const ConfigurationSettings&)> field;
};

// Built once on first use and shared by the tests below. Each row pairs a setter with its input,
// its register and the words it must produce.
const std::vector<SetterRow>& SetterRows() {
    using C = ConfigurationSettings;
    // 70000 x 1000 = 0x042C1D80 gives the PM frequency words. 4294967 x 1000 = 0xFFFFFED8 is the
    // largest product that still fits 32 bits. EnablePMRJ's 7 is written as the word 1.
    static const std::vector<SetterRow> rows{
        {"SetPMamplitude", [](IBert& d, uint64_t v, bool a) { return d.SetPMamplitude(uint16_t(v), a); }, PmAmplitude,
         0x1234, {0x1234}, [](const C& c) { return c.pmAmplitude; }},
        {"SetPMfrequency", [](IBert& d, uint64_t v, bool a) { return d.SetPMfrequency(v, a); }, PmFrequency, 70000,
         {0x042C, 0x1D80}, [](const C& c) { return c.pmFrequency; }},
        {"EnablePMRJ", [](IBert& d, uint64_t v, bool a) { return d.EnablePMRJ(int(v), a); }, PmRjEnable, 7, {1},
         [](const C& c) { return c.pmRjEnable ? 7u : 0u; }},
        {"SetPMRJamplitude", [](IBert& d, uint64_t v, bool a) { return d.SetPMRJamplitude(uint16_t(v), a); },
         PmRjAmplitude, 0xFFFF, {0xFFFF}, [](const C& c) { return c.pmRjAmplitude; }},
        {"SetPMPhaseShift", [](IBert& d, uint64_t v, bool a) { return d.SetPMPhaseShift(uint16_t(v), a); },
         PmPhaseShift, 90, {90}, [](const C& c) { return c.pmPhaseShift; }},
        {"SetPMPRBBSamplitude", [](IBert& d, uint64_t v, bool a) { return d.SetPMPRBBSamplitude(uint16_t(v), a); },
         PmPrbs, 300, {300}, [](const C& c) { return c.pmPrbsAmplitude; }},
        {"SetPMdataSwing", [](IBert& d, uint64_t v, bool a) { return d.SetPMdataSwing(uint16_t(v), a); }, PmDataSwing,
         12, {12}, [](const C& c) { return c.pmDataSwing; }},
        {"SetPMdataPattern", [](IBert& d, uint64_t v, bool a) { return d.SetPMdataPattern(uint16_t(v), a); },
         PmDataPattern, 5, {5}, [](const C& c) { return c.pmDataPattern; }},
        {"SetFMamplitude", [](IBert& d, uint64_t v, bool a) { return d.SetFMamplitude(uint16_t(v), a); }, FmAmplitude,
         77, {77}, [](const C& c) { return c.fmAmplitude; }},
        {"SetFMfrequency at the largest that fits", [](IBert& d, uint64_t v, bool a) { return d.SetFMfrequency(v, a); },
         FmFrequency, 4294967, {0xFFFF, 0xFED8}, [](const C& c) { return c.fmFrequency; }},
        {"EnableFMRJ", [](IBert& d, uint64_t v, bool a) { return d.EnableFMRJ(int(v), a); }, FmRjEnable, 1, {1},
         [](const C& c) { return c.fmRjEnable ? 1u : 0u; }},
        {"SetFMRJamplitude", [](IBert& d, uint64_t v, bool a) { return d.SetFMRJamplitude(uint16_t(v), a); },
         FmRjAmplitude, 9, {9}, [](const C& c) { return c.fmRjAmplitude; }},
        {"SetFMShift", [](IBert& d, uint64_t v, bool a) { return d.SetFMShift(uint16_t(v), a); }, FmShift, 180, {180},
         [](const C& c) { return c.fmShift; }},
    };
    return rows;
}

// Each row on each injecting model must send exactly one write request with one block. It must
// update both the pending and the active settings, keep the earlier status 4 and queue no
// re-application.
TEST_F(JitterInjection, EachSetterWritesItsRegisterInOneRequestAndRecordsTheValue) {
    for (ModelId id : kInjecting) {
        for (const SetterRow& row : SetterRows()) {
            SCOPED_TRACE(std::string(Traits(id).name) + " " + row.name);
            Subject s = Start(id);
            // Status 4 is set first, so the test can tell that a successful setter leaves the
            // status as it found it.
            LeaveStatusFour(s);
            // Clears again so that only the setter's own traffic remains in the log.
            Sim().ClearLog();
            // Only HazelEL gets true as the last argument, so both values of it are exercised
            // across the models.
            ASSERT_TRUE(row.call(*s.device, row.value, id == ModelId::HazelEL));
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u);
            ASSERT_EQ(requests[0].blocks.size(), 1u);
            EXPECT_EQ(static_cast<int>(requests[0].blocks[0].address), row.address);
            EXPECT_EQ(requests[0].blocks[0].words, row.words);
            for (size_t i = 0; i < row.words.size(); ++i) {
                // Checks simulator memory as well as the request, so the words are seen to land at
                // their addresses.
                EXPECT_EQ(Sim().Word(row.address + 2 * static_cast<int>(i)), row.words[i]);
            }
            EXPECT_EQ(row.field(*s.pending), row.value);
            EXPECT_EQ(row.field(*s.active), row.value);
            EXPECT_EQ(s->GetErrorStatus(), 4); // left alone
            // A single-register setter must not schedule any re-application of settings.
            EXPECT_TRUE(s.reApplies->empty());
        }
    }
}

// When the write gets no reply, the setter returns false. The new value stays in pending only, and
// active keeps its start value of 0. The fault firing once shows a single attempt.
TEST_F(JitterInjection, ARefusedSetterKeepsTheNewValuePendingOnly) {
    for (const SetterRow& row : SetterRows()) {
        SCOPED_TRACE(row.name);
        Subject s = Start(ModelId::MapleELN);
        LeaveStatusFour(s);
        // NoReplyAt arms a fault on the row's address and returns a handle that FaultFired counts
        // against.
        const int fault = NoReplyAt(row.address);
        EXPECT_FALSE(row.call(*s.device, row.value, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(row.field(*s.pending), row.value);
        EXPECT_EQ(row.field(*s.active), 0u);
        // A transfer with no reply does not record a status of its own; the earlier 4 remains.
        EXPECT_EQ(s->GetErrorStatus(), 4);
    }
}

// A refused frequency never reaches the hardware or pending. 4294968 x 1000 = 4294968000 exceeds
// 0xFFFFFFFF = 4294967295, so the request is turned down with status 4 before any traffic.
TEST_F(JitterInjection, AFrequencyWhoseWordsWouldDropBitsIsRefused) {
    for (bool pm : {true, false}) {
        Subject s = Start(ModelId::HazelEL);
        // Pending is preset to 12, so the check below can show that the refused value was not
        // stored.
        s.pending->pmFrequency = s.pending->fmFrequency = 12;
        const unsigned long tooHigh = 4294968; // x 1000 needs 33 bits
        EXPECT_FALSE(pm ? s->SetPMfrequency(tooHigh, false) : s->SetFMfrequency(tooHigh, false));
        EXPECT_EQ(s->GetErrorStatus(), 4);
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_EQ(pm ? s.pending->pmFrequency : s.pending->fmFrequency, 12u);
        // Far beyond: the product would not even fit 64 bits.
        EXPECT_FALSE(s->SetPMfrequency(std::numeric_limits<unsigned long>::max(), false));
        // The 64-bit overflow case must also leave the log empty, so a wrapped product cannot pass
        // as a small value that fits.
        EXPECT_TRUE(Sim().Log().empty());
    }
}

// ---- Enables -------------------------------------------------------------------------------------

struct EnableRow {
    const char* name;
    ModelId model;
    // The board revision. In the rows, only 0x0201 switches the clock word to 6; 0x0200 and 0 keep
    // the active mode.
    uint16_t revision;
    bool pm;          // else FM
    // The enable argument. In the rows, 2 still records the source as on, yet JitterOn is written
    // as 0 and the clock word stays at the active mode.
    int enable;
    // Written unchanged to PmValue or FmValue whatever the enable is, even when switching off.
    uint16_t value;
    bool otherPending; // the other source's pending enable
    uint16_t clock;   // the clock-mode word of both requests
    std::vector<std::pair<int, uint16_t>> writes; // after the clock-mode word, in order
};

// Across the rows, JitterOn is 1 when this source's enable is 1 or the other source's pending
// enable is set. The clock word is 6 only when JitterOn is 1 on revision 0x0201; otherwise it is
// the active mode 2. For example, PM off with FM pending on a 0x0201 board gives clock 6 and
// JitterOn 1.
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
        // Active mode 2 is the clock word the rows expect whenever CleanCLK is not chosen.
        s.active->clockMode = static_cast<IBERT_CLOCKMODE>(kActiveMode);
        (row.pm ? s.pending->fmEnable : s.pending->pmEnable) = row.otherPending;
        LeaveStatusFour(s);
        Sim().ClearLog();
        ASSERT_TRUE(row.pm ? s->EnablePM(row.enable, row.value, false) : s->EnableFM(row.enable, row.value, true));

        const auto writes = Writes();
        // Two write requests: first the clock word alone, then the clock word again ahead of the
        // jitter words in one request.
        ASSERT_EQ(writes.size(), 2u);
        ASSERT_EQ(writes[0].blocks.size(), 1u);
        EXPECT_EQ(static_cast<int>(writes[0].blocks[0].address), ClockMode);
        EXPECT_EQ(writes[0].blocks[0].Value(), row.clock);
        // One block per listed write, plus the leading clock-mode block.
        ASSERT_EQ(writes[1].blocks.size(), row.writes.size() + 1);
        EXPECT_EQ(static_cast<int>(writes[1].blocks[0].address), ClockMode);
        EXPECT_EQ(writes[1].blocks[0].Value(), row.clock);
        for (size_t i = 0; i < row.writes.size(); ++i) {
            EXPECT_EQ(static_cast<int>(writes[1].blocks[i + 1].address), row.writes[i].first) << i;
            EXPECT_EQ(writes[1].blocks[i + 1].Value(), row.writes[i].second) << i;
        }
        // Any nonzero enable, including 2, records the source as on in both copies.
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
    int fault = NoReplyAt(ClockMode);
    // The enable still succeeds although its first request went unanswered.
    EXPECT_TRUE(s->EnablePM(1, 1, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_TRUE(s.active->pmEnable);

    // A refused jitter request: pending on, active as it was, status left alone.
    s = Start(ModelId::SpruceFX);
    LeaveStatusFour(s);
    fault = NoReplyAt(FmValue);
    // FmValue is in the jitter request, so its refusal fails the whole enable.
    EXPECT_FALSE(s->EnableFM(1, 2, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_TRUE(s.pending->fmEnable);
    EXPECT_FALSE(s.active->fmEnable);
    EXPECT_EQ(s->GetErrorStatus(), 4);
}

// BirchE refuses the shared three-argument EnableFM with status 8 and no traffic, and leaves
// pending off. Its own two-argument overload is the path that sends words.
TEST_F(JitterInjection, BirchEEnablesFMOnlyInItsOwnForm) {
    Subject s = Start(ModelId::BirchE, 0x0200);
    EXPECT_FALSE(s->EnableFM(1, 1, false));
    EXPECT_EQ(s->GetErrorStatus(), 8);
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_FALSE(s.pending->fmEnable);

    // The concrete type is needed to reach BirchE's two-argument EnableFM.
    auto& birch = dynamic_cast<BirchE&>(*s.device);
    // REFCLK is made the active mode so that switching off can be seen writing it back.
    s.active->clockMode = IBERT_CLOCKMODE::REFCLK;
    // CleanCLK on any board; the jitter-on word also to the clock-source register; the FM enable
    // itself to the FM register.
    ASSERT_TRUE(birch.EnableFM(1, false));
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    // The clock word is 6 on a 0x0200 board, where the shared enables would keep the active mode.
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
    // Switching off writes the active REFCLK mode back and zeros JitterOn, ClockSource and
    // FmValue.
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

// The block of a request written to common address `address`; null when it has none. (The
// jitter registers lie where the per-channel space would read them as channel 0's.)
const ztsim::RegisterAccess* At(const ztsim::RegisterRequest& request, int address) {
    for (const auto& block : request.blocks) {
        // The first block at the address wins if a request carries it more than once.
        if (static_cast<int>(block.address) == address) return &block;
    }
    return nullptr;
}

// The index of the first write request that carries `address`; -1 when none does.
int IndexOf(const std::vector<ztsim::RegisterRequest>& requests, int address) {
    for (size_t i = 0; i < requests.size(); ++i) {
        // Read requests are skipped, so a poll of the same address is never taken for the write.
        if (requests[i].write && At(requests[i], address) != nullptr) return static_cast<int>(i);
    }
    return -1;
}

// On AlderXF, switching off programs the synthesizer before the jitter request and switching on
// programs it after. Enable 2 programs nothing, and no clock-mode word is ever sent.
TEST_F(JitterInjection, AlderXFRetunesItsSynthesizerAroundTheJitterWrites) {
    struct Row {
        const char* name;
        bool pm;
        int enable;
        double lineRate;
        double mhz;          // 0: no program
        bool programFirst;
    };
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
        // The synthesizer target comes from the pending line rate. Active holds a different rate,
        // so reading it would change the programmed output.
        s.pending->lineRate = row.lineRate;
        s.active->lineRate = 53.125; // not the one it reads
        // Attaching the simulated synthesizer lets the test read back each program and any
        // Violations() it records.
        ztsim::SimLmx2582 lmx(Sim());
        ASSERT_TRUE(row.pm ? s->EnablePM(row.enable, 7, false) : s->EnableFM(row.enable, 7, false));

        const auto requests = Requests();
        // AlderXF sends no clock-mode word.
        EXPECT_EQ(IndexOf(requests, ClockMode), -1);
        const int jitter = IndexOf(requests, row.pm ? PmValue : FmValue);
        ASSERT_GE(jitter, 0);
        const auto* on = At(requests[static_cast<size_t>(jitter)], JitterOn);
        ASSERT_NE(on, nullptr);
        // Only enable 1 turns JitterOn on; enable 2 and enable 0 both write 0.
        EXPECT_EQ(on->Value(), row.enable == 1 ? 1 : 0);
        const auto programs = lmx.Programs();
        EXPECT_TRUE(lmx.Violations().empty());
        if (row.mhz == 0.0) {
            EXPECT_TRUE(programs.empty());
            EXPECT_EQ(IndexOf(requests, LmxRegisters), -1);
            continue;
        }
        ASSERT_EQ(programs.size(), 1u);
        // The output is worked out from the program against a 156.25 MHz reference, and has_value
        // must hold before comparing.
        const auto mhz = programs[0].OutputMHz(156.25);
        ASSERT_TRUE(mhz.has_value());
        // A relative tolerance of one part in a billion of the expected frequency.
        EXPECT_NEAR(*mhz, row.mhz, row.mhz * 1e-9);
        const int program = IndexOf(requests, LmxRegisters);
        ASSERT_GE(program, 0);
        // The program comes before the jitter request exactly when the row expects it first.
        EXPECT_EQ(program < jitter, row.programFirst);
        EXPECT_EQ(row.pm ? s.active->pmEnable : s.active->fmEnable, row.enable != 0);
    }
}

// Either failure makes EnablePM false. A refused jitter write leaves the status at kEarlier, and a
// refused synthesizer program sets kStatusClockFailed.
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
        // Active starts opposite to the request, so the active flag shows whether the switch took
        // effect.
        s.active->pmEnable = row.enable == 0;
        *s.errorStatus = kEarlier;
        ztsim::SimLmx2582 lmx(Sim());
        const int fault = NoReplyAt(row.failAt);
        EXPECT_EQ(s->EnablePM(row.enable, 1, false), row.result);
        // The fault fires exactly once, so the failing request was sent once.
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(*s.errorStatus, row.status);
        // Switched off once the jitter writes went through, retuned or not; never on unretuned.
        const bool off = row.enable == 0 && row.failAt != PmValue;
        // Enable 0 with the synthesizer refused gives off true, so active ends false. Enable 0
        // with PmValue refused leaves active true. Enable 1 always leaves active false.
        EXPECT_EQ(s.active->pmEnable, row.enable == 0 && !off);
        // Pending takes the requested state in every row, whatever failed.
        EXPECT_EQ(s.pending->pmEnable, row.enable != 0);
        // The synthesizer is programmed whatever the jitter request's answer.
        EXPECT_GE(IndexOf(Requests(), LmxRegisters), 0);
    }
}

// ---- Amplitude in unit intervals -----------------------------------------------------------------------

TEST_F(JitterInjection, AmplitudeInUnitIntervalsLandsOnTheFMOrThePMPair) {
    // The rows fit amplitude = ui x 1000 / lineRate, kept to its low 16 bits. 0.5 x 1000 / 25 =
    // 20; 0.5 x 1000 / 53.125 = 9.41, stored as 9; 0.1 x 1000 / 0.001 = 100000, stored as 100000 &
    // 0xFFFF. A frequency below 4000 goes to the FM pair and 4000 or above to the PM pair, with
    // the fraction dropped (3999.9 to 3999).
    struct Row {
        const char* name;
        double lineRate;
        double frequency;
        double ui;
        bool pm;
        uint64_t storedFrequency;
        uint16_t amplitude;
    };
    const Row rows[] = {
        {"10000 at 53.125, half a UI", 53.125, 10000.0, 0.5, true, 10000, 9},
        {"3999.9 takes FM", 53.125, 3999.9, 0.5, false, 3999, 9},
        {"exactly 4000 takes PM", 53.125, 4000.0, 0.5, true, 4000, 9},
        {"25.0, half a UI", 25.0, 20000.0, 0.5, true, 20000, 20},
        {"0 frequency and 0 amplitude", 25.0, 0.0, 0.0, false, 0, 0},
        {"the amplitude's low 16 bits", 0.001, 5000.0, 0.1, true, 5000, static_cast<uint16_t>(100000 & 0xFFFF)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(ModelId::SpruceFX);
        s.active->lineRate = row.lineRate;
        // Both pending amplitudes start at 1, so the untouched pair can be seen keeping it.
        s.pending->pmAmplitude = s.pending->fmAmplitude = 1;
        ASSERT_TRUE(s->SetPMAmplitudeUI(3, row.frequency, row.ui, true));
        const auto writes = Writes();
        // The frequency write comes first, then the amplitude write.
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(static_cast<int>(writes[0].blocks[0].address), row.pm ? PmFrequency : FmFrequency);
        EXPECT_EQ(static_cast<int>(writes[1].blocks[0].address), row.pm ? PmAmplitude : FmAmplitude);
        EXPECT_EQ(row.pm ? s.active->pmFrequency : s.active->fmFrequency, row.storedFrequency);
        EXPECT_EQ(row.pm ? s.active->pmAmplitude : s.active->fmAmplitude, row.amplitude);
        EXPECT_EQ(row.pm ? s.pending->fmAmplitude : s.pending->pmAmplitude, 1); // the other pair untouched
        // Setting frequency and amplitude does not switch either source on.
        EXPECT_FALSE(s.active->pmEnable || s.active->fmEnable);
    }
}

// Each bad input is rejected with status 4 and no traffic: NaN or infinite values, a line rate of
// 0 or below, a negative frequency or amplitude, and the two rows labelled as beyond their bit
// width.
TEST_F(JitterInjection, AmplitudeInUnitIntervalsRefusesWhatCannotBeConverted) {
    struct Row {
        const char* name;
        double lineRate;
        double frequency;
        double ui;
    };
    const Row rows[] = {
        {"frequency not a number", 25.0, kNaN, 0.5},     {"infinite amplitude", 25.0, 10000.0, kInf},
        {"no line rate", 0.0, 10000.0, 0.5},              {"negative line rate", -25.0, 10000.0, 0.5},
        {"line rate not a number", kNaN, 10000.0, 0.5},  {"negative frequency", 25.0, -1.0, 0.5},
        {"negative amplitude", 25.0, 10000.0, -0.5},      {"amplitude beyond 32 bits", 1e-6, 10000.0, 3.0},
        {"frequency beyond 64 bits", 25.0, 1e20, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(ModelId::BirchE);
        s.active->lineRate = row.lineRate;
        EXPECT_FALSE(s->SetPMAmplitudeUI(0, row.frequency, row.ui, false));
        EXPECT_EQ(s->GetErrorStatus(), 4);
        EXPECT_TRUE(Sim().Log().empty());
    }
}

// Both setters run even when the first fails, and the call is false if either failed.
TEST_F(JitterInjection, AmplitudeInUnitIntervalsIsFalseWhenEitherSetterFailsAndBothRun) {
    // A frequency whose words would drop bits: the PM frequency is refused, the amplitude set.
    Subject s = Start(ModelId::HazelEL);
    s.active->lineRate = 25.0;
    // 5e6 is at least 4000, so the PM pair is used. 5e6 x 1000 = 5e9 exceeds 32 bits, so the
    // frequency is refused, while the amplitude 0.5 x 1000 / 25 = 20 is still written.
    EXPECT_FALSE(s->SetPMAmplitudeUI(0, 5e6, 0.5, false));
    EXPECT_EQ(s.active->pmAmplitude, 20);
    EXPECT_EQ(s.active->pmFrequency, 0u);

    s = Start(ModelId::AlderXF);
    s.active->lineRate = 25.0;
    // 100 is below 4000, so the FM pair is used, and its frequency write is the one made to fail.
    const int fault = NoReplyAt(FmFrequency);
    EXPECT_FALSE(s->SetPMAmplitudeUI(0, 100.0, 0.5, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    // Pending keeps 100 while active stays 0, the same split as any write that gets no reply.
    EXPECT_EQ(s.pending->fmFrequency, 100u);
    EXPECT_EQ(s.active->fmFrequency, 0u);
    EXPECT_EQ(s.active->fmAmplitude, 20);
}

// ---- Cedar and the exported functions ---------------------------------------------------------------

TEST_F(JitterInjection, CedarHasNoJitterInjection) {
    // Cedar answers every PM and FM setter with status 8 and no traffic. SetPMAmplitudeUI alone
    // returns false without touching the status.
    Subject s = Start(ModelId::Cedar);
    IBert& d = *s.device;
    const std::function<bool()> calls[] = {
        [&] { return d.EnablePM(1, 1, false); },       [&] { return d.SetPMamplitude(1, false); },
        [&] { return d.SetPMfrequency(1, false); },    [&] { return d.EnablePMRJ(1, false); },
        [&] { return d.SetPMRJamplitude(1, false); },  [&] { return d.SetPMPhaseShift(1, false); },
        [&] { return d.SetPMPRBBSamplitude(1, false); }, [&] { return d.SetPMdataSwing(1, false); },
        [&] { return d.SetPMdataPattern(1, false); },  [&] { return d.EnableFM(1, 1, false); },
        [&] { return d.SetFMamplitude(1, false); },    [&] { return d.SetFMfrequency(1, false); },
        [&] { return d.EnableFMRJ(1, false); },        [&] { return d.SetFMRJamplitude(1, false); },
        [&] { return d.SetFMShift(1, false); },
    };
    for (const auto& call : calls) {
        EXPECT_FALSE(d.SetLinerate(nullptr, false)); // leaves status 1
        EXPECT_FALSE(call());
        // The 8 replaces the 1 left just before, so each refusal records its own status.
        EXPECT_EQ(d.GetErrorStatus(), 8);
    }
    EXPECT_FALSE(d.SetLinerate(nullptr, false));
    ASSERT_EQ(d.GetErrorStatus(), 1);
    s.active->lineRate = 25.0;
    // Even with a usable line rate, the call is false and the 1 from SetLinerate remains.
    EXPECT_FALSE(d.SetPMAmplitudeUI(0, 10000.0, 0.5, false));
    EXPECT_EQ(d.GetErrorStatus(), 1);
    EXPECT_TRUE(Sim().Log().empty());
}

class JitterExports : public zttest::InstanceTest {};

TEST_F(JitterExports, HostCallsReachTheJitterInjection) {
    // Board id 8123 with 16 channels opens as HazelEL, as the cast below checks.
    ztsim::Profile profile;
    profile.boardId = 8123;
    profile.channelCount = 16;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_NE(dynamic_cast<HazelEL*>(Record().device.get()), nullptr);

    EXPECT_EQ(ztbertmgr_setPMFrequency(instance_, 70, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(PmFrequency), 0x0001); // 70000
    // SetPMfrequency's x1000 turns the host's 70 into 70000 = 0x00011170, split as 0x0001 and
    // 0x1170.
    EXPECT_EQ(Sim().Word(PmFrequency + 2), 0x1170);
    EXPECT_EQ(ztbertmgr_enableFMSJ(instance_, true, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(FmValue), 1); // the host's flag as the value; FM itself stays off
    // A NaN amplitude is refused, and the host sees it as the out-of-range code.
    EXPECT_EQ(ztbertmgr_SetPMAmplitudeUI(instance_, 0, 10000.0, kNaN, false), BERTMGR_OUT_OF_RANGE);

    // A refusal of a family that leaves the status alone reports what an earlier call left.
    EXPECT_EQ(ztbertmgr_enableNoise(instance_, 16, true, false), BERTMGR_OUT_OF_RANGE);
    ::PatternConfig pattern{SQ16, false, 0};
    EXPECT_EQ(ztbertmgr_setNoiseTxPattern(instance_, 0, pattern, false), BERTMGR_OUT_OF_RANGE);
}

} // namespace
