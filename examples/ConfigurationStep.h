#ifndef ZT_EXAMPLES_CONFIGURATIONSTEP_H
#define ZT_EXAMPLES_CONFIGURATIONSTEP_H

#include "BertAcquisitionManagerLib.h"

// Sets a line rate, loads the sample configuration file shipped beside the example host into the
// connected instrument, reads the configuration back from the instrument and prints its main
// fields. Returns 0 when every step succeeded.
int RunConfigurationStep(ztbertmgr* instance);

#endif
