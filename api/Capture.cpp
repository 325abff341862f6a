// The capture thread of an instance, the end of an acquisition and the hand-off of snapshots.
#include "api/Capture.h"

#include "api/CallFrame.h"
#include "api/InstanceRegistry.h"
#include "api/MeasurementRecord.h"
#include "core/BERAccumulator.h"
#include "core/FECAccumulator.h"
#include "core/FECEmulatorAccumulator.h"
#include "core/FWOptions.h"
#include "core/Pacing.h"
#include "core/Talon_FECAccumulator.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace ZT::BertAcquisitionManager;
using ZT::api::ApiLock;
using ZT::api::CallSite;
using ZT::api::LogInfo;
using ZT::api::Text;
// The instrument's records, as opposed to the host's records of the same names.
using Snapshot = ZT::BertAcquisitionManager::MeasurementsData;
using InstrumentConfig = ZT::BertAcquisitionManager::ConfigurationSettings;

namespace {

constexpr int kCaptureAttempts = 20;
constexpr int kQueueLimit = 1024;
constexpr uint16_t kElnBoard = 8121;
constexpr uint16_t kCodewordTimeBaseBoard = 8122;
constexpr auto kElnSettle = std::chrono::milliseconds(1500);

// How the capture loop about to run on this thread was launched. A run launched by
// ztbertmgr_startBER leaves the stop request as it finds it, so a stop that arrives before the
// thread runs is not lost; one launched on a record without an instrument object captures
// nothing, whatever the record holds by the time it runs. Belonging to the thread, the mark
// cannot outlive it.
enum class Launch { Direct, ByStart, ByStartWithoutDevice };
thread_local Launch tLaunch = Launch::Direct;

std::atomic<ZT::api::CaptureThreadHook> gCaptureThreadHook{nullptr};
std::atomic<ZT::api::HandOffHook> gHandOffHook{nullptr};
std::atomic<ZT::api::CaptureThreadStarter> gCaptureThreadStarter{nullptr};

std::thread StartCaptureThread(std::function<void()> body) {
    if (const ZT::api::CaptureThreadStarter starter = gCaptureThreadStarter.load()) {
        return starter(std::move(body));
    }
    return std::thread(std::move(body));
}

// Runs `action` on the instrument object under the API mutex; false when the record has none
// (closing deletes it under that mutex).
template <typename Action>
bool WithDevice(ztbertmgr& record, Action&& action) {
    ApiLock lock(record);
    IBert* device = record.device;
    if (device == nullptr) {
        return false;
    }
    action(*device);
    return true;
}

// Spare batches kept for the capture thread: enough for a consumer one batch behind, and none
// larger than a usual pass so a burst's storage is not held for the rest of the run.
constexpr size_t kSpareBatches = 4;
constexpr size_t kSpareCapacity = 16;

std::vector<Snapshot> TakeSpareBatch(ztbertmgr& record) {
    std::lock_guard<std::mutex> spare(record.spareMutex);
    if (record.spareBatches.empty()) {
        return {};
    }
    std::vector<Snapshot> batch = std::move(record.spareBatches.back());
    record.spareBatches.pop_back();
    batch.clear();
    return batch;
}

void GiveBackBatches(ztbertmgr& record, std::vector<std::vector<Snapshot>>& batches) {
    std::lock_guard<std::mutex> spare(record.spareMutex);
    for (auto& batch : batches) {
        if (record.spareBatches.size() >= kSpareBatches) {
            break;
        }
        if (batch.capacity() <= kSpareCapacity) {
            record.spareBatches.push_back(std::move(batch));
        }
    }
}

using ZT::api::RequestStop;

// Ends the announcement of a waiting consumer when the consumer's call returns without having
// ended it, under the queue mutex: the capture thread may be waiting for that consumer.
class ConsumerGone {
public:
    explicit ConsumerGone(ztbertmgr& record) : record_(record) {}
    ~ConsumerGone() {
        if (!record_.consumerWaiting) {
            return; // only the one consumer announces itself: nothing stands
        }
        try {
            std::lock_guard<std::mutex> queue(record_.queueMutex);
            record_.consumerWaiting = false;
            record_.queueCondition.notify_all();
        } catch (...) {
            record_.consumerWaiting = false;
        }
    }
    ConsumerGone(const ConsumerGone&) = delete;
    ConsumerGone& operator=(const ConsumerGone&) = delete;

private:
    ztbertmgr& record_;
};

// The end of a capture run that every way out takes once the run has marked the capture started,
// an exception included: the instrument object the run armed stops consulting the run's stop
// flag, and the stop request wakes every consumer, who then learns that no further snapshots
// come. The normal end takes it in its place.
class RunEnd {
public:
    explicit RunEnd(ztbertmgr& record) : record_(record) {}
    ~RunEnd() {
        if (!engaged_) {
            return;
        }
        try {
            {
                ApiLock lock(record_);
                DisarmLocked();
            }
            Finish();
        } catch (...) {
            // Nothing may leave a destructor: the stop request is at least raised (it is atomic).
            record_.stopRequested = true;
        }
    }
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // From the moment the capture counts as started: a consumer may be waiting for its end.
    void Engage() { engaged_ = true; }
    // With the API mutex held: the run's stop flag now reaches `device` while it captures.
    void ArmLocked(IBert& device) {
        device.SetCaptureAbort(&record_.stopRequested);
        armed_ = &device;
    }
    // With the API mutex held. Only the object the run armed, and only while the record still
    // holds it: closing may have deleted it.
    void DisarmLocked() {
        if (armed_ != nullptr && record_.device == armed_) {
            armed_->SetCaptureAbort(nullptr);
        }
        armed_ = nullptr;
    }
    void Finish() {
        engaged_ = false;
        RequestStop(record_);
    }

private:
    ztbertmgr& record_;
    IBert* armed_ = nullptr;
    bool engaged_ = false;
};

// Leaves a record whose capture was marked started as a stopped capture leaves it, unless its
// thread got under way: a thread that cannot start (or a start refused because the process is
// ending) must not leave a consumer waiting for snapshots that never come.
class StopUnlessStarted {
public:
    explicit StopUnlessStarted(ztbertmgr& record) : record_(record) {}
    ~StopUnlessStarted() {
        if (started_) {
            return;
        }
        try {
            RequestStop(record_);
        } catch (...) {
            record_.stopRequested = true;
        }
    }
    StopUnlessStarted(const StopUnlessStarted&) = delete;
    StopUnlessStarted& operator=(const StopUnlessStarted&) = delete;

