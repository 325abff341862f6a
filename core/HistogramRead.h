#ifndef ZT_CORE_HISTOGRAMREAD_H
#define ZT_CORE_HISTOGRAMREAD_H

// Reading one channel's receiver histogram: the instrument keeps 160 four-byte bins per channel,
// most significant byte first, channel 0's at Reg::kHistogramBase and each next channel's 640
// bytes further up. An instrument with more bins per channel keeps the further ones in the area
// of a later channel; the layout names each block.

#include <cstdint>
#include <vector>

struct ztconnection;

namespace ZT {
namespace BertAcquisitionManager {

constexpr int kHistogramRecordBins = 160; // a channel's record in the host's histogram

struct HistogramBlock {
    int channelOffset; // the block lies in the area of channel + channelOffset
    int bins;          // from the start of that area
};

// The instrument core's layout: one block of 160 bins in the channel's own area.
const std::vector<HistogramBlock>& SingleHistogramBlock();

// Reads every block of the layout in one exchange and hands the first 160 bins, in layout order,
// to `bins` (which holds 160); `bins` is left alone when the exchange fails. The layout must
// fit one reply.
bool ReadHistogramBlocks(ztconnection* connection, const std::vector<HistogramBlock>& layout, int channel,
                         unsigned int* bins);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
