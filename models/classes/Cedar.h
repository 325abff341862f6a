#ifndef ZT_MODELS_CLASSES_CEDAR_H
#define ZT_MODELS_CLASSES_CEDAR_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8118) with two FEC links, an Si5346 synthesizer, module
// sideband controls and a readiness byte it is polled on, five seconds apart.
class Cedar : public TableModel {
public:
    explicit Cedar(ztconnection* connection);
    Cedar();
    ~Cedar() override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