    void Started() { started_ = true; }

private:
    ztbertmgr& record_;
    bool started_ = false;
};

} // namespace

namespace ZT {
namespace api {

std::unique_ptr<IMeasurementAccumulator> ChooseAccumulator(IBert& device, const InstrumentConfig& config,
                                                           const FWOptionWords& words, uint16_t boardId) {
    if (config.fecMode == FEC_DISABLED) {
        return std::make_unique<BERAccumulator>(config, device.GetNimbusStatus(), device.GetELNStatus(), unlockChannel,
                                                resetAccumulateBerRealTime);
    }
    if ((words[FWOPT_FEC_DATA_FORMAT] & 1) == 0) {
        return std::make_unique<FECEmulatorAccumulator>(config);
    }
    if (config.fecMode <= 26) {
        return std::make_unique<FECAccumulator>(config, boardId == kCodewordTimeBaseBoard);
    }
    return std::make_unique<Talon_FECAccumulator>(config);
}

CaptureThreadHook SetCaptureThreadHook(CaptureThreadHook hook) {
    return gCaptureThreadHook.exchange(hook);
}

CaptureThreadStarter SetCaptureThreadStarter(CaptureThreadStarter starter) {
    return gCaptureThreadStarter.exchange(starter);
}

void RequestStop(ztbertmgr& instance) {
    std::lock_guard<std::mutex> queue(instance.queueMutex);
    instance.stopRequested = true;
    instance.queueCondition.notify_all();
}

void EndCaptureForGood(ztbertmgr& instance) {
    // Under threadMutex: a start that is under way finishes first, and its thread is stopped too.
    std::lock_guard<std::mutex> lock(instance.threadMutex);
    RequestStop(instance);
    if (instance.captureThread.joinable()) {
        instance.captureThread.join();
    }
}

HandOffHook SetHandOffHook(HandOffHook hook) {
    return gHandOffHook.exchange(hook);
}

void JoinCaptureThread(ztbertmgr& instance) {
    std::lock_guard<std::mutex> lock(instance.threadMutex);
    if (instance.captureThread.joinable()) {
        instance.captureThread.join();
    }
}

} // namespace api
} // namespace ZT

