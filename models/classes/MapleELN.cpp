/*
 * Names the MapleELN row for the shared base, with and without a connection; every operation is
 * the base's.
 */
#include "models/classes/MapleELN.h"

namespace ZT {
namespace BertAcquisitionManager {

MapleELN::MapleELN(ztconnection* connection) : TableModel(connection, ModelId::MapleELN) {}
MapleELN::MapleELN() : TableModel(ModelId::MapleELN) {}
MapleELN::~MapleELN() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
