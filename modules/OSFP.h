#ifndef ZT_MODULES_OSFP_H
#define ZT_MODULES_OSFP_H

#include "modules/CmisTransceiver.h"

namespace ZT {
namespace BertAcquisitionManager {

// An OSFP module: CMIS memory map through the two-wire mailbox, control signals 10-13.
// Every failure reads back as status 1.
class OSFP : public CmisTransceiver {
public:
    explicit OSFP(ztconnection* connection);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
