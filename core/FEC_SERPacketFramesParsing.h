#ifndef ZT_CORE_FEC_SERPACKETFRAMESPARSING_H
#define ZT_CORE_FEC_SERPACKETFRAMESPARSING_H

#include "core/IPacketFramesParsing.h"

namespace ZT {
namespace BertAcquisitionManager {

// Splits FEC symbol-error packets, whose mask is read in channel groups: with 8 groups each of
// the low 8 bits is one channel; with fewer groups each 4-bit nibble of the mask is one group
// (nibbles 0 to 3 only); with none the frames hold no records.
class FEC_SERPacketFramesParsing : public IPacketFramesParsing {
public:
    PacketContent ParsePacket(unsigned char* packet, int length, ParsingSettings settings, int groupCount) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
