/*
 * Names the HazelEL row for the shared base; every operation is the base's.
 */
#include "models/classes/HazelEL.h"

namespace ZT {
namespace BertAcquisitionManager {

HazelEL::HazelEL(ztconnection* connection) : TableModel(connection, ModelId::HazelEL) {}
HazelEL::HazelEL() : TableModel(ModelId::HazelEL) {}
HazelEL::~HazelEL() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
