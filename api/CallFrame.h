#ifndef ZT_API_CALLFRAME_H
#define ZT_API_CALLFRAME_H

// The one frame every exported function runs in: handle checks, the instance's API mutex, the
// pair of log records, the status mapping and the exception barrier. An exported function names
// its operation and nothing else, e.g.
//
//   return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.RxEnable(channel, enable); });

#include "api/Instance.h"
#include "api/Logging.h"
#include "core/MemoryLocker.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace ZT {
namespace api {

using BertAcquisitionManager::IBert;
using BertAcquisitionManager::IMonitor;
using BertAcquisitionManager::ITransceiver;

// How the closing record is worded: " Finished : " or, for some functions, " finished : ".
enum class Finish { Upper, Lower };

struct Frame {
    CallSite site;
    const char* name;
    Finish finish = Finish::Upper;

    const char* FinishedText() const { return finish == Finish::Upper ? " Finished : " : " finished : "; }
};

// The frame of the exported function it is written in: its line, signature and own name (so
// twins log their own names).
#define ZT_FRAME(...) ::ZT::api::Frame{{__LINE__, __PRETTY_FUNCTION__}, __func__, ##__VA_ARGS__}
#define ZT_SITE() ::ZT::api::CallSite{__LINE__, __PRETTY_FUNCTION__}

// Holds the API mutex for one call, released on every way out.
class ApiLock {
public:
    explicit ApiLock(ztbertmgr& instance) : mutex_(&instance.apiMutex) { MemoryLocker::AcquireLock(mutex_); }
    ~ApiLock() { MemoryLocker::ReleaseLock(mutex_); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;

private:
    std::mutex* mutex_;
};

// Runs `body` so that no exception crosses the C boundary: a caught one is logged and turned
// into `onFailure`.
template <typename Result, typename Body>
Result Barrier(const CallSite& site, const char* name, Result onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        try {
            LogInfo(site, Text(name, " failed with an exception: ", error.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            LogInfo(site, Text(name, " failed with an exception"));
        } catch (...) {
        }
    }
    return onFailure;
}

namespace detail {

// Which object of the record a call reaches, and what its absence answers.
template <typename Target>
struct Reach;

template <>
struct Reach<IBert> {
    static IBert* Get(ztbertmgr& instance) { return instance.device; }
    static constexpr BERTMGR_STATUS kMissing = BERTMGR_NOT_CONNECTED;
};
template <>
struct Reach<ITransceiver> {
    static ITransceiver* Get(ztbertmgr& instance) { return instance.transceiver; }
    static constexpr BERTMGR_STATUS kMissing = BERTMGR_NOT_SUPPORTED;
};
template <>
struct Reach<IMonitor> {
    static IMonitor* Get(ztbertmgr& instance) { return instance.monitor; }
    static constexpr BERTMGR_STATUS kMissing = BERTMGR_NOT_CONNECTED;
};

// The common frame. `guarded` adds the acquisition test of the setters that must not run during
// an acquisition; `plain` answers 0 or 1 without reading an error status.
template <typename Target, typename Op>
BERTMGR_STATUS Call(ztbertmgr* instance, const Frame& frame, bool guarded, bool plain, Op&& op) noexcept {
    if (instance == nullptr) {
        return BERTMGR_NULL_INSTANCE;
    }
    // A module call needs a connected instrument first, then a module.
    if (std::is_same_v<Target, ITransceiver> && instance->device == nullptr) {
        return BERTMGR_NOT_CONNECTED;
    }
    if (Reach<Target>::Get(*instance) == nullptr) {
        return Reach<Target>::kMissing;
    }
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        ApiLock lock(*instance);
        // Closing may have deleted the object while this call waited for the mutex.
        Target* target = Reach<Target>::Get(*instance);
        if (target == nullptr) {
            return Reach<Target>::kMissing;
        }
        const char* prefix = guarded ? "getDataAcquireStatus && " : "";
        LogInfo(frame.site, Text(prefix, frame.name, " started"));
        bool result = false;
        if (!guarded || !instance->device->getDataAcquireStatus()) {
            result = op(*target);
        }
        LogInfo(frame.site, Text(prefix, frame.name, frame.FinishedText(), result));
        if (result) {
            return BERTMGR_SUCCESS;
        }
        if (plain) {
            return BERTMGR_FAILED;
        }
        return static_cast<BERTMGR_STATUS>(target->GetErrorStatus());
    });
}

} // namespace detail

// An instrument operation: 5 without an instance, 3 without an instrument object.
template <typename Op>
BERTMGR_STATUS CallDevice(ztbertmgr* instance, const Frame& frame, Op&& op) noexcept {
    return detail::Call<IBert>(instance, frame, false, false, std::forward<Op>(op));
}

// A setter that must not change the instrument while an acquisition runs: 1 during one.
template <typename Op>
BERTMGR_STATUS CallGuarded(ztbertmgr* instance, const Frame& frame, Op&& op) noexcept {
    return detail::Call<IBert>(instance, frame, true, false, std::forward<Op>(op));
}

// An operation of the current module: 8 without a module object.
template <typename Op>
BERTMGR_STATUS CallModule(ztbertmgr* instance, const Frame& frame, Op&& op) noexcept {
    return detail::Call<ITransceiver>(instance, frame, false, false, std::forward<Op>(op));
}

// A monitor operation: 3 without a monitor.
template <typename Op>
BERTMGR_STATUS CallMonitor(ztbertmgr* instance, const Frame& frame, Op&& op) noexcept {
    return detail::Call<IMonitor>(instance, frame, false, false, std::forward<Op>(op));
}

// Answers 0 or 1 only, without an error status.
template <typename Target, typename Op>
BERTMGR_STATUS CallPlain(ztbertmgr* instance, const Frame& frame, Op&& op) noexcept {
    return detail::Call<Target>(instance, frame, false, true, std::forward<Op>(op));
}

// One instrument call inside an export, with its own pair of records:
// "<operation> started" and "<operation> Finished : R" (or " finished : ").
template <typename Op>
bool LoggedStep(const CallSite& site, const char* operation, Finish finish, Op&& op) {
    LogInfo(site, Text(operation, " started"));
    const bool result = op();
    LogInfo(site, Text(operation, finish == Finish::Upper ? " Finished : " : " finished : ", result));
    return result;
}

// The instrument operation an export of the logged form calls.
struct LoggedOperation {
    const char* name;           // the operation's own pair of records carries this name
    bool guarded = false;       // skipped (with its pair) while an acquisition runs
    bool argumentsValid = true; // false: 1 before any instrument call, e.g. a null record pointer
};

// The frame of the exports that write their opening record before the handle checks (so 5 and 3
// leave it too) and log a pair around their one operation:
//   "<export> started", "<operation> started", "<operation> Finished : R", "<export> Finished : R".
template <typename Op>
BERTMGR_STATUS CallOperation(ztbertmgr* instance, const Frame& frame, const LoggedOperation& operation, Op&& op) noexcept {
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        LogInfo(frame.site, Text(frame.name, " started"));
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        ApiLock lock(*instance);
        IBert* device = instance->device;
        if (device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        bool result = false;
        if (operation.argumentsValid && !(operation.guarded && device->getDataAcquireStatus())) {
            result = LoggedStep(frame.site, operation.name, Finish::Upper, [&] { return op(*device); });
        }
        LogInfo(frame.site, Text(frame.name, frame.FinishedText(), result));
        if (result) {
            return BERTMGR_SUCCESS;
        }
        return operation.argumentsValid ? static_cast<BERTMGR_STATUS>(device->GetErrorStatus()) : BERTMGR_FAILED;
    });
}

} // namespace api
} // namespace ZT

#endif
