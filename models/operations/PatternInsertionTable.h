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
    UserPatternStore store;
    UserPatternRewrite rewrite;
    InsertionEncoding insertion;
    bool insertionLimitTest;   // index and limit above the object's index limit refused (4)
    int32_t rateIndexBound;    // ... or this fixed bound; the rate's setting takes it as its limit
    ErrorRateRow errorRate;
};

// The variants a model's row names: user pattern stored and rewritten, insertion words, limit
// test, rate bound, rate.
extern const PatternInsertionRow kStandardPatternInsertion;  // both words, whole rewrite, index and mode, the object's limit
extern const PatternInsertionRow kShortRatePatternInsertion; // the same with the shorter error-rate scale
extern const PatternInsertionRow kFirstWordPatternInsertion; // the user pattern's first word stored alone
extern const PatternInsertionRow kByteBoundPatternInsertion; // no limit test; every index a word can hold
extern const PatternInsertionRow kFirstWordRewritePatternInsertion; // the same; the active first word rewritten
extern const PatternInsertionRow kIndexOnlyPatternInsertion; // the same; insertion words carry the index alone
extern const PatternInsertionRow kModeOnlyPatternInsertion;  // the same; insertion words carry the mode alone
extern const PatternInsertionRow kDoubleLengthPatternInsertion; // the pending double-length pattern
extern const PatternInsertionRow kFamilyThreePatternInsertion;

const PatternInsertionRow& PatternInsertion(ModelId id);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
