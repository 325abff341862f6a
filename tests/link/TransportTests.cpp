// The transport and the exported connection functions against the simulated instrument and
// a raw peer: connection-kind detection, frames on the wire, sequence numbers and faults.
#include "BertAcquisitionManagerLib.h"
#include "link/Ethernet.h"
#include "link/FPGA.h"
#include "link/connectionapi.h"
#include "link/socket.h"
#include "tests/support/RawPeer.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using ZT::BertAcquisitionManager::Block_Info;
using zttest::SimTest;

// Deleter for Handle. It closes the connection before destroying the instance, so a test that
// stops early at an ASSERT still releases its link. unique_ptr never calls a deleter for a null
// pointer, so a handle whose creation failed reaches neither export.
struct HandleCloser {
    void operator()(ztconnection* handle) const {
        ztconnection_closeConnection(handle);
        ztconnection_destroyInstance(handle);
    }
};
using Handle = std::unique_ptr<ztconnection, HandleCloser>;

// Returns null only when creation fails, which happens when detection finds nothing to talk to. A
// failed open does not make it null: the failure is recorded without stopping the test, and the
// unopened handle is still returned, so callers check only for null.
Handle Open(const std::string& address) {
    Handle handle(ztconnection_createInstance(address.c_str()));
    if (handle) {
        EXPECT_TRUE(ztconnection_openConnection(handle.get()));
    }
    return handle;
}

// `data` holds what the block carries: in mode 0x10 the configuration header, then the words.
bool WriteBytes(ztconnection* handle, int address, Bytes data, int& sequence, unsigned char mode = 0x00) {
    // The block length counts only the words. The extra bytes that the mode carries are taken off.
    // In mode 0x10, five bytes {0x0A, 0x00, 0x01, 0x00, 0x01} reach the simulator as the
    // three-byte header {0x0A, 0x00, 0x01} plus one word 0x0001 (see the configuration-mode test),
    // so two bytes count as block data there. In mode 0x00 every byte counts.
    Block_Info block{address, static_cast<int32_t>(data.size()) - korvex::frames::ExtraDataBytes(mode)};
    // `sequence` is both input and output. A value of -1 lets the library take the next number
    // from its counter and write it back. Any other value goes out as given.
    return ztconnection_streamWrite(handle, mode, 1, &block, data.data(), sequence);
}

// ---- Connection-kind detection ------------------------------------------------------------

struct DetectionCase {
    // Suffix of the generated test name.
    const char* name;
    // Whether the simulator listens on the block-stream port and on the bridge port. These two
    // flags alone decide which kind detection can find.
    bool blockStream;
    bool bridge;
    // The kind detection must pick. CONNTYPE_NONE means createInstance returns null.
    korvex::CONNTYPE expected;
};

// Reads its parameter inside InitialProfile, so the simulator starts with only the chosen ports
// open, before any probe is made.
class Detection : public SimTest, public ::testing::WithParamInterface<DetectionCase> {
protected:
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.listenBlockStream = GetParam().blockStream;
        profile.listenBridge = GetParam().bridge;
        return profile;
    }
};

TEST_P(Detection, PicksTheKindByProbing) {
    const DetectionCase& c = GetParam();
    Handle handle(ztconnection_createInstance(Address().c_str()));
    // With no listener there is nothing further to inspect. The BothPorts case expects Ethernet,
    // so the block-stream port wins when both answer.
    if (c.expected == korvex::CONNTYPE_NONE) {
        EXPECT_EQ(handle, nullptr);
        return;
    }
    ASSERT_NE(handle, nullptr);
    // Borrowed pointer. The handle keeps ownership of the connection object.
    korvex::Connection* connection = handle->connectionObject.get();
    // The concrete class shows which kind was chosen, since the handle exposes only the base
    // Connection.
    if (c.expected == korvex::CONNTYPE_ETHERNET) {
        EXPECT_NE(dynamic_cast<korvex::EthernetConnection*>(connection), nullptr);
    } else {
        EXPECT_NE(dynamic_cast<korvex::FPGAConnection*>(connection), nullptr);
    }
    // The probes only connect and close; the new handle is not connected.
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_EQ(connection->socket(), -1);
}

// Each generated test is named after its case, for example Detection/Cases.BridgeOnly.
INSTANTIATE_TEST_SUITE_P(Cases, Detection,
                         ::testing::Values(DetectionCase{"BothPorts", true, true, korvex::CONNTYPE_ETHERNET},
                                           DetectionCase{"BlockStreamOnly", true, false, korvex::CONNTYPE_ETHERNET},
                                           DetectionCase{"BridgeOnly", false, true, korvex::CONNTYPE_FPGA},
                                           DetectionCase{"NothingListens", false, false, korvex::CONNTYPE_NONE}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the bridge port listens, so every handle opened here is an FPGAConnection. The board
// identifier 0x1FB3 is what readBoardID must report.
class BridgeOnly : public SimTest {
protected:
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.listenBlockStream = false;
        profile.listenBridge = true;
        profile.boardId = 0x1FB3;
        return profile;
    }
};

// The block-stream exports and the raw buffer calls have no meaning on a bridge. Each must fail
// before anything is sent, so the log size is taken after Open.
TEST_F(BridgeOnly, StreamFunctionsFailWithoutTraffic) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    const size_t before = Sim().LogSize(); // the "01" mode detection
    int sequence = -1;
    unsigned char reply[1024];
    Block_Info block{0x0000, 2};
    unsigned char data[2] = {1, 2};
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    EXPECT_FALSE(ztconnection_streamWrite(handle.get(), 0, 1, &block, data, sequence));
    EXPECT_FALSE(ztconnection_streamReceive(handle.get(), reply));
    EXPECT_FALSE(handle->connectionObject->sendBuffer(reinterpret_cast<char*>(reply)));
    EXPECT_FALSE(handle->connectionObject->receiveBuffer(reinterpret_cast<char*>(reply), reinterpret_cast<char*>(reply)));
    // No sequence number was handed out for any of the refused calls.
    EXPECT_EQ(sequence, -1);
    // The simulator decoded nothing beyond the detection request sent by Open.
    EXPECT_EQ(Sim().LogSize(), before);
}

