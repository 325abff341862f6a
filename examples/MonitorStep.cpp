/*
 * Reads loss of signal, then the current module's lane controls, printing each result or its
 * status into MonitorStatuses. The module read runs whatever the first read answered.
 */
#include "MonitorStep.h"

#include <cstdio>

namespace {

// Prints only lanes 0-7 of the 16 entries, as 0 or 1.
void PrintLanes(const char* name, const bool (&lanes)[16]) {
    std::printf("  %-18s", name);
    for (int lane = 0; lane < 8; ++lane) {
        std::printf(" %d", lanes[lane] ? 1 : 0);
    }
    std::printf("\n");
}

void PrintCodes(const char* name, const uint8_t (&codes)[16]) {
    std::printf("  %-18s", name);
    for (int lane = 0; lane < 8; ++lane) {
        std::printf(" %u", codes[lane]);
    }
    std::printf("\n");
}

} // namespace

MonitorStatuses RunMonitorStep(ztbertmgr* instance) {
    MonitorStatuses statuses;
    ushort los = 0;
    statuses.lossOfSignal = ztbertmgr_readLOS(instance, los);
    if (statuses.lossOfSignal == BERTMGR_SUCCESS) {
        // Only bits 0-2 carry loss of signal; 0x5, for example, means bits 0 and 2.
        std::printf("loss of signal: 0x%X\n", los);
    } else {
        std::printf("loss of signal: status %d\n", statuses.lossOfSignal);
    }

    // Value-initialised because entries the module does not have keep the host's values, so they
    // print as 0.
    TXVR_ConfigurationSettings module{};
    statuses.module = zttxvr_getActiveConfig(instance, &module);
    if (statuses.module == BERTMGR_SUCCESS) {
        std::printf("module lanes 0-7:\n");
        PrintLanes("tx output disable", module.txOutputDisable);
        PrintLanes("tx polarity flip", module.txPolarityFlip);
        PrintLanes("rx output disable", module.rxOutputDisable);
        PrintLanes("rx polarity flip", module.rxPolarityFlip);
        PrintCodes("tx equalization", module.txInputEqualization);
        PrintCodes("rx pre-cursor", module.rxPreCursor);
        PrintCodes("rx post-cursor", module.rxPostCursor);
    } else if (statuses.module == BERTMGR_NOT_SUPPORTED) {
        std::printf("no module to read: status %d\n", statuses.module);
    } else {
        std::printf("module configuration: status %d\n", statuses.module);
    }
    return statuses;
}
