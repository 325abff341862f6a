#include "api/InstanceRegistry.h"

#include "api/Capture.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

namespace ZT {
namespace api {

namespace {

struct Registry {
    // Guards `records`; the stop at exit holds it from the first record to the last run's end,
    // so no record is freed under it.
    std::mutex recordsMutex;
    std::set<ztbertmgr*> records;
    // Guards `runs` and the change of `ending`, so a run is either counted before the stop at
    // exit looks or refused after.
    std::mutex runsMutex;
    std::condition_variable runsEnded;
    int runs = 0;
    std::atomic<bool> ending{false};
};

// Never destroyed: the stop at exit runs among the destructors of static objects, and threads
// still inside the library afterwards may ask whether the process is ending.
Registry& TheRegistry() {
    static Registry* const registry = new Registry;
    return *registry;
}

// Runs when the process exits or the library is unloaded, before the library's static objects
// (the logging storage's pointer, `unlockChannel`, the model tables) are destroyed: it is
// registered after every one of them was built. It writes no log record, since the exiting
// thread's own message buffer is already gone.
void StopEverythingAtExit() {
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> runs(registry.runsMutex);
        registry.ending = true;
    }
    std::lock_guard<std::mutex> records(registry.recordsMutex);
    for (ztbertmgr* record : registry.records) {
        EndCaptureForGood(*record);
    }
    // A run on a host thread sees its stop request at its next packet read, as a stopped capture
    // does; what it still touches must not be destroyed under it.
    std::unique_lock<std::mutex> runs(registry.runsMutex);
    registry.runsEnded.wait(runs, [&] { return registry.runs == 0; });
}

} // namespace

void InstanceRegistry::Add(ztbertmgr* record) {
    Registry& registry = TheRegistry();
    // Arranged once, on the first record: by then every static object of the library exists, so
    // the stop runs before any of them is destroyed.
    static const bool arranged = std::atexit(StopEverythingAtExit) == 0;
    (void)arranged;
    std::lock_guard<std::mutex> records(registry.recordsMutex);
    registry.records.insert(record);
}

void InstanceRegistry::Remove(ztbertmgr* record) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> records(registry.recordsMutex);
    registry.records.erase(record);
}

bool InstanceRegistry::Ending() {
    return TheRegistry().ending;
}

InstanceRegistry::Run::Run() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> runs(registry.runsMutex);
    admitted_ = !registry.ending;
    if (admitted_) {
        ++registry.runs;
    }
}

InstanceRegistry::Run::~Run() {
    if (!admitted_) {
        return;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> runs(registry.runsMutex);
    if (--registry.runs == 0) {
        registry.runsEnded.notify_all();
    }
}

} // namespace api
} // namespace ZT