TEST_F(BridgeOnly, RegisterAccessInBothModes) {
    // Runs once per bridge encoding. Restarting with a changed profile gives a fresh log each
    // round, so the log indices below hold in both rounds.
    for (bool characterMode : {false, true}) {
        SCOPED_TRACE(characterMode ? "character mode" : "raw mode");
        ztsim::Profile profile = InitialProfile();
        profile.bridgeCharacterMode = characterMode;
        Restart(profile);
        // A new handle is needed after the restart, and its open repeats the mode detection, which
        // is why log[0] is the detection request.
        Handle handle = Open(Address());
        ASSERT_NE(handle, nullptr);
        auto* bridge = dynamic_cast<korvex::FPGAConnection*>(handle->connectionObject.get());
        ASSERT_NE(bridge, nullptr);
        // The connection learned the encoding from the detection reply and was not told it.
        EXPECT_EQ(bridge->characterMode(), characterMode);

        unsigned short value = 0x0005;
        // The register sits in the upper 16 bits of the address (0x0ABC). The read below uses
        // 0x0ABC0007, which has different low bits, and still returns the written value.
        EXPECT_TRUE(ztconnection_accessRegister(handle.get(), korvex::REG_WRITE, 0x0ABC0000, &value));
        value = 0;
        EXPECT_TRUE(ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x0ABC0007, &value));
        EXPECT_EQ(value, 0x0005); // the device select is ignored by the bridge

        // The board identifier is the value word itself on a bridge.
        unsigned short id = 0;
        // The board identifier comes back in the same transaction counted in the log as its fourth
        // entry.
        EXPECT_TRUE(ztconnection_readBoardID(handle.get(), &id));
        EXPECT_EQ(id, 0x1FB3);

        const auto log = Sim().Log();
        // Four entries: detection, the write, the read and the board-identifier read.
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[0].kind, ztsim::RequestKind::BridgeDetect);
        EXPECT_EQ(log[0].raw, (Bytes{'0', '1'}));
        if (characterMode) {
            // Character mode spells each raw byte as two lowercase hex characters. The write 02 BC
            // 0A 05 00 becomes "02bc0a0500". The character-mode read sends only the command and
            // the register, without the three zero bytes the raw read carries.
            EXPECT_EQ(log[1].raw, (Bytes{'0', '2', 'b', 'c', '0', 'a', '0', '5', '0', '0'}));
            EXPECT_EQ(log[2].raw, (Bytes{'0', '3', 'b', 'c', '0', 'a'}));
        } else {
            EXPECT_EQ(log[1].raw, (Bytes{0x02, 0xBC, 0x0A, 0x05, 0x00}));
            EXPECT_EQ(log[2].raw, (Bytes{0x03, 0xBC, 0x0A, 0x00, 0x00, 0x00}));
        }
    }
}

TEST_F(BridgeOnly, BadAcknowledgeFails) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    // One rule spoils the acknowledge of the write and one that of the read. Each must fire
    // exactly once, as the checks at the end confirm.
    const int badWrite = Sim().AddFault({ztsim::Fault::BadBridgeAck, 2, 0, 1});
    const int badRead = Sim().AddFault({ztsim::Fault::BadBridgeAck, 3, 0, 1});
    unsigned short value = 7;
    EXPECT_FALSE(ztconnection_accessRegister(handle.get(), korvex::REG_WRITE, 0x00200000, &value));
    value = 0xEEEE;
    EXPECT_FALSE(ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x00200000, &value));
    EXPECT_EQ(value, 0xEEEE); // a refused reply leaves the value alone
    unsigned short id = 0xFFFF;
    // A refused acknowledge does not spoil the connection: the next request still succeeds and
    // returns the profile's identifier.
    EXPECT_TRUE(ztconnection_readBoardID(handle.get(), &id));
    EXPECT_EQ(id, 0x1FB3);
    EXPECT_EQ(Sim().FaultFired(badWrite), 1);
    EXPECT_EQ(Sim().FaultFired(badRead), 1);
}

