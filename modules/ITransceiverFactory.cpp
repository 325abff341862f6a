/*
 * Turns a detected adapter or daughter-card type into a new module object, with a default class
 * for any value that no test matches.
 */
#include "modules/ITransceiverFactory.h"

#include "modules/OSFP.h"
#include "modules/QDD.h"
#include "modules/QSFP.h"
#include "modules/SFP_DD.h"

namespace ZT {
namespace BertAcquisitionManager {

ITransceiver* ITransceiverFactory::getAdapterTransceiver(ztconnection* connection, ADAPTERTYPE type) {
    if (type == ADAPTERTYPE_QSFP_DD) {
        return new QDD(connection);
    }
    if (type == ADAPTERTYPE_QSFP) {
        return new QSFP(connection);
    }
    // Every value from 4 up, 6 included, becomes SFP-DD.
    if (type >= ADAPTERTYPE_SFP_DD) {
        return new SFP_DD(connection);
    }
    // The values 0 and 2, and negative values, land here.
    return new OSFP(connection);
}

ITransceiver* ITransceiverFactory::getDaughterCardTransceiver(ztconnection* connection, DAUGHTERCARDTYPE type) {
    if (type == DAUGHTERCARDTYPE_OSFP) {
        return new OSFP(connection);
    }
    return new QDD(connection);
}

} // namespace BertAcquisitionManager
} // namespace ZT
