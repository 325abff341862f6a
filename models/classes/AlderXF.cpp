#include "models/classes/AlderXF.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderXF::AlderXF(ztconnection* connection) : TableModel(connection, ModelId::AlderXF) {}
AlderXF::AlderXF() : TableModel(ModelId::AlderXF) {}
AlderXF::~AlderXF() = default;

bool AlderXF::SetUserDefinedPattern(int, UserDefinedDoublePatternDefinition, bool) {
    // Not offered yet: answered as an instrument without double-length patterns is.
    return Refuse();
}

} // namespace BertAcquisitionManager
} // namespace ZT
