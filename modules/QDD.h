#ifndef ZT_MODULES_QDD_H
#define ZT_MODULES_QDD_H

#include "modules/CmisTransceiver.h"

namespace ZT {
namespace BertAcquisitionManager {

// A QSFP-DD module: CMIS memory map through the two-wire mailbox, control signals 0-4.
// Every operation starts from status 1.
class QDD : public CmisTransceiver {
public:
    explicit QDD(ztconnection* connection);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
