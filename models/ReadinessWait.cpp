#include "models/ReadinessWait.h"

#include "core/IBert.h"
#include "core/Pacing.h"

namespace ZT {
namespace BertAcquisitionManager {

bool WaitForReadiness(IBert& object, const ReadinessWait& wait) {
    // A wait without queries is a plain pause.
    if (wait.beforeMs > 0) {
        PauseMilliseconds(wait.beforeMs);
    }
    for (int32_t call = 0; call < wait.calls; ++call) {
        if (object.GetNimbusState()) {
            return true;
        }
        if (wait.afterFalseMs > 0) {
            PauseMilliseconds(wait.afterFalseMs);
        }
    }
    return false;
}

} // namespace BertAcquisitionManager
} // namespace ZT
