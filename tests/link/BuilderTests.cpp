// Command-block builders and the ready-made exchanges, checked on the wire by the simulated
// instrument's decoder.
#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "link/ConfigCommonBlock.h"
#include "link/ConfigurationSetting.h"
#include "link/RegisterMap.h"
#include "tests/support/Eventually.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using Bytes = std::vector<uint8_t>;

// The frame as the instrument saw it, without its sequence byte(s), which depend on history.
Bytes WithoutSequence(const ztsim::Request& request) {
    // A stream read ends in two trailing bytes and every other kind in one. For example, the read
    // case's expected 10-byte frame is the logged frame minus 2 bytes.
    const size_t trailer = request.kind == ztsim::RequestKind::StreamRead ? 2 : 1;
    // The cast gives the iterator subtraction a signed count.
    return Bytes(request.raw.begin(), request.raw.end() - static_cast<long>(trailer));
}

// The fixture provides the simulator as Sim() and a connection to it as Connection().
class Builders : public zttest::SimTest {};

struct FrameCase {
    const char* name;
    // Runs one builder operation and returns its success. Each case must put exactly one request
    // on the wire.
    std::function<bool(ztconnection*)> exchange;
    Bytes frame; // without the sequence byte(s)
};

TEST_F(Builders, FramesOnTheWire) {
    const FrameCase cases[] = {
        {"per-channel write of register 0x20F, channel 2",
         [](ztconnection* c) {
             ConfigBlock block(c);
             return block.AddWriteWord(0x20F, 0x1234, 2) && block.Send();
         },
         {0xF1, 0x1B, 0x00, 0x00, 0x02, 0x00, 0x44, 0x1E, 0x02, 0x02, 0x0F, 0x12, 0x34, 0x00, 0x00}},
        {"common write in configuration mode",
         [](ztconnection* c) {
             ConfigCommonBlock block(c);
             return block.AddWriteWord(0x1402, 0x0001, 0) && block.Send();
         },
         {0xF1, 0x1B, 0x00, 0x00, 0x02, 0x00, 0x14, 0x02, 0x0A, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}},
        {"per-channel read goes out in mode 0",
         [](ztconnection* c) {
             ConfigBlock block(c);
             unsigned char reply[1024];
             int length = 0;
             return block.AddReadBlock(0x200, 2, 1) && block.GetResponse(reply, length) && length == 2;
         },
         {0xF1, 0x0B, 0x01, 0x00, 0x02, 0x00, 0x34, 0x00, 0x00, 0x00}},
        {"write of no words carries only the block header",
         [](ztconnection* c) {
             CommonBlock block(c);
             return block.AddWriteBlock(0x0010, nullptr, 0, 0) && block.Send();
         },
         {0xF1, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}},
        {"cleared builder fetches nothing",
         [](ztconnection* c) {
             CommonBlock block(c);
             unsigned char reply[1024];
             int length = -1;
             block.AddReadBlock(0x0000, 2, 0);
             block.ClearBlocks();
             return block.GetResponse(reply, length) && length == 0;
         },
         {0xF1, 0x0C, 0x01, 0x00, 0x00}},
        {"single main-tap register of channel 3",
         [](ztconnection* c) {
             unsigned short word = 0x00C8;
             return ConfigurationSetting(c).SetConfiguration(CONFIG_MAIN_TAP, 3, &word, 1);
         },
         {0xF1, 0x1B, 0x00, 0x00, 0x02, 0x00, 0x54, 0x04, 0x02, 0x03, 0x02, 0x00, 0xC8, 0x00, 0x00}},
        {"stopping BER counting writes one byte 00",
         [](ztconnection* c) { return CommonBlock(c).StartBER(false); },
         {0xF1, 0x0B, 0x00, 0x00, 0x01, 0x01, 0x30, 0x04, 0x00, 0x00, 0x00}},
        {"BER channel mask",
         [](ztconnection* c) { return CommonBlock(c).ConfigureBER(0x00FF); },
         {0xF1, 0x0B, 0x00, 0x00, 0x02, 0x01, 0x30, 0x00, 0x00, 0xFF, 0x00, 0x00}},
        {"one byte in configuration mode keeps its header",
         [](ztconnection* c) {
             ConfigCommonBlock block(c);
             return block.AddWriteByte(0x1404, 0x07) && block.Send();
         },
         {0xF1, 0x1B, 0x00, 0x00, 0x01, 0x00, 0x14, 0x04, 0x0A, 0x00, 0x02, 0x07, 0x00, 0x00}},
    };
    // The simulator's memory is not reset between cases, only its log, so the word checks after
    // the loop see the effect of every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log makes log[0] the request of this case alone.
        Sim().ClearLog();
        ASSERT_TRUE(c.exchange(Connection()));
        // A read of no bytes waits for no reply: its request may still be on its way.
        ASSERT_TRUE(zttest::Eventually([&] { return Sim().LogSize() >= 1; }));
        const auto log = Sim().Log();
        // Exactly one request: a builder flushes all its queued blocks in one frame, and so do
        // ConfigurationSetting, StartBER and ConfigureBER here.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(WithoutSequence(log[0]), c.frame);
    }
    // The configuration-mode writes landed at their byte addresses, header stripped.
    EXPECT_EQ(Sim().Word(0x1402), 0x0001);
    // This word comes from the per-channel write of register 0x20F on channel 2, which lands at
    // byte address 0x441E.
    EXPECT_EQ(Sim().Word(0x441E), 0x1234);
    // This word comes from the main-tap case on channel 3.
    EXPECT_EQ(Sim().Word(0x5404), 0x00C8);
}

