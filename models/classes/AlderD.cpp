/*
 * Names the AlderD row for the shared base, with and without a connection; every operation is the
 * base's.
 */
#include "models/classes/AlderD.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderD::AlderD(ztconnection* connection) : TableModel(connection, ModelId::AlderD) {}
AlderD::AlderD() : TableModel(ModelId::AlderD) {}
AlderD::~AlderD() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
