/*
 * Searches a model's error-insertion steps for the setting whose rate lies closest to a requested
 * error rate. The eye mode picks the step table and the row's ceiling on the period x. Each step
 * offered at that period gives a truncated index estimate n, and the indices on either side of it
 * are tried. A candidate's rate is the line rate x 1000 over its integer interval.
 */
#include "models/operations/ErrorRatePlan.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// An insertion step, the mode that selects it and the row's bound that offers it (none: always).
struct StepOffer {
    int32_t step;
    int32_t mode;
    double ErrorRateRow::*bound;
};

const StepOffer kPam4Steps[] = {
    {1, 0, nullptr},
    {2, 2, &ErrorRateRow::step2Bound},
    {64, 3, &ErrorRateRow::step64Bound},
    {128, 5, &ErrorRateRow::step128Bound},
};
const StepOffer kNrzSteps[] = {
    {2, 0, nullptr},
    {128, 3, &ErrorRateRow::step128Bound},
};

} // namespace

std::optional<ErrorRateChoice> PlanErrorRate(const ErrorRateRow& row, double lineRate, int32_t eyeMode,
                                             double requested, int32_t indexLimit) {
    // Written so that a NaN fails every test.
    if (!(requested <= kLargestErrorRate) || !(requested > 0.0)) {
        return std::nullopt;
    }
    const double x = lineRate * 1000.0 / requested;
    if (!std::isfinite(x) || !(x > 0.0)) {
        return std::nullopt;
    }
    const StepOffer* begin = nullptr;
    const StepOffer* end = nullptr;
    double ceiling = 0.0;
    if (eyeMode == 0) {
        begin = std::begin(kPam4Steps);
        end = std::end(kPam4Steps);
        ceiling = row.pam4Ceiling;
    } else if (eyeMode == 1) {
        begin = std::begin(kNrzSteps);
        end = std::end(kNrzSteps);
        ceiling = row.nrzCeiling;
    } else {
        return std::nullopt;
    }
    if (std::floor(x) > ceiling) {
        return std::nullopt;
    }

    std::optional<ErrorRateChoice> best;
    // A candidate wins only if it differs from the request by less than the request itself, so an
    // obtained rate of twice the request or more is never chosen.
    double bestDifference = requested;
    for (const StepOffer* offer = begin; offer != end; ++offer) {
        if (offer->bound != nullptr && !(x <= row.*(offer->bound))) {
            continue;
        }
        // x is at most the PAM4 ceiling here, so n stays far inside 64 bits.
        const int64_t n = static_cast<int64_t>(static_cast<double>(offer->step) * x * (1.0 / row.scale));
        if (n < 1 && !(n == 0 && row.firstIndexFromZero)) {
            continue;
        }
        // k = n and k = n + 1 bracket the exact fit. Continuing the example, k 25 gives interval
        // 100 and exactly the request, while k 26 gives interval 104.
        for (int64_t k = std::max<int64_t>(n, 1); k <= n + 1 && k - 1 <= indexLimit; ++k) {
            const int64_t interval = (k * row.scale) / offer->step;
            if (interval == 0) {
                continue; // an infinite rate, never the closest
            }
            const double obtained = lineRate * 1000.0 / static_cast<double>(interval);
            const double difference = std::fabs(requested - obtained);
            if (difference < bestDifference) {
                bestDifference = difference;
                best = ErrorRateChoice{offer->mode, static_cast<int32_t>(k - 1), obtained};
            }
        }
    }
    return best;
}

} // namespace BertAcquisitionManager
} // namespace ZT
