#ifndef ZT_MODELS_CLASSES_MAPLEELN_H
#define ZT_MODELS_CLASSES_MAPLEELN_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8121) with an LMX2582 synthesizer, receiver pattern detection
// and a firmware hand-shake before each BER capture.
class MapleELN : public TableModel {
public:
    explicit MapleELN(ztconnection* connection);
    MapleELN();
    ~MapleELN() override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
