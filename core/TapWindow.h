#ifndef ZT_CORE_TAPWINDOW_H
#define ZT_CORE_TAPWINDOW_H

// The transmitter optimisation's arithmetic: the strongest window of consecutive taps in a
// vector, rescaled into the vector's first entries. Pure: the caller owns the vector.

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

enum class TapWindowScale : int32_t {
    PerMille, // the window's magnitudes come out in parts per thousand of its sum
    Cap,      // a window summing above the cap is scaled to sum to it; one at or below it is copied
};

// How a model searches and rescales: `taps` entries are read, windows of `window` consecutive
// entries start at 0 to taps - window, and the winner overwrites entries 0 to window - 1.
struct TapWindowPlan {
    int32_t taps;
    int32_t window;
    TapWindowScale scale;
    double cap;
};

constexpr int kHostOptimisationTaps = 16;    // what a host's array holds
constexpr int kLongestOptimisationVector = 30;
constexpr TapWindowPlan kPerMilleWindow{kHostOptimisationTaps, 7, TapWindowScale::PerMille, 0.0};

// Rewrites the first `plan.window` entries of `taps` (which holds `plan.taps`) with the
// strongest window, the lowest start winning a tie; the other entries stay. Magnitudes are
// summed exactly (|-32768| is 32768); results round half away from zero. Without any weight
// every output is 0. A window longer than the plan's vector changes nothing.
void OptimiseTapWindow(short* taps, const TapWindowPlan& plan);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
