#include "MonitorStep.h"

#include <cstdio>

namespace {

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

int RunMonitorStep(ztbertmgr* instance) {
    int status = 0;
    ushort los = 0;
    const BERTMGR_STATUS losStatus = ztbertmgr_readLOS(instance, los);
    if (losStatus == BERTMGR_SUCCESS) {
        std::printf("loss of signal: 0x%X\n", los);
    } else {
        std::fprintf(stderr, "loss-of-signal read failed: %d\n", losStatus);
        status = 1;
    }

    TXVR_ConfigurationSettings module{};
    const BERTMGR_STATUS moduleStatus = zttxvr_getActiveConfig(instance, &module);
    if (moduleStatus == BERTMGR_SUCCESS) {
        std::printf("module lanes 0-7:\n");
        PrintLanes("tx output disable", module.txOutputDisable);
        PrintLanes("tx polarity flip", module.txPolarityFlip);
        PrintLanes("rx output disable", module.rxOutputDisable);
        PrintLanes("rx polarity flip", module.rxPolarityFlip);
        PrintCodes("tx equalization", module.txInputEqualization);
        PrintCodes("rx pre-cursor", module.rxPreCursor);
        PrintCodes("rx post-cursor", module.rxPostCursor);
    } else if (moduleStatus == BERTMGR_NOT_SUPPORTED) {
        std::printf("no module to read\n");
    } else {
        std::fprintf(stderr, "module configuration read failed: %d\n", moduleStatus);
        status = 1;
    }
    return status;
}
