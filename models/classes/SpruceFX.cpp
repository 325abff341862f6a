/*
 * Names the SpruceFX row for the shared base, with and without a connection; every operation is
 * the base's.
 */
#include "models/classes/SpruceFX.h"

namespace ZT {
namespace BertAcquisitionManager {

SpruceFX::SpruceFX(ztconnection* connection) : TableModel(connection, ModelId::SpruceFX) {}
SpruceFX::SpruceFX() : TableModel(ModelId::SpruceFX) {}
SpruceFX::~SpruceFX() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
