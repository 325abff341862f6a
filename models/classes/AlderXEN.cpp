#include "models/classes/AlderXEN.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderXEN::AlderXEN(ztconnection* connection) : TableModel(connection, ModelId::AlderXEN) {}
AlderXEN::AlderXEN() : TableModel(ModelId::AlderXEN) {}
AlderXEN::~AlderXEN() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
