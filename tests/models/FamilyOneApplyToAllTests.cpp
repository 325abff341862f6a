// Apply-to-all on every family-one model: the order of the per-channel calls and pauses of each
// model's plan, what a failure at each step leaves behind, the amplitude clamp and the computed
// amplitude. The per-channel setters are replaced by recording overrides, which also shows that
// the plans call them through the virtual table.

#include "core/Pacing.h"
#include "sim/SimCalibrationStore.h"
#include "tests/support/ApplyToAllRecording.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/ModelFixture.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using ZT::BertAcquisitionManager::ErrorStruct;
using ZT::BertAcquisitionManager::PatternConfig;
using zttest::CallTrace;
using zttest::Expand;
using zttest::Join;
using zttest::PlanWord;
using zttest::Recording;

// A recording class per model; board and name come from the shared model table.
struct RecordingModel {
    // Also the index into kModels used by ModelNamed, so the table entries must stay in the same
    // order as the ModelId values.
    ModelId id;
    // Builds the recording wrapper for the model and hands it the shared trace, so every
    // per-channel call the object makes is logged into the test's own CallTrace.
    std::unique_ptr<IBert> (*make)(ztconnection*, CallTrace&);
    const char* Name() const { return zttest::FamilyOne(id).name; }
};

// One instantiation per model class, which lets kModels hold plain function pointers instead of
// lambdas or a class hierarchy.
template <typename Model>
std::unique_ptr<IBert> MakeRecording(ztconnection* connection, CallTrace& trace) {
    return std::make_unique<Recording<Model>>(connection, trace);
}

// Seven entries, listed in ModelId order starting at AlderB, because ModelNamed indexes this array
// by the enum's integer value.
const RecordingModel kModels[] = {
    {ModelId::AlderB, MakeRecording<AlderB>},   {ModelId::AlderD, MakeRecording<AlderD>},
    {ModelId::AlderE, MakeRecording<AlderE>},   {ModelId::AlderEN, MakeRecording<AlderEN>},
    {ModelId::BirchB, MakeRecording<BirchB>},   {ModelId::MapleD, MakeRecording<MapleD>},
    {ModelId::MapleE, MakeRecording<MapleE>},
};

// Works only for ids whose integer value is below seven and whose position in kModels matches that
// value.
const RecordingModel& ModelNamed(ModelId id) { return kModels[static_cast<int>(id)]; }

// A channel's plan as words with '#' for the channel; "name#!~200,~200" names the pauses that
// precede the failure of that call.
struct PlanRow {
    ModelId model;
    // Selects useAdvancedAmplitude in the transmitter record, which swaps the amp step for the adv
    // step; every receiver row leaves it false.
    bool advanced;
    // Expand replaces '#' with the channel number and splits each word into the call and the
    // pauses after '!'. A word without '!' leaves no pause behind when it fails, and a bare "~200"
    // is a pause taken on every run.
    const char* channel;
};

// AlderEN adds the noise steps, and the BirchB non-advanced plan takes two pauses on each failure
// and one after user. BirchB advanced moves err after user and takes no pause when it fails, and
// MapleE advanced uses 400 in place of 200.
const PlanRow kTxRows[] = {
    {ModelId::AlderB, false, "tx#!~200 amp#!~200 err#!~200 en#!~200 ~200 user#"},
    {ModelId::AlderB, true, "tx#!~200 adv#!~200 err#!~200 en#!~200 ~200 user#"},
    {ModelId::AlderD, false, "tx#!~200 amp#!~200 err#!~200 en#!~200 ~200 user#"},
    {ModelId::AlderE, true, "tx#!~200 adv#!~200 err#!~200 en#!~200 ~200 user#"},
    {ModelId::AlderEN, false, "tx#!~200 amp#!~200 err#!~200 en#!~200 ~200 noise+# level# npat# burst# user#"},
    {ModelId::AlderEN, true, "tx#!~200 adv#!~200 err#!~200 en#!~200 ~200 noise+# level# npat# burst# user#"},
    {ModelId::BirchB, false, "tx#!~200,~200 amp#!~200,~200 err#!~200,~200 en#!~200,~200 ~200 user#!~200 ~200"},
    {ModelId::BirchB, true, "tx#!~200 adv#!~200 en#!~200 ~200 user# err#"},
    {ModelId::MapleD, true, "tx#!~200 adv#!~200 err#!~200 en#!~200 ~200 user#"},
    {ModelId::MapleE, false, "tx#!~200 amp#!~200 err#!~200 en#!~200 ~200 user#"},
    {ModelId::MapleE, true, "tx#!~400 adv#!~400 err#!~400 en#!~400 ~400 user#"},
};