TEST_F(Builders, ChipResetIsQueuedNotSentAndQueueIsRepeated) {
    CommonBlock block(Connection());
    // Queuing the reset strobe sends nothing: it adds one 2-byte block and leaves the log empty.
    ASSERT_TRUE(block.AddChipResetBlock());
    EXPECT_EQ(block.BlockCount(), 1);
    EXPECT_EQ(block.TotalBytes(), 2);
    EXPECT_EQ(Sim().LogSize(), 0u);

    ASSERT_TRUE(block.Send());
    ASSERT_TRUE(block.AddWriteWord(0x1502, 0x0005));
    ASSERT_TRUE(block.Send()); // the queue stays: the strobe goes out again with the new block
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 2u);
    ASSERT_EQ(log[0].blocks.size(), 1u);
    // The first frame holds only the reset block, with data 00 01.
    EXPECT_EQ(log[0].blocks[0].address, 0x1500u);
    EXPECT_EQ(log[0].blocks[0].data, (Bytes{0x00, 0x01}));
    // The second frame repeats the reset block at index 0 and puts the new write after it, in the
    // order they were queued.
    ASSERT_EQ(log[1].blocks.size(), 2u);
    EXPECT_EQ(log[1].blocks[1].address, 0x1502u);
}

TEST_F(Builders, RefusalsSendNothing) {
    ztconnection* c = Connection();
    // 600 zero words is more than any single frame can carry.
    unsigned short words[600] = {};
    unsigned char reply[1024];
    int length = 0;

    CommonBlock negative(c);
    // A negative word count, a negative read length and a null source with a nonzero count are all
    // refused, and none of them adds a block.
    EXPECT_FALSE(negative.AddWriteBlock(0x10, words, -1, 0));
    EXPECT_FALSE(negative.AddReadBlock(0x10, -2, 0));
    EXPECT_FALSE(negative.AddWriteBlock(0x10, nullptr, 2, 0));
    EXPECT_EQ(negative.BlockCount(), 0);
    EXPECT_EQ(negative.TotalBytes(), 0);

    ConfigBlock badChannel(c);
    // Channel -1 is refused for a per-channel write and a per-channel read alike.
    EXPECT_FALSE(badChannel.AddWriteWord(0x200, 1, -1));
    EXPECT_FALSE(badChannel.AddReadBlock(0x200, 2, -1));

    CommonBlock mixed(c);
    mixed.AddWriteWord(0x10, 1);
    mixed.AddReadBlock(0x20, 2, 0);
    // A queue that mixes a write and a read is refused by both Send and GetResponse.
    EXPECT_FALSE(mixed.Send());
    EXPECT_FALSE(mixed.GetResponse(reply, length));

    // 510 words are 1020 data bytes, so the frame would be 1031 bytes, over the 1024-byte limit of
    // a frame. The add is not checked here; Send fails either way.
    CommonBlock longWrite(c); // 6 + 5 + 1020 bytes
    longWrite.AddWriteBlock(0x10, words, 510, 0);
    EXPECT_FALSE(longWrite.Send());

    CommonBlock longReply(c); // 1025 reply bytes
    // 1024 + 1 reply bytes exceed the 1024-byte buffer. GetResponse fails, yet it still reports
    // the 1025 bytes in length.
    longReply.AddReadBlock(Reg::kBerPacket, 1024, 0);
    longReply.AddReadBlock(0x8, 1, 0);
    EXPECT_FALSE(longReply.GetResponse(reply, length));
    EXPECT_EQ(length, 1025);

    CommonBlock manyBlocks(c); // 7 + 5 * 204 frame bytes
    // 204 one-byte reads make a 1027-byte frame; 203 would make 1022, as in RequestRefusal.
    for (int i = 0; i < 204; ++i) manyBlocks.AddReadBlock(0x10 + i, 1, 0);
    EXPECT_FALSE(manyBlocks.GetResponse(reply, length));

    // A block that cannot fit one frame alone is refused as it is added, before its words are
    // read, and so is the whole request until the queue is cleared.
    unsigned short one = 0x0102;
    CommonBlock huge(c);
    ASSERT_TRUE(huge.AddWriteWord(0x10, 1));
    EXPECT_FALSE(huge.AddWriteBlock(0x20, &one, INT_MAX, 0));
    EXPECT_FALSE(huge.AddWriteBlock(0x20, words, 510, 0));
    EXPECT_EQ(huge.BlockCount(), 1);
    EXPECT_FALSE(huge.Send());
    huge.ClearBlocks();
    ASSERT_TRUE(huge.AddWriteBlock(0x20, words, 506, 0)); // 6 + 5 + 1012 bytes: fits
    huge.ClearBlocks();
    ConfigBlock hugeChannel(c);
    // INT_MAX / 2 words come close to INT_MAX bytes once doubled. This is refused on a per-channel
    // builder too, and the refusal makes its Send fail although it holds no block.
    EXPECT_FALSE(hugeChannel.AddWriteBlock(0x200, &one, INT_MAX / 2, 0));
    EXPECT_FALSE(hugeChannel.Send());
    CommonBlock hugeRead(c);
    // Read lengths of INT_MAX and of 1025 are both refused as they are added.
    EXPECT_FALSE(hugeRead.AddReadBlock(0x10, INT_MAX, 0));
    EXPECT_FALSE(hugeRead.AddReadBlock(0x10, 1025, 0));
    // A valid read is accepted, but the earlier refusals still make the whole request fail.
    ASSERT_TRUE(hugeRead.AddReadBlock(0x10, 2, 0));
    EXPECT_FALSE(hugeRead.GetResponse(reply, length));

    CommonBlock shortTables(c);
    EXPECT_FALSE(shortTables.SetTI(std::vector<int>(45, 1), std::vector<int>(46, 1), 0.0));
    EXPECT_FALSE(shortTables.SetTI3(std::vector<int>(46, 1), std::vector<int>(10, 1), 0.0));

    // None of the refused calls above reached the simulator.
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// The write frame's size is known before the send, so a caller can send what it has queued before
// a block that would not fit; blocks queued on one builder move to another intact.
TEST_F(Builders, FrameSizeAndBlocksTakenOver) {
    unsigned short words[500] = {};
    ConfigBlock first(Connection());
    // An empty frame is 6 bytes. Seven words on channel 1 add 5 block bytes, 3 header bytes and 14
    // data bytes, 22 in all.
    EXPECT_EQ(first.FrameBytes(), 6);
    first.AddWriteBlock(0x20F, words, 7, 1);  // 5 + 3 + 14
    EXPECT_EQ(first.FrameBytes(), 6 + 22);
    ConfigBlock large(Connection());
    // Together with the first builder this gives 28 + 996 = 1024 bytes, exactly the limit.
    large.AddWriteBlock(0x255, words, 494, 2);  // 5 + 3 + 988: exactly a frame beside the first
    EXPECT_EQ(large.FrameBytes(), 1002);
    EXPECT_TRUE(first.FitsWith(large));
    large.AddWriteWord(0x256, 0, 2);
    // One more word block adds 5 + 3 + 2 = 10 bytes, giving 1034 and no longer fitting.
    EXPECT_FALSE(first.FitsWith(large));
    ConfigBlock next(Connection());
    next.AddWriteWord(0x206, 8, 3);
    EXPECT_TRUE(first.FitsWith(next));
    // TakeBlocks moves the blocks intact and leaves the source empty, back at 6 frame bytes.
    first.TakeBlocks(next);
    EXPECT_EQ(next.BlockCount(), 0);
    EXPECT_EQ(next.FrameBytes(), 6);
    EXPECT_EQ(first.BlockCount(), 2);
    EXPECT_EQ(first.FrameBytes(), 6 + 22 + 10);
    ASSERT_TRUE(first.Send());
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].raw.size(), 6u + 22u + 10u);
    ASSERT_EQ(log[0].blocks.size(), 2u);
    // Together with the header 02 02 0F for register 0x20F on channel 2, these bytes hold the
    // channel (3) and the register's low byte (0x06).
    EXPECT_EQ(log[0].blocks[1].header, (Bytes{0x02, 0x03, 0x06}));
    EXPECT_EQ(log[0].blocks[1].data, (Bytes{0x00, 0x08}));
}

