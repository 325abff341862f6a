/*
 * Names the MapleD row for the shared base; every operation is the base's.
 */
#include "models/classes/MapleD.h"

namespace ZT {
namespace BertAcquisitionManager {

MapleD::MapleD(ztconnection* connection) : TableModel(connection, ModelId::MapleD) {}
MapleD::MapleD() : TableModel(ModelId::MapleD) {}
MapleD::~MapleD() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
