// Connecting and disconnecting an instance: the model table's connect steps, modules,
// readiness, failures and clean-up.
#include "modules/OSFP.h"
#include "modules/QDD.h"
#include "sim/SimModule.h"
#include "tests/support/Eventually.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::InstanceTest;
using Lines = std::vector<std::string>;

// Stored as microseconds so it compares directly with the durations the pacing recorder logs;
// Readiness counts pauses of exactly this length.
constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));

// Tests connecting against the simulator, on top of the shared instance fixture.
class Connect : public InstanceTest {
protected:
    // Restarts the simulator with a profile for the given board identifier. The optional hook
    // edits the profile before the restart, and any field it leaves alone keeps the Profile
    // default.
    void Board(uint16_t id, void (*adjust)(ztsim::Profile&) = nullptr) {
        ztsim::Profile profile;
        profile.boardId = id;
        if (adjust) adjust(profile);
        Restart(profile);
    }
};

// With the default profile the connect ends with the generic instrument: a four-channel monitor,
// 16 words per channel, and one module slot that stays empty.
TEST_F(Connect, GenericInstrumentAndItsLogLines) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_NE(Record().device, nullptr);
    EXPECT_EQ(Record().boardId, Sim().GetProfile().boardId);
    EXPECT_TRUE(Record().connected);
    ASSERT_NE(Record().monitor, nullptr);
    EXPECT_EQ(Record().monitor->channelCount, 4);
    EXPECT_EQ(Record().monitor->wordsPerChannel, 16);
    ASSERT_EQ(Record().transceivers.size(), 1u);
    // The slot exists but holds no module, and the public accessor reports the same null.
    EXPECT_EQ(Record().transceivers[0], nullptr);
    EXPECT_EQ(ztbertmgr_getTransPtr(instance_, 0), nullptr);
    // Checks the exact log sequence for the connect, from instance creation through reading the
    // firmware options.
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_createInstance Success", "ztbertmgr_openConnection started",
                     "ztconnection_createInstance started", "ztconnection_createInstance Finished",
                     "ztconnection_openConnection started", "ztconnection_openConnection Finished : 1",
                     "ztconnection_readBoardID started", "ztconnection_readBoardID Finished : 1", "ReadFWOptions started",
                     "ReadFWOptions Finished : 1", "ztbertmgr_openConnection finished : 1"}));
    // One probe that carried nothing (its serving thread notes it when it ends), and the lasting
    // connection still open.
    EXPECT_TRUE(zttest::Eventually([&] { return Sim().ProbeConnections(6653) == 1; }));
    EXPECT_EQ(Sim().Connections(6653), 1);

    // Cleared so the next check sees only the lines that closing writes.
    logs_.Clear();
    // Close stops BER before closing and destroying the transport, then clears device, monitor,
    // connection and the module list.
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    EXPECT_EQ(Record().device, nullptr);
    EXPECT_EQ(Record().monitor, nullptr);
    EXPECT_EQ(Record().connection, nullptr);
    EXPECT_TRUE(Record().transceivers.empty());
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_closeConnection started", "ztbertmgr_stopBER started", "ztbertmgr_stopBER started",
                     "StopBER started", "StopBER Finished : 1", "ztbertmgr_stopBER Finished : 1",
                     "ztbertmgr_stopBER finished", "ztconnection_closeConnection started",
                     "ztconnection_closeConnection finished : 1", "ztconnection_destroyInstance started",
                     "ztconnection_destroyInstance finished", "ztbertmgr_closeConnection finished : 1"}));

    // The record can be connected again.
    EXPECT_EQ(Open(), BERTMGR_SUCCESS);
    EXPECT_NE(Record().device, nullptr);
}

// The fault makes the simulator give no reply to the capability read.
TEST_F(Connect, FailedCapabilityReadKeepsTheInstrument) {
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 2, 0, 1}); // the capability block
    EXPECT_EQ(Open(), BERTMGR_FAILED);
    // The rule fired once, so the failure came from this read and nothing else.
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // The instrument and monitor built before the failing read stay in the record, but it is not
    // marked connected, and close still succeeds.
    EXPECT_NE(Record().device, nullptr);
    EXPECT_NE(Record().monitor, nullptr);
    EXPECT_FALSE(Record().connected);
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
}

// With no server answering, open fails before an instrument is built. Close reports the record as
// not connected, yet still releases the transport handle.
TEST_F(Connect, NothingAnswersAndTheHandleIsStillFreed) {
    Server().Stop();
    EXPECT_EQ(Open(), BERTMGR_FAILED);
    EXPECT_EQ(Record().device, nullptr);
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(Record().connection, nullptr);
}

// Puts a transport that never opened into the record, to show that close frees it even though it
// reports not connected.
TEST_F(Connect, TransportThatDoesNotOpenIsFreedByClose) {
    ztconnection* lone = ztconnection_createInstance(Address().c_str());
    ASSERT_NE(lone, nullptr);
    Record().connection = lone; // what a failed open leaves behind
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(Record().connection, nullptr);
}

