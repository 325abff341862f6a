#ifndef ZT_MODELS_CLASSES_ALDERB_H
#define ZT_MODELS_CLASSES_ALDERB_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Four-channel instrument of the oldest generation (board 8120), with a rate-band code
// register, CDR clocking and a receiver CTLE.
class AlderB : public TableModel {
public:
    explicit AlderB(ztconnection* connection);
    AlderB();
    ~AlderB() override;

    // The rate-band code of a line rate.
    int SearchForDivider(double rate);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
