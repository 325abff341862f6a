// A host that ends its process with a capture running, started by the test as a child process:
//
//   exit_probe ADDRESS MODE
//
// It connects to the simulated instrument at ADDRESS, starts a capture on channel 0 and, once
// snapshots arrive, ends without stopping, closing or destroying anything. MODE says how:
//   return    returns kReturned from main;
//   exit      calls std::exit(kExited);
//   consumer  returns kConsumerLeft while a second thread collects without a backlog, so that it
//             waits in ztbertmgr_getAvailableBERData for the next pass;
//   direct    returns kDirectLeft while a second thread runs the capture loop itself.
// Any other status means the process did not end as it chose to (or the set-up failed: 100+).
#include "BertAcquisitionManagerLib.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kReturned = 3;
constexpr int kExited = 5;
constexpr int kConsumerLeft = 7;
constexpr int kDirectLeft = 9;

// Collects until one snapshot has arrived: the capture runs. False when it ended instead, or,
// with `untilStarted`, when no capture has started within a few seconds (a capture loop run on
// another thread counts as started only once it is under way).
bool AwaitSnapshot(ztbertmgr* instance, std::vector<MeasurementsData>& buffer, bool untilStarted = false) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int count = 0;
        if (ztbertmgr_getAvailableBERData(instance, buffer.data(), count) != BERTMGR_SUCCESS) {
            if (!untilStarted || std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            std::this_thread::yield();
            continue;
        }
        if (count > 0) {
            return true;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 100;
    }
    const char* mode = argv[2];
    ztbertmgr* instance = ztbertmgr_createInstance();
    if (instance == nullptr || ztbertmgr_openConnection(instance, argv[1]) != BERTMGR_SUCCESS) {
        return 101;
    }
    // Never freed, and reachable to the end: the process ends while it is in use.
    static auto* const buffer = new std::vector<MeasurementsData>(1024);

    if (std::strcmp(mode, "direct") == 0) {
        std::thread([instance] { ztbertmgr_startBERCaptureLoopDataManager(instance, 0x0001, true); }).detach();
        return AwaitSnapshot(instance, *buffer, true) ? kDirectLeft : 102;
    }
    const bool consumer = std::strcmp(mode, "consumer") == 0;
    ztbertmgr_startBER(instance, 0x0001, !consumer);
    if (consumer) {
        static std::atomic<int> collected{0};
        static std::atomic<bool> ended{false};
        std::thread([instance] {
            while (AwaitSnapshot(instance, *buffer)) {
                ++collected;
            }
            ended = true;
        }).detach();
        while (collected.load() < 2 && !ended) {
            std::this_thread::yield();
        }
        return ended ? 102 : kConsumerLeft;
    }
    if (!AwaitSnapshot(instance, *buffer)) {
        return 102;
    }
    if (std::strcmp(mode, "exit") == 0) {
        std::exit(kExited);
    }
    return std::strcmp(mode, "return") == 0 ? kReturned : 103;
}
