// Family-one model classes: which class a board gets, and the constants each class sets.

#include "models/classes/AlderB.h"
#include "models/classes/AlderD.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderEN.h"
#include "models/classes/BirchB.h"
#include "models/classes/MapleD.h"
#include "models/classes/MapleE.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/InstanceFixture.h"

#include <functional>
#include <memory>

namespace {

using namespace ZT::BertAcquisitionManager;

// Reads the protected constants of any model class.
template <typename Model>
struct Exposed : Model {
    using Model::Model;
    int Channels() const { return this->numberOfChannels; }
    int FecLinks() const { return this->numberOfFECLinks; }
    int InsertionLimit() const { return this->maxErrorInsertionIndex; }
    double Threshold() const { return this->rateThreshold; }
};

struct ConstantsCase {
    const char* name;
    std::function<void(int&, int&, int&, double&, double&)> read;
    int channels, fecLinks, insertionLimit;
    double connectedThreshold, defaultThreshold;
};

template <typename Model>
ConstantsCase Case(const char* name, int channels, int links, int limit, double connected, double byDefault) {
    return {name,
            [](int& c, int& l, int& i, double& t, double& d) {
                Exposed<Model> made(nullptr);
                c = made.Channels();
                l = made.FecLinks();
                i = made.InsertionLimit();
                t = made.Threshold();
                d = Exposed<Model>().Threshold();
            },
            channels, links, limit, connected, byDefault};
}

TEST(FamilyOneConstants, EachClassSetsItsRow) {
    const ConstantsCase cases[] = {
        Case<AlderB>("AlderB", 4, 4, 127, 23.0, 30.0), Case<AlderD>("AlderD", 4, 4, 127, 23.0, 23.0),
        Case<AlderE>("AlderE", 4, 1, 255, 30.0, 30.0), Case<AlderEN>("AlderEN", 4, 1, 255, 30.0, 30.0),
        Case<BirchB>("BirchB", 8, 8, 127, 23.0, 23.0), Case<MapleD>("MapleD", 8, 8, 127, 23.0, 23.0),
        Case<MapleE>("MapleE", 8, 2, 255, 30.0, 30.0),
    };
    for (const auto& c : cases) {
        int channels = 0, links = 0, limit = 0;
        double connected = 0, byDefault = 0;
        c.read(channels, links, limit, connected, byDefault);
        EXPECT_EQ(channels, c.channels) << c.name;
        EXPECT_EQ(links, c.fecLinks) << c.name;
        EXPECT_EQ(limit, c.insertionLimit) << c.name;
        EXPECT_EQ(connected, c.connectedThreshold) << c.name;
        EXPECT_EQ(byDefault, c.defaultThreshold) << c.name;
    }
}

class FamilyOneSelection : public zttest::InstanceTest {};

template <typename Model>
bool Is(IBert* d) {
    return dynamic_cast<Model*>(d) != nullptr;
}

TEST_F(FamilyOneSelection, BoardIdentifierPicksTheClass) {
    struct Row {
        uint16_t board;
        uint64_t noiseWord;
        bool (*is)(IBert*);
        const char* expected;
    };
    const Row rows[] = {
        {8120, 0, Is<AlderB>, "AlderB"},   {8120, 1, Is<AlderB>, "AlderB"},   {8114, 1, Is<AlderD>, "AlderD"},
        {8114, 0, Is<AlderD>, "AlderD"},   {8112, 1, Is<AlderEN>, "AlderEN"}, {8113, 1, Is<AlderEN>, "AlderEN"},
        {8112, 0, Is<AlderE>, "AlderE"},   {8113, 0, Is<AlderE>, "AlderE"},   {8112, 2, Is<AlderE>, "AlderE"},
        {8113, 2, Is<AlderE>, "AlderE"},   {8111, 0, Is<MapleD>, "MapleD"},   {8115, 1, Is<MapleE>, "MapleE"},
        {8110, 0, Is<BirchB>, "BirchB"},
    };
    for (const Row& row : rows) {
        ztsim::Profile profile;
        profile.boardId = row.board;
        profile.capabilityWords[26] = row.noiseWord;
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS) << row.board;
        EXPECT_TRUE(row.is(Record().device)) << row.board << " word 26 = " << row.noiseWord << " should be "
                                             << row.expected;
        // An AlderE never pretends to be the noise-generator model, nor the reverse.
        if (row.is == Is<AlderE>) {
            EXPECT_FALSE(Is<AlderEN>(Record().device)) << row.board;
        }
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

TEST_F(FamilyOneSelection, BirchBTakesItsCountsFromTheAdapter) {
    struct Row {
        uint16_t adapter;
        int channels, fecLinks;
    };
    const Row rows[] = {{3, 4, 4}, {4, 8, 1}, {5, 8, 8}, {6, 2, 2}, {1, 8, 8}};
    for (const Row& row : rows) {
        ztsim::Profile profile;
        profile.boardId = 8110;
        profile.channelCount = 8;
        profile.adapterType = row.adapter;
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS) << row.adapter;
        ASSERT_TRUE(Is<BirchB>(Record().device)) << row.adapter;
        ModelView view(*Record().device, ModelId::BirchB);
        EXPECT_EQ(Record().device->GetNumberOfChannels(), row.channels) << row.adapter;
        EXPECT_EQ(view.fecLinks, row.fecLinks) << row.adapter;
        EXPECT_EQ(Record().monitor->channelCount, row.channels) << row.adapter;
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

TEST_F(FamilyOneSelection, BirchBKeepsEightChannelsWhenNoAdapterAnswers) {
    ztsim::Profile profile;
    profile.boardId = 8110;
    profile.channelCount = 8;
    profile.adapterType = 3;
    Restart(profile);
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x18028;
    const int id = Sim().AddFault(rule);
    Open();
    EXPECT_EQ(Sim().FaultFired(id), 1);
    ASSERT_TRUE(Is<BirchB>(Record().device));
    EXPECT_EQ(Record().device->GetNumberOfChannels(), 8);
    EXPECT_EQ(ModelView(*Record().device, ModelId::BirchB).fecLinks, 8);
}

} // namespace
