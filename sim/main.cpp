// Runs a simulated instrument until interrupted. It plays the board --board names (default 8115,
// an eight-channel MapleE) as the library serves it; an identifier it does not know is played as
// the generic board. --adapter sets the adapter type of the adapter boards (8110, 8117).
//   ztsim [--address 127.0.0.2] [--board ID] [--adapter TYPE] [--bridge] [--bridge-only] [--char-mode]
#include "sim/SimBerGenerator.h"
#include "sim/SimBoards.h"
#include "sim/SimModule.h"
#include "sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {
// volatile sig_atomic_t is the type a signal handler may portably write. The main loop polls it.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

// An unknown option, or one missing its value, prints usage and exits 2. Exit 1 means listening
// failed and exit 3 means violations were recorded.
int main(int argc, char** argv) {
    std::string address = "127.0.0.2";
    uint16_t boardId = 8115;
    uint16_t adapterType = ztsim::kDefaultAdapterType;
    bool listenBridge = false;
    bool listenBlockStream = true;
    bool characterMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--board" && i + 1 < argc) {
            // strtoul with base 0 accepts decimal, 0x hex or leading-zero octal. Text that is not
            // a number gives 0, and the result is cut to 16 bits.
            boardId = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--adapter" && i + 1 < argc) {
            adapterType = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--bridge") {
            listenBridge = true;
        } else if (arg == "--bridge-only") {
            // Bridge only: the block-stream port is not opened.
            listenBridge = true;
            listenBlockStream = false;
        } else if (arg == "--char-mode") {
            characterMode = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--address A] [--board ID] [--adapter TYPE] [--bridge] [--bridge-only] "
                         "[--char-mode]\n",
                         argv[0]);
            return 2;
        }
    }
    // An unknown identifier gets the generic profile and no modules.
    const ztsim::BoardRow* board = ztsim::FindBoard(boardId);
    ztsim::Profile profile =
        board != nullptr ? ztsim::BoardProfile(*board, adapterType) : ztsim::GenericBoardProfile(boardId);
    // The command-line choices override whatever the board profile set for these three fields.
    profile.listenBridge = listenBridge;
    profile.listenBlockStream = listenBlockStream;
    profile.bridgeCharacterMode = characterMode;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    ztsim::Simulator simulator(profile);
    std::vector<std::unique_ptr<ztsim::SimModule>> modules;
    if (board != nullptr) {
        for (uint32_t mailbox : ztsim::ModuleMailboxes(*board, profile)) {
            modules.push_back(std::make_unique<ztsim::SimModule>(simulator.Instrument(), mailbox));
        }
    }
    // A BER measurement to capture: every channel locked, a few errors per million bits, one
    // packet every 100 ms.
    ztsim::SimBerGenerator::Settings ber;
    ber.packetDelayMs = 100;
    ber.channelCount = profile.channelCount;
    // All 16 slots get the same bit count, and slot c gets c errors, so channel 0 is error-free
    // and channel 15 has 15.
    for (int c = 0; c < 16; ++c) {
        ber.channels[c].bits = 2578125000ull;
        ber.channels[c].errors = static_cast<uint64_t>(c);
    }
    ztsim::SimBerGenerator generator(simulator.Instrument(), ber);
    if (!simulator.Start(address)) {
        // errno is what the last failing call inside Start left.
        std::fprintf(stderr, "ztsim: cannot listen on %s: %s\n", address.c_str(), std::strerror(errno));
        return 1;
    }
    if (board != nullptr) {
        std::printf("ztsim: board %u (%s, %d channels, %d FEC links", profile.boardId, board->model,
                    profile.channelCount, ztsim::ChannelsWith(*board, adapterType).fecLinks);
        if (board->modules == ztsim::BoardModules::Adapter) {
            std::printf(", adapter type %u", adapterType);
        }
        std::printf(") listening on %s\n", address.c_str());
    } else {
        std::printf("ztsim: board %u is not a board the library serves: playing the generic board (%d channels, "
                    "capability words all zero) listening on %s\n",
                    profile.boardId, profile.channelCount, address.c_str());
    }
    std::fflush(stdout);
    // pause returns after each handled signal. A signal other than SIGINT or SIGTERM leaves g_stop
    // at 0 and the wait resumes.
    while (!g_stop) {
        ::pause();
    }
    // Stop joins every connection thread before the violations are read, so each connection has
    // finished reporting.
    simulator.Stop();
    const auto violations = simulator.Instrument().Violations();
    for (const auto& violation : violations) {
        std::fprintf(stderr, "ztsim: protocol violation: %s\n", violation.c_str());
    }
    return violations.empty() ? 0 : 3;
}
