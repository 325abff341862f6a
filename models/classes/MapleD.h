#ifndef ZT_MODELS_CLASSES_MAPLED_H
#define ZT_MODELS_CLASSES_MAPLED_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8111) with the D pattern codes, calibration modes 0 and 2
// and AFE trim.
class MapleD : public TableModel {
public:
    explicit MapleD(ztconnection* connection);
    MapleD();
    ~MapleD() override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
