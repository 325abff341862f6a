/*
 * Decodes packets whose channel mask has one bit per channel, by passing ChannelsOfMask to Split
 * along with the packet, settings and group count.
 */
#include "core/PacketFramesParsing.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Lists channels in ascending order and ignores mask bits above 15; for example, mask 0x0005 gives
// channels 0 and 2.
std::vector<int32_t> ChannelsOfMask(uint16_t mask, int) {
    std::vector<int32_t> channels;
    for (int32_t c = 0; c < 16; ++c) {
        if (mask & (1u << c)) {
            channels.push_back(c);
        }
    }
    return channels;
}

} // namespace

PacketContent PacketFramesParsing::ParsePacket(unsigned char* packet, int, ParsingSettings settings, int groupCount) {
    return Split(packet, settings, groupCount, ChannelsOfMask);
}

} // namespace BertAcquisitionManager
} // namespace ZT
