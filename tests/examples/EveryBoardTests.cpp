// The example host's road on every board the simulator plays: each board identifier the library
// serves (and the adapter board 8117 with each adapter type) finishes the road with the answers
// its model gives, and an identifier the library does not serve takes the generic road.
#include "examples/ExampleRoad.h"
#include "sim/SimBerGenerator.h"
#include "sim/SimBoards.h"
#include "sim/SimModule.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Boards whose model classes this build may not have yet: their cases run once it has them.
bool Served(uint16_t boardId) {
#if __has_include("models/classes/MapleEN.h") && __has_include("models/classes/AlderXEN.h")
    (void)boardId;
    return true;
#else
    return boardId != 8116 && boardId != 8119;
#endif
}

// Boards whose model does not read its configuration back from the instrument yet: the road's
// read-back answers "not supported" there.
bool ReadsConfigurationBack(uint16_t boardId) { return boardId != 8116 && boardId != 8119; }

struct BoardCase {
    uint16_t boardId;
    uint16_t adapterType;
};

std::vector<BoardCase> ServedBoards() {
    std::vector<BoardCase> cases;
    for (const auto& row : ztsim::Boards()) {
        if (!Served(row.boardId)) {
            continue;
        }
        cases.push_back({row.boardId, ztsim::kDefaultAdapterType});
        if (row.boardId == 8117) {
            for (const auto& adapter : ztsim::AdapterTypes()) {
                if (adapter.type != ztsim::kDefaultAdapterType) cases.push_back({row.boardId, adapter.type});
            }
        }
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<BoardCase>& info) {
    std::string name = std::to_string(info.param.boardId) + "_" + ztsim::FindBoard(info.param.boardId)->model;
    if (ztsim::FindBoard(info.param.boardId)->modules == ztsim::BoardModules::Adapter) {
        name += "_adapter" + std::to_string(info.param.adapterType);
    }
    return name;
}

constexpr int kSnapshots = 3;
constexpr int kSuccess = BERTMGR_SUCCESS;
constexpr int kNotSupported = BERTMGR_NOT_SUPPORTED;

// A board played with its modules and its BER measurement on every channel it has.
class BoardRoad : public zttest::InstanceTest {
protected:
    void Play(const ztsim::BoardRow* row) {
        const ztsim::Profile profile = Sim().GetProfile();
        if (row != nullptr) {
            for (uint32_t mailbox : ztsim::ModuleMailboxes(*row, profile)) {
                modules_.push_back(std::make_unique<ztsim::SimModule>(Sim(), mailbox));
            }
        }
        ztsim::SimBerGenerator::Settings ber;
        ber.channelCount = profile.channelCount;
        generator_ = std::make_unique<ztsim::SimBerGenerator>(Sim(), ber);
    }

    RoadStatuses Drive() {
        EXPECT_EQ(Open(), BERTMGR_SUCCESS);
        return RunExampleRoad(instance_, ZT_SAMPLE_CONFIGURATION, kSnapshots);
    }

    std::vector<std::unique_ptr<ztsim::SimModule>> modules_;
    std::unique_ptr<ztsim::SimBerGenerator> generator_;
};

class EveryBoard : public BoardRoad, public ::testing::WithParamInterface<BoardCase> {
protected:
    ztsim::Profile InitialProfile() const override {
        return ztsim::BoardProfile(*ztsim::FindBoard(GetParam().boardId), GetParam().adapterType);
    }
};

// The module the library reads: an OSFP or QSFP-DD adapter, or the daughter cards' QSFP-DD
// modules; QSFP and SFP-DD adapters refuse every module operation.
bool ReadableModule(const ztsim::BoardRow& row, uint16_t adapterType) {
    switch (row.modules) {
    case ztsim::BoardModules::None: return false;
    case ztsim::BoardModules::Adapter: return adapterType <= 2;
    case ztsim::BoardModules::AdapterWhenWord:
    case ztsim::BoardModules::DaughterCards: return true;
    }
    return false;
}

TEST_P(EveryBoard, FinishesTheExampleRoad) {
    const ztsim::BoardRow& row = *ztsim::FindBoard(GetParam().boardId);
    Play(&row);
    const RoadStatuses road = Drive();

    EXPECT_EQ(road.initialise, kSuccess);
    EXPECT_EQ(road.boardInformation, kSuccess);
    EXPECT_EQ(road.boardId, row.boardId);
    EXPECT_EQ(road.capabilityWords, kSuccess);

    const ConfigurationStatuses& c = road.configuration;
    EXPECT_EQ(road.hasLoader, HasConfigurationLoader(row.boardId));
    if (road.hasLoader) {
        EXPECT_EQ(c.transmitters, kSuccess);
        EXPECT_EQ(c.load, kSuccess);
    }
    EXPECT_EQ(c.lineRate, kSuccess); // the re-application's closing enables answer too
    if (ReadsConfigurationBack(row.boardId)) {
        EXPECT_EQ(c.readBack, kSuccess);
        EXPECT_DOUBLE_EQ(c.rateReadBack, c.rateSet);
    } else {
        EXPECT_EQ(c.readBack, kNotSupported);
    }

    EXPECT_EQ(road.monitor.lossOfSignal, kSuccess);
    EXPECT_EQ(road.monitor.module, ReadableModule(row, GetParam().adapterType) ? kSuccess : kNotSupported);

    const int channels = ztsim::ChannelsWith(row, GetParam().adapterType).channels;
    EXPECT_GE(road.acquisition.snapshots, kSnapshots);
    EXPECT_EQ(road.acquisition.channels, (1u << channels) - 1) << channels << " channels";
    EXPECT_EQ(road.acquisition.stop, kSuccess);
    EXPECT_TRUE(RoadFinished(road));
}

INSTANTIATE_TEST_SUITE_P(Boards, EveryBoard, ::testing::ValuesIn(ServedBoards()), CaseName);

// An identifier the library does not serve: the generic instrument answers what is not its own
// with "not supported", and the road still reaches its acquisition.
class UnknownBoard : public BoardRoad {
protected:
    ztsim::Profile InitialProfile() const override { return ztsim::GenericBoardProfile(0x1234); }
};

TEST_F(UnknownBoard, TakesTheGenericRoad) {
    ASSERT_EQ(ztsim::FindBoard(0x1234), nullptr);
    Play(nullptr);
    const RoadStatuses road = Drive();

    EXPECT_EQ(road.initialise, kSuccess);
    EXPECT_EQ(road.boardInformation, kSuccess);
    EXPECT_EQ(road.boardId, 0x1234);
    EXPECT_EQ(road.capabilityWords, kSuccess);
    EXPECT_FALSE(road.hasLoader);
    EXPECT_EQ(road.configuration.lineRate, kNotSupported);
    EXPECT_EQ(road.configuration.readBack, kNotSupported);
    EXPECT_EQ(road.monitor.lossOfSignal, kSuccess);
    EXPECT_EQ(road.monitor.module, kNotSupported);
    EXPECT_GE(road.acquisition.snapshots, kSnapshots);
    EXPECT_EQ(road.acquisition.channels, 0xF); // the generic board's four channels
    EXPECT_EQ(road.acquisition.stop, kSuccess);
    EXPECT_TRUE(RoadFinished(road));
}

} // namespace
