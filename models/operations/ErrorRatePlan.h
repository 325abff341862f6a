#ifndef ZT_MODELS_OPERATIONS_ERRORRATEPLAN_H
#define ZT_MODELS_OPERATIONS_ERRORRATEPLAN_H

// Turning a requested error rate into the error-insertion setting whose rate comes closest. Pure:
// the caller hands in the model's constants and the active line rate and eye mode.

#include <cstdint>
#include <optional>

namespace ZT {
namespace BertAcquisitionManager {

// A model's constants of the search. The period x = line rate x 1000 / requested rate is the
// requested spacing of errors in symbols; an insertion step s with index i inserts one error every
// (i + 1) x scale / s symbols (integer division).
struct ErrorRateRow {
    int32_t scale;          // B
    double pam4Ceiling;     // largest floor(x) accepted in PAM4
    double nrzCeiling;      // largest floor(x) accepted in NRZ
    double step2Bound;      // step 2 offered in PAM4 while x is at most this
    double step64Bound;     // step 64 offered in PAM4 while x is at most this
    double step128Bound;    // step 128 offered (both eye modes) while x is at most this
    bool firstIndexFromZero = false; // a step whose n is 0 still tries index 0 (k = 1)
};

constexpr double kLargestErrorRate = 1000.0;

struct ErrorRateChoice {
    int32_t mode;
    int32_t index;
    double obtained; // the rate the setting inserts
};

// The closest setting, or nothing when the request is refused: a rate above 1000, not above 0 or
// not a number; a period that is not finite and above 0 (no line rate, or a line rate that is
// not a number); floor(x) above the eye mode's ceiling; an eye mode other than PAM4 (0) and NRZ
// (1); or no index up to `indexLimit` that comes closer to the request than the request itself.
// Steps are tried in order and within a step the smaller index first; only a strictly smaller
// difference replaces the choice, so ties keep the earlier candidate.
std::optional<ErrorRateChoice> PlanErrorRate(const ErrorRateRow& row, double lineRate, int32_t eyeMode,
                                             double requested, int32_t indexLimit);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
