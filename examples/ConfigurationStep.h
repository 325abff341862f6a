#ifndef ZT_EXAMPLES_CONFIGURATIONSTEP_H
#define ZT_EXAMPLES_CONFIGURATIONSTEP_H

#include "BertAcquisitionManagerLib.h"

// The channels the sample configuration file configures, with their transmitters enabled.
constexpr int kConfiguredChannels = 4;
// The line rate the example sets: one that every model's rate table holds.
constexpr double kExampleLineRate = 26.5625;

// What the configuration steps answered. A step that did not run keeps -1.
struct ConfigurationStatuses {
    int lineRate = -1;
    int transmitters = -1; // the first transmitter enable that failed, else 0
    int load = -1;
    int readBack = -1;
    double rateSet = 0;
    double rateReadBack = 0;
};

// Where the model has a configuration-file loader (`hasLoader`), switches the transmitters of the
// configured channels on and loads the configuration file; sets the example's line rate; then reads the configuration back from the instrument and prints its main fields. Every step
// runs, whatever the ones before it answered, and prints its status.
ConfigurationStatuses RunConfigurationSteps(ztbertmgr* instance, const char* configurationPath, bool hasLoader);

// The same steps on a model with a loader; 0 when every step succeeded.
int RunConfigurationStep(ztbertmgr* instance, const char* configurationPath);

#endif
