/*
 * Builds the MapleE model and adds a two-argument re-apply that writes the active configuration
 * through the model's view.
 */
#include "models/classes/MapleE.h"

#include "models/operations/ReApplyWriter.h"

namespace ZT {
namespace BertAcquisitionManager {

MapleE::MapleE(ztconnection* connection) : TableModel(connection, ModelId::MapleE) {}
MapleE::MapleE() : TableModel(ModelId::MapleE) {}
MapleE::~MapleE() = default;

// settle is accepted but never passed on.
bool MapleE::ReApplyConfiguration(unsigned short mask, unsigned short settle) {
    return ReApplyActiveConfiguration(View(), mask, settle);
}

} // namespace BertAcquisitionManager
} // namespace ZT
