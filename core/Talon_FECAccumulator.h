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

    void Accumulate(MeasurementsData& data) override;

private:
    struct EntryTotals {
        double elapsedMs = 0.0;
        CodewordTotals codewords;
    };

    EntryTotals entries[kMeasurementEntries];
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
