/*
 * Builds OSFP modules on the CMIS transceiver, with the OSFP form factor and flag false.
 */
#include "modules/OSFP.h"

#include "modules/CmisModule.h"

namespace ZT {
namespace BertAcquisitionManager {

OSFP::OSFP(ztconnection* connection) : CmisTransceiver(connection, kOsfpFormFactor, false) {}

} // namespace BertAcquisitionManager
} // namespace ZT
