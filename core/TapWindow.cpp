#include "core/TapWindow.h"

#include <cmath>
#include <cstdlib>

namespace ZT {
namespace BertAcquisitionManager {

void OptimiseTapWindow(short* taps, const TapWindowPlan& plan) {
    if (taps == nullptr || plan.window <= 0 || plan.window > plan.taps) {
        return;
    }
    int64_t best = -1;
    int start = 0;
    for (int first = 0; first + plan.window <= plan.taps; ++first) {
        int64_t sum = 0;
        for (int i = 0; i < plan.window; ++i) {
            sum += std::abs(static_cast<int32_t>(taps[first + i]));
        }
        if (sum > best) {
            best = sum;
            start = first;
        }
    }
    const double total = static_cast<double>(best);
    // Entry i is read before it is written and the window starts at or after i, so the copy
    // can run in place from the first entry up.
    for (int i = 0; i < plan.window; ++i) {
        const double tap = taps[start + i];
        double value = 0.0; // no weight anywhere: nothing to scale
        if (best > 0 && plan.scale == TapWindowScale::PerMille) {
            value = tap / total * 1000.0;
        } else if (best > 0) {
            value = total > plan.cap ? tap * plan.cap / total : tap;
        }
        taps[i] = static_cast<short>(std::round(value));
    }
}

} // namespace BertAcquisitionManager
} // namespace ZT
