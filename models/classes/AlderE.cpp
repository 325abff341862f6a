/*
 * Builds the AlderE model on its row and exposes the cubic main-tap inverse as a free function.
 */
#include "models/classes/AlderE.h"

#include "models/operations/AmplitudeTaps.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderE::AlderE(ztconnection* connection) : TableModel(connection, ModelId::AlderE) {}
AlderE::AlderE() : TableModel(ModelId::AlderE) {}
AlderE::~AlderE() = default;

int InversePolynomial(double* coefficients, double y) { return InverseCubic(coefficients, y); }

} // namespace BertAcquisitionManager
} // namespace ZT
