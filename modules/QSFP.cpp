#include "modules/QSFP.h"

namespace ZT {
namespace BertAcquisitionManager {

QSFP::QSFP(ztconnection* connection) : ITransceiver(connection) {
    laneCount = 4;
}

} // namespace BertAcquisitionManager
} // namespace ZT
