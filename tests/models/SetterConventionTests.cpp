// The steps every model setter shares: the mode-register update, the capability words, the
// channel guard, and the end of a setter with its commit point, wait and re-application.

#include "models/SetterConvention.h"
#include "sim/SimFamilyThree.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

// An AlderB, AlderEN or MapleE whose virtual re-application is scripted and recorded.
template <typename Model>
class ScriptedReApply : public Model {
public:
    using Model::Model;
    // Records the mask and a snapshot of the commit flag at the moment of re-application, then
    // answers with `result`; `committed` must point at a flag before the first call, since it is
    // dereferenced unconditionally.
    bool ReApplyConfiguration(unsigned short mask) override {
        masks.push_back(mask);
        committedWhenReApplied.push_back(*committed);
        return result;
    }
    // The answer every re-application gives, so a row can make the re-application fail.
    bool result = true;
    // Points at the flag the setter's commit callback sets, letting each re-application record
    // whether the commit already happened.
    const bool* committed = nullptr;
    // One entry per re-application, in call order; `committedWhenReApplied` grows in step, so
    // index 0 of both describes the first call.
    std::vector<unsigned short> masks;
    std::vector<bool> committedWhenReApplied;
};

// Helpers exercised directly on an AlderB over a simulated board with profile 8120 and 4 channels,
// with its re-application recorded.
class SetterHelpers : public zttest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The board is restarted before the model is built, so the model's connection talks to
        // this profile.
        Restart(BoardProfile(8120, 4));
        model_ = std::make_unique<ScriptedReApply<AlderB>>(Connection());
        // Ties the model's commit snapshot to the fixture flag that each FinishSetter callback
        // sets.
        model_->committed = &committed_;
    }
    ModelView View() { return ModelView(*model_, ModelId::AlderB); }
    // Presets the word at 0x1402, the address these tests check as the mode register, straight in
    // simulator memory.
    void SetMode(uint16_t word) {
        Sim().WithMemory([&](ztsim::SimMemory& memory) { memory.SetWord(0x1402, word); });
    }
    uint16_t Mode() { return Sim().Word(0x1402); }

    std::unique_ptr<ScriptedReApply<AlderB>> model_;
    bool committed_ = false;
};

// Expects only the cleared bits to drop and the set bits to be added, with 0x0900 (bits 8 and 11)
// always ORed in, e.g. 0x0029 with NRZ cleared gives 0x0028 | 0x0900 = 0x0928.
TEST_F(SetterHelpers, ModeRegisterUpdateKeepsOtherBitsAndSetsBits8And11) {
    struct Row {
        const char* name;
        uint16_t before;
        uint16_t clear, set;
        uint16_t after;
    };
    // The AFE trim row shows the field is bits 6 and 7: 0x00C1 loses 0x00C0, gains 2 << shift =
    // 0x0080, giving 0x0081 | 0x0900 = 0x0981; the taps row shows kModeTaps is bit 9 (0xFFFF
    // becomes 0xFDFF).
    const Row rows[] = {
        {"NRZ on a cleared register", 0x0000, Reg::kModeNrz, Reg::kModeNrz, 0x0901},
        {"_3TAPS on an unset register", 0xFFFF, Reg::kModeTaps, 0, 0xFDFF},
        {"PAM4 keeps Gray coding and FEC", 0x0029, Reg::kModeNrz, 0, 0x0928},
        {"AFE trim option 2", 0x00C1, Reg::kModeAfeTrim, 2 << Reg::kModeAfeTrimShift, 0x0981},
    };
    // The log is cleared after each preset, so only the update's own traffic is counted.
    for (const Row& row : rows) {
        SetMode(row.before);
        Sim().ClearLog();
        // With the fourth argument false, the write carries the mode word alone; the true form
        // below adds more blocks.
        ASSERT_TRUE(UpdateModeRegister(View(), row.clear, row.set, false)) << row.name;
        EXPECT_EQ(Mode(), row.after) << row.name;
        const auto requests = Requests();
        // Exactly two requests: a two-byte read of 0x1402, then a write whose single block holds
        // the new word.
        ASSERT_EQ(requests.size(), 2u) << row.name;
        EXPECT_FALSE(requests[0].write);
        EXPECT_EQ(requests[0].blocks[0].address, 0x1402u);
        EXPECT_EQ(requests[0].blocks[0].length, 2);
        ASSERT_EQ(requests[1].blocks.size(), 1u) << row.name;
        EXPECT_EQ(requests[1].blocks[0].Value(), row.after) << row.name;
    }
}

