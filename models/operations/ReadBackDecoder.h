#ifndef ZT_MODELS_OPERATIONS_READBACKDECODER_H
#define ZT_MODELS_OPERATIONS_READBACKDECODER_H

// The configuration read back from the instrument: one common request and one request for every
// channel, each built from the model's read list, and one decoder that finds every field by the
// block that carries it. What the models decode differently is a row of the read-back table.

#include "models/ModelView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// One read block: a common byte address or a per-channel register, and its length in bytes.
struct ReadBlock {
    int address;
    int bytes;
};

// Where the blocks of one request lie in its reply. `unitBytes` is the size of one address step:
// 1 for common byte addresses, 2 for per-channel registers.
class ReplyLayout {
public:
    ReplyLayout(const std::vector<ReadBlock>& blocks, int unitBytes);

    // The `bytes` bytes at `address` within `reply`, or null when no block of the list covers
    // all of them.
    const unsigned char* At(const unsigned char* reply, int address, int bytes) const;
    bool Covers(int address, int bytes) const;
    int Size() const { return size_; }

private:
    int Offset(int address, int bytes) const;

    std::vector<ReadBlock> blocks_;
    std::vector<int> offsets_;
    int unitBytes_;
    int size_ = 0;
};

// The model's read lists in request order: the common blocks, and one channel's blocks in its
// `request`-th channel request (empty beyond its requests, and for a model without a read-back).
const std::vector<ReadBlock>& CommonReadList(ModelId model);
const std::vector<ReadBlock>& ChannelReadList(ModelId model, size_t request = 0);

// With `read`, rebuilds the active configuration from the instrument and makes the pending one
// equal to it; refreshes the active amplitude ranges; hands out the active configuration.
bool GetActiveConfigBody(const ModelView& m, ConfigurationSettings& settings, bool read);

// The read-back variants a model's row names.
struct ReadBackRow;
extern const ReadBackRow kCdrAfterStatusReadBack;
extern const ReadBackRow kTrimLowByteReadBack;
extern const ReadBackRow kFamilyOneReadBack;
extern const ReadBackRow kNoiseReadBack;
extern const ReadBackRow kCdrSourceReadBack;
extern const ReadBackRow kTrimReadBack;
extern const ReadBackRow kMonitorClockReadBack;
extern const ReadBackRow kJitterRegistersReadBack;
extern const ReadBackRow kTapsFlagReadBack;
extern const ReadBackRow kSixteenChannelReadBack;
extern const ReadBackRow kLmxReadBack;
extern const ReadBackRow kTwoHalvesReadBack;
extern const ReadBackRow kDoublePatternReadBack;
extern const ReadBackRow kFamilyThreeReadBack;
extern const ReadBackRow kFamilyThreeFlagReadBack;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
