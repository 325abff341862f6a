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
#include <optional>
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
    // The name the closing record carries when it is not the function's own.
    const char* closingName = nullptr;

    const char* FinishedText() const { return finish == Finish::Upper ? " Finished : " : " finished : "; }
    const char* ClosingName() const { return closingName != nullptr ? closingName : name; }
};

// The frame of the exported function it is written in: its line, signature and own name (so
// twins log their own names). Optional: the Finish wording, then another closing name.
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
            LogInfo(site, name, " failed with an exception: ", error.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            LogInfo(site, name, " failed with an exception");
        } catch (...) {
        }
    }
    return onFailure;
}

// What the host's arguments allow: a refusal other than 0 is answered after the handle checks,
// with no log record and no instrument call.
struct Arguments {
    BERTMGR_STATUS refusal = BERTMGR_SUCCESS;
};
// Pointers an operation cannot do without: 1 when one is null.
template <typename... Pointers>
Arguments Require(const Pointers*... pointers) {
    return Arguments{((pointers != nullptr) && ...) ? BERTMGR_SUCCESS : BERTMGR_FAILED};
}
// An array handed in with its element count: 4 for a negative count, 1 for a null array that
// should hold elements.
template <typename Element>
Arguments RequireArray(const Element* values, int count) {
    if (count < 0) {
        return Arguments{BERTMGR_OUT_OF_RANGE};
    }
    return Arguments{count > 0 && values == nullptr ? BERTMGR_FAILED : BERTMGR_SUCCESS};
}
// The same, for an array the operation can hold at most `limit` elements of: a larger count is
// refused with 4 before a single element is read.
template <typename Element>
Arguments RequireArray(const Element* values, int count, int limit) {
    if (count > limit) {
        return Arguments{BERTMGR_OUT_OF_RANGE};
    }
    return RequireArray(values, count);
}

// One instrument call of a composite export in its own pair of records: "<name> started", then
// "<name>", `finished` and the call's result.
template <typename Call>
auto LoggedStep(const CallSite& site, const char* name, const char* finished, Call&& call) {
    LogInfo(site, name, " started");
    auto result = call();
    LogInfo(site, name, finished, result);
    return result;
}

template <typename Call>
auto LoggedStep(const CallSite& site, const char* name, Finish finish, Call&& call) {
    return LoggedStep(site, name, finish == Finish::Upper ? " Finished : " : " finished : ", std::forward<Call>(call));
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

struct NoFollowUp {
    template <typename Target>
    void operator()(Target&, bool) const {}
};

// The common frame. `guarded` adds the acquisition test of the setters that must not run during
// an acquisition; `plain` answers 0 or 1 without reading an error status; `followUp` runs after
// the exit record, still under the API mutex, with the result.
template <typename Target, typename Op, typename FollowUp = NoFollowUp>
BERTMGR_STATUS Call(ztbertmgr* instance, const Frame& frame, bool guarded, bool plain, Op&& op,
                    Arguments arguments = {}, FollowUp&& followUp = FollowUp{}) noexcept {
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
    if (arguments.refusal != BERTMGR_SUCCESS) {
        return arguments.refusal;
    }
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        ApiLock lock(*instance);
        // Closing may have deleted the object while this call waited for the mutex.
        Target* target = Reach<Target>::Get(*instance);
        if (target == nullptr) {
            return Reach<Target>::kMissing;
        }
        const char* prefix = guarded ? "getDataAcquireStatus && " : "";
        LogInfo(frame.site, prefix, frame.name, " started");
        bool result = false;
        if (!guarded || !instance->device->getDataAcquireStatus()) {
            result = op(*target);
        }
        LogInfo(frame.site, prefix, frame.ClosingName(), frame.FinishedText(), result);
        followUp(*target, result);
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

// The same with a check of the host's arguments first (Require, RequireArray).
template <typename Op>
BERTMGR_STATUS CallDevice(ztbertmgr* instance, const Frame& frame, Arguments arguments, Op&& op) noexcept {
    return detail::Call<IBert>(instance, frame, false, false, std::forward<Op>(op), arguments);
}

// A setter that must not change the instrument while an acquisition runs: 1 during one.
template <typename Op>
BERTMGR_STATUS CallGuarded(ztbertmgr* instance, const Frame& frame, Op&& op) noexcept {
    return detail::Call<IBert>(instance, frame, true, false, std::forward<Op>(op));
}
template <typename Op>
BERTMGR_STATUS CallGuarded(ztbertmgr* instance, const Frame& frame, Arguments arguments, Op&& op) noexcept {
    return detail::Call<IBert>(instance, frame, true, false, std::forward<Op>(op), arguments);
}
// With a step that follows the exit record under the API mutex, whether or not the operation
// ran: followUp(IBert&, bool result).
template <typename Op, typename FollowUp>
BERTMGR_STATUS CallGuardedThen(ztbertmgr* instance, const Frame& frame, Op&& op, FollowUp&& followUp) noexcept {
    return detail::Call<IBert>(instance, frame, true, false, std::forward<Op>(op), Arguments{},
                               std::forward<FollowUp>(followUp));
}

namespace detail {

// The opening of the exports that log before their checks: "<export> started", then 5 without
// an instance, 3 without an instrument object and the arguments' refusal; 0 to go on.
inline BERTMGR_STATUS OpenLoggingFirst(ztbertmgr* instance, const Frame& frame, const Arguments& arguments) {
    LogInfo(frame.site, frame.name, " started");
    if (instance == nullptr) {
        return BERTMGR_NULL_INSTANCE;
    }
    if (instance->device == nullptr) {
        return BERTMGR_NOT_CONNECTED;
    }
    return arguments.refusal;
}

} // namespace detail

// An export that writes its entry record before the handle checks and makes several logged
// calls: `body(IBert&)` runs under the API mutex and returns the result, the error status is
// read before the mutex is released, `after(result)` runs after the release, and the exit record
// follows.
template <typename Body, typename After>
BERTMGR_STATUS CallLoggingFirst(ztbertmgr* instance, const Frame& frame, Arguments arguments, Body&& body,
                                After&& after) noexcept {
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        const BERTMGR_STATUS opening = detail::OpenLoggingFirst(instance, frame, arguments);
        if (opening != BERTMGR_SUCCESS) {
            return opening;
        }
        bool result = false;
        BERTMGR_STATUS status = BERTMGR_SUCCESS;
        {
            ApiLock lock(*instance);
            IBert* device = instance->device;
            if (device == nullptr) {
                return BERTMGR_NOT_CONNECTED;
            }
            result = body(*device);
            if (!result) {
                status = static_cast<BERTMGR_STATUS>(device->GetErrorStatus());
            }
        }
        after(result);
        LogInfo(frame.site, frame.ClosingName(), frame.FinishedText(), result);
        return status;
    });
}

