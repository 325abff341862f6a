/*
 * Runs the whole example road on one instance. It gathers every step's status into a RoadStatuses
 * record and never stops early; RoadFinished judges the record afterwards. The board identifier
 * from the information step decides whether the configuration-file steps run. A failed information
 * read leaves it 0, which no loader board uses.
 */
#include "ExampleRoad.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintBoardInfo(const Board_Info& info) {
    std::printf("board identifier:  %u\n", info.boardId);
    std::printf("hardware revision: %u\n", info.hardwareRevision);
    std::printf("firmware version:  0x%06X\n", info.firmwareVersion);
    std::printf("hardware address:  %012llX\n", static_cast<unsigned long long>(info.hardwareAddress));
    std::printf("adapter:           %s (type %u)\n", info.adapterPresent ? "present" : "none", info.adapterType);
}

void PrintCapabilityWords(const ulong (&words)[65]) {
    std::printf("capability words:");
    for (int i = 0; i < 65; ++i) {
        // Four words per line, each printed as 16 hex digits with its index.
        std::printf("%s%2d: %016lX", i % 4 == 0 ? "\n  " : "   ", i, words[i]);
    }
    std::printf("\n");
}

// Status 8 counts as an answer, so steps a model lacks do not fail the road.
bool Answered(int status) { return status == BERTMGR_SUCCESS || status == BERTMGR_NOT_SUPPORTED; }

} // namespace

bool HasConfigurationLoader(uint16_t boardId) { return boardId == 8115 || boardId == 8121 || boardId == 8122; }

RoadStatuses RunExampleRoad(ztbertmgr* instance, const char* configurationPath, int snapshots) {
    RoadStatuses road;
    InstanceParams params{};
    // At most 255 bytes are copied; the value-initialised record supplies the terminator and
    // zeroes the other fields.
    std::strncpy(params.name, "example_host", sizeof(params.name) - 1);
    road.initialise = ztbertmgr_initializeInstance(instance, params);
    std::printf("initialisation: status %d\n", road.initialise);

    Board_Info info{};
    road.boardInformation = ztbertmgr_getInfo(instance, &info);
    if (road.boardInformation == BERTMGR_SUCCESS) {
        road.boardId = info.boardId;
        PrintBoardInfo(info);
    } else {
        std::printf("board information: status %d\n", road.boardInformation);
    }
    ulong words[65] = {};
    // With force false, capability words already held may be returned instead of being read again.
    road.capabilityWords = ztbertmgr_ReadFWOptions(instance, words, false);
    if (road.capabilityWords == BERTMGR_SUCCESS) {
        PrintCapabilityWords(words);
    } else {
        std::printf("capability words: status %d\n", road.capabilityWords);
    }

    road.hasLoader = HasConfigurationLoader(road.boardId);
    // The configuration and later steps run even if initialisation failed; their statuses show
    // what happened.
    road.configuration = RunConfigurationSteps(instance, configurationPath, road.hasLoader);
    road.monitor = RunMonitorStep(instance);
    // Every channel: the instrument measures those it has.
    road.acquisition = RunAcquisition(instance, 0xFFFF, snapshots);
    return road;
}

// Initialisation, board information and capability words must answer exactly 0. The transmitter
// and load statuses count only when the model has a loader, since otherwise they stay -1. A model
// without a loader whose read-back answers 8 still finishes.
bool RoadFinished(const RoadStatuses& road) {
    const ConfigurationStatuses& c = road.configuration;
    return road.initialise == BERTMGR_SUCCESS && road.boardInformation == BERTMGR_SUCCESS &&
           road.capabilityWords == BERTMGR_SUCCESS && Answered(c.lineRate) &&
           (!road.hasLoader || (Answered(c.transmitters) && Answered(c.load))) && Answered(c.readBack) &&
           Answered(road.monitor.lossOfSignal) && Answered(road.monitor.module) && road.acquisition.snapshots > 0 &&
           road.acquisition.stop == BERTMGR_SUCCESS;
}
