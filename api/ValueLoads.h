#ifndef ZT_API_VALUELOADS_H
#define ZT_API_VALUELOADS_H

#include "api/CallFrame.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ZT {
namespace api {

// The most values each load delivers, which the host's array must hold.
constexpr size_t kSJCalibrationValues = 120;
constexpr size_t kNoiseCalibrationValues = 2;
constexpr size_t kCalibrationFrequencies = 10;
constexpr size_t kCalibrationValues = 9; // 6 on most models
constexpr size_t kOptimalSettings = 6;

// An export that loads a list of values into the host's array: `load(IBert&, std::vector<Value>&)`
// fills an empty list. On success the list goes to `values` and its length to `count`; on failure
// neither is written. The host passes no capacity, so at most `capacity` values (the most the
// operation is documented to deliver) are handed over, and `count` says how many were.
template <typename Value, typename Load>
BERTMGR_STATUS CallLoad(ztbertmgr* instance, const Frame& frame, Value* values, int* count, size_t capacity,
                        Load&& load) noexcept {
    return CallDevice(instance, frame, Require(values, count), [&](IBert& device) {
        std::vector<Value> list;
        if (!load(device, list)) {
            return false;
        }
        const size_t delivered = std::min(list.size(), capacity);
        std::copy_n(list.begin(), delivered, values);
        *count = static_cast<int>(delivered);
        return true;
    });
}

} // namespace api
} // namespace ZT

#endif
