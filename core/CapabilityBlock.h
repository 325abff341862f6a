#ifndef ZT_CORE_CAPABILITYBLOCK_H
#define ZT_CORE_CAPABILITYBLOCK_H

#include "core/IBert.h"

namespace ZT {
namespace BertAcquisitionManager {

// Decodes the 190-byte capability block into the capability words. The FEC data-format word is
// one byte wide when `fecTypeBytes` is 1, else two; a PAM4-availability word of 0xFFFF becomes
// `pam4Default`. Words the block does not carry (48 to 52) are left as they are.
void DecodeCapabilityBlock(const unsigned char* block, int fecTypeBytes, uint64_t pam4Default, FWOptionWords& words);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
