/*
 * Builds the BirchB model; its channel counts follow the adapter, and its rate-band code comes
 * from the shared line-rate plan.
 */
#include "models/classes/BirchB.h"

#include "models/operations/LineRatePlan.h"
#include "models/operations/ModelQueries.h"

namespace ZT {
namespace BertAcquisitionManager {

BirchB::BirchB(ztconnection* connection) : TableModel(connection, ModelId::BirchB) {}
BirchB::BirchB() : TableModel(ModelId::BirchB) {}
BirchB::~BirchB() = default;

// The counts come from the adapter type alone, via the view.
void BirchB::SetChannels(ADAPTERTYPE adapter) { SetAdapterChannels(View(), adapter); }

int BirchB::SearchForDivider(double rate) { return SearchForDividerBody(View(), rate); }

} // namespace BertAcquisitionManager
} // namespace ZT