TEST_F(Builders, ShortReplyFailsAndLeavesNoStaleBytes) {
    Sim().WriteMemory(0x100, {0x11, 0x22, 0x33, 0x44});
    // This rule makes the simulator cut the next reply short; FaultFired confirms below that it
    // fired once.
    const int rule = Sim().AddFault({ztsim::Fault::ShortReply, 1, 0, 1, 0, 2});
    CommonBlock block(Connection());
    block.AddReadBlock(0x100, 4, 0);
    unsigned char reply[8];
    // The 0xEE fill shows any byte written beyond the four requested.
    std::memset(reply, 0xEE, sizeof(reply));
    int length = 0;
    // Two of four bytes: a failure, not a reply padded with zeros.
    EXPECT_FALSE(block.GetResponse(reply, length));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // Only the requested bytes are ever touched: a buffer of the requested size is enough.
    EXPECT_EQ(reply[4], 0xEE);
    // The next read gets its own four bytes.
    CommonBlock again(Connection());
    again.AddReadBlock(0x100, 4, 0);
    // A fresh builder after the fault gets the full four bytes, so the cut reply left nothing
    // behind to be taken as the next reply.
    ASSERT_TRUE(again.GetResponse(reply, length));
    EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(Builders, BerPacketReadSucceedsOrReportsZero) {
    std::vector<uint8_t> packet(1024);
    // The pattern i × 7, cut to a byte, varies with position, so any shifted or misplaced byte
    // shows.
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7);
    Sim().WriteMemory(Reg::kBerPacket, packet);

    CommonBlock block(Connection());
    unsigned char reply[1024] = {};
    int sequence = 9;
    // On success the count returned is the 1024 bytes read. The sequence passed in is left at 9,
    // and the logged request is marked as carrying the caller's own sequence.
    EXPECT_EQ(block.ReadBERPacket(reply, sequence), 1024);
    EXPECT_EQ(Bytes(reply, reply + 1024), packet);
    EXPECT_EQ(sequence, 9);
    EXPECT_TRUE(Sim().Log().back().callerSequence);

    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    sequence = -1;
    // With no reply the result is 0, not a negative code.
    EXPECT_EQ(block.ReadBERPacket(reply, sequence), 0);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
}

