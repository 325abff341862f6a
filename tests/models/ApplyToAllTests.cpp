// One transmitter or receiver setting applied to every channel, every model: the steps each
// model takes per channel, their order, flags and pauses, what ends the call, and the amplitude
// clamp.

#include "core/Pacing.h"
#include "models/ModelView.h"
#include "models/classes/TableModel.h"
#include "sim/SimCalibrationStore.h"
#include "sim/SimFamilyThree.h"
#include "tests/models/ChannelFixtures.h"
#include "tests/support/ApplyToAllRecording.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/ViewedModelFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Family one.
namespace family_one {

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
    // Picks this model's row in the shared table, which supplies both the display name and, in
    // Make, the board and channel count used for the simulated profile.
    ModelId id;
    // Factory that wraps the model class in a Recording, so every setter call the apply-to-all
    // loop makes is logged as a word in the given trace.
    std::unique_ptr<IBert> (*make)(ztconnection*, CallTrace&);
    const char* Name() const { return zttest::FamilyOne(id).name; }
};

// Instantiated once per model class in kModels; the object records into the fixture's trace, which
// it holds by reference.
template <typename Model>
std::unique_ptr<IBert> MakeRecording(ztconnection* connection, CallTrace& trace) {
    return std::make_unique<Recording<Model>>(connection, trace);
}

// ModelNamed indexes this array by the numeric ModelId, so the rows must stay in enum order; an
// inserted or reordered row would make ModelNamed return a different model than asked for.
const RecordingModel kModels[] = {
    {ModelId::AlderB, MakeRecording<AlderB>},   {ModelId::AlderD, MakeRecording<AlderD>},
    {ModelId::AlderE, MakeRecording<AlderE>},   {ModelId::AlderEN, MakeRecording<AlderEN>},
    {ModelId::BirchB, MakeRecording<BirchB>},   {ModelId::MapleD, MakeRecording<MapleD>},
    {ModelId::MapleE, MakeRecording<MapleE>},
};

// Direct array lookup with no bounds check; an id outside the first seven enum values reads past
// kModels.
const RecordingModel& ModelNamed(ModelId id) { return kModels[static_cast<int>(id)]; }

// A channel's plan as words with '#' for the channel; "name#!~200,~200" names the pauses that
// precede the failure of that call.
struct PlanRow {
    // Model whose plan the row describes; several models appear twice, once per amplitude kind.
    ModelId model;
    // Chooses TxRecord(true), which switches the amplitude step from "amp" to "adv"; receiver rows
    // leave it false.
    bool advanced;
    // Space-separated words; '#' becomes the channel number, and a word without '#' such as "~200"
    // is a pause, not a call, so CheckPlan never fails it.
    const char* channel;
};

// For AlderB plain, channel 1 expands to "tx1 amp1 err1 en1 ~200 user1"; failing amp1 expects
// channel 0 complete, then "tx1 amp1 ~200". BirchB advanced moves err to the end and gives user
// and err no pause, MapleE advanced pauses 400 instead of 200, and only AlderEN adds the noise
// steps.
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

// Receiver plans have no pauses except MapleE's, which skips rxen, pauses 100 after each failing
// call and 100 at each channel's end; AlderB and BirchB add a fourth ctle step.
const PlanRow kRxRows[] = {
    {ModelId::AlderB, false, "rxp# rxen# dsp# ctle#"}, {ModelId::AlderD, false, "rxp# rxen# dsp#"},
    {ModelId::AlderE, false, "rxp# rxen# dsp#"},       {ModelId::AlderEN, false, "rxp# rxen# dsp#"},
    {ModelId::BirchB, false, "rxp# rxen# dsp# ctle#"}, {ModelId::MapleD, false, "rxp# rxen# dsp#"},
    {ModelId::MapleE, false, "rxp#!~100 dsp#!~100 ~100"},
};

// Every optional step is switched on (user pattern, error insertion, noise with a user pattern) so
// the plans show all of them; mode 2, index 3 and limit 5 are distinct so a swapped field is
// caught, and 400 lies under Make's 1000 maximum but over the 300 the clamp test sets.
ConfigurationSettingForAllTXIbert TxRecord(bool advanced) {
    ConfigurationSettingForAllTXIbert s;
    s.patternType = USERDEFINED;
    s.invert = true;
    s.txEnable = true;
    s.errorInsertionOn = true;
    s.errorInsertionMode = 2;
    s.errorInsertionIndex = 3;
    s.errorInsertionLimit = 5;
    s.noiseEnable = true;
    s.noisePatternType = USERDEFINED;
    s.useAdvancedAmplitude = advanced;
    s.amplitude = 400;
    return s;
}

