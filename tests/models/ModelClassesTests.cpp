// The model classes as the host meets them: which class each board identifier gets, with its
// counts, flags and readiness wait, and what each class's constants show through its own answers
// and on the wire.

#include "core/FWOptions.h"
#include "models/ModelView.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <cstdio>
#include <string>
#include <vector>

namespace zttest {
namespace {

// The build labels a table row by the model its name ends with; those lists must name the same
// classes, family by family, as the suite's model list, or a row would run under another
// family's label (or none).
TEST(ModelClassesList, FamilyLabelsNameTheListsModels) {
    const struct {
        Family family;
        const char* labelled;
    } families[] = {
        {Family::One, ZT_MODELS_family1},
        {Family::Two, ZT_MODELS_family2},
        {Family::Three, ZT_MODELS_family3},
    };
    size_t listed = 0;
    for (const auto& f : families) {
        std::string names;
        for (const Model& model : ModelsOf(f.family)) {
            names += (names.empty() ? "" : "|") + std::string(model.name);
            EXPECT_EQ(model.family, f.family) << model.name;
        }
        EXPECT_EQ(names, f.labelled) << FamilyLabel(f.family);
        listed += ModelsOf(f.family).size();
    }
    EXPECT_EQ(listed, Models().size());
}

using namespace ZT::BertAcquisitionManager;
using Pauses = std::vector<std::chrono::microseconds>;

constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));

// What the instruments' descriptions give each class beyond the suite's model list.
struct ClassFacts {
    const char* model;
    int fecLinks;
    bool nimbus, eln;
    // Error-insertion index and limit end at 127: an insertion of 128 is refused and an error rate
    // runs to 127. Elsewhere both go to 255.
    bool refusesInsertion128;
    // The high-rate bit of the mode word after a 25 Gb/s line rate: set where the class's rate
    // threshold is 23, clear where it is 30; '-' where the class does not clock 25 Gb/s.
    char highRateBitAt25;
};

const ClassFacts kFacts[] = {
    {"AlderB", 4, false, false, true, '1'},   {"AlderD", 4, false, false, true, '1'},
    {"AlderE", 1, false, false, false, '0'},  {"AlderEN", 1, false, false, false, '0'},
    {"BirchB", 8, false, false, true, '1'},   {"MapleD", 8, false, false, true, '1'},
    {"MapleE", 2, false, false, false, '0'},  {"BirchE", 8, true, false, false, '1'},
    {"Cedar", 2, true, false, false, '0'},    {"HazelEL", 2, false, false, false, '0'},
    {"MapleELN", 8, false, true, false, '0'}, {"SpruceFX", 8, false, true, false, '-'},
    {"AlderXF", 2, true, false, false, '0'},  {"MapleEN", 2, true, false, false, '0'},
    {"AlderXEN", 2, true, false, false, '0'},
};

const ClassFacts& FactsOf(const Model& model) {
    for (const ClassFacts& facts : kFacts) {
        if (std::string(facts.model) == model.name) return facts;
    }
    throw std::invalid_argument(std::string("no facts for ") + model.name);
}

std::vector<const Model*> AllFifteen() {
    std::vector<const Model*> models;
    for (const Model& model : Models()) models.push_back(&model);
    return models;
}

// The links of a one-lane FEC mode: every link the class has, as none has more links than channels.
int OneLaneLinks(IBert& object) { return object.GetFECModeLinksSettings(static_cast<IBERT_FECMODE>(3), NRZ).linkCount; }

class ModelClassConstants : public ModelTest, public ::testing::WithParamInterface<const Model*> {
protected:
    const Model& M() const { return *GetParam(); }
    ztsim::Profile ProfileOf() const {
        return M().family == Family::Three ? ztsim::FamilyThreeProfile(M().board) : BoardProfile(M().board, M().channels);
    }
};

