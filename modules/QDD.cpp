/*
 * Builds QSFP-DD modules on the CMIS transceiver, with their form factor and flag true.
 */
#include "modules/QDD.h"

#include "modules/CmisModule.h"

namespace ZT {
namespace BertAcquisitionManager {

QDD::QDD(ztconnection* connection) : CmisTransceiver(connection, kQsfpDdFormFactor, true) {}

} // namespace BertAcquisitionManager
} // namespace ZT
