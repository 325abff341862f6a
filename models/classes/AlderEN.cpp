/*
 * Names the AlderEN row for the shared base, with and without a connection, and adds nothing of
 * its own.
 */
#include "models/classes/AlderEN.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderEN::AlderEN(ztconnection* connection) : TableModel(connection, ModelId::AlderEN) {}
AlderEN::AlderEN() : TableModel(ModelId::AlderEN) {}
AlderEN::~AlderEN() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