// Bytes a reply carries beyond what a bridge request takes are dropped before the next request.
TEST_F(BridgeOnly, SurplusBytesAreDroppedBeforeTheNextRequest) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    // The two registers hold different values, so a leftover byte from one reply would show up as
    // a wrong value in the other read.
    Sim().SetRegister(0x20, 0x1122);
    Sim().SetRegister(0x30, 0x3344);
    ztsim::FaultRule surplus;
    surplus.fault = ztsim::Fault::SurplusReply;
    surplus.onRequest = 0;
    // Only replies for register 0x20 get the four surplus bytes. The read of 0x30 that follows
    // each one is the read that would pick them up if they were not dropped.
    surplus.onRegister = 0x20;
    // With times 0 the rule fired in all three rounds, as the final FaultFired count of 3 shows.
    surplus.times = 0;
    surplus.surplusBytes = 4;
    const int rule = Sim().AddFault(surplus);
    for (int round = 0; round < 3; ++round) {
        unsigned short value = 0;
        // Register 0x20 is addressed in the upper 16 bits. The low bits are zero.
        EXPECT_TRUE(ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x00200000, &value));
        EXPECT_EQ(value, 0x1122);
        value = 0;
        EXPECT_TRUE(ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x00300000, &value));
        EXPECT_EQ(value, 0x3344);
    }
    EXPECT_EQ(Sim().FaultFired(rule), 3);
}

// An instrument that stops completing handshakes costs the bridge one connect deadline, at the
// reopen that follows a timed-out request and at an open, never the system's SYN retries (about
// two minutes).
TEST_F(BridgeOnly, ConnectToAPortThatNeverCompletesGivesUpAtTheDeadline) {
    using Clock = std::chrono::steady_clock;
    // The connection is opened before the short timeouts take effect, so only the silences below
    // run against the 20 ms deadline.
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    zttest::ShortTimeouts quick(std::chrono::milliseconds(20)); // only silences are waited for now
    // Read after `quick` is constructed, so it reflects the shortened value.
    const auto deadline = zttest::ShortTimeouts::Timeout();
    ztsim::FaultRule silence;
    silence.fault = ztsim::Fault::NoReply;
    // No times count is set here. The rule matches reads of register 0x20, which only the first
    // request touches.
    silence.onRegister = 0x20;
    const int rule = Sim().AddFault(silence);
    unsigned short value = 0;
    EXPECT_FALSE(ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x00200000, &value));
    ASSERT_EQ(Sim().FaultFired(rule), 1);
    // A request that timed out leaves the socket flagged out of step. That flag is what makes the
    // next request reopen before sending.
    ASSERT_TRUE(handle->connectionObject->outOfStepSocket());

    // The simulator stops accepting on the bridge port. A silent listener then takes the same
    // port, so a new connection attempt gets no completed handshake and no refusal either.
    ASSERT_TRUE(Server().SetListening(ztsim::kBridgePort, false));
    ztsim::SilentListener silent;
    ASSERT_TRUE(silent.Start(Address(), ztsim::kBridgePort));
    // Runs a call that must fail and returns how long it took.
    const auto timed = [&](auto&& call) {
        const auto start = Clock::now();
        EXPECT_FALSE(call());
        return Clock::now() - start;
    };
    // The read of register 0x30 has to reopen the out-of-step socket first. Its time is the cost
    // of that reopen's connect.
    const auto reopen =
        timed([&] { return ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x00300000, &value); });
    // A failed reopen keeps the flag, so no later request is sent on a socket that is out of step.
    EXPECT_TRUE(handle->connectionObject->outOfStepSocket()); // the next request tries again
    EXPECT_TRUE(ztconnection_closeConnection(handle.get()));
    // An explicit close followed by an open measures the ordinary open path against the same
    // silent port.
    const auto open = timed([&] { return ztconnection_openConnection(handle.get()); });
    for (const auto waited : {reopen, open}) {
        EXPECT_GE(waited, deadline); // the handshake really went unanswered
        // The two-second bound is far below the system's SYN retries, so passing it shows the
        // connect deadline was applied.
        EXPECT_LT(waited, deadline + std::chrono::seconds(2));
    }
}

// ---- Frames on the wire, seen by the simulator's decoder ----------------------------------

class Transport : public SimTest {
protected:
    // The board identifier 0x0F15 is what the register frame, block address 0 and the late-reply
    // checks expect to see.
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.boardId = 0x0F15;
        return profile;
    }
};

TEST_F(Transport, WriteReadAndSequenceNumbers) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);

    int sequence = -1;
    // The first two writes with -1 take 0 and then 1 from the counter.
    ASSERT_TRUE(WriteBytes(handle.get(), 0x1424, {0x9A, 0xBC}, sequence));
    EXPECT_EQ(sequence, 0);
    sequence = -1;
    ASSERT_TRUE(WriteBytes(handle.get(), 0x1426, {0x01}, sequence));
    EXPECT_EQ(sequence, 1);

    // A caller-supplied number goes out as given and does not advance the counter.
    Block_Info blocks[] = {{0x1424, 2}, {0x1426, 1}};
    unsigned char reply[1024] = {};
    sequence = 7;
    // Two blocks are read in one request. The reply holds their bytes back to back: two from
    // 0x1424, then one from 0x1426.
    ASSERT_TRUE(ztconnection_streamRead(handle.get(), 0x00, 2, blocks, reply, sequence));
    EXPECT_EQ(sequence, 7);
    EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0x9A, 0xBC, 0x01}));
    // Still 2 after the read, because the caller-supplied 7 spent no number from the counter.
    EXPECT_EQ(handle->connectionObject->nextSequence(), 2);

    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 3u);
    // The first frame is compared whole, so any change to the frame layout fails here. The other
    // two frames are checked only by the fields the simulator decoded.
    EXPECT_EQ(log[0].raw, (Bytes{0xF1, 0x0B, 0x00, 0x00, 0x02, 0x00, 0x14, 0x24, 0x9A, 0xBC, 0x00, 0x00, 0x00}));
    EXPECT_EQ(log[1].sequence, 1);
    EXPECT_EQ(log[2].kind, ztsim::RequestKind::StreamRead);
    EXPECT_EQ(log[2].sequence, 7);
    EXPECT_TRUE(log[2].callerSequence);
}

