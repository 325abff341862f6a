/*
 * Builds the MapleEN model and provides a helper that copies a raw array of doubles into a vector.
 */
#include "models/classes/MapleEN.h"

#include <stdexcept>

namespace ZT {
namespace BertAcquisitionManager {

MapleEN::MapleEN(ztconnection* connection) : TableModel(connection, ModelId::MapleEN) {}
MapleEN::MapleEN() : TableModel(ModelId::MapleEN) {}
MapleEN::~MapleEN() = default;

std::vector<double> ArrayToVector(double* values, unsigned long count) {
    // This check runs first, so an oversized count throws even when values is null.
    if (count > std::vector<double>().max_size()) {
        throw std::length_error("ArrayToVector: more values than a vector holds");
    }
    if (values == nullptr || count == 0) {
        return {};
    }
    return std::vector<double>(values, values + count);
}

} // namespace BertAcquisitionManager
} // namespace ZT