extern "C" {

void ztbertmgr_startBER(ztbertmgr* instance, ushort channelMask, bool keepBacklog) {
    const CallSite site = ZT_SITE();
    ZT::api::Barrier(site, __func__, 0, [&] {
        if (instance == nullptr) {
            return 0;
        }
        // One start or join at a time: two host threads cannot both join or both start.
        std::lock_guard<std::mutex> lock(instance->threadMutex);
        StopUnlessStarted stopped(*instance);
        if (instance->captureThread.joinable()) {
            LogInfo(site, "ztbertmgr_stopBER started");
            ztbertmgr_stopBER(instance);
            LogInfo(site, "ztbertmgr_stopBER finished");
            instance->captureThread.join();
        }
        instance->stopRequested = false;
        // An unconnected record gets a thread that ends at once: no capture starts on it. The
        // record cannot change meanwhile: connecting and closing hold threadMutex.
        const bool connected = instance->device != nullptr;
        if (connected) {
            instance->captureStarted = true;
        }
        LogInfo(site, "ztbertmgr_startBERCaptureLoopDataManager started");
        if (ZT::api::InstanceRegistry::Ending()) {
            return 0; // the process is ending: no capture starts any more
        }
        instance->captureThread = StartCaptureThread([instance, channelMask, keepBacklog, connected] {
            if (const ZT::api::CaptureThreadHook hook = gCaptureThreadHook.load()) {
                hook(instance);
            }
            tLaunch = connected ? Launch::ByStart : Launch::ByStartWithoutDevice;
            ztbertmgr_startBERCaptureLoopDataManager(instance, channelMask, keepBacklog);
        });
        stopped.Started();
        LogInfo(site, "ztbertmgr_startBERCaptureLoopDataManager finished");
        return 0;
    });
}

BERTMGR_STATUS ztbertmgr_startBERCaptureLoopDataManager(ztbertmgr* instance, ushort channelMask, bool keepBacklog) {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, BERTMGR_FAILED, [&] {
        // Consumed on every way out: a later run on this thread is a direct one.
        const Launch launch = std::exchange(tLaunch, Launch::Direct);
        const bool launchedByStart = launch != Launch::Direct;
        // Counted until it returns, so the process's exit waits for it; refused once the exit began.
        const ZT::api::InstanceRegistry::Run run;
        // Every way out of a run ends it once the capture counts as started: a run that
        // ztbertmgr_startBER launched on a connected record counts so from its first step, a
        // direct run once it marks the capture started below.
        std::optional<RunEnd> end;
        if (launch == Launch::ByStart) {
            end.emplace(*instance);
            end->Engage();
        }
        LogInfo(site, "ztbertmgr_startBERCaptureLoopDataManager started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (launch == Launch::ByStartWithoutDevice) {
            return BERTMGR_NOT_CONNECTED;
        }
        ztbertmgr& record = *instance;
        if (!run.Admitted()) {
            // Ends as a run stopped before its set-up: a consumer hears that nothing comes.
            if (!end) {
                RequestStop(record);
            }
            return BERTMGR_SUCCESS;
        }
        if (!end) {
            end.emplace(record);
        }
        // The instrument object is touched only under the API mutex: closing deletes it there.
        const bool connected = WithDevice(record, [&](IBert&) {
            record.captureStarted = true;
            end->Engage();
            if (!launchedByStart) {
                record.stopRequested = false;
                // The stop at exit marks the process ending before it raises the request: asked
                // after the clear, the mark tells whether the clear may have undone that stop.
                if (ZT::api::InstanceRegistry::Ending()) {
                    record.stopRequested = true;
                }
            }
        });
        if (!connected) {
            return BERTMGR_NOT_CONNECTED;
        }
        LogInfo(site, "PopAcquisitionData started");
        WithDevice(record, [](IBert& device) { device.PopAcquisitionData(kQueueLimit); });
        LogInfo(site, "PopAcquisitionData Finished");
        {
            // What an earlier run last queued no longer describes this one.
            std::lock_guard<std::mutex> queue(record.queueMutex);
            record.handOff = ZT::api::HandOffState{};
        }

        // Set-up, under the API mutex.
        bool outcome = false;
        bool setupFailed = false;
        BERTMGR_STATUS setupStatus = BERTMGR_SUCCESS;
        std::unique_ptr<IMeasurementAccumulator> accumulator;
        {
            ApiLock lock(record);
            IBert* device = record.device;
            if (device == nullptr) {
                return BERTMGR_NOT_CONNECTED;
            }
            end->ArmLocked(*device);
            uint16_t boardId = 0;
            LogInfo(site, "ztconnection_readBoardID started");
            const bool idRead = ztconnection_readBoardID(record.connection, &boardId);
            LogInfo(site, "ztconnection_readBoardID Finished : ", idRead);
            InstrumentConfig config;
            LogInfo(site, "GetActiveConfig started");
            const bool configRead = device->GetActiveConfig(config, false);
            LogInfo(site, "GetActiveConfig Finished ", configRead);
            unsigned long copy[kFWOptionWordCount] = {};
            LogInfo(site, "ReadFWOptions started");
            outcome = device->ReadFWOptions(copy, false);
            LogInfo(site, "ReadFWOptions Finished ", outcome);
            FWOptionWords words{};
            std::copy(copy, copy + kFWOptionWordCount, words.begin());
            accumulator = ZT::api::ChooseAccumulator(*device, config, words, boardId);
            if (boardId == kElnBoard) {
                unsigned short channels = 0;
                LogInfo(site, "GetEnabledChannels started");
                const bool enabled = device->GetEnabledChannels(channels);
                LogInfo(site, "GetEnabledChannels Finished", enabled);
                if (enabled) {
                    LogInfo(site, "GetBerFwChannelsFinish started");
                    const bool finished = device->GetBerFwChannelsFinish(false);
                    LogInfo(site, "GetBerFwChannelsFinish Finished", finished);
                }
                ZT::Pause(kElnSettle);
            }
            // A stop that came while the run was setting up: nothing is started.
            const bool stoppedEarly = record.stopRequested;
            LogInfo(site, "ConfigureBERChannels started");
            if (outcome && !stoppedEarly) {
                outcome = device->ConfigureBERChannels(channelMask);
            }
            LogInfo(site, "ConfigureBERChannels Finished", outcome);
            LogInfo(site, "StartBERCapture started");
            if (outcome && !stoppedEarly) {
                outcome = device->StartBERCapture();
            }
            LogInfo(site, "StartBERCapture Finished", outcome);
            if (!outcome) {
                setupStatus = static_cast<BERTMGR_STATUS>(device->GetErrorStatus());
            }
            setupFailed = !outcome && !stoppedEarly;
            if (stoppedEarly) {
                outcome = false;
            }
        }

        LogInfo(site, "getDataAcquireStatus started");
        while (outcome) {
            {
                ApiLock lock(record);
                if (record.device == nullptr || !record.device->getDataAcquireStatus()) {
                    break;
                }
            }
            // The attempts run without the queue mutex: a consumer takes and converts the last
            // batch while this pass reads the next one, and never waits out a pass's reads.
            std::vector<Snapshot> batch = TakeSpareBatch(record);
            bool captured = false;
            bool present = true;
            bool lost = false;
            for (int attempt = 0;
                 attempt < kCaptureAttempts && !captured && present && !lost && !record.stopRequested; ++attempt) {
                present = WithDevice(record, [&](IBert& device) {
                    LogInfo(site, "CaptureBERData started");
                    captured = device.CaptureBERData(batch);
                    LogInfo(site, "CaptureBERData Finished", captured);
                    lost = !captured && device.CaptureLostInstrument();
                });
            }
            if (captured) {
                for (auto& snapshot : batch) {
                    accumulator->Accumulate(snapshot);
                }
            }
            std::unique_lock<std::mutex> queue(record.queueMutex);
            if (record.stopRequested) {
                // The end was asked for: an attempt the stop cut short is no failure of the run,
                // whether or not the stop has reached the instrument yet.
                record.queueCondition.notify_all();
                outcome = true;
                break;
            }
            if (!captured) {
                outcome = false;
                break;
            }
            WithDevice(record, [&](IBert& device) {
                device.QueueAcquisitionData(std::move(batch));
                record.handOff = ZT::api::HandOffState::Read(device);
            });
            if (keepBacklog) {
                // With a backlog the pass does not wait: the consumer takes what is queued whenever
                // it comes, and the next read starts at once. Woken after the unlock, the consumer
                // finds the mutex free instead of waking only to wait for it; the batch was queued
                // under the mutex, so no wake-up is lost.
                queue.unlock();
                record.queueCondition.notify_all();
                continue;
            }
            // Without a backlog only a consumer waiting now gets this batch: the rest is dropped.
            // The queue mutex keeps the instrument object alive (closing deletes it under both
            // mutexes) and the queue has its own lock, so the test needs no API mutex.
            record.queueCondition.notify_all();
            record.queueCondition.wait(queue, [&] {
                IBert* device = record.device;
                return device == nullptr || !record.consumerWaiting || record.stopRequested ||
                       device->GetQueueSize() == 0;
            });
            WithDevice(record, [](IBert& device) { device.PopAcquisitionData(kQueueLimit); });
        }

        LogInfo(site, "getDataAcquireStatus Finished : ", outcome);
        BERTMGR_STATUS status = BERTMGR_SUCCESS;
        {
            ApiLock lock(record);
            if (record.device != nullptr) {
                if (!record.device->getDataAcquireStatus()) {
                    outcome = true;
                }
                if (!outcome) {
                    status = static_cast<BERTMGR_STATUS>(record.device->GetErrorStatus());
                }
            }
            end->DisarmLocked();
        }
        // A set-up that failed reports why, whether or not an acquisition runs.
        if (setupFailed) {
            outcome = false;
            status = setupStatus;
        }
        end->Finish();
        LogInfo(site, "ztbertmgr_startBERCaptureLoopDataManager Finished", outcome);
        return outcome ? BERTMGR_SUCCESS : status;
    });
}

