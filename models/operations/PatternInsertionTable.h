#ifndef ZT_MODELS_OPERATIONS_PATTERNINSERTIONTABLE_H
#define ZT_MODELS_OPERATIONS_PATTERNINSERTIONTABLE_H

// What differs between the models in their patterns, user patterns and error insertion. The
// pattern codes come from each model's own GetPatternData and the index limit from the object.

#include "models/ModelTraits.h"
#include "models/operations/ErrorInsertionCodec.h"
#include "models/operations/ErrorRatePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

// The user pattern a model's generator takes through SetUserDefinedPattern.
enum class UserPatternStore : int32_t {
    BothWords,     // both 64-bit words and both bytes
    FirstWordOnly, // the second word and its byte are stored and written as 0
    DoubleLength,  // only double-length patterns: the single-length setter is the generic one
};

// What SetTxPattern with the user-defined pattern writes beside the code.
enum class UserPatternRewrite : int32_t {
    ActiveWhole,     // the active user pattern, both words and both bytes
    ActiveFirstWord, // the active user pattern's first word only
    PendingDouble,   // the pending double-length pattern, its four words and two bytes
};

// The error-rate search bound is the object's index limit...
constexpr int32_t kIndexLimitBound = -1;

struct PatternInsertionRow {
    ModelId id;
    UserPatternStore store;
    UserPatternRewrite rewrite;
    InsertionEncoding insertion;
    bool insertionLimitTest;   // index and limit above the object's index limit refused (4)
    int32_t rateIndexBound;    // ... or this fixed bound; the rate's setting takes it as its limit
    ErrorRateRow errorRate;
};

const PatternInsertionRow& PatternInsertion(ModelId id);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
