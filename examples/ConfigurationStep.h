#ifndef ZT_EXAMPLES_CONFIGURATIONSTEP_H
#define ZT_EXAMPLES_CONFIGURATIONSTEP_H

#include "BertAcquisitionManagerLib.h"

// Loads the sample configuration file shipped beside the example host into the connected
// instrument and reports the result. Answers 0: instruments without a file reader refuse it.
int RunConfigurationStep(ztbertmgr* instance);

#endif