// Only AlderB and BirchB have a ctle step. MapleE is the only receiver plan with pauses, and it
// has no rxen step.
const PlanRow kRxRows[] = {
    {ModelId::AlderB, false, "rxp# rxen# dsp# ctle#"}, {ModelId::AlderD, false, "rxp# rxen# dsp#"},
    {ModelId::AlderE, false, "rxp# rxen# dsp#"},       {ModelId::AlderEN, false, "rxp# rxen# dsp#"},
    {ModelId::BirchB, false, "rxp# rxen# dsp# ctle#"}, {ModelId::MapleD, false, "rxp# rxen# dsp#"},
    {ModelId::MapleE, false, "rxp#!~100 dsp#!~100 ~100"},
};

// Turns on every field that adds a step: a user-defined pattern gives user, error insertion gives
// err, and noise with a user-defined noise pattern gives the AlderEN noise, level, npat and burst
// steps.
ConfigurationSettingForAllTXIbert TxRecord(bool advanced) {
    ConfigurationSettingForAllTXIbert s;
    s.patternType = USERDEFINED;
    s.invert = true;
    s.txEnable = true;
    s.errorInsertionOn = true;
    // The mode, index and limit get three different values so RecordFieldsChooseTheSteps can tell
    // which field reached which member of the error record.
    s.errorInsertionMode = 2;
    s.errorInsertionIndex = 3;
    s.errorInsertionLimit = 5;
    s.noiseEnable = true;
    s.noisePatternType = USERDEFINED;
    s.useAdvancedAmplitude = advanced;
    // Stays below the maximum of 1000 that Make sets, so the clamp never changes it in the plan
    // tests. The clamp test lowers the maxima to 300 and 500 instead.
    s.amplitude = 400;
    return s;
}

class ApplyToAllTest : public zttest::ModelTest {
protected:
    // Overrides numberOfChannels after construction so a plan can run on fewer channels than the
    // board has, down to zero. Raising every channel's amplitude maximum to 1000 keeps the
    // clamping models from altering amplitude 400.
    std::unique_ptr<IBert> Make(const RecordingModel& model, int channels) {
        const zttest::FamilyOneModel& row = zttest::FamilyOne(model.id);
        Sim().SetProfile(BoardProfile(row.board, row.channels));
        auto object = model.make(Connection(), trace_);
        ModelView view(*object, model.id);
        view.self->numberOfChannels = channels;
        for (int c = 0; c < kMaxChannels; ++c) view.self->activeConfig.amplitudeRange[c].maximum = 1000;
        return object;
    }
    // Receiver runs use a default-constructed record. Both directions pass true as the second
    // argument, which RecordFieldsChooseTheSteps shows is handed on to the per-channel calls.
    bool Run(IBert& object, bool rx, bool advanced) {
        if (rx) {
            ConfigurationSettingForAllRXIbert s;
            return object.ApplyToAllRxChannels(s, true);
        }
        ConfigurationSettingForAllTXIbert s = TxRecord(advanced);
        return object.ApplyToAllTxChannels(s, true);
    }
    // Every call of a row's plan, failed in turn on channel 1 of three: channel 0 complete, channel
    // 1 up to the failing call and its pauses, channel 2 untouched, the failing call's status kept.
    void CheckPlan(const PlanRow& row, bool rx) {
        const RecordingModel& model = ModelNamed(row.model);
        // Labels each failure message with the model and whether it is a receiver or advanced run,
        // because one test body covers many rows.
        const std::string name = std::string(model.Name()) + (rx ? " rx" : row.advanced ? " advanced" : "");
        std::vector<std::string> complete;
        for (int c = 0; c < 3; ++c) {
            for (const PlanWord& w : Expand(row.channel, c)) complete.push_back(w.word);
        }
        // trace_ lives as long as the test and collects entries from every row, so the words and
        // the failing call must be reset before each new object is made.
        trace_.words.clear();
        trace_.failCall.clear();
        auto object = Make(model, 3);
        EXPECT_TRUE(Run(*object, rx, row.advanced)) << name;
        // The successful run must produce exactly channels 0, 1 and 2 of the plan in order, with
        // every unconditional pause and no pause that belongs to a failure.
        EXPECT_EQ(trace_.Text(), Join(complete)) << name;
        EXPECT_EQ(trace_.applyMismatches, 0) << name;

        std::vector<std::string> channelZero;
        for (const PlanWord& w : Expand(row.channel, 0)) channelZero.push_back(w.word);
        // The same object is reused for every failure below, so each run also checks that a failed
        // run leaves nothing that changes the next one.
        const std::vector<PlanWord> channelOne = Expand(row.channel, 1);
        for (size_t i = 0; i < channelOne.size(); ++i) {
            // Pauses cannot be made to fail, so only call words get a failing run.
            if (!channelOne[i].call) continue;
            std::vector<std::string> expected = channelZero;
            // For example, failing amp1 in "tx#!~200 amp#!~200 ..." expects all of channel 0, then
            // tx1 and amp1, then the single ~200 after amp's '!', and nothing of err1 or channel
            // 2.
            for (size_t j = 0; j <= i; ++j) expected.push_back(channelOne[j].word);
            if (!channelOne[i].onFailure.empty()) expected.push_back(channelOne[i].onFailure);
            trace_.words.clear();
            trace_.failCall = channelOne[i].word;
            EXPECT_FALSE(Run(*object, rx, row.advanced)) << name << " failing " << trace_.failCall;
            EXPECT_EQ(trace_.Text(), Join(expected)) << name << " failing " << trace_.failCall;
            // Every failing step leaves status 7 on the object, whichever call failed.
            EXPECT_EQ(object->GetErrorStatus(), 7) << name << " failing " << trace_.failCall;
        }
    }

