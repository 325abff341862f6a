/*
 * Builds the AlderB model on its row of the model sheet and answers its rate-band code through the
 * shared line-rate plan, using the model's view.
 */
#include "models/classes/AlderB.h"

#include "models/operations/LineRatePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderB::AlderB(ztconnection* connection) : TableModel(connection, ModelId::AlderB) {}
AlderB::AlderB() : TableModel(ModelId::AlderB) {}
AlderB::~AlderB() = default;

int AlderB::SearchForDivider(double rate) { return SearchForDividerBody(View(), rate); }

} // namespace BertAcquisitionManager
} // namespace ZT
