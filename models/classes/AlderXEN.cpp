#include "models/classes/AlderXEN.h"

#include "models/operations/LineRatePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderXEN::AlderXEN(ztconnection* connection) : TableModel(connection, ModelId::AlderXEN) {}
AlderXEN::AlderXEN() : TableModel(ModelId::AlderXEN) {}
AlderXEN::~AlderXEN() = default;

bool AlderXEN::SetTI(bool timesTen) { return SetTIBody(View(), timesTen); }

} // namespace BertAcquisitionManager
} // namespace ZT