class ApplyToAllTest : public zttest::ModelTest {
protected:
    // Overrides numberOfChannels after construction, so the loop length is the test's choice and
    // not the board's; the 1000 maximum on every channel keeps TxRecord's 400 from being clamped
    // unless a test lowers it.
    std::unique_ptr<IBert> Make(const RecordingModel& model, int channels) {
        const zttest::FamilyOneModel& row = zttest::FamilyOne(model.id);
        Sim().SetProfile(BoardProfile(row.board, row.channels));
        auto object = model.make(Connection(), trace_);
        ModelView view(*object, model.id);
        view.self->numberOfChannels = channels;
        for (int c = 0; c < kMaxChannels; ++c) view.self->activeConfig.amplitudeRange[c].maximum = 1000;
        return object;
    }
    // The apply flag is always true here; the tests that check how the flag is passed on call the
    // object directly.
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
        // Label added to every expectation message so a failure names the model and record kind.
        const std::string name = std::string(model.Name()) + (rx ? " rx" : row.advanced ? " advanced" : "");
        std::vector<std::string> complete;
        // The expected trace of a clean run: the plan expanded for channels 0, 1 and 2 in order.
        for (int c = 0; c < 3; ++c) {
            for (const PlanWord& w : Expand(row.channel, c)) complete.push_back(w.word);
        }
        // Clears words and any failing call left by the previous row, since trace_ persists across
        // rows and across tests' loops.
        trace_.words.clear();
        trace_.failCall.clear();
        auto object = Make(model, 3);
        // applyMismatches stays 0 because the caller's true reaches every call that takes the
        // flag.
        EXPECT_TRUE(Run(*object, rx, row.advanced)) << name;
        EXPECT_EQ(trace_.Text(), Join(complete)) << name;
        EXPECT_EQ(trace_.applyMismatches, 0) << name;

        // Prefix every failure case starts with, since channel 0 always runs to completion first.
        std::vector<std::string> channelZero;
        for (const PlanWord& w : Expand(row.channel, 0)) channelZero.push_back(w.word);
        const std::vector<PlanWord> channelOne = Expand(row.channel, 1);
        for (size_t i = 0; i < channelOne.size(); ++i) {
            // Pauses cannot be made to fail, so only call words become failure cases.
            if (!channelOne[i].call) continue;
            // For the AlderB plain row and i = 1 this yields channel 0's six words, then "tx1
            // amp1", then the "~200" from amp's "!~200".
            std::vector<std::string> expected = channelZero;
            for (size_t j = 0; j <= i; ++j) expected.push_back(channelOne[j].word);
            if (!channelOne[i].onFailure.empty()) expected.push_back(channelOne[i].onFailure);
            trace_.words.clear();
            // The Recording fails exactly the call whose word matches, so naming "amp1" fails
            // channel 1's amplitude call and nothing else.
            trace_.failCall = channelOne[i].word;
            // The same object serves every failure case; each Run restarts from channel 0, which
            // shows the loop keeps no progress between calls.
            EXPECT_FALSE(Run(*object, rx, row.advanced)) << name << " failing " << trace_.failCall;
            EXPECT_EQ(trace_.Text(), Join(expected)) << name << " failing " << trace_.failCall;
            // The status is 7 whichever step fails, so the loop reports the failing call's status
            // and does not replace it with one of its own.
            EXPECT_EQ(object->GetErrorStatus(), 7) << name << " failing " << trace_.failCall;
        }
    }

    // Shared by the fixture and every object Make builds; tests clear the fields they check
    // because nothing resets it between objects.
    CallTrace trace_;
};

TEST_F(ApplyToAllTest, TransmitterPlansByModelAndRecord) {
    for (const PlanRow& row : kTxRows) CheckPlan(row, false);
}

TEST_F(ApplyToAllTest, ReceiverPlansByModel) {
    for (const PlanRow& row : kRxRows) CheckPlan(row, true);
}

TEST_F(ApplyToAllTest, RecordFieldsChooseTheSteps) {
    // AlderEN is used because its plan includes the noise steps, so one object shows every
    // field-driven choice.
    auto object = Make(ModelNamed(ModelId::AlderEN), 1);
    ConfigurationSettingForAllTXIbert s = TxRecord(false);
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, true));
    // The error record takes the index and the limit by name.
    EXPECT_EQ(trace_.error.mode, 2);
    EXPECT_EQ(trace_.error.index, 3);
    EXPECT_EQ(trace_.error.limit, 5);
    // Turning the user pattern, error insertion and noise off should drop the user step, replace
    // err with stop and turn the four noise words into a single noise-.
    s.patternType = PRBS31;
    s.errorInsertionOn = false;
    s.noiseEnable = false;
    trace_.words.clear();
    // Reset because the next run counts mismatches and the first run's count must not carry over.
    trace_.applyMismatches = 0;
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, false));
    // Compared with the first run's "tx0 amp0 err0 en0 ~200 noise+0 level0 npat0 burst0 user0",
    // only the steps tied to the changed fields differ.
    EXPECT_EQ(trace_.Text(), "tx0 amp0 stop0 en0 ~200 noise-0");
    EXPECT_EQ(trace_.applyMismatches, 4) << "every call with the flag got the caller's false";
    // Noise back on but with PRBS7: noise+, level and npat return while burst does not, so burst
    // follows a user-defined noise pattern only.
    s.noiseEnable = true;
    s.noisePatternType = PRBS7;
    trace_.words.clear();
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, true));
    EXPECT_EQ(trace_.Text(), "tx0 amp0 stop0 en0 ~200 noise+0 level0 npat0");
}

