#ifndef ZT_EXAMPLES_CONFIGURATIONSTEP_H
#define ZT_EXAMPLES_CONFIGURATIONSTEP_H

#include "BertAcquisitionManagerLib.h"

// The channels the sample configuration file configures, with their transmitters enabled.
constexpr int kConfiguredChannels = 4;

// Sets a line rate, switches the transmitters of the configured channels on, loads a
// configuration file (the sample shipped beside the example host) into the connected instrument,
// reads the configuration back from the instrument and prints its main fields. Returns 0 when
// every step succeeded.
int RunConfigurationStep(ztbertmgr* instance, const char* configurationPath);

#endif
