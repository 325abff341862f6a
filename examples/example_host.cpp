// A minimal host: connects an instance to an instrument, initialises it, prints its board
// information and capability words, sets a line rate, loads the sample configuration file and
// prints the configuration read back, reads its monitor and module, runs a short BER acquisition
// with per-channel results, and disconnects.
//   example_host <instrument IPv4 address>
#include "AcquisitionStep.h"
#include "BertAcquisitionManagerLib.h"
#include "MonitorStep.h"
#include "ConfigurationStep.h"

#include <cstdio>
#include <cstring>
#include <string>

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
        std::printf("%s%2d: %016lX", i % 4 == 0 ? "\n  " : "   ", i, words[i]);
    }
    std::printf("\n");
}

// Prints what the instance tells about its instrument; false when a step fails.
bool Describe(ztbertmgr* instance) {
    InstanceParams params{};
    std::strncpy(params.name, "example_host", sizeof(params.name) - 1);
    BERTMGR_STATUS status = ztbertmgr_initializeInstance(instance, params);
    if (status != BERTMGR_SUCCESS) {
        std::fprintf(stderr, "initialisation failed: status %d\n", status);
        return false;
    }
    Board_Info info{};
    status = ztbertmgr_getInfo(instance, &info);
    if (status != BERTMGR_SUCCESS) {
        std::fprintf(stderr, "board information: status %d\n", status);
        return false;
    }
    PrintBoardInfo(info);
    ulong words[65] = {};
    status = ztbertmgr_ReadFWOptions(instance, words, false);
    if (status != BERTMGR_SUCCESS) {
        std::fprintf(stderr, "capability words: status %d\n", status);
        return false;
    }
    PrintCapabilityWords(words);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* address = argc > 1 ? argv[1] : "127.0.0.2";

    ztbertmgr* instance = ztbertmgr_createInstance();
    if (instance == nullptr) {
        std::fprintf(stderr, "no instance\n");
        return 1;
    }
    if (ztbertmgr_openConnection(instance, address) != BERTMGR_SUCCESS) {
        std::fprintf(stderr, "cannot connect to %s\n", address);
        ztbertmgr_destroyInstance(instance);
        return 1;
    }
    int status = Describe(instance) ? 0 : 1;
    const std::string sample = getExecutableDir() + "/config/sample.xml";
    status |= RunConfigurationStep(instance, sample.c_str());
    status |= RunMonitorStep(instance);
    // The channels the sample configured, on enabled generators.
    status |= RunAcquisition(instance, static_cast<ushort>((1u << kConfiguredChannels) - 1), 10);

    ztbertmgr_closeConnection(instance);
    ztbertmgr_destroyInstance(instance);
    return status;
}