TEST_F(ApplyToAllTest, LaterModelsClampTheAmplitudeToTheChannelsMaximum) {
    for (const RecordingModel& model : kModels) {
        // Make resets every maximum to 1000, so each model starts from the same ranges before the
        // two lowered ones.
        auto object = Make(model, 2);
        ModelView view(*object, model.id);
        // Channel 0's maximum drops below the record's 400 and channel 1's stays above it, so only
        // channel 0 can show a clamp.
        view.self->activeConfig.amplitudeRange[0].maximum = 300;
        view.self->activeConfig.amplitudeRange[1].maximum = 500;
        // trace_ keeps the previous model's amplitudes, so it is cleared before each run.
        trace_.amplitudes.clear();
        ConfigurationSettingForAllTXIbert s = TxRecord(false);
        ASSERT_TRUE(object->ApplyToAllTxChannels(s, false)) << model.Name();
        const bool clamps = model.id != ModelId::AlderB && model.id != ModelId::AlderD && model.id != ModelId::AlderE;
        // Clamping models send 300 then 400; AlderB, AlderD and AlderE send 400 on both channels,
        // ignoring the lowered maximum.
        EXPECT_EQ(trace_.amplitudes, (std::vector<int>{clamps ? 300 : 400, 400})) << model.Name();
    }
}

TEST_F(ApplyToAllTest, ComputedAmplitudeIsTheLastChannels) {
    const RecordingModel& model = ModelNamed(ModelId::MapleD);
    // Three channels, so the amplitude stored in the record has channels 0 and 1 written before
    // it.
    auto object = Make(model, 3);
    // The checksum covers the channels the object reads.
    ztsim::SimCalibrationStore store(Sim(), 3, 0, 2);
    store.FillAll();
    // Set so the stored amplitudeResult can be checked against the model's own CalculateAmplitude
    // below.
    trace_.realAmplitude = true;
    ConfigurationSettingForAllTXIbert s = TxRecord(true);
    s.advancedAmplitude.mainTap = 600;
    s.advancedAmplitude.scalingLevel = 100;
    s.advancedAmplitude.innerLevel = 1000;
    s.advancedAmplitude.outterLevel = 2000;
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, false));
    // Mode 0 passed as a cast integer; the same mode is used for both channels so only the channel
    // number differs.
    const int lastChannel = object->CalculateAmplitude(s.advancedAmplitude, 2, static_cast<IBERT_CALIBRATION_MODES>(0));
    EXPECT_EQ(s.amplitudeResult, lastChannel);
    // Channels 1 and 2 give different values, so equality with channel 2 shows each channel
    // overwrites the result and the last one stays.
    EXPECT_NE(lastChannel, object->CalculateAmplitude(s.advancedAmplitude, 1, static_cast<IBERT_CALIBRATION_MODES>(0)));

    // Outside the 3-tap mode the record's amplitude stays as the host left it.
    ModelView(*object, model.id).self->activeConfig.tapsMode = _7TAPS;
    // A value no calculation yields, so any write to amplitudeResult in the second run would show.
    s.amplitudeResult = -5;
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, false));
    EXPECT_EQ(s.amplitudeResult, -5);
}

TEST_F(ApplyToAllTest, NoChannelsMeansNothingToDo) {
    for (const RecordingModel& model : kModels) {
        auto object = Make(model, 0);
        // Cleared after Make, so the log check below covers only the two Run calls.
        Sim().ClearLog();
        trace_.words.clear();
        for (bool rx : {false, true}) {
            // Both directions answer true with zero channels, so an empty loop counts as success.
            EXPECT_TRUE(Run(*object, rx, false)) << model.Name();
        }
        EXPECT_TRUE(trace_.words.empty()) << model.Name();
        // No register traffic at all: the zero-channel case reaches the instrument neither through
        // a setter nor directly.
        EXPECT_TRUE(Sim().Log().empty()) << model.Name();
    }
}

// The real channel setters against the simulated instrument: inversion allowed on channels 0 and
// 1 only stops the call at channel 2's pattern step, after one more settling pause.
TEST_F(ApplyToAllTest, InversionRefusedOnTheThirdChannelEndToEnd) {
    const zttest::FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderE);
    ztsim::Profile profile = BoardProfile(model.board, model.channels);
    // Set so the pattern step cannot be the one that refuses PRBS31; only the inversion limit can
    // stop the call.
    profile.capabilityWords[20] = 0xFFFFF; // every pattern type
    profile.capabilityWords[22] = 0x3;     // inversion on channels 0 and 1
    Sim().SetProfile(profile);
    ztsim::SimCalibrationStore(Sim(), model.channels, 1, 3).FillAll();
    // The table's factory builds the real model, not a Recording, so the trace holds only the
    // pauses and no setter words.
    auto object = model.make(Connection());
    ConfigurationSettingForAllTXIbert s;
    s.patternType = PRBS31;
    s.invert = true;
    s.txEnable = true;
    s.amplitude = 500;
    Sim().ClearLog();
    trace_.words.clear();
    EXPECT_FALSE(object->ApplyToAllTxChannels(s, false));
    // Status 8, not the 7 the recording tests see, comes from the real refusal on channel 2.
    EXPECT_EQ(object->GetErrorStatus(), 8);
    EXPECT_EQ(trace_.Text(), "~200 ~200 ~200"); // after channels 0 and 1, then before giving up
    // One list per channel, indexed by access.channel; four lists, so a per-channel access on
    // channel 4 or above would index past the array.
    std::vector<int> written[4];
    // Only per-channel writes are kept; reads and board-wide writes don't say which channel a step
    // reached.
    for (const auto& access : Accesses()) {
        if (access.write && access.perChannel) written[access.channel].push_back(access.registerNumber);
    }
    for (int c : {0, 1}) {
        // Each of these registers must have been written on both completed channels, showing that
        // every step ran there.
        for (int reg : {0x206, 0x20A, 0x200, 0x201, 0x202, 0x207, 0x400, 0x22B, 0x205}) {
            EXPECT_NE(std::find(written[c].begin(), written[c].end(), reg), written[c].end())
                << "channel " << c << " register " << std::hex << reg;
        }
    }
    // Channel 2 has no per-channel write at all, so the refusal happens before its first register
    // write; channel 3 is never reached.
    EXPECT_TRUE(written[2].empty());
    EXPECT_TRUE(written[3].empty());
}

} // namespace family_one