TEST_F(Transport, SequenceWrapsAndSurvivesReconnect) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    int sequence = -1;
    // 255 writes use the numbers 0 through 254. Each write resets `sequence` to -1 so the counter
    // supplies the number.
    for (int i = 0; i < 255; ++i) {
        sequence = -1;
        ASSERT_TRUE(WriteBytes(handle.get(), 0x20, {0x00}, sequence));
    }
    EXPECT_EQ(sequence, 254);

    // Reconnecting keeps the counter: the 256th number is 255 and the 257th is 0.
    ASSERT_TRUE(ztconnection_closeConnection(handle.get()));
    // Closing and reopening must not reset the counter, or the next number would be 0 instead of
    // 255.
    ASSERT_TRUE(ztconnection_openConnection(handle.get()));
    sequence = -1;
    ASSERT_TRUE(WriteBytes(handle.get(), 0x20, {0x00}, sequence));
    EXPECT_EQ(sequence, 255);
    sequence = -1;
    ASSERT_TRUE(WriteBytes(handle.get(), 0x20, {0x00}, sequence));
    EXPECT_EQ(sequence, 0);
    // The wrapped number 0 is also the one that reached the simulator, not only the one written
    // back.
    EXPECT_EQ(Sim().Log().back().sequence, 0);
}

TEST_F(Transport, ConfigurationModeWriteIsStoredBehindItsHeader) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    // A caller-supplied 0 rather than -1, so the counter is not involved.
    int sequence = 0;
    // Mode 0x10: the header {0x0A, 0x00, 0x01} followed by the word 0x0001.
    ASSERT_TRUE(WriteBytes(handle.get(), 0x1402, {0x0A, 0x00, 0x01, 0x00, 0x01}, sequence, 0x10));
    // Only the word is stored at 0x1402. The header stays out of memory.
    EXPECT_EQ(Sim().Word(0x1402), 0x0001);
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].blocks[0].header, (Bytes{0x0A, 0x00, 0x01}));
}

TEST_F(Transport, BoardIdentifierFromTheRegisterFrame) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    unsigned short id = 0;
    EXPECT_TRUE(ztconnection_readBoardID(handle.get(), &id));
    EXPECT_EQ(id, 0x0F15);
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 1u);
    // The register frame is 137 bytes long. Only its first six bytes are pinned here; the raw-peer
    // test checks the same prefix.
    ASSERT_EQ(log[0].raw.size(), 137u);
    EXPECT_EQ(Bytes(log[0].raw.begin(), log[0].raw.begin() + 6), (Bytes{0xF0, 0x00, 0x00, 0x00, 0x14, 0x00}));
}

TEST_F(Transport, RegisterAccessCopiesOnlyTheBytesReceived) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    unsigned short buffer[8];
    // The 0xEE fill marks every byte the call does not write.
    std::memset(buffer, 0xEE, sizeof(buffer));
    ASSERT_TRUE(ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x00140000, buffer));
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    // Bytes 1 and 2 hold the identifier low byte first, the same positions readBoardID takes from
    // a raw reply. Byte 0 is not checked.
    EXPECT_EQ(bytes[1], 0x15);
    EXPECT_EQ(bytes[2], 0x0F);
    for (size_t i = 3; i < sizeof(buffer); ++i) {
        EXPECT_EQ(bytes[i], 0xEE) << "byte " << i << " was overwritten";
    }
}

TEST_F(Transport, RefusedRequestsSendNothing) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    std::vector<unsigned char> data(2048, 0);
    unsigned char reply[1024];
    // A single block of 1019 bytes is refused for a write, as is a negative length.
    Block_Info oversize{0x10, 1019};
    Block_Info negative{0x10, -4};
    int sequence = -1;
    // Counts of -1 and -3, oversize and negative blocks, and a null block list are each refused
    // before anything is sent.
    EXPECT_FALSE(ztconnection_streamWrite(handle.get(), 0, -1, &oversize, data.data(), sequence));
    EXPECT_FALSE(ztconnection_streamWrite(handle.get(), 0, 1, &oversize, data.data(), sequence));
    EXPECT_FALSE(ztconnection_streamWrite(handle.get(), 0, 1, &negative, data.data(), sequence));
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, -3, &negative, reply, sequence));
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 1, &negative, reply, sequence));
    EXPECT_FALSE(ztconnection_streamWrite(handle.get(), 0, 1, nullptr, data.data(), sequence));
    // No refused call wrote back a number.
    EXPECT_EQ(sequence, -1);
    EXPECT_EQ(handle->connectionObject->nextSequence(), 0); // no number was spent
    // Nothing reached the simulator.
    EXPECT_EQ(Sim().LogSize(), 0u);
}

