#ifndef ZT_CORE_BINTOTALS_H
#define ZT_CORE_BINTOTALS_H

#include "core/MeasurementsData.h"

#include <algorithm>
#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Cumulative values of one FEC error histogram. Only the bins a snapshot says are in use take
// part, and a bin count outside the histogram is held to it.
class BinTotals {
public:
    void Add(const FECBinBlock& histogram) {
        for (int j = 0; j < BinsInUse(histogram); ++j) {
            totals[j] += histogram.bins[j];
        }
    }

    void WriteTo(FECBinBlock& histogram) const {
        for (int j = 0; j < BinsInUse(histogram); ++j) {
            histogram.cumBins[j] = totals[j];
        }
    }

private:
    static int BinsInUse(const FECBinBlock& histogram) { return std::clamp(histogram.binCount, 0, kFecBins); }

    uint64_t totals[kFecBins] = {};
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