template <typename Body>
BERTMGR_STATUS CallLoggingFirst(ztbertmgr* instance, const Frame& frame, Arguments arguments, Body&& body) noexcept {
    return CallLoggingFirst(instance, frame, arguments, std::forward<Body>(body), [](bool) {});
}

// An export that refreshes the instrument's state with one logged call under the API mutex and
// then computes without it. "<export> started" comes before the handle checks (5, 3), then the
// argument check (a refusal before any instrument call); under the mutex "<step> started",
// `step(IBert&)` (its answer is not used), "<step> Finished", and the error status is read
// before the release. Unlocked, `compute(site)` answers whether it computed something: 0, or
// else the status read under the mutex, after "<export> Finished : " and that answer. A
// computation that failed (no answer) gives 1 without the closing record.
template <typename Step, typename Compute>
BERTMGR_STATUS CallStepThenCompute(ztbertmgr* instance, const Frame& frame, Arguments arguments, const char* step,
                                   Step&& stepOp, Compute&& compute) noexcept {
    return Barrier(frame.site, frame.name, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        const BERTMGR_STATUS opening = detail::OpenLoggingFirst(instance, frame, arguments);
        if (opening != BERTMGR_SUCCESS) {
            return opening;
        }
        BERTMGR_STATUS status = BERTMGR_FAILED;
        {
            ApiLock lock(*instance);
            IBert* device = instance->device;
            if (device == nullptr) {
                return BERTMGR_NOT_CONNECTED;
            }
            LogInfo(frame.site, step, " started");
            stepOp(*device);
            LogInfo(frame.site, step, " Finished");
            status = static_cast<BERTMGR_STATUS>(device->GetErrorStatus());
        }
        const std::optional<bool> computed = compute(frame.site);
        if (!computed.has_value()) {
            return BERTMGR_FAILED;
        }
        LogInfo(frame.site, frame.ClosingName(), frame.FinishedText(), *computed);
        return *computed ? BERTMGR_SUCCESS : status;
    });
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

// An export that logs its own pair around the nested pair of the one operation it calls:
// "<export> started" comes before the handle checks (so a null instance logs it too); the
// operation runs under the API mutex between "<operation> started" and "<operation> Finished : ";
// the mutex is released, `after(result)` runs without it, and "<export> Finished : " closes.
template <typename Op, typename After>
BERTMGR_STATUS CallNested(ztbertmgr* instance, const Frame& frame, const char* operation, Op&& op,
                          After&& after) noexcept {
    return CallLoggingFirst(
        instance, frame, Arguments{},
        [&](IBert& device) { return LoggedStep(frame.site, operation, " Finished : ", [&] { return op(device); }); },
        std::forward<After>(after));
}

template <typename Op>
BERTMGR_STATUS CallNested(ztbertmgr* instance, const Frame& frame, const char* operation, Op&& op) noexcept {
    return CallNested(instance, frame, operation, std::forward<Op>(op), [](bool) {});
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
        LogInfo(frame.site, frame.name, " started");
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
            result = LoggedStep(frame.site, operation.name, " Finished : ", [&] { return op(*device); });
        }
        LogInfo(frame.site, frame.name, frame.FinishedText(), result);
        if (result) {
            return BERTMGR_SUCCESS;
        }
        return operation.argumentsValid ? static_cast<BERTMGR_STATUS>(device->GetErrorStatus()) : BERTMGR_FAILED;
    });
}

} // namespace api
} // namespace ZT

#endif