// With the fourth argument true and one extra pair, the single write holds three blocks in order:
// the mode word (0x0008 | 0x0900 = 0x0908), 1 written to 0x1500, then the extra pair's value 2 at
// 0x1404.
TEST_F(SetterHelpers, ModeRegisterWordAndStrobeGoInOneConfigurationRequest) {
    SetMode(0x0000);
    Sim().ClearLog();
    ASSERT_TRUE(UpdateModeRegister(View(), Reg::kModeGrayCoding, Reg::kModeGrayCoding, true, {{Reg::kClockMode, 2}}));
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].mode, 0x10);
    const auto requests = Requests();
    ASSERT_EQ(requests[1].blocks.size(), 3u);
    EXPECT_EQ(requests[1].blocks[0].address, 0x1402u);
    EXPECT_EQ(requests[1].blocks[0].Value(), 0x0908);
    EXPECT_EQ(requests[1].blocks[1].address, 0x1500u);
    EXPECT_EQ(requests[1].blocks[1].Value(), 1);
    EXPECT_EQ(requests[1].blocks[2].address, 0x1404u);
    EXPECT_EQ(requests[1].blocks[2].Value(), 2);

    // A whole word written at once gets bits 8 and 11 the same way.
    Sim().ClearLog();
    // WriteModeRegister skips the read, so one request is logged: 0x0021 | 0x0900 = 0x0921 plus a
    // second block, with true as here.
    ASSERT_TRUE(WriteModeRegister(View(), 0x0021, true));
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Mode(), 0x0921);
    EXPECT_EQ(Requests()[0].blocks.size(), 2u);
}

// A fault on reading 0x1402 makes the update fail before any write: the fault fires once, every
// logged request is a read and the word keeps 0x1234.
TEST_F(SetterHelpers, FailedModeRegisterReadWritesNothing) {
    SetMode(0x1234);
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x1402;
    rule.onBlockDirection = ztsim::BlockDirection::Read;
    const int id = Sim().AddFault(rule);
    Sim().ClearLog();
    EXPECT_FALSE(UpdateModeRegister(View(), Reg::kModeNrz, Reg::kModeNrz, true));
    EXPECT_EQ(Sim().FaultFired(id), 1);
    for (const auto& request : Requests()) {
        EXPECT_FALSE(request.write);
    }
    EXPECT_EQ(Mode(), 0x1234);
}

// Length defaults to two bytes (0xA1B2); a length of 1 yields only the first byte, 0xA1; lengths 8
// and 0 are refused without sending anything.
TEST_F(SetterHelpers, ReadCommonWordReadsOneOrTwoBytesOnly) {
    Sim().WithMemory([](ztsim::SimMemory& memory) { memory.SetWord(0x138A, 0xA1B2); });
    uint16_t value = 0;
    ASSERT_TRUE(ReadCommonWord(View(), 0x138A, value));
    EXPECT_EQ(value, 0xA1B2);
    ASSERT_TRUE(ReadCommonWord(View(), 0x138A, value, 1));
    EXPECT_EQ(value, 0xA1);
    Sim().ClearLog();
    EXPECT_FALSE(ReadCommonWord(View(), 0x138A, value, 8));
    EXPECT_FALSE(ReadCommonWord(View(), 0x138A, value, 0));
    EXPECT_TRUE(Requests().empty());
}