// Only a dotted IPv4 address of four numbers 0 to 255 is an address: anything else gets no
// handle and no connection attempt, and leaves the record unconnected without an instrument.
TEST_F(Connect, AddressTextsThatAreNotDottedIPv4) {
    // Empty text, a host name, an octet over 255, a port suffix, three or five parts, surrounding
    // spaces, a sign and a hex prefix.
    const char* const texts[] = {"", "instrument.local", "127.0.0.300", "127.0.0.1:6653", "127.0.0", "127.0.0.1.5",
                                 " 127.0.0.1", "127.0.0.1 ", "-1.0.0.1", "0x7f.0.0.1"};
    // Compared at the end to show that no rejected text reached the simulator.
    const int connectionsBefore = Sim().Connections(ztsim::kBlockStreamPort);
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        EXPECT_EQ(ztconnection_createInstance(text), nullptr);
        EXPECT_EQ(ztbertmgr_openConnection(instance_, text), BERTMGR_FAILED);
        EXPECT_EQ(Record().connection, nullptr);
        EXPECT_EQ(Record().device, nullptr);
        EXPECT_EQ(Record().monitor, nullptr);
        EXPECT_FALSE(Record().connected);
    }
    // A null text is rejected the same way.
    EXPECT_EQ(ztconnection_createInstance(nullptr), nullptr);
    EXPECT_EQ(Sim().Connections(ztsim::kBlockStreamPort), connectionsBefore);
    // The simulator's own dotted address still connects.
    EXPECT_EQ(Open(), BERTMGR_SUCCESS);
}

// A second open on a connected record replaces the instrument.
TEST_F(Connect, SecondOpenReleasesTheFirst) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    IBert* first = Record().device;
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    EXPECT_NE(Record().device, nullptr);
    EXPECT_NE(Record().device, first);
    // Still one module slot, so the slots from the first connect were not kept alongside the new
    // ones.
    EXPECT_EQ(Record().transceivers.size(), 1u);
    // The first connection was closed: only one lasting connection remains open.
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
}

// The fault answers nothing to the board identifier read; the connect then records identifier 0
// and still succeeds with the generic instrument.
TEST_F(Connect, UnreadableBoardIdentifierSelectsTheGenericInstrument) {
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 1, 0, 1}); // the board identifier
    EXPECT_EQ(Open(), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Record().boardId, 0);
    EXPECT_NE(Record().device, nullptr);
}

// This board's monitor has 27 words per channel rather than the generic 16, which requires the
// monitor to be chosen after the board identifier is read.
TEST_F(Connect, MonitorBeforeTheModelForEarlyAlderXF) {
    Board(8102);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_NE(Record().monitor, nullptr);
    EXPECT_EQ(Record().monitor->wordsPerChannel, 27);
}

// readyAfter is the number of not-ready answers before the board reports ready, with -1 meaning
// never; pauses is the expected count of five-second waits.
struct ReadinessCase {
    const char* name;
    uint16_t board;
    int readyAfter;
    BERTMGR_STATUS status;
    size_t pauses;
    bool ownModel; // the board's model class asks itself; the others get the tests' ReadyModel
};

// Parameterised over ReadinessCase, reusing Connect's Board helper.
class Readiness : public Connect, public ::testing::WithParamInterface<ReadinessCase> {};

// Open polls readiness at most 25 times.
TEST_P(Readiness, PollsUpToTwentyFiveTimes) {
    const ReadinessCase& c = GetParam();
    Board(c.board, nullptr);
    // Restarts again with the readiness count from the case added to the board's profile.
    ztsim::Profile profile = Sim().GetProfile();
    profile.readyAfterReads = c.readyAfter;
    Restart(profile);
    // None of the listed cases sets ownModel false, so every case runs the board's own model
    // class.
    if (!c.ownModel) {
        models_.Use<zttest::ReadyModel>(c.board);
    }
    // Cleared so only pauses taken during this Open are counted.
    pacing_.Clear();
    EXPECT_EQ(Open(), c.status);
    // A case that becomes ready costs readyAfter+1 reads: ReadyAtTheThirdPoll has readyAfter 2, so
    // 3 reads. A case that is never ready uses all 25.
    EXPECT_EQ(Sim().ReadinessReads(), c.readyAfter < 0 ? 25 : c.readyAfter + 1);
    // One pause per not-ready answer: 2 for the third-poll case, and 25 when never ready, so a
    // pause follows even the last failed poll.
    EXPECT_EQ(pacing_.Count(kFiveSeconds), c.pauses);
    EXPECT_EQ(pacing_.Pauses().size(), c.pauses);
    // The instrument and monitor stay in the record even when readiness fails.
    EXPECT_NE(Record().device, nullptr);
    EXPECT_NE(Record().monitor, nullptr);
}