TEST_F(Transport, LongAddressIsRefused) {
    // The address is padded with 300 spaces. It is refused before any probe, as is a null address.
    const std::string longAddress = Address() + std::string(300, ' ');
    EXPECT_EQ(ztconnection_createInstance(longAddress.c_str()), nullptr);
    EXPECT_EQ(ztconnection_createInstance(nullptr), nullptr);
    // No connection was attempted for either refused address.
    EXPECT_EQ(Sim().Connections(6653), 0);
}

TEST_F(Transport, UnopenedHandleFailsAtOnce) {
    // Created but never opened.
    Handle handle(ztconnection_createInstance(Address().c_str()));
    ASSERT_NE(handle, nullptr);
    int sequence = -1;
    unsigned short id = 0xFFFF;
    EXPECT_FALSE(WriteBytes(handle.get(), 0x20, {0x01}, sequence));
    EXPECT_FALSE(ztconnection_readBoardID(handle.get(), &id));
    // readBoardID sets the identifier to 0 even when it fails, so the 0xFFFF put in by the test is
    // overwritten.
    EXPECT_EQ(id, 0);
    // Closing a handle that was never opened fails.
    EXPECT_FALSE(ztconnection_closeConnection(handle.get())); // nothing to close
}

// ---- Faults -------------------------------------------------------------------------------

TEST_F(Transport, PeerClosingMidRequestIsAFailureAndNoSignal) {
    // SIGPIPE keeps its default action: a send without MSG_NOSIGNAL would end this process.
    std::signal(SIGPIPE, SIG_DFL);
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    // The simulator drops the connection in the middle of the read.
    const int rule = Sim().AddFault({ztsim::Fault::CloseConnection, 1, 0, 1});

    unsigned char reply[1024];
    std::memset(reply, 0x5A, sizeof(reply));
    Block_Info block{0x0000, 2};
    int sequence = -1;
    // The read fails instead of returning what was already in the buffer.
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    EXPECT_EQ(reply[0], 0x5A); // the old buffer is not taken for a reply
    EXPECT_EQ(Sim().FaultFired(rule), 1);

    // Later requests on the dead socket fail; the process survives the broken pipe.
    for (int i = 0; i < 3; ++i) {
        // Each write is sent to a socket whose peer has closed. They must fail quietly, because
        // SIGPIPE still has its default action.
        sequence = -1;
        EXPECT_FALSE(WriteBytes(handle.get(), 0x20, {0x01}, sequence));
    }
}

TEST_F(Transport, SilentPeerFailsAfterTheTimeout) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    // The read's reply is withheld once. The read fails after the time-out.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 1, 0, 1});
    unsigned char reply[1024];
    Block_Info block{0x0000, 2};
    int sequence = -1;
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // The instrument answers again afterwards.
    sequence = -1;
    EXPECT_TRUE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    // Block address 0 reads back the board identifier 0x0F15 high byte first, so 0x0F here shows
    // the read got a real reply.
    EXPECT_EQ(reply[0], 0x0F);
}

TEST_F(Transport, LateReplyIsTakenByTheNextReceive) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    // The reply arrives 150 ms after the read has given up.
    const int lateMs = static_cast<int>(zttest::ShortTimeouts::Timeout().count()) + 150;
    const int rule = Sim().AddFault({ztsim::Fault::LateReply, 1, 0, 1, lateMs});
    unsigned char reply[1024] = {};
    Block_Info block{0x0000, 2};
    int sequence = -1;
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // The receive without a request collects the reply that came too late.
    EXPECT_TRUE(ztconnection_streamReceive(handle.get(), reply));
    EXPECT_EQ(Bytes(reply, reply + 2), (Bytes{0x0F, 0x15}));
}

TEST_F(Transport, ShortReplyFailsAndTheNextReadGetsItsOwn) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    const int rule = Sim().AddFault({ztsim::Fault::ShortReply, 1, 0, 1, 0, 1});
    unsigned char reply[1024] = {};
    Block_Info block{0x0000, 2};
    int sequence = -1;
    // One of the two bytes by the deadline: the read fails rather than pass a zero-filled reply.
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    sequence = -1;
    // Zeroing the first two bytes makes sure 0x0F 0x15 comes from this read and not the failed
    // one.
    reply[0] = reply[1] = 0;
    EXPECT_TRUE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    EXPECT_EQ(Bytes(reply, reply + 2), (Bytes{0x0F, 0x15}));
}

// ---- A reply that comes after its request gave up ------------------------------------------

// Nothing in either protocol ties a reply to its request. Request k times out and its reply
// comes after request k + 1 went out; request k + 1 must get its own answer or fail, and the
// link must answer the request after it correctly.
enum class Access { Read, Write };

// One case is a transport together with the direction of the late request and the direction of the
// request that follows it.
struct LateCase {
    const char* name;
    bool bridge;
    Access late; // request k, answered after its time-out
    Access next; // request k + 1, sent at once
};

// Each case listens only on its own port. Three addresses hold three different values, so a read
// can show which request a reply belongs to.
class LateReply : public SimTest, public ::testing::WithParamInterface<LateCase> {
protected:
    // Distinct contents, so that a value tells which request it answers.
    static constexpr int kLate = 0;
    static constexpr int kNext = 1;
    static constexpr int kAfter = 2;
    // Values for the late request, the next one and the one after, indexed by kLate, kNext and
    // kAfter.
    static constexpr uint16_t kValues[] = {0x1122, 0x3344, 0x5566};

