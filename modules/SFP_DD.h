#ifndef ZT_MODULES_SFP_DD_H
#define ZT_MODULES_SFP_DD_H

#include "modules/ITransceiver.h"

namespace ZT {
namespace BertAcquisitionManager {

// An SFP-DD module: two lanes, no operation supported yet; every call answers status 8.
class SFP_DD : public ITransceiver {
public:
    explicit SFP_DD(ztconnection* connection);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
