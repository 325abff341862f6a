#ifndef ZT_MODELS_OPERATIONS_PATTERNINSERTIONTABLE_H
#define ZT_MODELS_OPERATIONS_PATTERNINSERTIONTABLE_H

// What differs between the models in their patterns, user patterns and error insertion. The
// pattern codes come from each model's own GetPatternData and the index limit from the object.

#include "models/ModelTraits.h"
#include "models/operations/ErrorRatePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

struct PatternInsertionRow {
    ModelId id;
    // 64-bit words of a user pattern the generator takes: with 1, the second word and its byte
    // are stored and written as 0.
    int32_t userPatternWords;
    ErrorRateRow errorRate;
};

const PatternInsertionRow& PatternInsertion(ModelId id);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