// Both constructors, with a connection and without, give the counts and flags; neither sends
// anything.
TEST_P(ModelClassConstants, BothConstructorsAnswerTheClassCounts) {
    const ClassFacts& facts = FactsOf(M());
    Sim().ClearLog();
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "with a connection" : "without one");
        std::unique_ptr<IBert> object =
            connected ? M().make(Connection()) : VisitModelClass(M().id, [](auto tag) -> std::unique_ptr<IBert> {
                return std::make_unique<typename decltype(tag)::type>();
            });
        EXPECT_EQ(object->GetNumberOfChannels(), M().channels);
        EXPECT_EQ(OneLaneLinks(*object), facts.fecLinks);
        EXPECT_EQ(object->GetNimbusStatus(), facts.nimbus);
        EXPECT_EQ(object->GetELNStatus(), facts.eln);
        EXPECT_EQ(object->GetErrorStatus(), kStatusFailed);
    }
    EXPECT_TRUE(Sim().Log().empty());
}

// The error-insertion bound and the rate threshold, as the host meets them: the status of an
// insertion past 127, and the mode word a 25 Gb/s line rate writes.
TEST_P(ModelClassConstants, InsertionBoundAndRateThresholdOnTheWire) {
    const ClassFacts& facts = FactsOf(M());
    ztsim::Profile profile = ProfileOf();
    profile.capabilityWords[FWOPT_ERROR_INSERTION_NRZ] = 0xFFFF;
    profile.capabilityWords[FWOPT_ERROR_INSERTION_PAM4] = 0xFFFF;
    Restart(profile);
    auto object = M().make(Connection());
    unsigned long words[kFWOptionWordCount] = {};
    ASSERT_TRUE(object->ReadFWOptions(words, true));
    ZT::BertAcquisitionManager::ErrorStruct error;
    error.mode = 1;
    for (int bound : {127, 128, 255}) {
        error.index = error.limit = static_cast<uint8_t>(bound);
        const bool refused = bound > 127 && facts.refusesInsertion128;
        EXPECT_EQ(object->SetErrorInsertion(0, error, false), !refused) << bound;
        EXPECT_EQ(object->GetErrorStatus(), refused ? kStatusOutOfRange : kStatusFailed) << bound;
    }
    Sim().SetWord(0x1402, 0);
    Sim().ClearLog();
    double rate = 25.0;
    if (facts.highRateBitAt25 == '-') {
        EXPECT_FALSE(object->SetLinerate(&rate, false));
        EXPECT_EQ(Sim().CountWrites(0x1402), 0);
        rate = 29.0;
        ASSERT_TRUE(object->SetLinerate(&rate, false));
    } else {
        ASSERT_TRUE(object->SetLinerate(&rate, false));
        EXPECT_EQ((Sim().Word(0x1402) & 0x0002) != 0, facts.highRateBitAt25 == '1') << std::hex << Sim().Word(0x1402);
    }
    // An error rate runs its insertion up to the same bound: the limit in the low byte of the run
    // word. (BirchE's bound of 127 is used by neither operation.)
    double obtained = 0.0;
    ASSERT_TRUE(object->SetErrorRate(0, 100.0, obtained, false));
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x22B, 0)) & 0xFF, facts.refusesInsertion128 ? 127 : 255);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelClassConstants, ::testing::ValuesIn(AllFifteen()), RowName<const Model*>);

// SpruceFX answers ELN status true from a flag byte of 0.
TEST(ModelClassFlags, SpruceFXAnswersElnWithoutItsFlagByte) {
    auto spruce = ModelNamed("SpruceFX").make(nullptr);
    EXPECT_TRUE(spruce->GetELNStatus());
    EXPECT_FALSE(ModelView(*spruce, ModelId::SpruceFX).self->elnVariant);
}

// The family-three classes' copy of a host array.
TEST(ModelClassHelpers, ArrayToVectorCopiesTheValues) {
    double values[] = {1.5, -2.0, 3.25};
    EXPECT_EQ(ArrayToVector(values, 3), (std::vector<double>{1.5, -2.0, 3.25}));
    EXPECT_TRUE(ArrayToVector(values, 0).empty());
    EXPECT_TRUE(ArrayToVector(nullptr, 0).empty());
    EXPECT_TRUE(ArrayToVector(nullptr, 4).empty()); // no values to copy: never read through null
    EXPECT_THROW(ArrayToVector(values, ~0ul), std::length_error);
}

