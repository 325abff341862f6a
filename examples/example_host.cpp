// A minimal host: connects an instance to an instrument, initialises it, prints its board
// information and capability words, sets a line rate, loads the sample configuration file where
// the model has a loader and prints the configuration read back, reads its monitor and module,
// runs a short BER acquisition with per-channel results, and disconnects. Each step prints its
// status; a step the model does not offer does not stop the road.
//   example_host <instrument IPv4 address>
#include "BertAcquisitionManagerLib.h"
#include "ExampleRoad.h"

#include <cstdio>
#include <string>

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
    const std::string sample = getExecutableDir() + "/config/sample.xml";
    const RoadStatuses road = RunExampleRoad(instance, sample.c_str(), 10);

    ztbertmgr_closeConnection(instance);
    ztbertmgr_destroyInstance(instance);
    if (!RoadFinished(road)) {
        std::fprintf(stderr, "a step of the road failed\n");
        return 1;
    }
    return 0;
}
