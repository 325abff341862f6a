#ifndef ZT_MODELS_CLASSES_BIRCHB_H
#define ZT_MODELS_CLASSES_BIRCHB_H

#include "models/classes/TableModel.h"
#include "modules/TransceiverTypes.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8110) whose channel and FEC-link counts follow its adapter,
// with a rate-band code register, CDR clocking and a receiver CTLE.
class BirchB : public TableModel {
public:
    explicit BirchB(ztconnection* connection);
    BirchB();
    ~BirchB() override;

    // Channel and FEC-link counts of the adapter found at connection time.
    void SetChannels(ADAPTERTYPE adapter);
    // The rate-band code of a line rate.
    int SearchForDivider(double rate);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