    // Shared by every recording object made through Make, and outlives them, since the objects are
    // locals inside the tests.
    CallTrace trace_;
};

TEST_F(ApplyToAllTest, TransmitterPlansByModelAndRecord) {
    for (const PlanRow& row : kTxRows) CheckPlan(row, false);
}

TEST_F(ApplyToAllTest, ReceiverPlansByModel) {
    for (const PlanRow& row : kRxRows) CheckPlan(row, true);
}

TEST_F(ApplyToAllTest, RecordFieldsChooseTheSteps) {
    // A single channel keeps the expected traces short; AlderEN is used because it is the one plan
    // with noise steps.
    auto object = Make(ModelNamed(ModelId::AlderEN), 1);
    ConfigurationSettingForAllTXIbert s = TxRecord(false);
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, true));
    // The error record takes the index and the limit by name.
    EXPECT_EQ(trace_.error.mode, 2);
    EXPECT_EQ(trace_.error.index, 3);
    EXPECT_EQ(trace_.error.limit, 5);
    // A PRBS31 pattern drops the user step, turning error insertion off replaces err with stop,
    // and disabling noise leaves only noise-, without level, npat or burst.
    s.patternType = PRBS31;
    s.errorInsertionOn = false;
    s.noiseEnable = false;
    trace_.words.clear();
    trace_.applyMismatches = 0;
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, false));
    EXPECT_EQ(trace_.Text(), "tx0 amp0 stop0 en0 ~200 noise-0");
    // Five calls are recorded but the count is four, so noise-0 is not among the calls counted
    // here.
    EXPECT_EQ(trace_.applyMismatches, 4) << "every call with the flag got the caller's false";
    s.noiseEnable = true;
    // With noise on and a non-user-defined noise pattern, noise+, level and npat run but burst
    // does not, so burst depends on the noise pattern being user-defined.
    s.noisePatternType = PRBS7;
    trace_.words.clear();
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, true));
    EXPECT_EQ(trace_.Text(), "tx0 amp0 stop0 en0 ~200 noise+0 level0 npat0");
}

TEST_F(ApplyToAllTest, LaterModelsClampTheAmplitudeToTheChannelsMaximum) {
    for (const RecordingModel& model : kModels) {
        // Two channels with maxima 300 and 500 and amplitude 400: a clamping model sends 300 on
        // channel 0 and 400 on channel 1, and the others send 400 on both.
        auto object = Make(model, 2);
        ModelView view(*object, model.id);
        view.self->activeConfig.amplitudeRange[0].maximum = 300;
        view.self->activeConfig.amplitudeRange[1].maximum = 500;
        trace_.amplitudes.clear();
        ConfigurationSettingForAllTXIbert s = TxRecord(false);
        ASSERT_TRUE(object->ApplyToAllTxChannels(s, false)) << model.Name();
        // Only AlderEN, BirchB, MapleD and MapleE clamp.
        const bool clamps = model.id != ModelId::AlderB && model.id != ModelId::AlderD && model.id != ModelId::AlderE;
        EXPECT_EQ(trace_.amplitudes, (std::vector<int>{clamps ? 300 : 400, 400})) << model.Name();
    }
}

