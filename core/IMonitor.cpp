/*
 * Maps each monitor flag to a register address and a block shape. One table then drives both the
 * reads queued on a CommonBlock and the unpacking of the reply into 16-bit values. A single read
 * queues one flag. A multiple read queues every known flag set in the mask in ascending bit order,
 * then walks the reply in that same order, stepping by the bytes each flag consumed and the values
 * it yields. The enable mask is written byte-swapped; EnableFlag reads it back first so the other
 * bits survive.
 */
#include "core/IMonitor.h"

#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/RegisterMap.h"

#include <cmath>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// The static_assert ties this count to the length of Reg::kMonitorPinOffsets, so the pin loops in
// QueueFlag and ConvertFlag and the count in ValueCount always agree.
constexpr int kPinCount = 14;
static_assert(sizeof(Reg::kMonitorPinOffsets) / sizeof(Reg::kMonitorPinOffsets[0]) == kPinCount, "pin words");
// 160 bytes read as 80 big-endian words ahead of the pin reads.
constexpr int kPinBlockBytes = 160;
constexpr int kPinBlockWords = 80;
// The multiple read of 0x4000 fetches 17 bytes but yields 16 values: the last byte is consumed and
// dropped.
constexpr int kFlag4000Bytes = 17;
constexpr int kFlag4000Values = 16;

// What one flag's block looks like.
enum class Shape { LossOfSignal, Bytes, Words, WordMatrix, FixedWords, ModulePins };

struct FlagBlock {
    int flag;
    int address;
    Shape shape;
};

// No entry exists for 0x400, so that bit has address 0 and 0 values and is skipped by multiple
// reads.
constexpr FlagBlock kFlagBlocks[] = {
    {0x1, Reg::kLossOfSignal, Shape::LossOfSignal},     {0x2, Reg::kMonitorBlock0x2, Shape::Bytes},
    {0x4, Reg::kMonitorBlock0x4, Shape::Bytes},         {0x8, Reg::kMonitorBlock0x8, Shape::Bytes},
    {0x10, Reg::kFecLinkLock, Shape::Bytes},            {0x20, Reg::kMonitorBlock0x20, Shape::Words},
    {0x40, Reg::kMonitorBlock0x40, Shape::Words},       {0x80, Reg::kMonitorBlock0x80, Shape::Words},
    {0x100, Reg::kCurrent, Shape::Words},               {0x200, Reg::kMonitorBlock0x200, Shape::WordMatrix},
    {0x800, Reg::kMonitorBlock0x800, Shape::FixedWords}, {0x1000, Reg::kModulePins1, Shape::ModulePins},
    {0x2000, Reg::kModulePins2, Shape::ModulePins},     {0x4000, Reg::kMonitorBlock0x4000, Shape::Words},
};

// Linear search; an unknown flag gives nullptr, which the callers turn into 0 or false.
const FlagBlock* FindFlag(int flag) {
    for (const auto& block : kFlagBlocks) {
        if (block.flag == flag) {
            return &block;
        }
    }
    return nullptr;
}

// Flag 0x2000 reads the second module's pins, one port stride above those of 0x1000.
int PinSetBase(int flag) {
    return Reg::kQsfpDdPins + (flag == 0x2000 ? Reg::kModulePortStride : 0);
}

// The received-power word of flag 0x40 as a decibel figure (instruments of the ELN variant).
unsigned short Decibels(unsigned raw, bool nrz) {
    // Zero maps to 0 rather than to the infinity of log10(0).
    if (raw == 0) {
        return 0;
    }
    // Example: without NRZ, raw 65536 gives -10*log10(1)+7 = 7; with NRZ, raw 589824 gives 0.
    const double db = nrz ? -10.0 * std::log10(raw / 589824.0) : -10.0 * std::log10(raw / 65536.0) + 7.0;
    // Truncates toward zero, so 7.9 dB reports as 7.
    return static_cast<unsigned short>(static_cast<int>(std::trunc(db)));
}

} // namespace

int getFlagAddress(MonitorFlags flag) {
    const FlagBlock* block = FindFlag(flag);
    return block ? block->address : 0;
}

IMonitor::IMonitor(ztconnection* connection, bool elnStatus, bool nrzMode)
    : connection(connection), elnStatus(elnStatus), nrzMode(nrzMode) {}

