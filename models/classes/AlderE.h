#ifndef ZT_MODELS_CLASSES_ALDERE_H
#define ZT_MODELS_CLASSES_ALDERE_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Four-channel instrument of the oldest generation (boards 8112 and 8113 without a noise
// generator), with one FEC link.
class AlderE : public TableModel {
public:
    explicit AlderE(ztconnection* connection);
    AlderE();
    ~AlderE() override;
};

// The smallest main tap 0..1000 at which the cubic {a, b, c, d} comes near `y`, or -1. A
// diagnostic for callers of the class; nothing in the library calls it.
int InversePolynomial(double* coefficients, double y);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