// ---- Selection by board identifier, through the exported functions -----------------------------

struct BoardCase {
    const Model* model;
    std::string variant; // the board, and the capability word or revision it is played with
    uint16_t board;
    uint64_t noiseWord;  // capability word 26
    uint16_t revision;   // family three: the hardware revision; 0 otherwise
};

std::vector<BoardCase> BoardCases() {
    std::vector<BoardCase> cases;
    for (const Model& model : Models()) {
        std::vector<uint16_t> boards{model.board};
        boards.insert(boards.end(), model.moreBoards.begin(), model.moreBoards.end());
        for (uint16_t board : boards) {
            if (model.family == Family::Three) {
                for (uint16_t revision : ztsim::kFamilyThreeRevisions) {
                    char variant[32];
                    std::snprintf(variant, sizeof variant, "%u_Rev%04X", board, revision);
                    cases.push_back({&model, variant, board, 0, revision});
                }
                continue;
            }
            // The AlderE boards: word 26 at 1 makes an AlderEN, any other value an AlderE; on
            // the other boards it changes nothing.
            std::vector<uint64_t> words{model.id == ModelId::AlderEN ? uint64_t{1} : uint64_t{0}};
            if (model.id == ModelId::AlderE) words.push_back(2);
            if (model.id == ModelId::AlderB || model.id == ModelId::AlderD) words.push_back(1);
            for (uint64_t word : words) {
                cases.push_back({&model, std::to_string(board) + "_Word" + std::to_string(word), board, word, 0});
            }
        }
    }
    return cases;
}

std::string BoardCaseName(const ::testing::TestParamInfo<BoardCase>& info) {
    return std::string(info.param.model->name) + "_" + info.param.variant;
}

// The monitor's words per channel: the AlderXF boards that read the monitor first have more.
int MonitorWords(uint16_t board) { return board >= 8101 && board <= 8104 ? 27 : 16; }

// The boards whose connect step polls the instrument's readiness.
bool PollsReadiness(uint16_t board) { return board == 8105 || board == 8116 || board == 8118 || board == 8119; }

class BoardSelection : public InstanceTest, public ::testing::WithParamInterface<BoardCase> {
protected:
    ztsim::Profile ProfileOf(const BoardCase& c, int readyAfter) const {
        ztsim::Profile profile;
        if (c.revision != 0) {
            profile = ztsim::FamilyThreeProfile(c.board, c.revision);
        } else {
            profile.boardId = c.board;
            profile.modulePortCount = 1;
            profile.capabilityWords[26] = c.noiseWord;
        }
        profile.readyAfterReads = readyAfter;
        return profile;
    }
};

