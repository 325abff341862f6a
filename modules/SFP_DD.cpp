/*
 * Builds an SFP-DD module, narrowing the base lane count from 8 to 2.
 */
#include "modules/SFP_DD.h"

namespace ZT {
namespace BertAcquisitionManager {

SFP_DD::SFP_DD(ztconnection* connection) : ITransceiver(connection) {
    laneCount = 2;
}

} // namespace BertAcquisitionManager
} // namespace ZT