// Family two.
namespace family_two {

using namespace ZT::BertAcquisitionManager;
using zttest::CallTrace;
using zttest::Expand;
using zttest::Join;
using zttest::PlanWord;
using zttest::Recording;

// Same wrapper as family one's, kept separate because MakeFor needs it inside this namespace.
template <typename Model>
std::unique_ptr<IBert> MakeRecording(ztconnection* connection, CallTrace& trace) {
    return std::make_unique<Recording<Model>>(connection, trace);
}

// VisitModelClass turns the runtime id into a type tag, so rows name their model by id and no
// per-model factory table is needed.
std::unique_ptr<IBert> MakeFor(ModelId id, ztconnection* connection, CallTrace& trace) {
    return zttest::VisitModelClass(id, [&](auto tag) {
        return MakeRecording<typename decltype(tag)::type>(connection, trace);
    });
}

// A channel's words ('^' handed true; '>' a failure that waits for the channel's end; '?' a
// failure that is ignored; "!~200,~100" the pauses before a failure ends the call), the words
// after the last of three channels, and those after a failed channel.
struct PlanRow {
    // Read through FamilyTwo(model), which supplies the board and channel count and the name used
    // in messages.
    ModelId model;
    // Chooses ApplyToAllRxChannels with a default record instead of the transmitter record.
    bool rx;
    bool advanced;
    // Expanded per channel like family one's plans, with the extra outcome marks the comment above
    // lists.
    const char* channel;
    // Words appended after all three channels, written with fixed channel numbers and no '#';
    // empty for most rows.
    const char* closing;
    // Appended after a failing channel in place of closing, for failures whose outcome is not '?'.
    const char* failedClosing;
};

// Shared by HazelEL and MapleELN: most calls are handed true whatever the caller passes, tx runs a
// second time before the noise steps, failures before the settle pause are followed by two pauses,
// and a user failure lets the channel finish its last pause before the call ends.
const char* const kForced =
    "tx#^!~200,~100 amp#^!~200,~100 err#^!~200,~100 en#!~200,~100 ~200 tx#^!~100 noise+#^!~100 level#^!~100 "
    "npat#^!~100 burst#^!~100 user#^> ~100";
// The advanced variant: adv is not handed true and the second tx call is absent.
const char* const kForcedAdvanced =
    "tx#^!~200,~100 adv#!~200,~100 err#^!~200,~100 en#!~200,~100 ~200 noise+#^!~100 level#^!~100 npat#^!~100 "
    "burst#^!~100 user#^> ~100";

// SpruceFX has no en inside the channel and enables all channels in the closing words; HazelEL and
// AlderXF receivers ignore failures and close with a 1000 pause and a re-application.
const PlanRow kRows[] = {
    {ModelId::BirchE, false, false, "tx#!~200 amp#!~200 err#!~200 en#!~200 ~200 noise+# level# npat# burst# user#", "",
     ""},
    {ModelId::BirchE, false, true, "tx#!~200 adv#!~200 err#!~200 en#!~200 ~200 noise+# level# npat# burst# user#", "",
     ""},
    {ModelId::Cedar, false, false, "tx#!~200 amp#!~200 err#!~200 en#!~200 ~200 user#", "", ""},
    {ModelId::Cedar, false, true, "tx#!~200 adv#!~200 en#!~200 ~200 user#", "", ""},
    {ModelId::HazelEL, false, false, kForced, "", ""},
    {ModelId::HazelEL, false, true, kForcedAdvanced, "", ""},
    {ModelId::MapleELN, false, false, kForced, "", ""},
    {ModelId::MapleELN, false, true, kForcedAdvanced, "", ""},
    {ModelId::SpruceFX, false, false,
     "tx#^!~100 amp#^!~100 err#^!~100 tx#^!~100 noise+#^!~100 level#^!~100 npat#^!~100 burst#^!~100 user#^> ~100",
     "en0 ~300 en1 ~300 en2 ~300", ""},
    {ModelId::SpruceFX, false, true,
     "tx#^!~100 adv#!~100 err#^!~100 noise+#^!~100 level#^!~100 npat#^!~100 burst#^!~100 user#^> ~100",
     "en0 ~300 en1 ~300 en2 ~300", ""},
    // AlderXF's double-length pattern is written by the model itself (see below).
    {ModelId::AlderXF, false, false, "tx#!~200 amp#!~200 err#!~200 en#!~200 ~200 noise+# level# npat# burst#", "", ""},
    {ModelId::BirchE, true, false, "rxp# rxen# dsp#", "", ""},
    {ModelId::Cedar, true, false, "rxp# rxen# vga#", "", ""},
    {ModelId::HazelEL, true, false, "rxp#? ctle#? ~100", "~1000 reapply0", "~1000"},
    {ModelId::MapleELN, true, false, "rxp#!~100 dsp#^!~100 ctle#> ~100", "", ""},
    {ModelId::SpruceFX, true, false, "rxp#> ~100", "", ""},
    // Without the apply flag AlderXF sets no receiver pattern.
    {ModelId::AlderXF, true, false, "ctle#? ~100", "~1000 reapply0", "~1000"},
};

// Amplitude 1500 exceeds the 1000 maximum Make sets, so the clamp test expects 1000; insertion
// index, limit and invert stay at their defaults.
ConfigurationSettingForAllTXIbert TxRecord(bool advanced) {
    ConfigurationSettingForAllTXIbert s;
    s.patternType = USERDEFINED;
    s.txEnable = true;
    s.errorInsertionOn = true;
    s.errorInsertionMode = 2;
    s.noiseEnable = true;
    s.noisePatternType = USERDEFINED;
    s.useAdvancedAmplitude = advanced;
    s.amplitude = 1500;
    return s;
}

class FamilyTwoApplyToAll : public zttest::ModelTest {
protected:
    // vgaWord lands in capability word 61; all ones by default, while the Cedar test passes a
    // single bit to choose where VGA steps begin.
    std::unique_ptr<IBert> Make(ModelId id, int channels, uint64_t vgaWord = ~uint64_t{0}) {
        const zttest::FamilyOneModel& row = zttest::FamilyTwo(id);
        ztsim::Profile profile = BoardProfile(row.board, row.channels);
        profile.capabilityWords[61] = vgaWord;
        Sim().SetProfile(profile);
        // With markApply a call handed true gets '^' in its word; expectedApply false matches
        // Run's default flag, and recordReApply lets the receiver re-application show as
        // "reapply0".
        trace_.markApply = true;
        trace_.expectedApply = false; // the calls without a flag of their own
        trace_.recordReApply = true;
        auto object = MakeFor(id, Connection(), trace_);
        ModelView view(*object, id);
        view.self->numberOfChannels = channels;
        for (int c = 0; c < kMaxChannels; ++c) view.self->activeConfig.amplitudeRange[c].maximum = 1000;
        return object;
    }
    // Unlike family one's Run it clears words and amplitudes itself, so each failure case starts
    // from an empty trace.
    bool Run(IBert& object, bool rx, bool advanced, bool apply = false) {
        trace_.words.clear();
        trace_.amplitudes.clear();
        if (rx) {
            ConfigurationSettingForAllRXIbert s;
            return object.ApplyToAllRxChannels(s, apply);
        }
        ConfigurationSettingForAllTXIbert s = TxRecord(advanced);
        return object.ApplyToAllTxChannels(s, apply);
    }
    static std::string Name(const PlanRow& row) {
        return std::string(zttest::FamilyTwo(row.model).name) + (row.rx ? " rx" : row.advanced ? " advanced" : "");
    }
    // Expands with channel 0; closing words carry their channel numbers already, so the
    // substitution doesn't matter for them.
    static std::vector<std::string> Words(const char* text) {
        std::vector<std::string> words;
        for (const PlanWord& w : Expand(text, 0)) words.push_back(w.word);
        return words;
    }

