#ifndef ZT_MODELS_CLASSES_MAPLEE_H
#define ZT_MODELS_CLASSES_MAPLEE_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8115) with two FEC links, a receiver gain read-out and a
// configuration-file loader.
class MapleE : public TableModel {
public:
    explicit MapleE(ztconnection* connection);
    MapleE();
    ~MapleE() override;

    // Its own re-apply; the virtual one keeps refusing. `settle` changes nothing.
    using TableModel::ReApplyConfiguration;
    bool ReApplyConfiguration(unsigned short mask, unsigned short settle);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