TEST_F(Builders, LmxTablesGoAsTwoRequests) {
    std::vector<int> registers(50), values(50);
    for (int i = 0; i < 50; ++i) {
        // Bit 16 is set on every register so the test can see that only the low half is sent.
        registers[i] = 0x10000 + i; // only the low 16 bits travel
        values[i] = 0x1200 + i;
    }
    CommonBlock block(Connection());
    // Each call sends its two requests straight away instead of queuing them: four requests of 103
    // bytes, each with one 92-byte block. SetTI writes 0x1092 and 0x110C, and SetTI3 writes 0x100
    // and 0x180.
    ASSERT_TRUE(block.SetTI(registers, values, 0.0));
    ASSERT_TRUE(block.SetTI3(registers, values, 0.0));
    EXPECT_EQ(block.BlockCount(), 0); // the queue is not used
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 4u);
    const uint32_t addresses[] = {0x1092, 0x110C, 0x100, 0x180};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].raw.size(), 103u);
        ASSERT_EQ(log[i].blocks.size(), 1u);
        EXPECT_EQ(log[i].blocks[0].address, addresses[i]);
        EXPECT_EQ(log[i].blocks[0].length, 92);
    }
    // The first request starts with the low halves of registers 0x10000 and 0x10001. The second
    // ends with value 0x1200 + 45, so 46 two-byte entries (92 bytes) of each table go out.
    EXPECT_EQ(Bytes(log[0].blocks[0].data.begin(), log[0].blocks[0].data.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(Bytes(log[1].blocks[0].data.end() - 2, log[1].blocks[0].data.end()), (Bytes{0x12, 0x2D}));

    // When the first table is not acknowledged the second is not sent.
    Sim().ClearLog();
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    // The NoReply rule hits the first table, and only that one request is logged.
    EXPECT_FALSE(block.SetTI(registers, values, 0.0));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Sim().LogSize(), 1u);
}

