// The family-three model classes: their constants, their selection by board identifier with the
// connect step's readiness wait, and the small operations they answer themselves.

#include "models/ModelView.h"
#include "models/classes/MapleEN.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::FamilyOneModel;
using zttest::FamilyThree;
using zttest::FamilyThreeModels;

// The readiness pause that pacing_ counts: one after each not-ready poll of the connect step.
constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));
// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

class FamilyThreeClasses : public zttest::ModelTest {
protected:
    // The profile, with its firmware word, is set before construction so the constructor meets it;
    // the status is then overwritten with kEarlier, so a later call that leaves it alone can be
    // told apart.
    std::unique_ptr<IBert> Make(const FamilyOneModel& model, uint32_t firmware = 0x000104) {
        ztsim::Profile profile = ztsim::FamilyThreeProfile(model.board);
        profile.firmwareVersion = firmware;
        Sim().SetProfile(profile);
        auto object = model.make(Connection());
        ModelView(*object, model.id).errorStatus = kEarlier;
        return object;
    }
};

// Each class is built both with a connection and with null, and both must come out with the same
// constants.
TEST_F(FamilyThreeClasses, ConstantsOfBothConstructors) {
    for (const FamilyOneModel& model : FamilyThreeModels()) {
        for (bool connected : {true, false}) {
            auto object = model.make(connected ? Connection() : nullptr);
            ModelView view(*object, model.id);
            SCOPED_TRACE(std::string(model.name) + (connected ? " (connection)" : " (default)"));
            EXPECT_EQ(object->GetNumberOfChannels(), model.channels);
            EXPECT_EQ(view.fecLinks, 2);
            EXPECT_EQ(view.errorInsertionLimit, 255);
            EXPECT_EQ(view.rateThreshold, 30.0);
            EXPECT_TRUE(object->GetNimbusStatus());
            EXPECT_FALSE(object->GetELNStatus());
            // Both constructors start the status at kStatusFailed, which replaces any earlier
            // value.
            EXPECT_EQ(view.errorStatus, kStatusFailed);
            // No capability until the instance initialisation reads the words.
            for (uint64_t word : view.optionWords) {
                EXPECT_EQ(word, 0u);
            }
        }
    }
    // Neither constructor exchanged anything with the simulated instrument.
    EXPECT_TRUE(Sim().Log().empty());
}

TEST(FamilyThreeArrayToVector, CopiesTheValues) {
    double values[] = {1.5, -2.0, 3.25};
    EXPECT_EQ(ArrayToVector(values, 3), (std::vector<double>{1.5, -2.0, 3.25}));
    EXPECT_TRUE(ArrayToVector(values, 0).empty());
    EXPECT_TRUE(ArrayToVector(nullptr, 0).empty());
    EXPECT_TRUE(ArrayToVector(nullptr, 4).empty()); // no values to copy: never read through null
    // A count past what std::vector can hold raises length_error before anything is read.
    EXPECT_THROW(ArrayToVector(values, ~0ul), std::length_error);
}

// Through the exported functions: the board picks the class, its counts and the Nimbus flag, and
// the connect step waits until the instrument reports ready.
class FamilyThreeSelection : public zttest::InstanceTest {};

TEST_F(FamilyThreeSelection, BoardIdentifierPicksTheClass) {
    for (const FamilyOneModel& model : FamilyThreeModels()) {
        // Every known hardware revision of the board must lead to the same class.
        for (uint16_t revision : ztsim::kFamilyThreeRevisions) {
            ztsim::Profile profile = ztsim::FamilyThreeProfile(model.board, revision);
            // One not-ready answer comes before the ready one, so the open takes two readiness
            // reads with one five-second pause between them.
            profile.readyAfterReads = 1;
            Restart(profile);
            // Only this open's pauses are to be counted.
            pacing_.Clear();
            ASSERT_EQ(Open(), BERTMGR_SUCCESS) << model.name;
            IBert* device = Record().device;
            // The concrete class is checked through dynamic_cast: MapleEN for its board, AlderXEN
            // for the other.
            const bool right = model.id == ModelId::MapleEN ? dynamic_cast<MapleEN*>(device) != nullptr
                                                            : dynamic_cast<AlderXEN*>(device) != nullptr;
            EXPECT_TRUE(right) << model.name;
            EXPECT_EQ(device->GetNumberOfChannels(), model.channels) << model.name;
            EXPECT_TRUE(device->GetNimbusStatus()) << model.name;
            EXPECT_EQ(Sim().ReadinessReads(), 2) << model.name;
            EXPECT_EQ(pacing_.Count(kFiveSeconds), 1u) << model.name;
            ASSERT_NE(Record().monitor, nullptr);
            EXPECT_EQ(Record().monitor->channelCount, model.channels) << model.name;
            // The revision from the profile must come back in the board information.
            EXPECT_EQ(device->GetBoardInformation().hardwareRevision, revision) << model.name;
            // Closed before the next Restart, so each round opens afresh.
            ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
        }
    }
}

// Never ready: the open gives up after 25 polls, with a five-second pause after each poll
// including the last, and no pause of any other length.
TEST_F(FamilyThreeSelection, NeverReadyFailsAfterTwentyFivePolls) {
    for (const FamilyOneModel& model : FamilyThreeModels()) {
        ztsim::Profile profile = ztsim::FamilyThreeProfile(model.board);
        profile.readyAfterReads = -1;
        Restart(profile);
        pacing_.Clear();
        EXPECT_EQ(Open(), BERTMGR_FAILED) << model.name;
        EXPECT_EQ(Sim().ReadinessReads(), 25) << model.name;
        EXPECT_EQ(pacing_.Count(kFiveSeconds), 25u) << model.name;
        EXPECT_EQ(pacing_.Pauses().size(), 25u) << model.name;
    }
}

} // namespace
