#ifndef ZT_EXAMPLES_ACQUISITIONSTEP_H
#define ZT_EXAMPLES_ACQUISITIONSTEP_H

#include "BertAcquisitionManagerLib.h"

struct AcquisitionResult {
    int snapshots = 0;      // records collected
    ushort channels = 0;    // the channels the last record carries (bit n: channel n)
    int stop = -1;          // what ztbertmgr_stopBER answered
};

// Runs a short BER acquisition on the channels of `mask` until `snapshots` records arrived or
// the acquisition ended, and prints the totals of each channel the last record carries.
AcquisitionResult RunAcquisition(ztbertmgr* instance, ushort mask, int snapshots);

#endif
