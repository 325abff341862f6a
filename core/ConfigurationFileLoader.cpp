// The models' file loading: read, then hand the record to the model's own SetActiveConfig. Kept
// apart from the reader, which knows nothing of instrument objects.
#include "core/ConfigurationFileReader.h"

#include "core/IBert.h"

namespace ZT {
namespace BertAcquisitionManager {

bool LoadConfigurationFile(IBert& device, const char* path, ConfigurationSettings& config, int32_t& errorStatus) {
    if (!ReadConfigurationFile(path, config)) {
        return false;
    }
    // A file the instrument did not take is not loaded. Set first, so that an apply which does
    // not report its own reason fails as a plain failure rather than with an earlier call's.
    errorStatus = kStatusFailed;
    return device.SetActiveConfig(config, false);
}

} // namespace BertAcquisitionManager
} // namespace ZT
