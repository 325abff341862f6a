#include "core/IMeasurementAccumulator.h"

namespace ZT {
namespace BertAcquisitionManager {

IMeasurementAccumulator::IMeasurementAccumulator(ConfigurationSettings configuration)
    : configuration(configuration) {}

} // namespace BertAcquisitionManager
} // namespace ZT