    // Exactly one port listens per case, so detection picks the transport the case names.
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.listenBlockStream = !GetParam().bridge;
        profile.listenBridge = GetParam().bridge;
        return profile;
    }
    // Puts each value in place before any handle opens: in a bridge register or in a block-stream
    // word.
    void SetUp() override {
        SimTest::SetUp();
        for (int i : {kLate, kNext, kAfter}) {
            if (GetParam().bridge) {
                Sim().SetRegister(static_cast<uint16_t>(At(i)), kValues[i]);
            } else {
                Sim().SetWord(static_cast<uint32_t>(At(i)), kValues[i]);
            }
        }
    }
    // Where value i lives: bridge registers 0x20, 0x30, 0x40; block-stream words at 0x300, 0x302, 0x304.
    int At(int i) const { return GetParam().bridge ? 0x20 + 0x10 * i : 0x300 + 2 * i; }

    // A rule for the requests of one direction at address i.
    ztsim::FaultRule RuleAt(int i, Access access, ztsim::Fault fault) const {
        // Matches requests by direction and by either register or block address, so a rule catches
        // only the request it is meant for.
        ztsim::FaultRule rule;
        rule.fault = fault;
        rule.onRequest = 0;
        rule.onBlockDirection = access == Access::Read ? ztsim::BlockDirection::Read : ztsim::BlockDirection::Write;
        if (GetParam().bridge) {
            rule.onRegister = At(i);
        } else {
            rule.onBlockAddress = At(i);
        }
        return rule;
    }

    std::optional<uint16_t> Read(ztconnection* handle, int i) {
        if (GetParam().bridge) {
            unsigned short value = 0;
            // Bridge addresses carry the register in the upper 16 bits. For i = 1 that is 0x30 <<
            // 16 = 0x00300000.
            if (!ztconnection_accessRegister(handle, korvex::REG_READ, static_cast<uint32_t>(At(i)) << 16, &value)) {
                return std::nullopt;
            }
            return value;
        }
        unsigned char reply[1024] = {};
        Block_Info block{At(i), 2};
        int sequence = -1;
        if (!ztconnection_streamRead(handle, 0, 1, &block, reply, sequence)) {
            return std::nullopt;
        }
        // Words come back high byte first: 0x3344 arrives as 0x33, 0x44.
        return static_cast<uint16_t>(reply[0] << 8 | reply[1]);
    }
    bool Write(ztconnection* handle, int i, uint16_t value) {
        if (GetParam().bridge) {
            return ztconnection_accessRegister(handle, korvex::REG_WRITE, static_cast<uint32_t>(At(i)) << 16, &value);
        }
        int sequence = -1;
        // Sends the value high byte first, matching how Read puts words together.
        return WriteBytes(handle, At(i), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}, sequence);
    }
    bool Run(ztconnection* handle, Access access, int i) {
        // A read counts only as success or failure here. Every write stores 0x7788.
        return access == Access::Read ? Read(handle, i).has_value() : Write(handle, i, 0x7788);
    }
};

TEST_P(LateReply, NextRequestGetsItsOwnAnswerOrFails) {
    const LateCase& c = GetParam();
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    ztsim::FaultRule late = RuleAt(kLate, c.late, ztsim::Fault::LateReply);
    // The reply comes 60 ms after the request has given up, which is while the next request is
    // under way.
    late.delayMs = static_cast<int>(zttest::ShortTimeouts::Timeout().count()) + 60;
    const int lateRule = Sim().AddFault(late);
    // A write's reply carries nothing of its own: the next write's own reply is withheld or
    // refused, so only a reply that is not its own could let it succeed.
    const int refusal = c.next == Access::Write
                            ? Sim().AddFault(RuleAt(kNext, Access::Write,
                                                    c.bridge ? ztsim::Fault::BadBridgeAck : ztsim::Fault::NoReply))
                            : -1;

    // Request k fails at its time-out.
    EXPECT_FALSE(Run(handle.get(), c.late, kLate));
    EXPECT_EQ(Sim().FaultFired(lateRule), 1);
    // A read may fail. If it succeeds, it must carry the next address's own value and not the late
    // one.
    if (c.next == Access::Read) {
        const std::optional<uint16_t> value = Read(handle.get(), kNext);
        if (value) {
            EXPECT_EQ(*value, kValues[kNext]) << "the late reply was taken for the next request's";
        }
    } else {
        // The next write's own reply is withheld or refused, so success could only come from
        // taking the late reply as its own.
        EXPECT_FALSE(Write(handle.get(), kNext, 0x7788)) << "the late reply was taken for the next request's";
        EXPECT_EQ(Sim().FaultFired(refusal), 1);
    }
    // Once both have passed, the link must answer correctly again.
    EXPECT_EQ(Read(handle.get(), kAfter), std::optional<uint16_t>(kValues[kAfter]));
}

INSTANTIATE_TEST_SUITE_P(
    Transports, LateReply,
    ::testing::Values(LateCase{"BlockStreamReadThenRead", false, Access::Read, Access::Read},
                      LateCase{"BlockStreamReadThenWrite", false, Access::Read, Access::Write},
                      LateCase{"BridgeReadThenRead", true, Access::Read, Access::Read},
                      LateCase{"BridgeLateWriteReply", true, Access::Write, Access::Write}),
    [](const auto& info) { return std::string(info.param.name); });

