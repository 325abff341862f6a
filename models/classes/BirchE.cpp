/*
 * Builds the BirchE model with channel counts driven by the adapter and its own FM enable.
 */
#include "models/classes/BirchE.h"

#include "models/operations/ModelQueries.h"

namespace ZT {
namespace BertAcquisitionManager {

BirchE::BirchE(ztconnection* connection) : TableModel(connection, ModelId::BirchE) {}
BirchE::BirchE() : TableModel(ModelId::BirchE) {}
BirchE::~BirchE() = default;

void BirchE::SetChannels(ADAPTERTYPE adapter) { SetAdapterChannels(View(), adapter); }

// Only FM takes this route; the second argument is dropped.
bool BirchE::EnableFM(int enable, bool) { return EnableOwnFormJitterBody(View(), JitterSource::Fm, enable); }

} // namespace BertAcquisitionManager
} // namespace ZT
