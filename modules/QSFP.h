#ifndef ZT_MODULES_QSFP_H
#define ZT_MODULES_QSFP_H

#include "modules/ITransceiver.h"

namespace ZT {
namespace BertAcquisitionManager {

// A QSFP module: four lanes, no operation supported yet; every call answers status 8.
class QSFP : public ITransceiver {
public:
    explicit QSFP(ztconnection* connection);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
