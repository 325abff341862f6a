/*
 * Builds requests for the common address space in stream mode 0x00. Its writes carry no header and
 * ignore the chip argument. It also runs finished exchanges. The BER calls clear the queue, queue
 * one block and send or read it at once. GetInfo appends sixteen reads and decodes the reply. The
 * register-table calls write straight through ztconnection_streamWrite without the queue.
 */
#include "link/CommonBlock.h"

#include "link/Bytes.h"
#include "link/RegisterMap.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// The identity blocks in the order they are fetched; the offsets are where they land in the reply.
struct InfoBlock {
    int address;
    int length;
};
// Sixteen blocks totalling 55 bytes; each InfoOffset below is the running sum of the lengths
// before that block.
constexpr InfoBlock kInfoBlocks[] = {
    {Reg::kInfoSelector, 2},        {Reg::kBoardId, 2},          {Reg::kBoardRevision, 2},
    {Reg::kBoardVersion, 2},        {Reg::kBoardInfoWord, 2},    {Reg::kBoardInfoLongA, 4},
    {Reg::kBoardInfoLongA + 4, 4},  {Reg::kBoardInfoLongA + 8, 4}, {Reg::kBoardInfoLongB, 4},
    {Reg::kBoardInfoLongB + 4, 4},  {Reg::kBoardInfoLongB + 8, 4}, {Reg::kHardwareAddress, 6},
    {Reg::kBoardIdent, 10},         {Reg::kAdapterType, 2},      {Reg::kDaughterCardType, 2},
    {Reg::kBoardVersionLow, 1},
};
// Example: five 2-byte blocks put kInfoLongA at 10, and its three 4-byte blocks put kInfoLongB at
// 22.
enum InfoOffset {
    kSelector = 0, kBoardId = 2, kRevision = 4, kVersion = 6, kInfoWord = 8, kInfoLongA = 10, kInfoLongB = 22,
    kHardwareAddress = 34, kIdent = 40, kAdapter = 50, kDaughterCard = 52, kVersionLow = 54,
};

} // namespace

CommonBlock::CommonBlock(ztconnection* connection) : BlockBuilder(connection, 0x00, 0x00) {}

CommonBlock::CommonBlock(ztconnection* connection, unsigned char writeMode, unsigned char readMode)
    : BlockBuilder(connection, writeMode, readMode) {}

bool CommonBlock::AddWriteBlock(int address, unsigned short* words, int count, int) {
    return QueueWords(address, nullptr, words, count);
}

bool CommonBlock::AddReadBlock(int address, int length, int) {
    return QueueRead(address, length);
}

// Only queues the strobe write; a later Send transmits it.
bool CommonBlock::AddChipResetBlock() {
    unsigned short one = 1;
    return AddWriteBlock(Reg::kApplyStrobe, &one, 1, 0);
}

bool CommonBlock::AddWriteByte(int address, unsigned char value) {
    return QueueWrite(address, 1, nullptr, 0, &value, 1);
}

bool CommonBlock::ConfigureBER(unsigned short mask) {
    ClearBlocks();
    // The && stops before Send when the block is refused, so nothing goes out.
    return AddWriteBlock(Reg::kBerChannelMask, &mask, 1, 0) && Send();
}

bool CommonBlock::StartBER(bool start) {
    ClearBlocks();
    return AddWriteByte(Reg::kBerStart, start ? 1 : 0) && Send();
}

int CommonBlock::ReadBERPacket(unsigned char* packet, int& sequence) {
    ClearBlocks();
    int length = 0;
    // A 1024-byte read is exactly the largest reply GetResponse allows.
    if (!AddReadBlock(Reg::kBerPacket, kBerPacketSize, 0) || !GetResponse(packet, length, sequence)) {
        return 0;
    }
    return kBerPacketSize;
}

bool CommonBlock::GetInfo(BoardInfo& info) {
    for (const auto& block : kInfoBlocks) {
        AddReadBlock(block.address, block.length, 0);
    }
    unsigned char r[kReplySize];
    int length = 0;
    if (!GetResponse(r, length)) {
        return false;
    }
    // GetResponse reads the whole queue; the identity blocks are the last 55 bytes of it.
    const unsigned char* R = r + (length - 55);
    info.boardId = ReadU16BE(R + kBoardId);
    info.hardwareRevision = ReadU16BE(R + kRevision);
    // The 24-bit version takes its two high bytes from kBoardVersion and its low byte from
    // kBoardVersionLow, fetched as its own block.
    info.firmwareVersion = (static_cast<uint32_t>(R[kVersion]) << 16) | (static_cast<uint32_t>(R[kVersion + 1]) << 8) |
                           R[kVersionLow];
    info.infoWord = ReadU16BE(R + kInfoWord);
    // A selector word of 0x0001 chooses the second set of three longs; any other value chooses the
    // first.
    const bool secondSet = R[kSelector] == 0 && R[kSelector + 1] == 1;
    const unsigned char* longs = R + (secondSet ? kInfoLongB : kInfoLongA);
    for (int i = 0; i < 3; ++i) {
        info.infoLong[i] = ReadU32BE(longs + 4 * i);
    }
    info.hardwareAddress = ReadU48BE(R + kHardwareAddress);
    for (int i = 0; i < 10; ++i) {
        info.identBytes[i] = R[kIdent + i];
    }
    info.adapterType = ReadU16BE(R + kAdapter);
    info.daughterCardType = ReadU16BE(R + kDaughterCard);
    info.adapterPresent = (info.boardId == 8110 || info.boardId == 8117) && info.adapterType != 0;
    info.hasDaughterCards = info.boardId == 8123;
    return true;
}

bool CommonBlock::SendRegisterTables(const std::vector<int>& registers, const std::vector<int>& values,
                                     int registerAddress, int valueAddress) {
    // Each table is its own request; the builder's queue is not used.
    if (registers.size() < kLmxRegisterCount || values.size() < kLmxRegisterCount) {
        return false;
    }
    auto sendTable = [this](const std::vector<int>& table, int address) {
        unsigned char data[2 * kLmxRegisterCount];
        for (int i = 0; i < kLmxRegisterCount; ++i) {
            PutU16BE(data + 2 * i, static_cast<uint16_t>(table[i]));
        }
        Block_Info block{address, 2 * kLmxRegisterCount};
        int sequence = -1;
        return ztconnection_streamWrite(connection, 0x00, 1, &block, data, sequence);
    };
    // The value table is sent only after the register table succeeded.
    return sendTable(registers, registerAddress) && sendTable(values, valueAddress);
}

bool CommonBlock::SetTI(std::vector<int> registers, std::vector<int> values, double) {
    // The rate argument is ignored.
    return SendRegisterTables(registers, values, Reg::kLmxRegisters, Reg::kLmxValues);
}

bool CommonBlock::SetTI3(std::vector<int> registers, std::vector<int> values, double) {
    return SendRegisterTables(registers, values, Reg::kLmx3Registers, Reg::kLmx3Values);
}

} // namespace BertAcquisitionManager
} // namespace ZT
