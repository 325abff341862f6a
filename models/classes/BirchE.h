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
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
