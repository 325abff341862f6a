#ifndef ZT_CORE_TALON_FECACCUMULATOR_H
#define ZT_CORE_TALON_FECACCUMULATOR_H

#include "core/BinTotals.h"
#include "core/IMeasurementAccumulator.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Running totals of Talon FEC acquisitions, for the entries that start a FEC link.
class Talon_FECAccumulator : public IMeasurementAccumulator {
public:
    explicit Talon_FECAccumulator(ConfigurationSettings configuration);

    MeasurementsData update(MeasurementsData data) override;

private:
    struct EntryTotals {
        double elapsedMs = 0.0;
        uint64_t countE = 0;
        uint64_t countF = 0;
        uint64_t codewords = 0;
        double countESum = 0.0;
        double codewordsSum = 0.0;
        double codewordRatio = 0.0;
        BinTotals bins;
    };

    EntryTotals entries[kMeasurementEntries];
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
