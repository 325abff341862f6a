/*
 * Converts a FEC symbol-error packet's channel mask into the list of entries that Split uses to
 * assign the frames' records.
 */
#include "core/FEC_SERPacketFramesParsing.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int kChannelGroups = 8;
constexpr int kMaskNibbles = 4;

std::vector<int32_t> GroupsOfMask(uint16_t mask, int groupCount) {
    std::vector<int32_t> entries;
    // Example with 8 groups: mask 0x0F30 gives channels 4 and 5, because only bits 0 to 7 are
    // tested.
    if (groupCount == kChannelGroups) {
        for (int32_t c = 0; c < 8; ++c) {
            if (mask & (1u << c)) {
                entries.push_back(c);
            }
        }
        return entries;
    }
    // Example with 4 groups: the same mask 0x0F30 gives groups 1 and 2, the nibbles with any bit
    // set. A groupCount of 0 or less yields no entries.
    for (int32_t group = 0; group < groupCount && group < kMaskNibbles; ++group) {
        if ((mask >> (4 * group)) & 0xF) {
            entries.push_back(group);
        }
    }
    return entries;
}

} // namespace

PacketContent FEC_SERPacketFramesParsing::ParsePacket(unsigned char* packet, int, ParsingSettings settings,
                                                      int groupCount) {
    return Split(packet, settings, groupCount, GroupsOfMask);
}

} // namespace BertAcquisitionManager
} // namespace ZT