TEST_P(BoardSelection, BoardIdentifierPicksTheClassAndItsCounts) {
    const BoardCase& c = GetParam();
    const ClassFacts& facts = FactsOf(*c.model);
    // Where the board polls: ready at the first query, then at the second after one pause.
    for (int readyAfter : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "ready after " << readyAfter << " reads");
        Restart(ProfileOf(c, readyAfter));
        pacing_.Clear();
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        IBert* device = Record().device;
        // The class is the model's own, and no other class of the list (AlderE is not an AlderEN).
        int classes = 0;
        for (const Model& other : Models()) {
            const bool is = VisitModelClass(other.id, [&](auto tag) {
                return dynamic_cast<typename decltype(tag)::type*>(device) != nullptr;
            });
            EXPECT_EQ(is, &other == c.model) << other.name;
            classes += is ? 1 : 0;
        }
        EXPECT_EQ(classes, 1);
        EXPECT_EQ(device->GetNumberOfChannels(), c.model->channels);
        EXPECT_EQ(OneLaneLinks(*device), facts.fecLinks);
        EXPECT_EQ(device->GetNimbusStatus(), facts.nimbus);
        EXPECT_EQ(device->GetELNStatus(), facts.eln);
        const bool polls = PollsReadiness(c.board);
        EXPECT_EQ(Sim().ReadinessReads(), polls ? readyAfter + 1 : 0);
        EXPECT_EQ(pacing_.Pauses(), polls && readyAfter == 1 ? Pauses{kFiveSeconds} : Pauses{});
        ASSERT_NE(Record().monitor, nullptr);
        EXPECT_EQ(Record().monitor->channelCount, c.model->channels);
        EXPECT_EQ(Record().monitor->wordsPerChannel, MonitorWords(c.board));
        if (c.revision != 0) {
            EXPECT_EQ(device->GetBoardInformation().hardwareRevision, c.revision);
        }
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

// Where the connect step polls, an instrument that never reports ready fails the connect after
// 25 queries 5 s apart; the object stays in the record.
TEST_P(BoardSelection, NeverReadyFailsTheConnectWhereTheBoardPolls) {
    const BoardCase& c = GetParam();
    Restart(ProfileOf(c, -1));
    pacing_.Clear();
    const bool polls = PollsReadiness(c.board);
    EXPECT_EQ(Open(), polls ? BERTMGR_FAILED : BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().ReadinessReads(), polls ? 25 : 0);
    EXPECT_EQ(pacing_.Pauses(), polls ? Pauses(25, kFiveSeconds) : Pauses{});
    EXPECT_NE(Record().device, nullptr);
    ztbertmgr_closeConnection(instance_);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardSelection, ::testing::ValuesIn(BoardCases()), BoardCaseName);

// ---- The adapter boards: their counts follow the adapter ------------------------------------------

class AdapterBoards : public InstanceTest, public ::testing::WithParamInterface<const Model*> {};

TEST_P(AdapterBoards, CountsFollowTheAdapter) {
    const Model& model = *GetParam();
    struct Row {
        uint16_t adapter;
        int channels, fecLinks;
    };
    const Row rows[] = {{3, 4, 4}, {4, 8, 1}, {5, 8, 8}, {6, 2, 2}, {1, 8, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "adapter " << row.adapter);
        ztsim::Profile profile;
        profile.boardId = model.board;
        profile.channelCount = 8;
        profile.modulePortCount = 1;
        profile.adapterType = row.adapter;
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        IBert* device = Record().device;
        ASSERT_TRUE(VisitModelClass(model.id, [&](auto tag) {
            return dynamic_cast<typename decltype(tag)::type*>(device) != nullptr;
        }));
        EXPECT_EQ(device->GetNumberOfChannels(), row.channels);
        EXPECT_EQ(OneLaneLinks(*device), row.fecLinks);
        EXPECT_EQ(Record().monitor->channelCount, row.channels);
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);

        // The class's own adapter step gives the same counts.
        auto object = model.make(nullptr);
        VisitModelClass(model.id, [&](auto tag) {
            using Class = typename decltype(tag)::type;
            if constexpr (std::is_same_v<Class, BirchB> || std::is_same_v<Class, BirchE>) {
                static_cast<Class&>(*object).SetChannels(static_cast<ADAPTERTYPE>(row.adapter));
            }
            return 0;
        });
        EXPECT_EQ(object->GetNumberOfChannels(), row.channels);
        EXPECT_EQ(OneLaneLinks(*object), row.fecLinks);
    }
}

TEST_P(AdapterBoards, KeepEightChannelsWhenNoAdapterAnswers) {
    const Model& model = *GetParam();
    ztsim::Profile profile;
    profile.boardId = model.board;
    profile.channelCount = 8;
    profile.modulePortCount = 1;
    profile.adapterType = 3;
    Restart(profile);
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x18028;
    const int id = Sim().AddFault(rule);
    Open();
    EXPECT_EQ(Sim().FaultFired(id), 1);
    ASSERT_NE(Record().device, nullptr);
    EXPECT_EQ(Record().device->GetNumberOfChannels(), 8);
    EXPECT_EQ(OneLaneLinks(*Record().device), 8);
}

INSTANTIATE_TEST_SUITE_P(Models, AdapterBoards, ::testing::Values(&ModelNamed("BirchB"), &ModelNamed("BirchE")),
                         RowName<const Model*>);

} // namespace
} // namespace zttest
