#ifndef ZT_MODELS_CLASSES_BIRCHE_H
#define ZT_MODELS_CLASSES_BIRCHE_H

#include "models/classes/TableModel.h"
#include "modules/TransceiverTypes.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8117) whose channel and FEC-link counts follow its adapter, with
// LMX2582 and Si5346 synthesizers, jitter and noise injection and a readiness byte.
class BirchE : public TableModel {
public:
    explicit BirchE(ztconnection* connection);
    BirchE();
    ~BirchE() override;

    // Channel and FEC-link counts of the adapter found at connection time.
    void SetChannels(ADAPTERTYPE adapter);

    // FM injection on or off in the board's own form, outside the instrument interface (which
    // refuses it here): the FM enable itself goes to the FM register and the jitter-on word to the
    // clock-source register as well. The apply flag changes nothing.
    using TableModel::EnableFM;
    bool EnableFM(int enable, bool apply);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