// FinishSetter's outcome for each commit point: a failed send never commits or re-applies; without
// apply it commits with no re-application; AfterSend commits on the send alone; AfterReApply
// commits only on success; BeforeReApply commits first and keeps it even when re-application
// fails.
TEST_F(SetterHelpers, EachCommitPointCopiesWhenItShould) {
    struct Row {
        const char* name;
        CommitPoint when;
        bool apply, sent, reApplies;
        bool result, committed;
        int reApplications;
        bool committedBeforeReApply;
    };
    // The fields are, in order: commit point, apply, sent, re-application answer, expected result,
    // expected commit, re-application count, and whether the commit preceded the re-application.
    const Row rows[] = {
        {"without apply", CommitPoint::AfterReApply, false, true, false, true, true, 0, false},
        {"send failed", CommitPoint::AfterReApply, true, false, true, false, false, 0, false},
        {"after send, re-apply never runs", CommitPoint::AfterSend, true, true, false, true, true, 0, false},
        {"after send, send failed", CommitPoint::AfterSend, false, false, true, false, false, 0, false},
        {"after re-apply, it succeeds", CommitPoint::AfterReApply, true, true, true, true, true, 1, false},
        {"after re-apply, it fails", CommitPoint::AfterReApply, true, true, false, false, false, 1, false},
        {"before re-apply, it succeeds", CommitPoint::BeforeReApply, true, true, true, true, true, 1, true},
        {"before re-apply, it fails", CommitPoint::BeforeReApply, true, true, false, false, true, 1, true},
        {"before re-apply, send failed", CommitPoint::BeforeReApply, true, false, true, false, false, 0, false},
    };
    // The flag, the scripted answer and both records are reset per row, since the model and
    // fixture are shared across rows.
    for (const Row& row : rows) {
        committed_ = false;
        model_->result = row.reApplies;
        model_->masks.clear();
        model_->committedWhenReApplied.clear();
        // The callback only flips the fixture flag, so `committed_` shows whether FinishSetter
        // reached the commit.
        const bool result = FinishSetter(View(), row.sent, row.apply, row.when, [&] { committed_ = true; });
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(committed_, row.committed) << row.name;
        ASSERT_EQ(model_->masks.size(), static_cast<size_t>(row.reApplications)) << row.name;
        if (row.reApplications > 0) {
            // Every re-application FinishSetter triggers uses the full mask 0xFFFF.
            EXPECT_EQ(model_->masks[0], 0xFFFF) << row.name;
            EXPECT_EQ(model_->committedWhenReApplied[0], row.committedBeforeReApply) << row.name;
        }
    }
}

// ReApplyNow picks the mask per model: AlderEN passes 0xFFFE while its active shallow loopback is
// on and 0xFFFF otherwise; an explicit mask overrides the choice.
TEST_F(SetterHelpers, ReApplyRouteOfEachModel) {
    bool committed = false;
    // AlderEN leaves the generator patterns alone while its active shallow loopback is on.
    ScriptedReApply<AlderEN> alderEN(Connection());
    alderEN.committed = &committed;
    ModelView en(alderEN, ModelId::AlderEN);
    EXPECT_TRUE(ReApplyNow(en));
    en.self->activeConfig.shallowLoopback = true;
    EXPECT_TRUE(ReApplyNow(en));
    // Even with the loopback still on, the explicit 0xFFFF goes through unchanged, giving the
    // third recorded mask.
    EXPECT_TRUE(ReApplyNow(en, 0xFFFF));
    EXPECT_EQ(alderEN.masks, (std::vector<unsigned short>{0xFFFF, 0xFFFE, 0xFFFF}));

    // The loopback means nothing to the other models' route.
    ModelView b = View();
    // AlderB with the same loopback flag still re-applies with 0xFFFF.
    b.self->activeConfig.shallowLoopback = true;
    EXPECT_TRUE(ReApplyNow(b));
    EXPECT_EQ(model_->masks, (std::vector<unsigned short>{0xFFFF}));

    // MapleE's own form runs instead of its (refusing) virtual one.
    ScriptedReApply<MapleE> mapleE(Connection());
    mapleE.committed = &committed;
    // Only the routing is checked here; the return value is ignored.
    ReApplyNow(ModelView(mapleE, ModelId::MapleE));
    EXPECT_TRUE(mapleE.masks.empty());
}