// Must match the number of values ConvertFlag writes for the same flag and mode. For example, a
// module-pin flag gives 80 block words plus 14 pin values, which is 94.
int IMonitor::ValueCount(MonitorFlags flag, bool multiple) const {
    const FlagBlock* block = FindFlag(flag);
    if (block == nullptr) {
        return 0;
    }
    switch (block->shape) {
    case Shape::LossOfSignal: return 3;
    case Shape::Bytes: return channelCount;
    // Only the multiple read of 0x4000 differs from one word per channel.
    case Shape::Words: return multiple && flag == 0x4000 ? kFlag4000Values : channelCount;
    case Shape::WordMatrix: return channelCount * wordsPerChannel;
    case Shape::FixedWords: return 26;
    case Shape::ModulePins: return kPinBlockWords + kPinCount;
    }
    return 0;
}

bool IMonitor::EnableMonitor(int mask) {
    // Each operation sets errorStatus to 1 before its exchange.
    errorStatus = 1;
    CommonBlock block(connection);
    // The register takes its low byte first: write the word byte-swapped.
    const unsigned short swapped = static_cast<unsigned short>(((mask & 0xFF) << 8) | ((mask >> 8) & 0xFF));
    return block.AddWriteWord(Reg::kMonitorEnable, swapped) && block.Send();
}

bool IMonitor::EnableFlag(MonitorFlags flag, bool on) {
    errorStatus = 1;
    CommonBlock block(connection);
    unsigned char reply[2];
    int length = 0;
    if (!block.AddReadBlock(Reg::kMonitorEnable, 2, 0) || !block.GetResponse(reply, length)) {
        return false;
    }
    // The read-back is taken low byte first, the inverse of the swap used for writing.
    const unsigned current = reply[0] | (reply[1] << 8);
    // Example: current 0x0005 with flag 0x10 on gives 0x0015; turning a flag off clears only its
    // own bit.
    const unsigned mask = (on ? (current | flag) : (current & ~static_cast<unsigned>(flag))) & 0xFFFF;
    block.ClearBlocks();
    const unsigned short swapped = static_cast<unsigned short>(((mask & 0xFF) << 8) | (mask >> 8));
    return block.AddWriteWord(Reg::kMonitorEnable, swapped) && block.Send();
}

bool IMonitor::ReadLOS(unsigned short& los) {
    errorStatus = 1;
    CommonBlock block(connection);
    unsigned char reply[3];
    int length = 0;
    if (!block.AddReadBlock(Reg::kLossOfSignal, 3, 0) || !block.GetResponse(reply, length)) {
        return false;
    }
    // Bit 0 of each of the three bytes goes to bits 0-2: bytes 01 00 01 give 5.
    los = static_cast<unsigned short>((reply[0] & 1) | ((reply[1] & 1) << 1) | ((reply[2] & 1) << 2));
    return true;
}

