// Apply-to-all on the newer models: each model's per-channel calls, the flag each gets, the pauses,
// what a failure of each kind of step leaves, the channels visited and the closing steps. The
// per-channel setters are recording overrides; the caller's flag is false, so a call handed true
// shows as "name<c>^".

#include "tests/support/ApplyToAllRecording.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::CallTrace;
using zttest::Expand;
using zttest::Join;
using zttest::PlanWord;
using zttest::Recording;

template <typename Model>
std::unique_ptr<IBert> MakeRecording(ztconnection* connection, CallTrace& trace) {
    return std::make_unique<Recording<Model>>(connection, trace);
}

std::unique_ptr<IBert> MakeFor(ModelId id, ztconnection* connection, CallTrace& trace) {
    return zttest::VisitModelClass(id, [&](auto tag) {
        return MakeRecording<typename decltype(tag)::type>(connection, trace);
    });
}

// A channel's words ('^' handed true; '>' a failure that waits for the channel's end; '?' a
// failure that is ignored; "!~200,~100" the pauses before a failure ends the call), the words
// after the last of three channels, and those after a failed channel.
struct PlanRow {
    ModelId model;
    bool rx;
    bool advanced;
    const char* channel;
    const char* closing;
    const char* failedClosing;
};

const char* const kForced =
    "tx#^!~200,~100 amp#^!~200,~100 err#^!~200,~100 en#!~200,~100 ~200 tx#^!~100 noise+#^!~100 level#^!~100 "
    "npat#^!~100 burst#^!~100 user#^> ~100";
const char* const kForcedAdvanced =
    "tx#^!~200,~100 adv#!~200,~100 err#^!~200,~100 en#!~200,~100 ~200 noise+#^!~100 level#^!~100 npat#^!~100 "
    "burst#^!~100 user#^> ~100";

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
    std::unique_ptr<IBert> Make(ModelId id, int channels, uint64_t vgaWord = ~uint64_t{0}) {
        const zttest::FamilyOneModel& row = zttest::FamilyTwo(id);
        ztsim::Profile profile = BoardProfile(row.board, row.channels);
        profile.capabilityWords[61] = vgaWord;
        Sim().SetProfile(profile);
        trace_.markApply = true;
        trace_.expectedApply = false; // the calls without a flag of their own
        trace_.recordReApply = true;
        auto object = MakeFor(id, Connection(), trace_);
        ModelView view(*object, id);
        view.self->numberOfChannels = channels;
        for (int c = 0; c < kMaxChannels; ++c) view.self->activeConfig.amplitudeRange[c].maximum = 1000;
        return object;
    }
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
            for (size_t j = 0; j < i; ++j) again = again || channelOne[j].word == channelOne[i].word;
            if (again) continue;
            trace_.failCall = channelOne[i].word;
            const std::string where = name + " failing " + trace_.failCall;
            const bool ok = Run(*object, row.rx, row.advanced);
            if (channelOne[i].outcome == '?') {
                EXPECT_TRUE(ok) << where;
                EXPECT_EQ(trace_.Text(), Join(complete)) << where;
                continue;
            }
            std::vector<std::string> expected = channelZero;
            const size_t last = channelOne[i].outcome == '>' ? channelOne.size() - 1 : i;
            for (size_t j = 0; j <= last; ++j) expected.push_back(channelOne[j].word);
            if (!channelOne[i].onFailure.empty()) expected.push_back(channelOne[i].onFailure);
            for (const std::string& w : Words(row.failedClosing)) expected.push_back(w);
            EXPECT_FALSE(ok) << where;
            EXPECT_EQ(trace_.Text(), Join(expected)) << where;
            EXPECT_EQ(object->GetErrorStatus(), 7) << where;
        }
    }
}