// Capability words are read once on first use and then tested from the cached copy: the bit index
// acts as its low six bits (67 tests bit 3, -1 tests bit 63), while words -1, 64 and 65 are
// refused.
TEST_F(SetterHelpers, CapabilityWordsAreFetchedOnceAndTestedBitByBit) {
    ztsim::Profile profile = BoardProfile(8120, 4);
    // Word 26 carries only bit 0.
    profile.capabilityWords[26] = 1;
    profile.capabilityWords[31] = 0x8000000000000008ull; // bits 3 and 63
    Sim().SetProfile(profile);
    AlderB model(Connection());
    ModelView m(model, ModelId::AlderB);
    struct Row {
        int word;
        int64_t bit;
        bool present;
    };
    const Row rows[] = {{26, 0, true}, {26, 1, false}, {31, 3, true}, {31, 67, true}, {31, -1, true},
                        {31, 62, false}, {65, 0, false}, {-1, 0, false}, {64, 0, false}};
    Sim().ClearLog();
    for (const Row& row : rows) {
        // Status is preset to Failed each row: a present bit leaves it, and an absent bit
        // overwrites it with NotSupported.
        m.self->errorStatus = kStatusFailed;
        EXPECT_EQ(RequireOption(m, row.word, row.bit), row.present) << row.word << "/" << row.bit;
        EXPECT_EQ(m.self->errorStatus, row.present ? kStatusFailed : kStatusNotSupported) << row.word << "/" << row.bit;
    }
    // Across all nine rows only one access touches 0x1200, proving the fetch happened once.
    int capabilityReads = 0;
    for (const auto& access : Accesses()) {
        capabilityReads += access.address == 0x1200 ? 1 : 0;
    }
    EXPECT_EQ(capabilityReads, 1);
}

// A failed read of 0x1200 refuses with NotSupported and is not cached: the next call reads again,
// finds bit 0 of word 26 and leaves the status alone.
TEST_F(SetterHelpers, UnreadableCapabilityWordsRefuseWithStatus8AndAreRetried) {
    ztsim::Profile profile = BoardProfile(8120, 4);
    profile.capabilityWords[26] = 1;
    Sim().SetProfile(profile);
    AlderB model(Connection());
    ModelView m(model, ModelId::AlderB);
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x1200;
    // No count is set on this rule; it fires once here and does not block the second call's read.
    const int id = Sim().AddFault(rule);
    EXPECT_FALSE(RequireOption(m, 26, 0));
    EXPECT_EQ(m.self->errorStatus, kStatusNotSupported);
    EXPECT_EQ(Sim().FaultFired(id), 1);
    m.self->errorStatus = kStatusFailed;
    EXPECT_TRUE(RequireOption(m, 26, 0));
    EXPECT_EQ(m.self->errorStatus, kStatusFailed);
}

// ---- The same steps on every model ------------------------------------------------------------

// A status no step here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Pointers into the list returned by zttest::Models(), one per model, used as the parameters of
// the suite below.
std::vector<const zttest::Model*> AllFifteen() {
    std::vector<const zttest::Model*> models;
    for (const zttest::Model& model : zttest::Models()) models.push_back(&model);
    return models;
}

// Each instance runs the same checks on one model, branching on its family and id.
class EveryModelsSetterSteps : public zttest::ModelTest, public ::testing::WithParamInterface<const zttest::Model*> {
protected:
    const zttest::Model& M() const { return *GetParam(); }
    // Family three builds its profile from the board alone; the other families also pass the
    // channel count.
    ztsim::Profile ProfileOf() const {
        return M().family == zttest::Family::Three ? ztsim::FamilyThreeProfile(M().board)
                                                   : BoardProfile(M().board, M().channels);
    }
    // The status is preset to kEarlier and the log cleared after construction, so each check sees
    // only the traffic and status changes of the step under test.
    std::unique_ptr<IBert> Make(const ztsim::Profile& profile) {
        Sim().SetProfile(profile);
        auto object = M().make(Connection());
        ModelView(*object, M().id).self->errorStatus = kEarlier;
        Sim().ClearLog();
        return object;
    }
};