    CallTrace trace_;
};

// Every call of a row's plan failed in turn on channel 1 of three.
TEST_F(FamilyTwoApplyToAll, PlansByModelAndOutcomeRule) {
    for (const PlanRow& row : kRows) {
        const std::string name = Name(row);
        std::vector<std::string> complete;
        for (int c = 0; c < 3; ++c) {
            for (const PlanWord& w : Expand(row.channel, c)) complete.push_back(w.word);
        }
        for (const std::string& w : Words(row.closing)) complete.push_back(w);
        trace_.failCall.clear();
        auto object = Make(row.model, 3);
        EXPECT_TRUE(Run(*object, row.rx, row.advanced)) << name;
        EXPECT_EQ(trace_.Text(), Join(complete)) << name;

        std::vector<std::string> channelZero;
        for (const PlanWord& w : Expand(row.channel, 0)) channelZero.push_back(w.word);
        const std::vector<PlanWord> channelOne = Expand(row.channel, 1);
        for (size_t i = 0; i < channelOne.size(); ++i) {
            if (!channelOne[i].call) continue;
            // A word met twice in a channel fails at its first call only.
            bool again = false;
            // In kForced, tx1^ appears twice; failing "tx1^" hits the first call, so the second
            // occurrence is skipped and not tested as a separate case.
            for (size_t j = 0; j < i; ++j) again = again || channelOne[j].word == channelOne[i].word;
            if (again) continue;
            trace_.failCall = channelOne[i].word;
            const std::string where = name + " failing " + trace_.failCall;
            const bool ok = Run(*object, row.rx, row.advanced);
            // An ignored failure leaves the whole run unchanged: true, and the same trace as the
            // clean run.
            if (channelOne[i].outcome == '?') {
                EXPECT_TRUE(ok) << where;
                EXPECT_EQ(trace_.Text(), Join(complete)) << where;
                continue;
            }
            std::vector<std::string> expected = channelZero;
            // With '>', channel 1 runs to its last word before the call ends; failing "user1^" in
            // kForced expects all of channel 1 through its final "~100", and channel 2 never
            // starts.
            const size_t last = channelOne[i].outcome == '>' ? channelOne.size() - 1 : i;
            for (size_t j = 0; j <= last; ++j) expected.push_back(channelOne[j].word);
            if (!channelOne[i].onFailure.empty()) expected.push_back(channelOne[i].onFailure);
            // For the rows tested here failedClosing adds nothing, so a failed channel skips the
            // closing words such as SpruceFX's deferred enables.
            for (const std::string& w : Words(row.failedClosing)) expected.push_back(w);
            EXPECT_FALSE(ok) << where;
            EXPECT_EQ(trace_.Text(), Join(expected)) << where;
            // The status 7 comes from the failing call, as in family one.
            EXPECT_EQ(object->GetErrorStatus(), 7) << where;
        }
    }
}

TEST_F(FamilyTwoApplyToAll, AmplitudeClampAndZeroChannels) {
    // Two channels at the default 1000 maximum, so TxRecord's 1500 is sent as 1000 on each.
    auto object = Make(ModelId::MapleELN, 2);
    ASSERT_TRUE(Run(*object, false, false));
    EXPECT_EQ(trace_.amplitudes, (std::vector<int>{1000, 1000}));
    for (const zttest::FamilyOneModel& model : zttest::FamilyTwoModels()) {
        auto none = Make(model.id, 0);
        Sim().ClearLog();
        EXPECT_TRUE(Run(*none, false, false)) << model.name;
        // A transmitter run with no channels makes no call and no pause in any model.
        EXPECT_EQ(trace_.Text(), "") << model.name;
        // HazelEL and AlderXF still close their receivers: a strobe or an empty request, then the
        // re-application.
        const bool closes = model.id == ModelId::HazelEL || model.id == ModelId::AlderXF;
        EXPECT_TRUE(Run(*none, true, false)) << model.name;
        EXPECT_EQ(trace_.Text(), closes ? "~1000 reapply0" : "") << model.name;
        // The 0x1500 count separates the two closing receivers: one write for HazelEL, none for
        // AlderXF.
        EXPECT_EQ(Sim().CountWrites(0x1500), model.id == ModelId::HazelEL ? 1 : 0) << model.name << trace_.Text();
    }
}

TEST_F(FamilyTwoApplyToAll, SpruceFXChannelsFollowTheLineMode) {
    struct Case {
        const char* name;
        uint16_t lineMode;
        bool readFails;
        int first, end;
    };
    // The low byte of the word at 0x142A selects channels 8 to 15; a set high byte alone, or a
    // read that fails, gives channels 0 to 7.
    const Case cases[] = {{"line mode set", 0x0001, false, 8, 16},
                          {"only the high byte", 0x0100, false, 0, 8},
                          {"read fails", 0x0001, true, 0, 8}};
    for (const Case& c : cases) {
        auto object = Make(ModelId::SpruceFX, 8);
        Sim().SetWord(0x142A, c.lineMode);
        // NoReplyAt makes the line-mode read fail, and that failure is treated like a clear mode,
        // not as an error of the call.
        if (c.readFails) NoReplyAt(0x142A);
        ConfigurationSettingForAllTXIbert s = TxRecord(false);
        s.noiseEnable = false;
        s.patternType = PRBS31;
        trace_.words.clear();
        ASSERT_TRUE(object->ApplyToAllTxChannels(s, false)) << c.name;
        std::vector<std::string> expected;
        for (int ch = c.first; ch < c.end; ++ch) {
            // Each channel gets tx, amp, err, tx and noise- handed true, then a 100 pause;
            // errorInsertionOn stays true from TxRecord, which is why err appears.
            for (const char* w : {"tx", "amp", "err", "tx", "noise-"}) expected.push_back(w + std::to_string(ch) + "^");
            expected.push_back("~100");
        }
        // Enables come only after every channel's setup, each followed by a 300 pause.
        for (int ch = c.first; ch < c.end; ++ch) {
            expected.push_back("en" + std::to_string(ch));
            expected.push_back("~300");
        }
        EXPECT_EQ(trace_.Text(), Join(expected)) << c.name;
    }
    // The enables stop at the first refusal, after its pause.
    auto object = Make(ModelId::SpruceFX, 3);
    // Zero selects channels 0 to 2, so all three enables are candidates.
    Sim().SetWord(0x142A, 0);
    trace_.failCall = "en1";
    ASSERT_FALSE(Run(*object, false, false)) << trace_.Text();
    // en1's failure still gets its 300 pause, and en2 is never called.
    EXPECT_NE(trace_.Text().find("en0 ~300 en1 ~300"), std::string::npos);
    EXPECT_EQ(trace_.Text().find("en2"), std::string::npos);
}

// Cedar sets the VGA gain from the first channel its word names, and on every channel after it.
TEST_F(FamilyTwoApplyToAll, CedarVgaFromTheFirstNamedChannelOn) {
    // Bit 2 is the lowest set bit, so channels 0 and 1 get no vga step and channels 2 to 7 each
    // get one.
    auto object = Make(ModelId::Cedar, 8, 0b0100);
    ASSERT_TRUE(Run(*object, true, false));
    std::vector<std::string> expected;
    for (int c = 0; c < 8; ++c) {
        expected.push_back("rxp" + std::to_string(c));
        expected.push_back("rxen" + std::to_string(c));
        if (c >= 2) expected.push_back("vga" + std::to_string(c));
    }
    EXPECT_EQ(trace_.Text(), Join(expected));
}

// The receivers' DSP register written directly: HazelEL makes it active, AlderXF leaves the active
// copy; a refused write ends the loop after the channel, pauses 1 s, and neither strobes nor
// re-applies. AlderXF with the apply flag sets the pattern, handed true, and strobes.
TEST_F(FamilyTwoApplyToAll, ReceiverDspRegisterAndClose) {
    for (ModelId id : {ModelId::HazelEL, ModelId::AlderXF}) {
        const std::string name = zttest::FamilyTwo(id).name;
        auto object = Make(id, 2);
        ModelView view(*object, id);
        ConfigurationSettingForAllRXIbert s;
        // A value other than the default 0, so the register and both copies show whether it was
        // written.
        s.dspMode = static_cast<IBERT_DSPMODE>(9);
        trace_.words.clear();
        ASSERT_TRUE(object->ApplyToAllRxChannels(s, true)) << name;
        // Channel 1's register holds 9, so the loop reached the last of the two channels.
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x21B, 1)), 9) << name;
        EXPECT_EQ(view.self->pendingConfig.dspMode[1], 9) << name;
        EXPECT_EQ(view.self->activeConfig.dspMode[1], id == ModelId::HazelEL ? 9 : 0) << name;
        // One 0x1500 write per run, not one per channel.
        EXPECT_EQ(Sim().CountWrites(0x1500), 1) << name;
        if (id == ModelId::AlderXF) {
            // With the flag true, AlderXF's rxp is handed true and each channel ends with a 100
            // pause.
            EXPECT_EQ(trace_.Text(), "rxp0^ ctle0 ~100 rxp1^ ctle1 ~100 ~1000 reapply0") << name;
        }

        Sim().ClearLog();
        // Refuses channel 0's DSP write, so the loop stops before channel 1.
        NoReplyAt(ztsim::ChannelRegisterAddress(0x21B, 0));
        trace_.words.clear();
        EXPECT_FALSE(object->ApplyToAllRxChannels(s, false)) << name;
        // Without the flag HazelEL still sets rxp0 while AlderXF skips it; both end with the 1 s
        // pause and no reapply.
        const std::string expected = id == ModelId::HazelEL ? "rxp0 ctle0 ~100 ~1000" : "ctle0 ~100 ~1000";
        EXPECT_EQ(trace_.Text(), expected) << name;
        EXPECT_EQ(Sim().CountWrites(0x1500), 0) << name;
    }
}