// ---- Board information ---------------------------------------------------------------------

struct InfoCase {
    const char* name;
    uint16_t boardId;
    uint16_t selector;
    uint16_t adapterType;
    bool useSecondSet;
    bool adapterPresent;
    bool hasDaughterCards;
};

class BoardInformation : public zttest::SimTest, public ::testing::WithParamInterface<InfoCase> {
protected:
    // Each case gets a profile with fixed identity fields; only boardId, the selector and the
    // adapter type change from case to case.
    ztsim::Profile InitialProfile() const override {
        const InfoCase& c = GetParam();
        ztsim::Profile profile;
        profile.boardId = c.boardId;
        profile.hardwareRevision = 0x000C;
        profile.firmwareVersion = 0x010203;
        profile.infoSelector = c.selector;
        profile.infoWord = 0xBEEF;
        profile.infoLongA[0] = 0xA0000001;
        profile.infoLongA[1] = 0xA0000002;
        profile.infoLongA[2] = 0xA0000003;
        profile.infoLongB[0] = 0xB0000001;
        profile.infoLongB[1] = 0xB0000002;
        profile.infoLongB[2] = 0xB0000003;
        profile.hardwareAddress = 0x0011223344AAULL;
        for (int i = 0; i < 10; ++i) profile.identBytes[i] = static_cast<uint8_t>('A' + i);
        profile.adapterType = c.adapterType;
        profile.daughterCardType = 0x0102;
        return profile;
    }
};

TEST_P(BoardInformation, DecodesOneExchange) {
    const InfoCase& c = GetParam();
    CommonBlock block(Connection());
    BoardInfo info;
    ASSERT_TRUE(block.GetInfo(info));
    EXPECT_EQ(info.boardId, c.boardId);
    EXPECT_EQ(info.hardwareRevision, 0x000C);
    EXPECT_EQ(info.firmwareVersion, 0x010203u);
    EXPECT_EQ(info.infoWord, 0xBEEF);
    const uint32_t base = c.useSecondSet ? 0xB0000000 : 0xA0000000;
    EXPECT_EQ(info.infoLong[0], base + 1);
    EXPECT_EQ(info.infoLong[2], base + 3);
    EXPECT_EQ(info.hardwareAddress, 0x0011223344AAULL);
    EXPECT_EQ(info.identBytes[0], 'A');
    EXPECT_EQ(info.identBytes[9], 'J');
    EXPECT_EQ(info.adapterType, c.adapterType);
    EXPECT_EQ(info.daughterCardType, 0x0102);
    EXPECT_EQ(info.adapterPresent, c.adapterPresent);
    EXPECT_EQ(info.hasDaughterCards, c.hasDaughterCards);
    // GetInfo queues 16 read blocks and sends them as one read frame: 7 + 5 × 16 = 87 bytes, which
    // ask for 55 data bytes.
    EXPECT_EQ(block.BlockCount(), 16); // the blocks stay queued

    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].raw.size(), 87u);
    EXPECT_EQ(log[0].DataBytes(), 55u);
}

// Selector 0x0001 is expected to give the second set, while 0x0000 and 0x0100 give the first. An
// adapter is expected only for 8110 with type 3 and 8117 with type 1, not for 8116 with type 3,
// and daughter cards only for the 8123 case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardInformation,
    ::testing::Values(InfoCase{"SecondSet", 8116, 0x0001, 3, true, false, false},
                      InfoCase{"FirstSetZero", 8116, 0x0000, 0, false, false, false},
                      InfoCase{"FirstSetOneHigh", 8116, 0x0100, 0, false, false, false},
                      InfoCase{"AdapterOn8110", 8110, 0x0000, 3, false, true, false},
                      InfoCase{"NoAdapterOn8110", 8110, 0x0000, 0, false, false, false},
                      InfoCase{"AdapterOn8117", 8117, 0x0001, 1, true, true, false},
                      InfoCase{"DaughterCards8123", 8123, 0x0000, 2, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Builders, FailedInfoReadLeavesTheRecord) {
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    CommonBlock block(Connection());
    BoardInfo info;
    // These preset values must survive the failed read.
    info.boardId = 1234;
    info.firmwareVersion = 77;
    EXPECT_FALSE(block.GetInfo(info));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(info.boardId, 1234);
    EXPECT_EQ(info.firmwareVersion, 77u);
}

} // namespace