namespace {

// Queues the reads of one flag; the multiple read fetches flag 0x4000 as 17 single bytes.
void QueueFlag(CommonBlock& block, const FlagBlock& flag, int channels, int words, bool multiple) {
    // The reads are queued in the order ConvertFlag later consumes the reply bytes.
    switch (flag.shape) {
    case Shape::LossOfSignal:
        block.AddReadBlock(flag.address, 3, 0);
        break;
    case Shape::Bytes:
        block.AddReadBlock(flag.address, channels, 0);
        break;
    case Shape::Words:
        if (multiple && flag.flag == 0x4000) {
            for (int i = 0; i < kFlag4000Bytes; ++i) {
                block.AddReadBlock(flag.address + i, 1, 0);
            }
        } else {
            // Two bytes per channel: with 4 channels, 8 bytes.
            block.AddReadBlock(flag.address, 2 * channels, 0);
        }
        break;
    case Shape::WordMatrix:
        block.AddReadBlock(flag.address, 2 * channels * words, 0);
        break;
    case Shape::FixedWords:
        block.AddReadBlock(flag.address, 52, 0);
        break;
    case Shape::ModulePins:
        block.AddReadBlock(flag.address, kPinBlockBytes, 0);
        // After the 160-byte block comes one 2-byte read per pin offset, at the pin set chosen by
        // the flag.
        for (int offset : Reg::kMonitorPinOffsets) {
            block.AddReadBlock(PinSetBase(flag.flag) + offset, 2, 0);
        }
        break;
    }
}

// Converts one flag's bytes from `reply` into `values`; returns the bytes consumed.
int ConvertFlag(const FlagBlock& flag, const unsigned char* reply, unsigned short* values, int channels,
                       int words, bool multiple, bool decibels, bool nrz) {
    // The byte count returned lets MultiRead_Monitor find where the next flag's bytes begin.
    switch (flag.shape) {
    case Shape::LossOfSignal:
        for (int i = 0; i < 3; ++i) values[i] = reply[i] & 1;
        return 3;
    case Shape::Bytes:
        for (int i = 0; i < channels; ++i) values[i] = reply[i];
        return channels;
    case Shape::Words:
        if (multiple && flag.flag == 0x4000) {
            for (int i = 0; i < kFlag4000Values; ++i) values[i] = reply[i];
            return kFlag4000Bytes;
        }
        for (int i = 0; i < channels; ++i) {
            // Words arrive big-endian.
            const unsigned short raw = ReadU16BE(reply + 2 * i);
            // The decibel form applies only to flag 0x40 in a single read on an ELN instrument; a
            // multiple read keeps the raw word.
            values[i] = (flag.flag == 0x40 && decibels && !multiple) ? Decibels(raw, nrz) : raw;
        }
        return 2 * channels;
    case Shape::WordMatrix:
        for (int i = 0; i < channels * words; ++i) values[i] = ReadU16BE(reply + 2 * i);
        return 2 * channels * words;
    case Shape::FixedWords:
        for (int i = 0; i < 26; ++i) values[i] = ReadU16BE(reply + 2 * i);
        return 52;
    case Shape::ModulePins:
        for (int i = 0; i < kPinBlockWords; ++i) values[i] = ReadU16BE(reply + 2 * i);
        // Each pin read is two bytes and only its second byte is kept. Together with the block
        // this consumes 160 + 28 = 188 bytes.
        for (int k = 0; k < kPinCount; ++k) values[kPinBlockWords + k] = reply[kPinBlockBytes + 2 * k + 1];
        return kPinBlockBytes + 2 * kPinCount;
    }
    return 0;
}

} // namespace

bool IMonitor::SingleRead_Monitor(MonitorFlags flag, unsigned short* values) {
    errorStatus = 1;
    const FlagBlock* block = FindFlag(flag);
    if (block == nullptr || values == nullptr) {
        return false;
    }
    CommonBlock builder(connection);
    QueueFlag(builder, *block, channelCount, wordsPerChannel, false);
    std::vector<unsigned char> reply(BlockBuilder::kReplySize);
    int length = 0;
    // GetResponse refuses a request whose reply would not fit one receive.
    if (!builder.GetResponse(reply.data(), length)) {
        return false;
    }
    // The consumed byte count is not needed for a single flag.
    ConvertFlag(*block, reply.data(), values, channelCount, wordsPerChannel, false, elnStatus, nrzMode);
    return true;
}

bool IMonitor::MultiRead_Monitor(int mask, unsigned short* values) {
    errorStatus = 1;
    if (values == nullptr) {
        return false;
    }
    CommonBlock builder(connection);
    std::vector<const FlagBlock*> flags;
    // Ascending bits fix the order of the reply, the flags list and the values buffer alike.
    for (int bit = 0x1; bit <= 0x4000; bit <<= 1) {
        const FlagBlock* block = (mask & bit) ? FindFlag(bit) : nullptr;
        if (block != nullptr) {
            QueueFlag(builder, *block, channelCount, wordsPerChannel, true);
            flags.push_back(block);
        }
    }
    std::vector<unsigned char> reply(BlockBuilder::kReplySize);
    int length = 0;
    if (!builder.GetResponse(reply.data(), length)) {
        return false;
    }
    // Example: a mask of 0x3 with 4 channels puts the loss-of-signal values at values[0..2] from
    // bytes 0-2, then the 0x2 bytes at values[3..6] from bytes 3-6.
    int at = 0;
    unsigned short* out = values;
    for (const FlagBlock* block : flags) {
        at += ConvertFlag(*block, reply.data() + at, out, channelCount, wordsPerChannel, true, elnStatus, nrzMode);
        // The step uses the multiple-read counts, matching what ConvertFlag wrote with multiple
        // set.
        out += ValueCount(static_cast<MonitorFlags>(block->flag), true);
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
