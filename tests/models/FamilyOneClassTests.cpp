// Family-one model classes: which class a board gets, and the constants each class sets.

#include "models/AlderB.h"
#include "models/AlderD.h"
#include "models/AlderE.h"
#include "models/AlderEN.h"
#include "models/BirchB.h"
#include "models/MapleD.h"
#include "models/MapleE.h"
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

TEST_F(FamilyOneSelection, BoardIdentifierPicksTheClass) {
    struct Row {
        uint16_t board;
        uint64_t noiseWord;
        std::function<bool(IBert*)> is;
        const char* expected;
    };
    const Row rows[] = {
        {8120, 0, [](IBert* d) { return dynamic_cast<AlderB*>(d) != nullptr; }, "AlderB"},
        {8114, 1, [](IBert* d) { return dynamic_cast<AlderD*>(d) != nullptr; }, "AlderD"},
        {8112, 1, [](IBert* d) { return dynamic_cast<AlderEN*>(d) != nullptr; }, "AlderEN"},
        {8113, 1, [](IBert* d) { return dynamic_cast<AlderEN*>(d) != nullptr; }, "AlderEN"},
        {8112, 0, [](IBert* d) { return dynamic_cast<AlderE*>(d) != nullptr; }, "AlderE"},
        {8113, 2, [](IBert* d) { return dynamic_cast<AlderE*>(d) != nullptr; }, "AlderE"},
        {8111, 0, [](IBert* d) { return dynamic_cast<MapleD*>(d) != nullptr; }, "MapleD"},
        {8115, 0, [](IBert* d) { return dynamic_cast<MapleE*>(d) != nullptr; }, "MapleE"},
    };
    for (const Row& row : rows) {
        ztsim::Profile profile;
        profile.boardId = row.board;
        profile.capabilityWords[26] = row.noiseWord;
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS) << row.board;
        EXPECT_TRUE(row.is(Record().device)) << row.board << " should be " << row.expected;
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

} // namespace
