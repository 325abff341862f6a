#ifndef ZT_MODULES_ITRANSCEIVERFACTORY_H
#define ZT_MODULES_ITRANSCEIVERFACTORY_H

#include "modules/ITransceiver.h"

namespace ZT {
namespace BertAcquisitionManager {

// Creates the module object for a detected type, on the heap; the caller owns it.
class ITransceiverFactory {
public:
    // 1 QSFP-DD, 3 QSFP, 4 and above SFP-DD, anything else OSFP.
    static ITransceiver* getAdapterTransceiver(ztconnection* connection, ADAPTERTYPE type);
    // 0 OSFP, anything else (an unrecognised card included) QSFP-DD.
    static ITransceiver* getDaughterCardTransceiver(ztconnection* connection, DAUGHTERCARDTYPE type);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
