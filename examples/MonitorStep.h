// One step of the example host: loss of signal and, where the instrument carries a module, the
// module's active lane configuration.
#ifndef ZT_EXAMPLES_MONITORSTEP_H
#define ZT_EXAMPLES_MONITORSTEP_H

#include "BertAcquisitionManagerLib.h"

struct MonitorStatuses {
    int lossOfSignal = -1;
    int module = -1; // 8: the instrument carries no module the library can read
};

// On a connected instance; prints what it read or each read's status.
MonitorStatuses RunMonitorStep(ztbertmgr* instance);

#endif
