/*
 * Reads one channel's receiver histogram in a single exchange: each block of the layout becomes
 * one read request in a CommonBlock, addressed in the area of channel plus the block's offset, and
 * the combined reply is decoded as big-endian four-byte bins into the caller's array. A failed
 * request or response returns false before `bins` is written.
 */
#include "core/HistogramRead.h"

#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/RegisterMap.h"

#include <algorithm>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int kBinBytes = 4;
constexpr int kChannelAreaBytes = kBinBytes * kHistogramRecordBins;

} // namespace

const std::vector<HistogramBlock>& SingleHistogramBlock() {
    static const std::vector<HistogramBlock> layout{{0, kHistogramRecordBins}};
    return layout;
}

bool ReadHistogramBlocks(ztconnection* connection, const std::vector<HistogramBlock>& layout, int channel,
                         unsigned int* bins) {
    CommonBlock block(connection);
    int total = 0;
    for (const HistogramBlock& part : layout) {
        // Channel areas are 640 bytes apart: channel 2 with offset 0 starts at kHistogramBase +
        // 1280, and offset 1 moves it to kHistogramBase + 1920.
        const int address = Reg::kHistogramBase + kChannelAreaBytes * (channel + part.channelOffset);
        if (!block.AddReadBlock(address, kBinBytes * part.bins, channel)) {
            return false;
        }
        total += part.bins;
    }
    std::vector<unsigned char> reply(static_cast<size_t>(kBinBytes * total));
    int length = 0;
    if (!block.GetResponse(reply.data(), length)) {
        return false;
    }
    // The host's record holds 160 bins; further ones are read with them but not handed over.
    const int handed = std::min(total, kHistogramRecordBins);
    for (int i = 0; i < handed; ++i) {
        bins[i] = ReadU32BE(reply.data() + kBinBytes * i);
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