BERTMGR_STATUS ztbertmgr_stopBER(ztbertmgr* instance) {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, BERTMGR_FAILED, [&] {
        LogInfo(site, "ztbertmgr_stopBER started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        // Raised before waiting for the queue mutex, so a capture pass that holds it ends at its
        // next packet read.
        instance->stopRequested = true;
        RequestStop(*instance);

        ApiLock lock(*instance);
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        LogInfo(site, "StopBER started");
        const bool stopped = instance->device->StopBER();
        LogInfo(site, "StopBER Finished : ", stopped);
        const BERTMGR_STATUS status =
            stopped ? BERTMGR_SUCCESS : static_cast<BERTMGR_STATUS>(instance->device->GetErrorStatus());
        LogInfo(site, "ztbertmgr_stopBER Finished : ", stopped);
        return status;
    });
}

BERTMGR_STATUS ztbertmgr_getAvailableBERData(ztbertmgr* instance, ::MeasurementsData* data, int& count) {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, BERTMGR_FAILED, [&] {
        LogInfo(site, "ztbertmgr_getAvailableBERData started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        ztbertmgr& record = *instance;
        count = 0;
        // Ends this consumer's announcement, with the queue mutex held: the capture thread may be
        // waiting for this consumer, and must not miss that it is gone.
        auto stopWaiting = [&] {
            record.consumerWaiting = false;
            record.queueCondition.notify_all();
        };
        // Every other way out, an exception included, ends an announcement still standing.
        ConsumerGone gone(record);
        if (record.device == nullptr) {
            LogInfo(site, "ztbertmgr_getAvailableBERData Finished");
            return BERTMGR_SUCCESS;
        }
        // A call that can collect nothing is never announced as a waiting consumer.
        if (data == nullptr) {
            return BERTMGR_FAILED;
        }
        // Announced before the queue mutex is free, so a capture pass without a backlog that
        // holds it now waits for this consumer at its end.
        record.consumerWaiting = true;
        std::vector<std::vector<Snapshot>> batches;
        ZT::api::HandOffState state;
        bool ended = false;
        {
            std::unique_lock<std::mutex> queue(record.queueMutex);
            if (!record.captureStarted) {
                // Nothing was ever started: waiting would never end.
                count = -1;
                stopWaiting();
                return BERTMGR_FAILED;
            }
            record.queueCondition.wait(queue, [&] {
                return record.stopRequested || record.device == nullptr || record.device->GetQueueSize() != 0;
            });
            // The acquisition test and what the conversion needs come from the hand-off state the
            // capture read under the API mutex when it queued: this call takes only the queue
            // mutex, and only for the test and the pop, so a capture reading its next packet
            // never holds it up, and it never holds up the capture. The queue mutex keeps the
            // instrument object alive meanwhile.
            ended = record.stopRequested || record.device == nullptr || !record.handOff.running;
            if (!ended) {
                batches = record.device->PopAcquisitionBatches(kQueueLimit);
                state = record.handOff;
            }
            stopWaiting();
        }
        LogInfo(site, "getDataAcquireStatus started");
        if (ended) {
            count = -1;
            return BERTMGR_FAILED;
        }
        LogInfo(site, "getDataAcquireStatus finished");
        for (const auto& batch : batches) {
            count += static_cast<int>(batch.size());
        }
        LogInfo(site, "GetActiveConfig started");
        LogInfo(site, "GetActiveConfig finished");
        const ZT::api::MeasurementConverter converter(site, state);
        if (const ZT::api::HandOffHook hook = gHandOffHook.load()) {
            hook(instance);
        }
        ::MeasurementsData* next = data;
        for (const auto& batch : batches) {
            for (const Snapshot& snapshot : batch) {
                converter.Convert(snapshot, *next++);
            }
        }
        GiveBackBatches(record, batches);
        LogInfo(site, "ztbertmgr_getAvailableBERData Finished");
        return BERTMGR_SUCCESS;
    });
}

} // extern "C"