// A socket left out of step is opened again before the next request; when that fails, so does
// the request, and a later request tries again.
TEST_F(Transport, FailedReopenFailsTheRequest) {
    Handle handle = Open(Address());
    ASSERT_NE(handle, nullptr);
    // A withheld reply leaves the socket out of step.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 1, 0, 1});
    unsigned char reply[1024] = {};
    Block_Info block{0x0000, 2};
    int sequence = -1;
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 1, &block, reply, sequence));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_TRUE(handle->connectionObject->outOfStepSocket());

    // With nothing listening, the reopen before the next request fails.
    ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, false));
    const size_t before = Sim().LogSize();
    sequence = -1;
    // Both requests fail at the reopen. The unchanged log shows that neither frame was sent.
    EXPECT_FALSE(WriteBytes(handle.get(), 0x20, {0x01}, sequence));
    unsigned short id = 0;
    EXPECT_FALSE(ztconnection_readBoardID(handle.get(), &id));
    EXPECT_EQ(Sim().LogSize(), before);

    ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, true));
    // Once listening resumes, the next request reopens and succeeds, and the out-of-step flag is
    // cleared.
    EXPECT_TRUE(ztconnection_readBoardID(handle.get(), &id));
    EXPECT_EQ(id, 0x0F15);
    EXPECT_FALSE(handle->connectionObject->outOfStepSocket());
    EXPECT_TRUE(ztconnection_closeConnection(handle.get()));
}

// A connect that fails at once (the loopback network's broadcast address is unreachable) or
// is refused (nothing listens) is a failure, never a connection: a socket whose connect failed at
// once polls writable with no pending error left to read.
TEST_F(Transport, ConnectThatFailsIsNoConnection) {
    ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, false));
    // Two ways a connect can fail: an address that cannot be reached, and the simulator's own
    // address, whose port has stopped listening.
    for (const std::string& address : {std::string("127.255.255.255"), Address()}) {
        SCOPED_TRACE(address);
        const int fd = korvex::connectivity::createSocket();
        ASSERT_GE(fd, 0);
        // A nonzero result means the connect failed. The socket is released right after.
        EXPECT_NE(korvex::connectivity::bindAndConnect(fd, address.c_str(), ztsim::kBlockStreamPort, nullptr, 0,
                                                       korvex::connectivity::kTimeoutSeconds),
                  0);
        korvex::connectivity::disconnectSocket(fd);
        // The class-level connect has to report the same failure and must not leave the object
        // looking connected.
        korvex::EthernetConnection connection(address.c_str());
        EXPECT_FALSE(connection.connect());
        EXPECT_FALSE(connection.isConnected());
        connection.disconnect();
        // Detection, which goes through the same connects, finds nothing.
        EXPECT_EQ(ztconnection_createInstance(address.c_str()), nullptr);
    }
}

TEST_F(Transport, RefusedConnectionsAfterListeningStops) {
    ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, false));
    // A refused connect during detection must not stop a later detection once listening resumes.
    EXPECT_EQ(ztconnection_createInstance(Address().c_str()), nullptr);
    ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, true));
    Handle handle = Open(Address());
    EXPECT_NE(handle, nullptr);
}

// ---- The same frames seen by a raw peer ---------------------------------------------------

TEST(RawPeerFrames, ExactBytesOnTheWire) {
    // The raw peer records each chunk it receives exactly as it arrives. Its default one-byte
    // reply is enough for the writes and register frames here.
    zttest::ShortTimeouts timeouts;
    zttest::RawPeer peer;
    const std::string address = zttest::ReservedAddress();
    ASSERT_TRUE(peer.Start(address, ztsim::kBlockStreamPort));
    peer.SetDefaultReply({0x00});
    Handle handle = Open(address);
    ASSERT_NE(handle, nullptr);

    int sequence = -1;
    ASSERT_TRUE(WriteBytes(handle.get(), 0x1424, {0x9A, 0xBC}, sequence));
    sequence = 0;
    // The same five-byte write in mode 0x10, so the two frames differ only by the mode and the
    // three header bytes.
    ASSERT_TRUE(WriteBytes(handle.get(), 0x1424, {0xAA, 0xBB, 0xCC, 0x9A, 0xBC}, sequence, 0x10));
    // A 1024-byte block followed by a one-byte block. The one-byte reply falls short of their
    // total, so the read fails, but its frame has been recorded.
    Block_Info blocks[] = {{0x13A00, 1024}, {0x8, 1}};
    unsigned char reply[1024];
    sequence = 7;
    // The peer's one-byte answer is short of the bytes asked for: the read fails, its frame went out.
    EXPECT_FALSE(ztconnection_streamRead(handle.get(), 0, 2, blocks, reply, sequence));
    unsigned short value = 0x1234;
    unsigned char registerReply[1024];
    ASSERT_TRUE(ztconnection_accessRegister(handle.get(), korvex::REG_WRITE, 0x00140000, &value));
    // The register read reply goes into a 1024-byte buffer, because the copy follows the reply's
    // length rather than the width of one word.
    ASSERT_TRUE(ztconnection_accessRegister(handle.get(), korvex::REG_READ, 0x00140000,
                                            reinterpret_cast<unsigned short*>(registerReply)));

    // Five frames: two writes, the failed read, the register write and the register read.
    ASSERT_TRUE(peer.WaitForChunks(5));
    const auto chunks = peer.Chunks();
    EXPECT_EQ(chunks[0], (Bytes{0xF1, 0x0B, 0x00, 0x00, 0x02, 0x00, 0x14, 0x24, 0x9A, 0xBC, 0x00, 0x00, 0x00}));
    EXPECT_EQ(chunks[1],
              (Bytes{0xF1, 0x1B, 0x00, 0x00, 0x02, 0x00, 0x14, 0x24, 0xAA, 0xBB, 0xCC, 0x9A, 0xBC, 0x00, 0x00, 0x00}));
    EXPECT_EQ(chunks[2], (Bytes{0xF1, 0x0C, 0x01, 0x04, 0x00, 0x01, 0x3A, 0x00, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00,
                                0x00, 0x07, 0x01}));
    ASSERT_EQ(chunks[3].size(), 137u);
    // The register write frame carries 0x1234 low byte first, right after the same six bytes that
    // open the register read frame.
    EXPECT_EQ(Bytes(chunks[3].begin(), chunks[3].begin() + 8), (Bytes{0xF0, 0x00, 0x00, 0x00, 0x14, 0x80, 0x34, 0x12}));
    ASSERT_EQ(chunks[4].size(), 137u);
    // The register read opens with the same six bytes as the board-identifier frame in the
    // Transport test.
    EXPECT_EQ(Bytes(chunks[4].begin(), chunks[4].begin() + 6), (Bytes{0xF0, 0x00, 0x00, 0x00, 0x14, 0x00}));
}

