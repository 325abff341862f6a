#ifndef ZT_LINK_BOARDINFO_H
#define ZT_LINK_BOARDINFO_H

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The identity of the instrument's board, read in one exchange by CommonBlock::GetInfo.
struct BoardInfo {
    uint16_t boardId = 0;          // selects the model class
    uint16_t hardwareRevision = 0;
    uint32_t firmwareVersion = 0;  // 24 bits
    uint16_t infoWord = 0;
    uint32_t infoLong[3] = {};
    uint64_t hardwareAddress = 0;  // 48 bits
    uint8_t identBytes[10] = {};
    bool adapterPresent = false;
    uint16_t adapterType = 0;
    uint16_t daughterCardType = 0;
    bool hasDaughterCards = false;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
