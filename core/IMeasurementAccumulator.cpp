/*
 * Passes the by-value update through the subclass's in-place Accumulate, so only callers of update
 * pay for the copies.
 */
#include "core/IMeasurementAccumulator.h"

namespace ZT {
namespace BertAcquisitionManager {

IMeasurementAccumulator::IMeasurementAccumulator(ConfigurationSettings configuration)
    : configuration(configuration) {}

MeasurementsData IMeasurementAccumulator::update(MeasurementsData data) {
    Accumulate(data);
    return data;
}

} // namespace BertAcquisitionManager
} // namespace ZT
