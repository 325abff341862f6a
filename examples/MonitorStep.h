// One step of the example host: loss of signal and, where the instrument carries a module, the
// module's active lane configuration.
#ifndef ZT_EXAMPLES_MONITORSTEP_H
#define ZT_EXAMPLES_MONITORSTEP_H

#include "BertAcquisitionManagerLib.h"

// On a connected instance; 0 when every read the instrument supports succeeded.
int RunMonitorStep(ztbertmgr* instance);

#endif
