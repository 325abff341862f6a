#ifndef ZT_CORE_FECEMULATORACCUMULATOR_H
#define ZT_CORE_FECEMULATORACCUMULATOR_H

#include "core/BerTotals.h"
#include "core/BinTotals.h"
#include "core/IMeasurementAccumulator.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Running totals of extended FEC acquisitions: per FEC link, and the BER totals of the
// channels (errors are counted as delivered; no unlock list is kept). Snapshots without an
// extended FEC section pass through untouched.
class FECEmulatorAccumulator : public IMeasurementAccumulator {
public:
    explicit FECEmulatorAccumulator(ConfigurationSettings configuration);

    void Accumulate(MeasurementsData& data) override;

private:
    struct LinkTotals {
        uint64_t countA = 0;
        uint64_t countB = 0;
        uint64_t countC = 0;
        BinTotals bins;
    };

    LinkTotals links[kMeasurementEntries];
    BerTotals channels;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
