/*
 * Maps pattern types to noise register codes through one type-indexed table: forward by a
 * bounds-checked lookup, backward by searching for the type that holds the code.
 */
#include "models/operations/NoisePatternCode.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// By pattern type, PRBS7 to SSPRQ.
constexpr uint16_t kNoiseCodes[] = {0, 10, 1, 2, 9, 3, 16, 4, 5, 11, 8, 12, 13, 14, 15};
constexpr int kCodedTypes = sizeof(kNoiseCodes) / sizeof(kNoiseCodes[0]);
static_assert(kCodedTypes == SSPRQ + 1, "a code for every type up to SSPRQ");

} // namespace

int32_t NoisePatternCode(IBERT_PATTERNTYPE type) {
    const int index = static_cast<int>(type);
    return index >= 0 && index < kCodedTypes ? kNoiseCodes[index] : -1;
}

IBERT_PATTERNTYPE NoisePatternType(uint16_t code) {
    // Each code appears only once in the table, so the search finds at most one type.
    for (int type = 0; type < kCodedTypes; ++type) {
        if (kNoiseCodes[type] == code) {
            return static_cast<IBERT_PATTERNTYPE>(type);
        }
    }
    return PRBS31;
}

} // namespace BertAcquisitionManager
} // namespace ZT
