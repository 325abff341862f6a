// The PM and FM jitter setters: the setters of one register each on every model that injects
// jitter, the frequency words and the refused frequencies, the amplitude in unit intervals, the
// status each leaves, the models without jitter injection, and the host calls that reach them.

#include "models/classes/HazelEL.h"
#include "tests/models/FamilyThreeNoiseJitterFixture.h"
#include "tests/models/JitterInjectionFixture.h"
#include "tests/support/ModelRows.h"
#include "tests/support/InstanceFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace familytwo {
namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest::jitter;
using zttest::Subject;
using ZT::BertAcquisitionManager::ConfigurationSettings;

// ---- Setters of one register -------------------------------------------------------------------

struct SetterRow {
    // Doubles as the trace label and as the key OneRegisterInFamilyThree matches on.
    const char* name;
    // Calls the setter through IBert, passing the bool as its last argument.
    std::function<bool(IBert&, uint64_t, bool)> call;
    int address;
    uint64_t value;
    // 16-bit words, high word first, expected both in the request and at address + 2 x index in
    // simulator memory.
    std::vector<uint16_t> words;
    // Reads the field back as a number for comparison with value; the RJ enables map true back to
    // the row's value.
    std::function<uint64_t(const ConfigurationSettings&)> field;
};

// Built once on first use. 70000 x 1000 = 0x042C1D80 gives the PM frequency words, and 4294967 x
// 1000 = 0xFFFFFED8 is the largest FM product that fits 32 bits.
const std::vector<SetterRow>& SetterRows() {
    using C = ConfigurationSettings;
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



// Runs the shared rows once per model supplied by the instantiation below, using the fixture's
// Start and LeaveStatusFour.
class JitterInjectionRows : public JitterInjection,
             public ::testing::WithParamInterface<const zttest::Model*> {};

// Family three sets status 1 first and keeps the family-two register setters, except the enables
// and the frequencies it checks against its calibration list (its own tables elsewhere).
bool OneRegisterInFamilyThree(const std::string& setter, ModelId id) {
    // The RJ enables and the PM frequency are skipped on every family-three model.
    if (setter == "EnablePMRJ" || setter == "EnableFMRJ" || setter == "SetPMfrequency") return false;
    // The FM frequency row is kept only for MapleEN. rfind at 0 matches by prefix, because that
    // row's name carries a suffix.
    if (setter.rfind("SetFMfrequency", 0) == 0) return id == ModelId::MapleEN;
    return true;
}

// Family two must keep the earlier status on success. Family three must end at 1 (kStatusFailed),
// so its status is preset to 4 directly to show the overwrite.
TEST_P(JitterInjectionRows, EachSetterWritesItsRegisterInOneRequestAndRecordsTheValue) {
    const ModelId id = GetParam()->id;
    const bool three = GetParam()->family == zttest::Family::Three;
    for (const SetterRow& row : SetterRows()) {
        // Skips rows that family three handles outside these single-register setters.
        if (three && !OneRegisterInFamilyThree(row.name, id)) continue;
        SCOPED_TRACE(row.name);
        Subject s = Start(id);
        if (three) {
            *s.errorStatus = kStatusOutOfRange;
        } else {
            LeaveStatusFour(s);
        }
        Sim().ClearLog();
        // Only HazelEL passes true as the last argument.
        ASSERT_TRUE(row.call(*s.device, row.value, id == ModelId::HazelEL));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_EQ(requests[0].blocks.size(), 1u);
        EXPECT_EQ(static_cast<int>(requests[0].blocks[0].address), row.address);
        // The FM row's 0xFFFFFED8 must arrive as 0xFFFF, then 0xFED8.
        EXPECT_EQ(requests[0].blocks[0].words, row.words);
        for (size_t i = 0; i < row.words.size(); ++i) {
            EXPECT_EQ(Sim().Word(row.address + 2 * static_cast<int>(i)), row.words[i]);
        }
        EXPECT_EQ(row.field(*s.pending), row.value);
        EXPECT_EQ(row.field(*s.active), row.value);
        // Family two leaves the status alone; family three's success reads back as 1.
        EXPECT_EQ(s->GetErrorStatus(), three ? kStatusFailed : kStatusOutOfRange);
        // No single-register setter may schedule a re-application.
        EXPECT_TRUE(s.reApplies->empty());
    }
}

// Refused before any traffic on every model that injects jitter.
TEST_P(JitterInjectionRows, AmplitudeInUnitIntervalsRefusesWhatCannotBeConverted) {
    struct Row {
        const char* name;
        double lineRate;
        double frequency;
        double ui;
    };
    // Every row is refused with status 4 and an empty log: NaN or infinite inputs, a line rate of
    // 0 or below, negative values, and the rows labelled too large.
    const Row rows[] = {
        {"frequency not a number", 25.0, kNaN, 0.5},     {"infinite amplitude", 25.0, 10000.0, kInf},
        {"no line rate", 0.0, 10000.0, 0.5},              {"negative line rate", -25.0, 10000.0, 0.5},
        {"line rate not a number", kNaN, 10000.0, 0.5},  {"negative frequency", 25.0, -1.0, 0.5},
        {"negative amplitude", 25.0, 10000.0, -0.5},      {"amplitude beyond 32 bits", 1e-6, 10000.0, 3.0},
        {"frequency beyond 64 bits", 25.0, 1e20, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(GetParam()->id);
        s.active->lineRate = row.lineRate;
        EXPECT_FALSE(s->SetPMAmplitudeUI(0, row.frequency, row.ui, false));
        // Status 4 on every model in the list, family three included.
        EXPECT_EQ(s->GetErrorStatus(), 4);
        EXPECT_TRUE(Sim().Log().empty());
    }
}

// The injecting models plus MapleEN and AlderXEN. Each record's family field, not this list, picks
// the branch a row takes.
const ModelId kRegisterSetters[] = {ModelId::BirchE,  ModelId::HazelEL, ModelId::MapleELN, ModelId::SpruceFX,
                                    ModelId::AlderXF, ModelId::MapleEN, ModelId::AlderXEN};

// RowsOf gives the model records for these ids, and RowName names each instance.
INSTANTIATE_TEST_SUITE_P(Models, JitterInjectionRows, ::testing::ValuesIn(zttest::RowsOf(kRegisterSetters)),
                         zttest::RowName<const zttest::Model*>);

TEST_F(JitterInjection, ARefusedSetterKeepsTheNewValuePendingOnly) {
    for (const SetterRow& row : SetterRows()) {
        SCOPED_TRACE(row.name);
        Subject s = Start(ModelId::MapleELN);
        LeaveStatusFour(s);
        // The fault sits on the row's address, so the setter's single request goes unanswered.
        const int fault = NoReplyAt(row.address);
        EXPECT_FALSE(row.call(*s.device, row.value, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(row.field(*s.pending), row.value);
        // Active keeps the 0 it started with, while pending already holds the new value.
        EXPECT_EQ(row.field(*s.active), 0u);
        EXPECT_EQ(s->GetErrorStatus(), 4);
    }
}

// On HazelEL, a refused frequency stops before any traffic and before pending is written. The
// preset 12 shows pending kept.
TEST_F(JitterInjection, AFrequencyWhoseWordsWouldDropBitsIsRefused) {
    for (bool pm : {true, false}) {
        Subject s = Start(ModelId::HazelEL);
        s.pending->pmFrequency = s.pending->fmFrequency = 12;
        const unsigned long tooHigh = 4294968; // x 1000 needs 33 bits
        EXPECT_FALSE(pm ? s->SetPMfrequency(tooHigh, false) : s->SetFMfrequency(tooHigh, false));
        EXPECT_EQ(s->GetErrorStatus(), 4);
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_EQ(pm ? s.pending->pmFrequency : s.pending->fmFrequency, 12u);
        // Far beyond: the product would not even fit 64 bits.
        EXPECT_FALSE(s->SetPMfrequency(std::numeric_limits<unsigned long>::max(), false));
        // The 64-bit overflow of the x1000 product is likewise refused with no traffic.
        EXPECT_TRUE(Sim().Log().empty());
    }
}

// ---- Amplitude in unit intervals -----------------------------------------------------------------------

TEST_F(JitterInjection, AmplitudeInUnitIntervalsLandsOnTheFMOrThePMPair) {
    // The rows fit amplitude = ui x 1000 / lineRate, kept to its low 16 bits: 0.5 x 1000 / 53.125
    // = 9.41 is stored as 9. A frequency below 4000 takes the FM pair, and 4000 or above takes PM.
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
        // Both pending amplitudes start at 1, so the pair not chosen can be seen unchanged.
        s.pending->pmAmplitude = s.pending->fmAmplitude = 1;
        ASSERT_TRUE(s->SetPMAmplitudeUI(3, row.frequency, row.ui, true));
        const auto writes = Writes();
        // Exactly two writes: frequency first, then amplitude.
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(static_cast<int>(writes[0].blocks[0].address), row.pm ? PmFrequency : FmFrequency);
        EXPECT_EQ(static_cast<int>(writes[1].blocks[0].address), row.pm ? PmAmplitude : FmAmplitude);
        EXPECT_EQ(row.pm ? s.active->pmFrequency : s.active->fmFrequency, row.storedFrequency);
        EXPECT_EQ(row.pm ? s.active->pmAmplitude : s.active->fmAmplitude, row.amplitude);
        EXPECT_EQ(row.pm ? s.pending->fmAmplitude : s.pending->pmAmplitude, 1); // the other pair untouched
        // Neither source is switched on by setting amplitude and frequency.
        EXPECT_FALSE(s.active->pmEnable || s.active->fmEnable);
    }
}

// Both setters run even when one fails, and the result is false if either failed.
TEST_F(JitterInjection, AmplitudeInUnitIntervalsIsFalseWhenEitherSetterFailsAndBothRun) {
    // A frequency whose words would drop bits: the PM frequency is refused, the amplitude set.
    Subject s = Start(ModelId::HazelEL);
    s.active->lineRate = 25.0;
    // 5e6 x 1000 = 5e9 does not fit 32 bits, so the PM frequency is refused, while the amplitude
    // 500 / 25 = 20 is still written.
    EXPECT_FALSE(s->SetPMAmplitudeUI(0, 5e6, 0.5, false));
    EXPECT_EQ(s.active->pmAmplitude, 20);
    EXPECT_EQ(s.active->pmFrequency, 0u);

    s = Start(ModelId::AlderXF);
    s.active->lineRate = 25.0;
    // 100 is below 4000, so the FM frequency write is the one that goes unanswered.
    const int fault = NoReplyAt(FmFrequency);
    EXPECT_FALSE(s->SetPMAmplitudeUI(0, 100.0, 0.5, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(s.pending->fmFrequency, 100u);
    // Active stays 0 while pending holds 100, as for any unanswered write.
    EXPECT_EQ(s.active->fmFrequency, 0u);
    EXPECT_EQ(s.active->fmAmplitude, 20);
}

// ---- The models without jitter injection -------------------------------------------------------------

class NoJitterInjection : public JitterInjection, public ::testing::WithParamInterface<const zttest::Model*> {};

// Every setter answers "not supported" and sends nothing; the amplitude in unit intervals is only
// false, the status as it was.
TEST_P(NoJitterInjection, EverySetterIsRefused) {
    // Models without jitter injection must answer every setter with 8 and send nothing.
    Subject s = Start(GetParam()->id);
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
        *s.errorStatus = kStatusFailed;
        // The status is reset to 1 before each call, so the 8 afterwards is the call's own.
        EXPECT_FALSE(call());
        EXPECT_EQ(d.GetErrorStatus(), 8);
    }
    *s.errorStatus = kStatusFailed;
    s.active->lineRate = 25.0;
    EXPECT_FALSE(d.SetPMAmplitudeUI(0, 10000.0, 0.5, false));
    // The 1 set above remains; this call does not write a status.
    EXPECT_EQ(d.GetErrorStatus(), 1);
    EXPECT_TRUE(Sim().Log().empty());
}

// Every family-one model plus Cedar.
std::vector<const zttest::Model*> ModelsWithoutJitter() {
    std::vector<const zttest::Model*> models;
    for (const zttest::Model& model : zttest::Models()) {
        if (model.family == zttest::Family::One || model.id == ModelId::Cedar) models.push_back(&model);
    }
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, NoJitterInjection, ::testing::ValuesIn(ModelsWithoutJitter()),
                         zttest::RowName<const zttest::Model*>);

// Cedar's refusals also replace the status an earlier failed call left.
TEST_F(JitterInjection, CedarHasNoJitterInjection) {
    // Cedar's refusals replace a 1 left by SetLinerate with 8, while SetPMAmplitudeUI stays false
    // without touching the status.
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
        // The 8 replaces the 1 the failed SetLinerate left.
        EXPECT_EQ(d.GetErrorStatus(), 8);
    }
    EXPECT_FALSE(d.SetLinerate(nullptr, false));
    ASSERT_EQ(d.GetErrorStatus(), 1);
    s.active->lineRate = 25.0;
    EXPECT_FALSE(d.SetPMAmplitudeUI(0, 10000.0, 0.5, false));
    // Even with a usable line rate, the call leaves the 1 in place.
    EXPECT_EQ(d.GetErrorStatus(), 1);
    EXPECT_TRUE(Sim().Log().empty());
}

class JitterExports : public zttest::InstanceTest {};

TEST_F(JitterExports, HostCallsReachTheJitterInjection) {
    ztsim::Profile profile;
    // Board id 8123 with 16 channels opens as HazelEL, which the cast checks.
    profile.boardId = 8123;
    profile.channelCount = 16;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_NE(dynamic_cast<HazelEL*>(Record().device.get()), nullptr);

    EXPECT_EQ(ztbertmgr_setPMFrequency(instance_, 70, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(PmFrequency), 0x0001); // 70000
    // 0x00011170 = 70000, the host's 70 scaled by 1000 in the setter.
    EXPECT_EQ(Sim().Word(PmFrequency + 2), 0x1170);
    EXPECT_EQ(ztbertmgr_enableFMSJ(instance_, true, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(FmValue), 1); // the host's flag as the value; FM itself stays off
    // A NaN amplitude maps to the host's out-of-range code.
    EXPECT_EQ(ztbertmgr_SetPMAmplitudeUI(instance_, 0, 10000.0, kNaN, false), BERTMGR_OUT_OF_RANGE);

    // A refusal of a family that leaves the status alone reports what an earlier call left.
    EXPECT_EQ(ztbertmgr_enableNoise(instance_, 16, true, false), BERTMGR_OUT_OF_RANGE);
    ::PatternConfig pattern{SQ16, false, 0};
    EXPECT_EQ(ztbertmgr_setNoiseTxPattern(instance_, 0, pattern, false), BERTMGR_OUT_OF_RANGE);
}
} // namespace
} // namespace familytwo

// ---- Family three ----------------------------------------------------------------------------------

namespace familythree {
namespace {

using namespace zttest::familythree;
using zttest::Subject;

// The calibration list must be loaded first. 4000 is listed and leads to three common writes
// ending with the amplitude 0.5 x 1000 / 25 = 20. 4100 is not listed, so only the amplitude is
// written, and the call is false with status 4.
TEST_P(FamilyThreeNoiseJitterRows, AmplitudeInUnitIntervalsMakesBothWrites) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Start(id);
        s.active->lineRate = 25.0;
        // Loads the calibration list that the frequency checks below are made against.
        ASSERT_TRUE(s->InitializeJitterCalibrations(false));
        // Listed: the frequency (its stored picoseconds converted again), then the amplitude; true.
        Sim().ClearLog();
        EXPECT_TRUE(s->SetPMAmplitudeUI(0, 4000.0, 0.5, true));
        ASSERT_EQ(CommonWrites().size(), 3u);
        EXPECT_EQ(CommonWrites().back(), (std::vector<int>{PmAmplitude, 20}));
        // Not listed: the frequency is refused (4), the amplitude still written; false with the 4.
        Sim().ClearLog();
        EXPECT_FALSE(s->SetPMAmplitudeUI(0, 4100.0, 0.5, true));
        // The refused frequency sends nothing; the amplitude write is the only one.
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{PmAmplitude, 20}}));
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        // A line rate of 0: refused before any write.
        s.active->lineRate = 0.0;
        Sim().ClearLog();
        EXPECT_FALSE(s->SetPMAmplitudeUI(0, 4000.0, 0.5, true));
        // A zero line rate is refused with status 4 before any write, as the empty log shows.
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        EXPECT_TRUE(Sim().Log().empty());
    }
}

