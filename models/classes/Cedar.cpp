/*
 * Names the Cedar row for the shared base; every operation is the base's.
 */
#include "models/classes/Cedar.h"

namespace ZT {
namespace BertAcquisitionManager {

Cedar::Cedar(ztconnection* connection) : TableModel(connection, ModelId::Cedar) {}
Cedar::Cedar() : TableModel(ModelId::Cedar) {}
Cedar::~Cedar() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
