/*
 * Queues write or read blocks for one instrument exchange and checks them against the 1024-byte
 * frame and reply limits before any traffic. Each write's bytes go into their own vector beside a
 * Block_Info of address and length. Send joins the vectors for ztconnection_streamWrite, and
 * GetResponse hands the read blocks to ztconnection_streamRead. The counters blockCount,
 * totalBytes, writeBlocks_ and frameBytes_ describe the queue together, so TakeBlocks and
 * ClearBlocks update all four. A refusal sets refused_, which only ClearBlocks resets.
 */
#include "link/BlockBuilder.h"

#include <cstring>

namespace ZT {
namespace BertAcquisitionManager {

namespace {
constexpr int kWriteFrameFixed = 6; // F1, command, direction, 00 00, sequence
constexpr int kReadFrameFixed = 7;  // ... and the caller-sequence flag
// With the 6 fixed bytes and this per-block header, one write block carries at most 1024 - 11 =
// 1013 data bytes.
constexpr int kBlockHeader = 5;
} // namespace

BlockBuilder::BlockBuilder(ztconnection* connection, unsigned char writeMode, unsigned char readMode)
    : connection(connection), writeMode_(writeMode), readMode_(readMode) {}

BlockBuilder::~BlockBuilder() = default;

// Example: register 0x1234 on chip 5 gives {0x12, 0x05, 0x34}; register bits above 16 and chip
// bits above 8 are dropped.
void BlockBuilder::ConfigurationHeader(int registerNumber, int chip, unsigned char (&header)[3]) {
    header[0] = static_cast<unsigned char>(registerNumber >> 8);
    header[1] = static_cast<unsigned char>(chip);
    header[2] = static_cast<unsigned char>(registerNumber);
}

// Takes long long so that a header plus a huge word count is compared without int overflow.
bool BlockBuilder::FitsOneFrame(long long blockBytes) {
    if (kWriteFrameFixed + kBlockHeader + blockBytes > kFrameSize) {
        // Refused before anything is copied; the request it was meant for is refused too, so a
        // caller that goes on to send never sends the rest without it.
        refused_ = true;
        return false;
    }
    return true;
}

bool BlockBuilder::QueueWrite(int address, int length, const unsigned char* header, int headerBytes,
                              const unsigned char* payload, int payloadBytes) {
    if (length < 0 || payloadBytes < 0 || (payloadBytes > 0 && payload == nullptr)) {
        return false;
    }
    if (!FitsOneFrame(static_cast<long long>(headerBytes) + payloadBytes)) {
        return false;
    }
    std::vector<unsigned char> data;
    data.reserve(static_cast<size_t>(headerBytes + payloadBytes));
    data.insert(data.end(), header, header + headerBytes);
    if (payloadBytes > 0) {
        data.insert(data.end(), payload, payload + payloadBytes);
    }
    // `carried` includes any header, so a one-word configuration write carries 5 bytes while its
    // block length stays 2.
    const int carried = static_cast<int>(data.size());
    blocks.push_back(Block_Info{address, length});
    blockData.push_back(std::move(data));
    ++blockCount;
    ++writeBlocks_;
    totalBytes += carried;
    // Send also checks the sum, since writes that fit singly can overflow one frame together.
    frameBytes_ += kBlockHeader + carried;
    return true;
}

bool BlockBuilder::QueueWords(int address, const unsigned char* header, const unsigned short* words, int count) {
    if (count < 0 || (count > 0 && words == nullptr)) {
        return false;
    }
    // A count the host passed may be anything: it is checked before any byte is allocated or read.
    if (!FitsOneFrame((header ? 3LL : 0LL) + 2LL * count)) {
        return false;
    }
    std::vector<unsigned char> payload(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        payload[2 * i] = static_cast<unsigned char>(words[i] >> 8);
        payload[2 * i + 1] = static_cast<unsigned char>(words[i]);
    }
    return QueueWrite(address, 2 * count, header, header ? 3 : 0, payload.data(), 2 * count);
}

bool BlockBuilder::QueueRead(int address, int length) {
    if (length < 0) {
        return false;
    }
    if (length > kReplySize) {
        refused_ = true; // no reply can carry it
        return false;
    }
    // Reads add nothing to frameBytes_; GetResponse checks their count against the read frame
    // instead.
    blocks.push_back(Block_Info{address, length});
    ++blockCount;
    totalBytes += length;
    return true;
}

bool BlockBuilder::AddWriteWords(int address, std::initializer_list<unsigned short> words, int chip) {
    // The list's elements are const, so they are copied to get the non-const pointer AddWriteBlock
    // takes.
    std::vector<unsigned short> copy(words);
    return AddWriteBlock(address, copy.data(), static_cast<int>(copy.size()), chip);
}

bool BlockBuilder::Send() {
    // writeBlocks_ differing from blockCount means a read is queued, so a mixed queue sends
    // nothing.
    if (refused_ || writeBlocks_ != blockCount || kWriteFrameFixed + frameBytes_ > kFrameSize) {
        return false;
    }
    std::vector<unsigned char> data;
    data.reserve(static_cast<size_t>(totalBytes));
    for (const auto& bytes : blockData) {
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    std::vector<Block_Info> copy(blocks);
    int sequence = -1;
    return ztconnection_streamWrite(connection, writeMode_, blockCount, copy.data(), data.data(), sequence);
}

bool BlockBuilder::GetResponse(unsigned char* reply, int& length) {
    int sequence = -1;
    return GetResponse(reply, length, sequence);
}

bool BlockBuilder::GetResponse(unsigned char* reply, int& length, int& sequence) {
    // length is set before any check, so it holds the requested byte count even when false is
    // returned.
    length = totalBytes;
    if (refused_ || reply == nullptr || writeBlocks_ != 0 || totalBytes > kReplySize ||
        kReadFrameFixed + kBlockHeader * blockCount > kFrameSize) {
        return false;
    }
    // A short reply must never leave bytes of an earlier exchange to be read as data.
    std::memset(reply, 0, static_cast<size_t>(totalBytes));
    // The read lands in a zeroed full-size buffer, so `reply` needs only totalBytes of room while
    // the connection may deliver up to 1024.
    unsigned char received[kReplySize] = {};
    std::vector<Block_Info> copy(blocks);
    if (!ztconnection_streamRead(connection, readMode_, blockCount, copy.data(), received, sequence)) {
        return false;
    }
    std::memcpy(reply, received, static_cast<size_t>(totalBytes));
    return true;
}

bool BlockBuilder::ReceiveBuffer(unsigned char* reply) {
    if (reply == nullptr) {
        return false;
    }
    std::memset(reply, 0, kReplySize);
    return ztconnection_streamReceive(connection, reply);
}

int BlockBuilder::FrameBytes() const { return kWriteFrameFixed + frameBytes_; }

bool BlockBuilder::FitsWith(const BlockBuilder& more) const {
    return kWriteFrameFixed + frameBytes_ + more.frameBytes_ <= kFrameSize;
}

void BlockBuilder::TakeBlocks(BlockBuilder& other) {
    blocks.insert(blocks.end(), other.blocks.begin(), other.blocks.end());
    for (auto& data : other.blockData) {
        blockData.push_back(std::move(data));
    }
    blockCount += other.blockCount;
    totalBytes += other.totalBytes;
    writeBlocks_ += other.writeBlocks_;
    frameBytes_ += other.frameBytes_;
    other.ClearBlocks();
}

void BlockBuilder::ClearBlocks() {
    blocks.clear();
    blockData.clear();
    blockCount = 0;
    totalBytes = 0;
    writeBlocks_ = 0;
    frameBytes_ = 0;
    // A builder reused after a refused add must be cleared, or every Send and GetResponse keeps
    // failing.
    refused_ = false;
}

} // namespace BertAcquisitionManager
} // namespace ZT