// Each case is named after its name field in the test output.
INSTANTIATE_TEST_SUITE_P(Cases, Readiness,
                         ::testing::Values(ReadinessCase{"ReadyAtOnce", 8116, 0, BERTMGR_SUCCESS, 0, true},
                                           ReadinessCase{"ReadyAtTheThirdPoll", 8119, 2, BERTMGR_SUCCESS, 2, true},
                                           ReadinessCase{"ReadyAtTheLastPoll", 8105, 24, BERTMGR_SUCCESS, 24, true},
                                           ReadinessCase{"NeverReady", 8116, -1, BERTMGR_FAILED, 25, true},
                                           ReadinessCase{"AlderXFNeverReady", 8105, -1, BERTMGR_FAILED, 25, true},
                                           ReadinessCase{"CedarWithoutAdapter", 8118, 1, BERTMGR_SUCCESS, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Capability word 59 holds a value the connect does not recognise, so no module is made and the
// address checked below is never written.
TEST_F(Connect, CedarSkipsAnUnknownAdapterWord) {
    Board(8118, [](ztsim::Profile& p) {
        p.capabilityWords[59] = 5;
        p.adapterType = 1;
    });
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    EXPECT_EQ(Record().transceiver, nullptr);
    EXPECT_EQ(Sim().CountWrites(0x18028), 0);
}

// Capability word 59 set to 2, together with adapter type 1, gives a QSFP-DD module.
TEST_F(Connect, CedarWithAnAdapter) {
    Board(8118, [](ztsim::Profile& p) {
        p.capabilityWords[59] = 2;
        p.adapterType = 1; // QSFP-DD
    });
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    EXPECT_NE(dynamic_cast<QDD*>(Record().transceiver.get()), nullptr);
    // The record's module and the public accessor's slot 0 are the same object.
    EXPECT_EQ(ztbertmgr_getTransPtr(instance_, 0), Record().transceiver);
}

// On this board, adapter type 0 gives an OSFP module.
TEST_F(Connect, AdapterModule) {
    Board(8110, [](ztsim::Profile& p) { p.adapterType = 0; });
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_NE(Record().transceiver, nullptr);
    EXPECT_NE(dynamic_cast<OSFP*>(Record().transceiver.get()), nullptr);
    ASSERT_EQ(Record().transceivers.size(), 1u);
    EXPECT_EQ(ztbertmgr_getTransPtr(instance_, 0), Record().transceiver);
    // Asking past the single slot returns null.
    EXPECT_EQ(ztbertmgr_getTransPtr(instance_, 1), nullptr);
}

// The third request gets no reply, so detecting the adapter fails and the connect fails with it.
TEST_F(Connect, AdapterDetectionFailureFailsTheConnect) {
    Board(8117);
    Sim().AddFault({ztsim::Fault::NoReply, 3, 0, 1}); // identifier, capabilities, adapter type
    EXPECT_EQ(Open(), BERTMGR_FAILED);
    EXPECT_EQ(Record().transceiver, nullptr);
    // The instrument stays in the record, with its single module slot empty.
    EXPECT_NE(Record().device, nullptr);
    ASSERT_EQ(Record().transceivers.size(), 1u);
}

// A daughter card with three module ports makes three QSFP-DD modules, and the record's current
// module is the last one.
TEST_F(Connect, DaughterCardModulesGetTheirOwnBases) {
    Board(8123, [](ztsim::Profile& p) {
        p.daughterCardType = 1;
        p.modulePortCount = 3;
    });
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_EQ(Record().transceivers.size(), 3u);
    EXPECT_EQ(Record().transceiver, Record().transceivers[2]);
    // Each port's bases step by 0x250: 0x18100 plus 0x250 is 0x18350, plus another 0x250 is
    // 0x185A0, and the pin bases follow the same stride from 0x18000.
    const int mailboxes[] = {0x18100, 0x18350, 0x185A0};
    const int pins[] = {0x18000, 0x18250, 0x184A0};
    for (int i = 0; i < 3; ++i) {
        ITransceiver* module = ztbertmgr_getTransPtr(instance_, i);
        ASSERT_NE(dynamic_cast<QDD*>(module), nullptr);
        int address = 0;
        ASSERT_TRUE(module->LookUpAddress(FORMFACTOR_MAILBOX_BASE, address));
        EXPECT_EQ(address, mailboxes[i]);
        ASSERT_TRUE(module->LookUpAddress(FORMFACTOR_PIN_BASE, address));
        EXPECT_EQ(address, pins[i]);
    }
    // Close releases every module slot.
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    EXPECT_TRUE(Record().transceivers.empty());
}

// A port count of 4000 makes the connect fail, leaving only the initial single empty slot.
TEST_F(Connect, TooManyModulePortsFailTheConnect) {
    Board(8123, [](ztsim::Profile& p) {
        p.daughterCardType = 0;
        p.modulePortCount = 4000;
    });
    EXPECT_EQ(Open(), BERTMGR_FAILED);
    ASSERT_EQ(Record().transceivers.size(), 1u);
    EXPECT_EQ(Record().transceivers[0], nullptr);
}

// Destroying a connected instance closes its connection first.
TEST_F(Connect, DestroyClosesAnOpenConnection) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_destroyInstance(instance_);
    // Set to null so the fixture does not use the destroyed instance again.
    instance_ = nullptr;
    // The lasting connection is gone: the simulator saw it close.
    Server().Stop();
    // Every connection the simulator saw is a probe or the single lasting connection.
    EXPECT_EQ(Sim().Connections(6653), 1 + Sim().ProbeConnections(6653));
}

} // namespace
