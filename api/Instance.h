#ifndef ZT_API_INSTANCE_H
#define ZT_API_INSTANCE_H

#include "BertAcquisitionManagerLib.h"
#include "core/IBert.h"
#include "core/IMonitor.h"
#include "modules/ITransceiver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A pointer field that host threads may test without holding a lock: the frame checks it before
// taking the API mutex and again after, and closing clears it under that mutex.
template <typename T>
class AtomicPointer {
public:
    AtomicPointer(T* pointer = nullptr) : pointer_(pointer) {}
    AtomicPointer& operator=(T* pointer) {
        pointer_.store(pointer);
        return *this;
    }
    operator T*() const { return pointer_.load(); }
    T* operator->() const { return pointer_.load(); }
    T* get() const { return pointer_.load(); }

private:
    std::atomic<T*> pointer_;
};

// The instance record behind every exported ztbertmgr_* and zttxvr_* call. It owns the
// transport handle, the monitor, the instrument object and the module objects.
//
// Lock order: queueMutex before apiMutex; the instrument object's own queue mutex is innermost.
// threadMutex guards only the capture thread handle (start, join) and is never held while
// waiting for either of the others.
struct ztbertmgr {
    AtomicPointer<ztconnection> connection;
    AtomicPointer<ZT::BertAcquisitionManager::IMonitor> monitor;
    AtomicPointer<ZT::BertAcquisitionManager::IBert> device;
    AtomicPointer<ZT::BertAcquisitionManager::ITransceiver> transceiver;
    std::vector<ZT::BertAcquisitionManager::ITransceiver*> transceivers;
    unsigned char reserved[256];
    bool connected = false;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> consumerWaiting{false};
    uint16_t boardId = 0;
    std::mutex queueMutex;
    std::mutex apiMutex;
    std::condition_variable queueCondition;
    std::thread captureThread;
    std::mutex threadMutex;
    // A capture has been started on this record since it was connected.
    std::atomic<bool> captureStarted{false};
    // Set by ztbertmgr_startBER for the thread it launches, which then leaves the stop request
    // as it finds it: a stop that arrives before the thread runs is not lost.
    std::atomic<bool> launchedByStart{false};
};

#endif