// Family one sets bits 8 and 11 in every mode-register write; the newer families keep them as read.
TEST_P(EveryModelsSetterSteps, ModeRegisterUpdateSetsTheFamilysBits) {
    struct Row {
        uint16_t before, familyOne, newer;
    };
    // Family one ORs 0x0900 into the result (0x0000 gives 0x0901, 0x0100 gives 0x0901), while the
    // newer families keep bits 8 and 11 as read (0x0000 gives 0x0001, 0x0100 gives 0x0101).
    const Row rows[] = {{0x0000, 0x0901, 0x0001}, {0x0902, 0x0903, 0x0903}, {0x0100, 0x0901, 0x0101}};
    auto object = Make(ProfileOf());
    for (const Row& row : rows) {
        Sim().SetWord(Reg::kModeRegister, row.before);
        // The same clear and set as the first row, with the fourth argument true, on every model.
        EXPECT_TRUE(UpdateModeRegister(ModelView(*object, M().id), Reg::kModeNrz, Reg::kModeNrz, true));
        EXPECT_EQ(Sim().Word(Reg::kModeRegister), M().family == zttest::Family::One ? row.familyOne : row.newer)
            << std::hex << row.before;
    }
}

// The guard's bound is the 16 entries of the records, not the model's channel count.
TEST_P(EveryModelsSetterSteps, ChannelGuardBoundIsTheRecordsNotTheChannelCount) {
    // Channels 0 to 15 pass without touching the status, even past the model's own channel count.
    auto object = Make(ProfileOf());
    ModelView view(*object, M().id);
    // Includes the last real channel and min(channels, 15), so models with more or fewer channels
    // than 16 both hit the edge.
    for (int channel : {0, M().channels - 1, std::min(M().channels, 15), 12, 15}) {
        view.self->errorStatus = kEarlier;
        EXPECT_TRUE(GuardChannel(view, channel)) << channel;
        EXPECT_EQ(view.self->errorStatus, kEarlier) << channel;
    }
    // Negative, 16 and far-out channels fail with OutOfRange.
    for (int channel : {-1, 16, 1 << 20}) {
        view.self->errorStatus = kEarlier;
        EXPECT_FALSE(GuardChannel(view, channel)) << channel;
        EXPECT_EQ(view.self->errorStatus, kStatusOutOfRange) << channel;
    }
    // The guard never reaches the instrument.
    EXPECT_TRUE(Sim().Log().empty());
}

// Family one reads the capability words on first use; the newer families test the words the
// instance initialisation read, so until then every test refuses, without traffic.
TEST_P(EveryModelsSetterSteps, CapabilityWordsBeforeAndAfterTheyAreRead) {
    // Every word is 0xFFFF, so bit 4 of word 3 is present and bit 40 is not, since only bits 0 to
    // 15 are set.
    ztsim::Profile profile = ProfileOf();
    profile.capabilityWords.fill(0xFFFF);
    auto object = Make(profile);
    ModelView view(*object, M().id);
    const bool readsOnFirstUse = M().family == zttest::Family::One;
    // The status a refused capability leaves: 8 in family one and AlderXEN, 1 in MapleEN; family
    // two leaves it to the caller.
    int32_t refusal = kStatusNotSupported;
    if (M().family == zttest::Family::Two) refusal = kEarlier;
    if (M().id == ModelId::MapleEN) refusal = kStatusFailed;
    // Before the words are loaded, family one reads them, finds bit 4 and leaves kEarlier; the
    // others refuse from their empty copy with no traffic.
    EXPECT_EQ(RequireOption(view, 3, 4), readsOnFirstUse);
    EXPECT_EQ(Sim().Log().empty(), !readsOnFirstUse);
    EXPECT_EQ(view.self->errorStatus, readsOnFirstUse ? kEarlier : refusal);
    unsigned long words[kFWOptionWordCount] = {};
    // After ReadFWOptions, every family answers from the loaded words without traffic: bit 4
    // passes and bit 40 gives the family's refusal status.
    ASSERT_TRUE(object->ReadFWOptions(words, true));
    view.self->errorStatus = kEarlier;
    Sim().ClearLog();
    EXPECT_TRUE(RequireOption(view, 3, 4));
    EXPECT_EQ(view.self->errorStatus, kEarlier);
    view.self->errorStatus = kEarlier;
    EXPECT_FALSE(RequireOption(view, 3, 40));
    EXPECT_EQ(view.self->errorStatus, refusal);
    EXPECT_TRUE(Sim().Log().empty());
}