TEST_F(FamilyTwoApplyToAll, AmplitudeClampAndZeroChannels) {
    auto object = Make(ModelId::MapleELN, 2);
    ASSERT_TRUE(Run(*object, false, false));
    EXPECT_EQ(trace_.amplitudes, (std::vector<int>{1000, 1000}));
    for (const zttest::FamilyOneModel& model : zttest::FamilyTwoModels()) {
        auto none = Make(model.id, 0);
        Sim().ClearLog();
        EXPECT_TRUE(Run(*none, false, false)) << model.name;
        EXPECT_EQ(trace_.Text(), "") << model.name;
        // HazelEL and AlderXF still close their receivers: a strobe or an empty request, then the
        // re-application.
        const bool closes = model.id == ModelId::HazelEL || model.id == ModelId::AlderXF;
        EXPECT_TRUE(Run(*none, true, false)) << model.name;
        EXPECT_EQ(trace_.Text(), closes ? "~1000 reapply0" : "") << model.name;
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
    const Case cases[] = {{"line mode set", 0x0001, false, 8, 16},
                          {"only the high byte", 0x0100, false, 0, 8},
                          {"read fails", 0x0001, true, 0, 8}};
    for (const Case& c : cases) {
        auto object = Make(ModelId::SpruceFX, 8);
        Sim().SetWord(0x142A, c.lineMode);
        if (c.readFails) NoReplyAt(0x142A);
        ConfigurationSettingForAllTXIbert s = TxRecord(false);
        s.noiseEnable = false;
        s.patternType = PRBS31;
        trace_.words.clear();
        ASSERT_TRUE(object->ApplyToAllTxChannels(s, false)) << c.name;
        std::vector<std::string> expected;
        for (int ch = c.first; ch < c.end; ++ch) {
            for (const char* w : {"tx", "amp", "err", "tx", "noise-"}) expected.push_back(w + std::to_string(ch) + "^");
            expected.push_back("~100");
        }
        for (int ch = c.first; ch < c.end; ++ch) {
            expected.push_back("en" + std::to_string(ch));
            expected.push_back("~300");
        }
        EXPECT_EQ(trace_.Text(), Join(expected)) << c.name;
    }
    // The enables stop at the first refusal, after its pause.
    auto object = Make(ModelId::SpruceFX, 3);
    Sim().SetWord(0x142A, 0);
    trace_.failCall = "en1";
    ASSERT_FALSE(Run(*object, false, false)) << trace_.Text();
    EXPECT_NE(trace_.Text().find("en0 ~300 en1 ~300"), std::string::npos);
    EXPECT_EQ(trace_.Text().find("en2"), std::string::npos);
}

// Cedar sets the VGA gain from the first channel its word names, and on every channel after it.
TEST_F(FamilyTwoApplyToAll, CedarVgaFromTheFirstNamedChannelOn) {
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
        s.dspMode = static_cast<IBERT_DSPMODE>(9);
        trace_.words.clear();
        ASSERT_TRUE(object->ApplyToAllRxChannels(s, true)) << name;
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x21B, 1)), 9) << name;
        EXPECT_EQ(view.self->pendingConfig.dspMode[1], 9) << name;
        EXPECT_EQ(view.self->activeConfig.dspMode[1], id == ModelId::HazelEL ? 9 : 0) << name;
        EXPECT_EQ(Sim().CountWrites(0x1500), 1) << name;
        if (id == ModelId::AlderXF) {
            EXPECT_EQ(trace_.Text(), "rxp0^ ctle0 ~100 rxp1^ ctle1 ~100 ~1000 reapply0") << name;
        }

        Sim().ClearLog();
        NoReplyAt(ztsim::ChannelRegisterAddress(0x21B, 0));
        trace_.words.clear();
        EXPECT_FALSE(object->ApplyToAllRxChannels(s, false)) << name;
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
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x24C, 1)), 0x5A);
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x24D, 1)), 0x3C);
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x206, 1)), 8);
    // A refused pattern write ends the call with false.
    NoReplyAt(ztsim::ChannelRegisterAddress(0x24C, 0));
    EXPECT_FALSE(object->ApplyToAllTxChannels(s, false));
}

} // namespace

namespace {

class FamilyTwoApplyToAllExports : public zttest::InstanceTest {};

// Through the exported functions with the models' own setters, noise steps included: every
// channel's registers are written and both calls answer success.
TEST_F(FamilyTwoApplyToAllExports, RealSettersReachEveryChannel) {
    for (const zttest::FamilyOneModel& model : zttest::FamilyTwoModels()) {
        SCOPED_TRACE(model.name);
        ztsim::Profile profile;
        profile.boardId = model.board;
        profile.channelCount = model.channels;
        profile.capabilityWords[20] = profile.capabilityWords[21] = ~uint64_t{0};
        profile.capabilityWords[22] = profile.capabilityWords[25] = ~uint64_t{0};
        profile.capabilityWords[13] = ~uint64_t{0};
        profile.capabilityWords[26] = ~uint64_t{0};
        profile.capabilityWords[38] = ~uint64_t{0};
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(profile));
        ConfigurationSettingForAllTX tx{};
        tx.patternType = 8;
        tx.txEnable = true;
        tx.useAdvancedAmplitude = true;
        ConfigurationSettingForAllRX rx{};
        rx.patternType = 8;
        EXPECT_EQ(ztbertmgr_ApplyToAllTxChannels(instance_, &tx, false), BERTMGR_SUCCESS);
        EXPECT_EQ(ztbertmgr_ApplyToAllRxChannels(instance_, &rx, true), BERTMGR_SUCCESS);
        const int last = model.channels - 1;
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x206, last)), 5);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x209, last)), 5);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x205, last)), 1);
        ztbertmgr_closeConnection(instance_);
    }
}

} // namespace
