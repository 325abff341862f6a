#ifndef ZT_MODELS_READINESSWAIT_H
#define ZT_MODELS_READINESSWAIT_H

// Waiting for an instrument that reports, in its ready byte, whether it takes configuration
// again after an instrument-wide change. One wait serves every model family and the connect step:
// an optional pause first, then up to `calls` readiness queries with a pause after every false
// answer (the last one too), ending at the first true answer.

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

class IBert;

struct ReadinessWait {
    int32_t beforeMs;     // pause before the first query
    int32_t calls;        // queries at most; 0: the pause before alone
    int32_t afterFalseMs; // pause after each query that answered false
};

constexpr ReadinessWait kNoWait{0, 0, 0};
constexpr int32_t kShortWaitCalls = 25;
constexpr int32_t kLongWaitCalls = 125;
constexpr int32_t kLongWaitBeforeMs = 2000;

// The short form: 25 queries, `afterFalseMs` apart.
constexpr ReadinessWait ShortWait(int32_t afterFalseMs) { return {0, kShortWaitCalls, afterFalseMs}; }
// The long form: a pause, then 125 queries one second apart.
constexpr ReadinessWait LongWait(int32_t beforeMs = kLongWaitBeforeMs) { return {beforeMs, kLongWaitCalls, 1000}; }
// A pause without any query.
constexpr ReadinessWait PauseOnly(int32_t ms) { return {ms, 0, 0}; }

// Runs the wait through the object's GetNimbusState; true when a query answered true. Callers
// that only spend the time ignore the answer.
bool WaitForReadiness(IBert& object, const ReadinessWait& wait);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
