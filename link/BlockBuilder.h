#ifndef ZT_LINK_BLOCKBUILDER_H
#define ZT_LINK_BLOCKBUILDER_H

#include "BertAcquisitionManagerLib.h"
#include "link/BoardInfo.h"
#include "link/RegisterMap.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Builds one exchange with the instrument: blocks of one direction are queued, then sent as one
// write request (Send) or fetched as one read request (GetResponse). Made on the caller's stack
// for one exchange; the queue stays until ClearBlocks, so a second Send repeats it.
//
// A request is refused, without traffic, when a count or length is negative, when the queue mixes
// reads and writes, or when its frame or its reply would exceed 1024 bytes. A block that alone
// cannot fit one frame or reply is refused when it is added, before anything is allocated, and
// the request stays refused until ClearBlocks.
class BlockBuilder {
public:
    static constexpr int kReplySize = 1024;
    static constexpr int kFrameSize = 1024;

    BlockBuilder(const BlockBuilder&) = delete;
    BlockBuilder& operator=(const BlockBuilder&) = delete;

    // `count` 16-bit words, sent most significant byte first. `chip` is the channel of the
    // per-channel space and goes into the configuration header; the common space ignores it.
    virtual bool AddWriteBlock(int address, unsigned short* words, int count, int chip) = 0;
    virtual bool AddReadBlock(int address, int length, int chip) = 0;
    virtual bool Send();
    // `reply` receives the bytes of the read blocks in queue order from its first byte; it needs
    // room for `length` (the bytes requested). Bytes the instrument did not send read as 0.
    virtual bool GetResponse(unsigned char* reply, int& length);
    virtual bool GetResponse(unsigned char* reply, int& length, int& sequence);
    // One further receive of at most 1024 bytes into `reply` (which must hold 1024), no request.
    virtual bool ReceiveBuffer(unsigned char* reply);
    virtual bool AddChipResetBlock() { return false; }
    virtual bool SetSilab(char*, double) { return false; }
    virtual bool SetTI(std::vector<int>, std::vector<int>, double) { return false; }
    virtual bool GetInfo(BoardInfo) { return false; }
    virtual void ClearBlocks();

    // Shorthands for the common cases of one and a few words.
    bool AddWriteWord(int address, unsigned short word, int chip = 0) {
        return AddWriteBlock(address, &word, 1, chip);
    }
    bool AddWriteWords(int address, std::initializer_list<unsigned short> words, int chip = 0);

    // The bytes of the write frame Send would transmit now, and whether the writes queued on `more`
    // would still fit one frame beside this queue's.
    int FrameBytes() const;
    bool FitsWith(const BlockBuilder& more) const;
    // Moves every block queued on `other`, a builder of the same address space, to the end of
    // this queue and leaves `other` empty.
    void TakeBlocks(BlockBuilder& other);

    int BlockCount() const { return blockCount; }
    int TotalBytes() const { return totalBytes; }
    const std::vector<Block_Info>& Blocks() const { return blocks; }
    ztconnection* Connection() const { return connection; }

protected:
    BlockBuilder(ztconnection* connection, unsigned char writeMode, unsigned char readMode);
    ~BlockBuilder();

    // Queues a write block of `length` bytes at `address` whose data are `header` (0 or 3 bytes)
    // followed by the payload.
    bool QueueWrite(int address, int length, const unsigned char* header, int headerBytes,
                    const unsigned char* payload, int payloadBytes);
    bool QueueWords(int address, const unsigned char* header, const unsigned short* words, int count);
    bool QueueRead(int address, int length);
    // Whether a write block carrying `blockBytes` data bytes fits a frame on its own; marks the
    // request refused when it does not.
    bool FitsOneFrame(long long blockBytes);
    // The configuration header of a write in mode 0x10: register high byte, chip, register low byte.
    static void ConfigurationHeader(int registerNumber, int chip, unsigned char (&header)[3]);
    // Per-channel register N of channel c.
    static int ChannelAddress(int registerNumber, int channel) { return Reg::ChannelAddress(registerNumber, channel); }

    ztconnection* connection;
    std::vector<Block_Info> blocks;
    std::vector<std::vector<unsigned char>> blockData;
    int blockCount = 0;
    int totalBytes = 0;

private:
    unsigned char writeMode_;
    unsigned char readMode_;
    int writeBlocks_ = 0;
    int frameBytes_ = 0; // block headers and data of a write frame, without its 6 fixed bytes
    bool refused_ = false;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
