#ifndef ZT_CORE_IMEASUREMENTACCUMULATOR_H
#define ZT_CORE_IMEASUREMENTACCUMULATOR_H

#include "core/ConfigurationSettings.h"
#include "core/MeasurementsData.h"

#include <cmath>

namespace ZT {
namespace BertAcquisitionManager {

// Turns the snapshots of one acquisition into running totals. One accumulator serves one
// acquisition: its totals start at zero and it sees the configuration it was built with.
class IMeasurementAccumulator {
public:
    explicit IMeasurementAccumulator(ConfigurationSettings configuration);
    virtual ~IMeasurementAccumulator() = default;

    // The snapshot with the running totals, cumulative ratios and elapsed times written in;
    // entries not present (or not in use) come back as they went in.
    virtual MeasurementsData update(MeasurementsData data);

    // The same, in place: a capture writes the totals into the snapshot it queues rather than
    // copying a 25 KB record in and out.
    virtual void Accumulate(MeasurementsData& data) = 0;

    // Time credited to an entry for a read that was not locked.
    static constexpr double kUnlockedReadMs = 100.0;

    // Milliseconds that `bits` take at `lineRate` Gb/s. A board without a usable line rate (0,
    // negative or not a number) credits no time rather than an infinite or NaN one.
    static double MillisecondsFor(double bits, double lineRate) {
        if (!std::isfinite(lineRate) || lineRate <= 0.0) {
            return 0.0;
        }
        return bits / (lineRate * 1e6);
    }

protected:
    ConfigurationSettings configuration;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
