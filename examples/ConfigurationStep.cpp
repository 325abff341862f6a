#include "ConfigurationStep.h"

#include "BertAcquisitionManagerLib.h"

#include <cstdio>
#include <string>

int RunConfigurationStep(ztbertmgr* instance) {
    // Value-initialised: the library writes the record only when the load succeeds.
    ConfigurationSettings config{};
    const std::string path = getExecutableDir() + "/config/sample.xml";
    const BERTMGR_STATUS status = ztbertmgr_LoadConfigurationFromFile(instance, path.c_str(), &config, true);
    if (status == BERTMGR_SUCCESS) {
        std::printf("configuration %s loaded: %.4f Gb/s, eye mode %d, channel 0 pattern %d\n", path.c_str(),
                    config.lineRate, static_cast<int>(config.eyeMode), config.txPattern[0]);
    } else {
        // Only the models that read configuration files accept one.
        std::printf("configuration %s not loaded: status %d\n", path.c_str(), static_cast<int>(status));
    }
    return 0;
}
