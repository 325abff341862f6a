#include "models/operations/ChannelRefusals.h"

#include "core/IBert.h"

namespace ZT {
namespace BertAcquisitionManager {

// By Refusal, in its order.
const RefusalStatuses kReportedRefusals{{kStatusNotSupported, kStatusNotSupported, kStatusNotSupported,
                                         kStatusNotSupported, kStatusNotSupported, kStatusInvalidCalibration}};
// Only the checker pattern and the insertion mode reported as such.
const RefusalStatuses kPlainFailureRefusals{{kStatusFailed, kStatusNotSupported, kStatusNotSupported, kStatusFailed,
                                             kStatusFailed, kStatusFailed}};

int32_t RefusalStatus(ModelId model, Refusal refusal) {
    const int index = static_cast<int>(refusal);
    if (index < 0 || index >= kRefusals) {
        return kStatusNotSupported;
    }
    return Traits(model).refusals->status[index];
}

} // namespace BertAcquisitionManager
} // namespace ZT
