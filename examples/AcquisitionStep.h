#ifndef ZT_EXAMPLES_ACQUISITIONSTEP_H
#define ZT_EXAMPLES_ACQUISITIONSTEP_H

#include "BertAcquisitionManagerLib.h"

// Runs a short BER acquisition on the channels of `mask` and prints each channel's totals.
// Returns 0 on success.
int RunAcquisition(ztbertmgr* instance, ushort mask, int snapshots);

#endif
