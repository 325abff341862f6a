// Runs a simulated instrument until interrupted. Without --board it plays an eight-channel MapleE
// (board 8115), the model the example host drives.
//   ztsim [--address 127.0.0.2] [--board ID] [--bridge] [--bridge-only] [--char-mode]
#include "sim/SimBerGenerator.h"
#include "sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.2";
    ztsim::Profile profile;
    profile.boardId = 8115;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--board" && i + 1 < argc) {
            profile.boardId = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--bridge") {
            profile.listenBridge = true;
        } else if (arg == "--bridge-only") {
            profile.listenBridge = true;
            profile.listenBlockStream = false;
        } else if (arg == "--char-mode") {
            profile.bridgeCharacterMode = true;
        } else {
            std::fprintf(stderr, "usage: %s [--address A] [--board ID] [--bridge] [--bridge-only] [--char-mode]\n",
                         argv[0]);
            return 2;
        }
    }
    if (profile.boardId == 8115) {
        profile.channelCount = 8;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    ztsim::Simulator simulator(profile);
    // A BER measurement to capture: every channel locked, a few errors per million bits, one
    // packet every 100 ms.
    ztsim::SimBerGenerator::Settings ber;
    ber.packetDelayMs = 100;
    for (int c = 0; c < 16; ++c) {
        ber.channels[c].bits = 2578125000ull;
        ber.channels[c].errors = static_cast<uint64_t>(c);
    }
    ztsim::SimBerGenerator generator(simulator.Instrument(), ber);
    if (!simulator.Start(address)) {
        std::fprintf(stderr, "ztsim: cannot listen on %s: %s\n", address.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("ztsim: board %u listening on %s\n", profile.boardId, address.c_str());
    std::fflush(stdout);
    while (!g_stop) {
        ::pause();
    }
    simulator.Stop();
    const auto violations = simulator.Instrument().Violations();
    for (const auto& violation : violations) {
        std::fprintf(stderr, "ztsim: protocol violation: %s\n", violation.c_str());
    }
    return violations.empty() ? 0 : 3;
}
