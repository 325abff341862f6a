#ifndef ZT_CORE_PACKETFRAMESPARSING_H
#define ZT_CORE_PACKETFRAMESPARSING_H

#include "core/IPacketFramesParsing.h"

namespace ZT {
namespace BertAcquisitionManager {

// Splits packets whose channel mask has one bit per channel (bit c of the mask: channel c).
class PacketFramesParsing : public IPacketFramesParsing {
public:
    // The group count is not used: every one of the 16 mask bits is a channel.
    PacketContent ParsePacket(unsigned char* packet, int length, ParsingSettings settings, int groupCount) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
