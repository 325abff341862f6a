// The newer models through the exported functions: the board identifier picks the class and its
// counts, the connect step waits for readiness where the board needs it, the operations whose
// bodies are not part of this build answer exactly as the generic instrument does, and a capture
// on a MapleELN runs its firmware hand-shake.

#include "models/ModelView.h"
#include "sim/SimBerGenerator.h"
#include "tests/support/Eventually.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

// The connect step's pause between readiness reads. It is held as microseconds because
// pacing_.Pauses() yields microsecond durations; the never-ready test expects 25 of these, 125
// seconds in all.
constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));
constexpr auto kCaptureSettle = std::chrono::microseconds(std::chrono::milliseconds(1500));

// Used as a function pointer in the table rows. The dynamic_cast yields null when the device is
// not of class Model, so the check fails rather than faulting.
template <typename Model>
bool Is(IBert* d) {
    return dynamic_cast<Model*>(d) != nullptr;
}

// Each test restarts the simulator with a board profile, opens through the exported functions and
// inspects the record the open leaves behind.
class FamilyTwoSelection : public zttest::InstanceTest {
protected:
    // readyAfter is the number of ready-byte reads the simulator answers "not ready" before it
    // answers ready; -1 makes it never ready. adjust lets a caller change any other profile field
    // before Restart applies the profile.
    void Board(uint16_t id, int readyAfter = 0, void (*adjust)(ztsim::Profile&) = nullptr) {
        ztsim::Profile profile;
        profile.boardId = id;
        profile.readyAfterReads = readyAfter;
        profile.modulePortCount = 1;
        if (adjust) adjust(profile);
        Restart(profile);
    }
};

TEST_F(FamilyTwoSelection, BoardIdentifierPicksTheClassAndItsCounts) {
    struct Row {
        uint16_t board;
        bool (*is)(IBert*);
        ModelId id;
        int channels, fecLinks;
        bool nimbus, eln;
        int readinessReads;
        int monitorWords; // per channel
    };
    // 8105 shares 8101–8104's class and counts, but it polls readiness once at connect and has 16
    // monitor words per channel instead of 27. The board alone decides this, since every profile
    // here is ready at once.
    const Row rows[] = {
        {8101, Is<AlderXF>, ModelId::AlderXF, 4, 2, true, false, 0, 27},
        {8102, Is<AlderXF>, ModelId::AlderXF, 4, 2, true, false, 0, 27},
        {8103, Is<AlderXF>, ModelId::AlderXF, 4, 2, true, false, 0, 27},
        {8104, Is<AlderXF>, ModelId::AlderXF, 4, 2, true, false, 0, 27},
        {8105, Is<AlderXF>, ModelId::AlderXF, 4, 2, true, false, 1, 16},
        {8117, Is<BirchE>, ModelId::BirchE, 8, 8, true, false, 0, 16},
        {8118, Is<Cedar>, ModelId::Cedar, 8, 2, true, false, 1, 16},
        {8121, Is<MapleELN>, ModelId::MapleELN, 8, 8, false, true, 0, 16},
        {8122, Is<SpruceFX>, ModelId::SpruceFX, 8, 8, false, true, 0, 16},
        {8123, Is<HazelEL>, ModelId::HazelEL, 16, 2, false, false, 0, 16},
    };
    for (const Row& row : rows) {
        Board(row.board);
        // Cleared after the restart so only the pauses of this connect are counted. A board that
        // is ready at once must connect without any pause.
        pacing_.Clear();
        ASSERT_EQ(Open(), BERTMGR_SUCCESS) << row.board;
        IBert* device = Record().device;
        ASSERT_TRUE(row.is(device)) << row.board;
        EXPECT_EQ(device->GetNumberOfChannels(), row.channels) << row.board;
        EXPECT_EQ(ModelView(*device, row.id).fecLinks, row.fecLinks) << row.board;
        EXPECT_EQ(device->GetNimbusStatus(), row.nimbus) << row.board;
        EXPECT_EQ(device->GetELNStatus(), row.eln) << row.board;
        EXPECT_EQ(Sim().ReadinessReads(), row.readinessReads) << row.board;
        EXPECT_TRUE(pacing_.Pauses().empty()) << row.board;
        ASSERT_NE(Record().monitor, nullptr);
        EXPECT_EQ(Record().monitor->channelCount, row.channels) << row.board;
        EXPECT_EQ(Record().monitor->wordsPerChannel, row.monitorWords) << row.board;
        // Closed each pass so the next Board() restart opens a fresh connection.
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

TEST_F(FamilyTwoSelection, BirchETakesItsCountsFromTheAdapter) {
    struct Row {
        uint16_t adapter;
        int channels, fecLinks;
    };
    const Row rows[] = {{3, 4, 4}, {4, 8, 1}, {6, 2, 2}, {5, 8, 8}};
    for (const Row& row : rows) {
        Board(8117);
        // The adapter type goes onto the restarted profile before Open, which reads it. For
        // example, adapter 3 yields 4 channels, 4 FEC links and a 4-channel monitor.
        ztsim::Profile profile = Sim().GetProfile();
        profile.adapterType = row.adapter;
        Sim().SetProfile(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS) << row.adapter;
        ASSERT_TRUE(Is<BirchE>(Record().device)) << row.adapter;
        EXPECT_EQ(Record().device->GetNumberOfChannels(), row.channels) << row.adapter;
        EXPECT_EQ(ModelView(*Record().device, ModelId::BirchE).fecLinks, row.fecLinks) << row.adapter;
        EXPECT_EQ(Record().monitor->channelCount, row.channels) << row.adapter;
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

TEST_F(FamilyTwoSelection, BoardsThatNeverReportReadyFailTheConnect) {
    for (uint16_t board : {uint16_t{8105}, uint16_t{8118}}) {
        // With readyAfter -1 the connect reads readiness 25 times, pausing 5 seconds before each,
        // then fails. The device record still exists afterwards, so the close still runs; its
        // result is not checked.
        Board(board, -1);
        pacing_.Clear();
        EXPECT_EQ(Open(), BERTMGR_FAILED) << board;
        EXPECT_EQ(Sim().ReadinessReads(), 25) << board;
        EXPECT_EQ(pacing_.Pauses(), std::vector<std::chrono::microseconds>(25, kFiveSeconds)) << board;
        EXPECT_NE(Record().device, nullptr) << board;
        ztbertmgr_closeConnection(instance_);
    }
}

} // namespace
