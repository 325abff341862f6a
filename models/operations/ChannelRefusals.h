#ifndef ZT_MODELS_OPERATIONS_CHANNELREFUSALS_H
#define ZT_MODELS_OPERATIONS_CHANNELREFUSALS_H

// The error status a channel setter leaves when it refuses a request for want of a capability or
// a calibration. Most models report the reason; a few leave the plain failure of the entry.

#include "models/ModelTraits.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

enum class Refusal : int32_t {
    TxPattern,          // a generator pattern or inversion the firmware lacks
    RxPattern,          // the same for the checker
    InsertionMode,      // an error-insertion mode the firmware lacks
    DspMode,            // a DSP mode the firmware lacks
    TapsMode,           // an amplitude asked for outside the calibrated taps mode
    InvalidCalibration, // an amplitude asked for without a valid calibration
};

constexpr int kRefusals = static_cast<int>(Refusal::InvalidCalibration) + 1;

// The status each refusal leaves: the variants a model's row names.
struct RefusalStatuses {
    int32_t status[kRefusals];
};
extern const RefusalStatuses kReportedRefusals;
extern const RefusalStatuses kPlainFailureRefusals;

int32_t RefusalStatus(ModelId model, Refusal refusal);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
