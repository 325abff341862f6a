#ifndef ZT_CORE_BERTOTALS_H
#define ZT_CORE_BERTOTALS_H

#include "core/MeasurementsData.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Per-channel running totals of the BER section, shared by the accumulators that carry one.
class BerTotals {
public:
    // Accumulates every present channel of `ber` at `lineRate` Gb/s, halving the read's errors
    // first when `halveErrors` is set, and writes the totals, ratios and elapsed times back.
    // Returns the present channels that were not locked, one bit per channel.
    uint16_t Accumulate(BerSection& ber, double lineRate, bool halveErrors);

private:
    uint64_t bits[kMeasurementEntries] = {};
    uint64_t counterA[kMeasurementEntries] = {};
    uint64_t counterB[kMeasurementEntries] = {};
    uint64_t errors[kMeasurementEntries] = {};
    double elapsedMs[kMeasurementEntries] = {};
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
