#ifndef ZT_LINK_CONFIGBLOCK_H
#define ZT_LINK_CONFIGBLOCK_H

#include "link/BlockBuilder.h"

namespace ZT {
namespace BertAcquisitionManager {

// The per-channel configuration space: register N of channel c lives at byte address
// Reg::ChannelAddress(N, c). Writes go in configuration mode (0x10) behind the header (N, c);
// reads in mode 0x00.
class ConfigBlock : public BlockBuilder {
public:
    explicit ConfigBlock(ztconnection* connection);

    bool AddWriteBlock(int registerNumber, unsigned short* words, int count, int channel) override;
    bool AddReadBlock(int registerNumber, int length, int channel) override;

    static int Address(int registerNumber, int channel) { return ChannelAddress(registerNumber, channel); }
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
