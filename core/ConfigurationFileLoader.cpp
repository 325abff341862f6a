// The models' file loading: read, then hand the record to the model's own SetActiveConfig. Kept
// apart from the reader, which knows nothing of instrument objects.
#include "core/ConfigurationFileReader.h"

#include "core/IBert.h"

namespace ZT {
namespace BertAcquisitionManager {

bool LoadConfigurationFile(IBert& device, const char* path, ConfigurationSettings& config) {
    if (!ReadConfigurationFile(path, config)) {
        return false;
    }
    device.SetActiveConfig(config, false);
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