TEST(RawPeerFrames, BoardIdentifierFromReplyBytesOneAndTwo) {
    zttest::ShortTimeouts timeouts;
    zttest::RawPeer peer;
    const std::string address = zttest::ReservedAddress();
    ASSERT_TRUE(peer.Start(address, ztsim::kBlockStreamPort));
    // Only bytes 1 and 2 of the reply make up the identifier, low byte first, giving 0x0F15. The
    // first and last bytes are ignored.
    peer.QueueReply({0xAA, 0x15, 0x0F, 0x77});
    Handle handle = Open(address);
    ASSERT_NE(handle, nullptr);
    unsigned short id = 0;
    EXPECT_TRUE(ztconnection_readBoardID(handle.get(), &id));
    EXPECT_EQ(id, 0x0F15);
}

TEST(RawPeerFrames, BridgeWriteAcknowledge) {
    zttest::ShortTimeouts timeouts;
    const std::string address = zttest::ReservedAddress();
    struct Case {
        Bytes reply;
        bool ok;
    };
    // The write is acknowledged only when the reply echoes the command byte 0x02 and follows it
    // with 0xBA. Changing either byte makes the write fail.
    for (const Case& c : {Case{{0x02, 0xBA}, true}, Case{{0x02, 0x00}, false}, Case{{0x03, 0xBA}, false}}) {
        zttest::RawPeer peer;
        ASSERT_TRUE(peer.Start(address, ztsim::kBridgePort));
        // The first queued reply answers the mode detection sent by Open, so the register write
        // gets the second.
        peer.QueueReply({0x00}); // the mode detection: raw bytes
        peer.QueueReply(c.reply);
        Handle handle = Open(address);
        ASSERT_NE(handle, nullptr);
        unsigned short value = 5;
        EXPECT_EQ(ztconnection_accessRegister(handle.get(), korvex::REG_WRITE, 0x0ABC0000, &value), c.ok);
        ASSERT_TRUE(peer.WaitForChunks(2));
        // The write frame is the same whatever the reply, so only the acknowledge decides the
        // result.
        EXPECT_EQ(peer.Chunks()[1], (Bytes{0x02, 0xBC, 0x0A, 0x05, 0x00}));
        // The handle is closed before the peer stops. Each round starts a fresh peer on the same
        // address.
        handle.reset();
        peer.Stop();
    }
}

// ---- Null handles -------------------------------------------------------------------------

TEST(NullHandle, EveryExportRefuses) {
    unsigned short word = 0x1234;
    unsigned char buffer[1024];
    Block_Info block{0, 2};
    int sequence = -1;
    // Destroying a null handle has to return without crashing, since the test carries on past it.
    ztconnection_destroyInstance(nullptr);
    EXPECT_FALSE(ztconnection_openConnection(nullptr));
    EXPECT_FALSE(ztconnection_closeConnection(nullptr));
    EXPECT_FALSE(ztconnection_accessRegister(nullptr, korvex::REG_READ, 0x00140000, &word));
    EXPECT_FALSE(ztconnection_readBoardID(nullptr, &word));
    EXPECT_FALSE(ztconnection_streamWrite(nullptr, 0, 1, &block, buffer, sequence));
    EXPECT_FALSE(ztconnection_streamRead(nullptr, 0, 1, &block, buffer, sequence));
    EXPECT_FALSE(ztconnection_streamReceive(nullptr, buffer));
    EXPECT_EQ(ztconnection_createInstance(nullptr), nullptr);
    // No refused call wrote back a sequence number.
    EXPECT_EQ(sequence, -1);
}

} // namespace