// AlderXF's user pattern is the double-length one, written by the model with the generator code.
TEST_F(FamilyTwoApplyToAll, AlderXFWritesTheDoublePattern) {
    auto object = Make(ModelId::AlderXF, 2);
    ConfigurationSettingForAllTXIbert s = TxRecord(false);
    s.userDoublePattern.firstByte = 0x5A;
    s.userDoublePattern.secondByte = 0x3C;
    ASSERT_TRUE(object->ApplyToAllTxChannels(s, false));
    // Both bytes reach the last channel's pattern registers, and register 0x206 there holds 8.
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x24C, 1)), 0x5A);
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x24D, 1)), 0x3C);
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x206, 1)), 8);
    // A refused pattern write ends the call with false.
    NoReplyAt(ztsim::ChannelRegisterAddress(0x24C, 0));
    EXPECT_FALSE(object->ApplyToAllTxChannels(s, false));
}

// Runs through the exported C functions on instance_, which OpenInitialised sets up for each model
// in turn.
class FamilyTwoApplyToAllExports : public zttest::InstanceTest {};

// Through the exported functions with the models' own setters, noise steps included: every
// channel's registers are written and both calls answer success.
TEST_F(FamilyTwoApplyToAllExports, RealSettersReachEveryChannel) {
    for (const zttest::FamilyOneModel& model : zttest::FamilyTwoModels()) {
        SCOPED_TRACE(model.name);
        ztsim::Profile profile;
        profile.boardId = model.board;
        profile.channelCount = model.channels;
        // These capability words get every bit set, and the same words for every model.
        profile.capabilityWords[20] = profile.capabilityWords[21] = ~uint64_t{0};
        profile.capabilityWords[22] = profile.capabilityWords[25] = ~uint64_t{0};
        profile.capabilityWords[13] = ~uint64_t{0};
        profile.capabilityWords[26] = ~uint64_t{0};
        profile.capabilityWords[38] = ~uint64_t{0};
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(profile));
        // The exported records are value-initialised, so only the fields set below differ from
        // zero.
        ConfigurationSettingForAllTX tx{};
        tx.patternType = 8;
        tx.txEnable = true;
        tx.useAdvancedAmplitude = true;
        ConfigurationSettingForAllRX rx{};
        rx.patternType = 8;
        EXPECT_EQ(ztbertmgr_ApplyToAllTxChannels(instance_, &tx, false), BERTMGR_SUCCESS);
        EXPECT_EQ(ztbertmgr_ApplyToAllRxChannels(instance_, &rx, true), BERTMGR_SUCCESS);
        const int last = model.channels - 1;
        // The last channel is checked because the loop writes channels in order, so values there
        // show every earlier channel was passed.
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x206, last)), 5);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x209, last)), 5);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x205, last)), 1);
        // Closed inside the loop so the next model opens a fresh instance with its own profile.
        ztbertmgr_closeConnection(instance_);
    }
}

} // namespace family_two

