#ifndef ZT_LINK_CONFIGCOMMONBLOCK_H
#define ZT_LINK_CONFIGCOMMONBLOCK_H

#include "link/CommonBlock.h"

namespace ZT {
namespace BertAcquisitionManager {

// Common addresses written in configuration mode (0x10): each block's data start with the
// three-byte header of the register number (the byte address halved) and the chip.
class ConfigCommonBlock : public CommonBlock {
public:
    explicit ConfigCommonBlock(ztconnection* connection);

    bool AddWriteBlock(int address, unsigned short* words, int count, int chip) override;
    // A single byte also needs the header in this mode.
    bool AddWriteByte(int address, unsigned char value);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