// One instance per model, named with RowName.
INSTANTIATE_TEST_SUITE_P(Models, EveryModelsSetterSteps, ::testing::ValuesIn(AllFifteen()),
                         zttest::RowName<const zttest::Model*>);

// The end of a family-two setter: its wait runs whether or not the request went through, and its
// re-application follows the tail, not the apply flag.
class SetterTails : public zttest::ModelTest {};

// A tail is built from two When values, a wait kind, a commit point and an optional wait length;
// Strobes(apply) is true for Always regardless and for WithApply only when apply is set.
TEST_F(SetterTails, TailRunsItsWaitAndReApplication) {
    // The short wait makes 25 readiness reads and no pauses, in every row that uses it.
    const SetterTail always{When::Always, When::Always, TailWait::Short, CommitPoint::AfterReApply};
    // A long wait of 3000 makes 125 readiness reads and 126 pauses, the first of them 3 s.
    const SetterTail longWaitThreeSeconds{When::Always, When::Always, TailWait::Long, CommitPoint::AfterReApply, 3000};
    const SetterTail strobeOnly{When::WithApply, When::Never, TailWait::Short, CommitPoint::AfterReApply};
    const SetterTail copyFirst{When::Always, When::Always, TailWait::None, CommitPoint::BeforeReApply};
    struct Row {
        const char* name;
        const SetterTail* tail;
        bool apply, sent, reApplyAnswer;
        bool result, committed;
        size_t reApplications, reads, pauses;
    };
    // Re-application follows the tail's second When, not the apply flag: `always` re-applies
    // without apply, `strobeOnly` never re-applies even with it; `copyFirst` commits before a
    // failing re-application, so it returns false yet stays committed.
    const Row rows[] = {
        {"always, without apply", &always, false, true, true, true, true, 1, 25, 0},
        {"always, send failed: the wait still runs", &always, true, false, true, false, false, 0, 25, 0},
        {"always, re-application fails", &always, false, true, false, false, false, 1, 25, 0},
        {"long wait of 3 s", &longWaitThreeSeconds, false, true, true, true, true, 1, 125, 126},
        {"never re-applies", &strobeOnly, true, true, true, true, true, 0, 25, 0},
        {"copy before a failing re-application", &copyFirst, false, true, false, false, true, 1, 0, 0},
    };
    // Only Strobes is checked for the first When; the rows exercise the second.
    EXPECT_TRUE(always.Strobes(false));
    EXPECT_FALSE(strobeOnly.Strobes(false));
    EXPECT_TRUE(strobeOnly.Strobes(true));
    for (const Row& row : rows) {
        // Every row builds a fresh BirchE on board 8117 with 8 channels, with its re-application
        // scripted and recorded through `subject`.
        zttest::Subject subject;
        Sim().SetProfile(BoardProfile(8117, 8));
        zttest::ControlledMaker(ModelId::BirchE)(Connection(), subject);
        // The profile is edited after the model is made, so construction uses the board's own
        // readiness settings and only the tail's wait sees the emptied script.
        ztsim::Profile profile = Sim().GetProfile();
        profile.readyScript = {};
        profile.readyAfterReads = -1;
        Sim().SetProfile(profile);
        *subject.reApplyAnswer = row.reApplyAnswer;
        // Readiness reads are counted as a difference, so reads made during construction don't
        // count.
        const int before = Sim().ReadinessReads();
        // Pauses recorded earlier are dropped, leaving only this tail's.
        pacing_.Clear();
        bool committed = false;
        const bool result =
            FinishSetter(ModelView(*subject.device, ModelId::BirchE), row.sent, row.apply, *row.tail,
                         [&] { committed = true; });
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(committed, row.committed) << row.name;
        EXPECT_EQ(subject.reApplies->size(), row.reApplications) << row.name;
        EXPECT_EQ(static_cast<size_t>(Sim().ReadinessReads() - before), row.reads) << row.name;
        EXPECT_EQ(pacing_.Pauses().size(), row.pauses) << row.name;
        // The first pause of the long tail equals the 3000 given to it, expressed in microseconds.
        if (row.tail == &longWaitThreeSeconds) {
            EXPECT_EQ(pacing_.Pauses().front(), std::chrono::microseconds(std::chrono::seconds(3)));
        }
    }
}

} // namespace