// The three setters without status 1 on entry leave the status; the others set it.
TEST_P(FamilyThreeNoiseJitterRows, EntryStatusPerOperation) {
    // Each row gives the status a successful call must leave. kEarlier for the noise pattern and
    // noise burst means they must not touch it. kStatusFailed (1) for the rest means they set it
    // on entry.
    const ModelId id = GetParam()->id;
    struct Row {
        const char* name;
        std::function<bool(IBert&)> call;
        int32_t status;
    };
    const Row rows[] = {
        {"noise pattern", [](IBert& d) { ZT::BertAcquisitionManager::PatternConfig p; p.patternType = PRBS31; return d.SetNoiseTxPattern(1, p, true); },
         kEarlier},
        {"noise burst", [](IBert& d) { double o = 0; return d.SetNoiseBurstRate(1, 100.0, o, true); }, kEarlier},
        {"PM amplitude", [](IBert& d) { return d.SetPMamplitude(5, true); }, kStatusFailed},
        {"FM shift", [](IBert& d) { return d.SetFMShift(5, true); }, kStatusFailed},
        {"PM RJ enable", [](IBert& d) { return d.EnablePMRJ(1, true); }, kStatusFailed},
        {"noise line rate", [](IBert& d) { double r = 25.0; return d.SetNoiseLinerate(&r, true); }, kStatusFailed},
    };
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + " " + row.name);
            Subject s = Start(id);
            // AlderXEN's RJ enable retunes for the pending rate.
            s.active->lineRate = s.pending->lineRate = 25.0;
            // Every row must succeed, so the status checked is the one a success leaves.
            EXPECT_TRUE(row.call(*s.device));
            EXPECT_EQ(*s.errorStatus, row.status);
        }
    }
}

// One instance per model in kModels, each named by RowName.
INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeNoiseJitterRows, ::testing::ValuesIn(zttest::RowsOf(kModels)),
                         zttest::RowName<const zttest::Model*>);

} // namespace
} // namespace familythree