// Family three.
namespace family_three {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

using namespace zttest::family_three_channels;

// ---- Apply to all ------------------------------------------------------------------------------------

std::unique_ptr<IBert> MakeRecording(ModelId id, ztconnection* connection, zttest::CallTrace& trace) {
    // The lambda's return type is fixed to the base pointer so every model branch of the visit
    // returns the same type.
    return zttest::VisitModelClass(id, [&](auto tag) -> std::unique_ptr<IBert> {
        return std::make_unique<zttest::Recording<typename decltype(tag)::type>>(connection, trace);
    });
}

// Two channels, the caller's flag false: each call's word ('^' handed true) and the pauses.
TEST_F(FamilyThreeChannels, ApplyToAllOrderPausesAndExits) {
    struct Case {
        ModelId model;
        bool rx;
        bool advanced;
        std::string failCall;
        bool result;
        const char* trace;
    };
    // Maple hands tx, amp and stop true, not en; after a 200 pause it calls tx again and noise-,
    // then pauses 100.
    const char* const mapleTx = "tx0^ amp0^ stop0^ en0 ~200 tx0^ noise-0^ ~100 tx1^ amp1^ stop1^ en1 ~200 tx1^ noise-1^ ~100";
    // Failing amp1^ appends both of Maple's pauses, "~200 ~100"; failing dsp1 leaves the trace as
    // in a clean run but returns false; Alder ends with no pause after a failing noise- and never
    // pauses on receivers.
    const Case cases[] = {
        {kMaple, false, false, "", true, mapleTx},
        {kMaple, false, true, "", true,
         "tx0^ adv0 stop0^ en0 ~200 noise-0^ ~100 tx1^ adv1 stop1^ en1 ~200 noise-1^ ~100"},
        {kMaple, false, false, "amp1^", false, "tx0^ amp0^ stop0^ en0 ~200 tx0^ noise-0^ ~100 tx1^ amp1^ ~200 ~100"},
        {kMaple, false, false, "noise-0^", false, "tx0^ amp0^ stop0^ en0 ~200 tx0^ noise-0^ ~100"},
        {kAlder, false, false, "", true, "tx0 amp0 stop0 en0 ~200 noise-0 tx1 amp1 stop1 en1 ~200 noise-1"},
        {kAlder, false, false, "en0", false, "tx0 amp0 stop0 en0 ~200"},
        {kAlder, false, false, "noise-0", false, "tx0 amp0 stop0 en0 ~200 noise-0"},
        {kMaple, true, false, "", true, "rxp0 rxen0 dsp0 ~100 rxp1 rxen1 dsp1 ~100"},
        {kMaple, true, false, "rxen0", false, "rxp0 rxen0 ~100"},
        {kMaple, true, false, "dsp1", false, "rxp0 rxen0 dsp0 ~100 rxp1 rxen1 dsp1 ~100"},
        {kAlder, true, false, "", true, "rxp0 rxen0 dsp0 rxp1 rxen1 dsp1"},
        {kAlder, true, false, "rxp1", false, "rxp0 rxen0 dsp0 rxp1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << (c.rx ? " rx" : " tx") << " failing "
                                          << c.failCall);
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(c.model);
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board));
        zttest::CallTrace trace;
        trace.markApply = true;
        trace.expectedApply = false;
        trace.failCall = c.failCall;
        auto object = MakeRecording(c.model, Connection(), trace);
        ModelView view(*object, c.model);
        // Two channels regardless of the profile's count, so every trace covers exactly channels 0
        // and 1.
        view.self->numberOfChannels = 2;
        bool ok = false;
        if (c.rx) {
            ConfigurationSettingForAllRXIbert rx;
            ok = object->ApplyToAllRxChannels(rx, false);
        } else {
            ConfigurationSettingForAllTXIbert tx;
            tx.patternType = PRBS31;
            tx.useAdvancedAmplitude = c.advanced;
            // Nothing here raises the amplitude maxima as the other fixtures do, and every
            // amplitude sent is expected to be 0.
            tx.amplitude = 900;
            ok = object->ApplyToAllTxChannels(tx, false);
        }
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(trace.Text(), c.trace);
        if (!c.rx && !c.advanced) {
            // Clamped to the channel's active maximum.
            for (int a : trace.amplitudes) EXPECT_EQ(a, 0);
        }
    }
    // No channel: true without a call.
    for (ModelId id : {kMaple, kAlder}) {
        zttest::CallTrace trace;
        auto object = MakeRecording(id, Connection(), trace);
        // Zero channels with the trace's default flags; true is passed to both calls and still no
        // word may appear.
        ModelView(*object, id).self->numberOfChannels = 0;
        ConfigurationSettingForAllRXIbert rx;
        ConfigurationSettingForAllTXIbert tx;
        EXPECT_TRUE(object->ApplyToAllRxChannels(rx, true));
        EXPECT_TRUE(object->ApplyToAllTxChannels(tx, true));
        EXPECT_EQ(trace.Text(), "");
    }
}

} // namespace family_three

} // namespace