TEST_F(ApplyToAllTest, ComputedAmplitudeIsTheLastChannels) {
    const RecordingModel& model = ModelNamed(ModelId::MapleD);
    // Three channels, so the record's amplitude can be compared against channel 2 and shown to
    // differ from channel 1.
    auto object = Make(model, 3);
    // The checksum covers the channels the object reads.
    ztsim::SimCalibrationStore store(Sim(), 3, 0, 2);
    store.FillAll();
    // Set so the recorded amplitude calls produce real computed amplitudes and not recorded
    // placeholders.
    trace_.realAmplitude = true;
    ConfigurationSettingForAllTXIbert s = TxRecord(true);
    s.advancedAmplitude.mainTap = 600;
    s.advancedAmplitude.scalingLevel = 100;
    s.advancedAmplitude.innerLevel = 1000;
    s.advancedAmplitude.outterLevel = 2000;
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, false));
    // Recomputes channel 2's amplitude with mode 0. The record is passed by reference and each
    // channel writes its result into it, so the last channel's value is the one that stays.
    const int lastChannel = object->CalculateAmplitude(s.advancedAmplitude, 2, static_cast<IBERT_CALIBRATION_MODES>(0));
    EXPECT_EQ(s.amplitudeResult, lastChannel);
    // The sample tables differ between channels, so this inequality shows the result really came
    // from channel 2 and not from an earlier channel.
    EXPECT_NE(lastChannel, object->CalculateAmplitude(s.advancedAmplitude, 1, static_cast<IBERT_CALIBRATION_MODES>(0)));

    // Outside the 3-tap mode the record's amplitude stays as the host left it.
    ModelView(*object, model.id).self->activeConfig.tapsMode = _7TAPS;
    // -5 is a sentinel: any write by the apply call would replace it.
    s.amplitudeResult = -5;
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, false));
    EXPECT_EQ(s.amplitudeResult, -5);
}

TEST_F(ApplyToAllTest, NoChannelsMeansNothingToDo) {
    for (const RecordingModel& model : kModels) {
        // Zero channels: both directions must return true without a single per-channel call or any
        // instrument traffic.
        auto object = Make(model, 0);
        // The log is cleared after construction so only traffic from the apply calls is checked.
        Sim().ClearLog();
        trace_.words.clear();
        for (bool rx : {false, true}) {
            EXPECT_TRUE(Run(*object, rx, false)) << model.Name();
        }
        EXPECT_TRUE(trace_.words.empty()) << model.Name();
        EXPECT_TRUE(Sim().Log().empty()) << model.Name();
    }
}

} // namespace

namespace {

// The real channel setters against the simulated instrument: inversion allowed on channels 0 and
// 1 only stops the call at channel 2's pattern step, after one more settling pause.
TEST_F(ApplyToAllTest, InversionRefusedOnTheThirdChannelEndToEnd) {
    // Uses the real model class, not a recording, so the per-channel setters talk to the
    // simulator.
    const zttest::FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderE);
    ztsim::Profile profile = BoardProfile(model.board, model.channels);
    profile.capabilityWords[20] = 0xFFFFF; // every pattern type
    profile.capabilityWords[22] = 0x3;     // inversion on channels 0 and 1
    Sim().SetProfile(profile);
    // Fills the calibration store so the amplitude step on channels 0 and 1 can succeed and the
    // run reaches channel 2.
    ztsim::SimCalibrationStore(Sim(), model.channels, 1, 3).FillAll();
    auto object = model.make(Connection());
    ConfigurationSettingForAllTXIbert s;
    s.patternType = PRBS31;
    s.invert = true;
    s.txEnable = true;
    s.amplitude = 500;
    Sim().ClearLog();
    trace_.words.clear();
    // Channel 2's pattern step refuses the inversion, so the whole call fails with status 8 after
    // channels 0 and 1 are fully configured.
    EXPECT_FALSE(object->ApplyToAllTxChannels(s, false));
    EXPECT_EQ(object->GetErrorStatus(), 8);
    EXPECT_EQ(trace_.Text(), "~200 ~200 ~200"); // after channels 0 and 1, then before giving up
    // Groups the per-channel register writes by channel. The four slots cover channels 0 to 3, and
    // any access must name a channel below four.
    std::vector<int> written[4];
    for (const auto& access : Accesses()) {
        if (access.write && access.perChannel) written[access.channel].push_back(access.registerNumber);
    }
    for (int c : {0, 1}) {
        // Each of these registers must appear among the writes to channels 0 and 1. Only presence
        // is checked, not order or count.
        for (int reg : {0x206, 0x20A, 0x200, 0x201, 0x202, 0x207, 0x400, 0x22B, 0x205}) {
            EXPECT_NE(std::find(written[c].begin(), written[c].end(), reg), written[c].end())
                << "channel " << c << " register " << std::hex << reg;
        }
    }
    // Channel 2 is refused before any of its registers is written, and channel 3 is never reached.
    EXPECT_TRUE(written[2].empty());
    EXPECT_TRUE(written[3].empty());
}

} // namespace
