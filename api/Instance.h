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

namespace ZT {
namespace api {

// What converting a capture pass's snapshots needs of the instrument object: whether the
// acquisition runs, PAM4 from the active configuration's eye mode, the Nimbus front end and the
// FEC link each channel (-1 to 15) reports for. The capture thread reads it under the API mutex
// as it queues the pass, so the host's hand-off takes neither that mutex nor turns while the
// capture waits for the instrument.
struct HandOffState {
    bool running = false;
    bool pam4 = false;
    bool nimbus = false;
    int links[17] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    static HandOffState Read(ZT::BertAcquisitionManager::IBert& device);
};

} // namespace api
} // namespace ZT

// The instance record behind every exported ztbertmgr_* and zttxvr_* call. It owns the
// transport handle, the monitor, the instrument object and the module objects.
//
// Lock order: threadMutex before queueMutex before apiMutex; the instrument object's own queue
// mutex is innermost. threadMutex guards the capture thread handle: starting a thread, closing
// from its stop through the join to the deletion of the objects, and connecting from the join of
// an earlier thread to the last object created, so a start can never launch a thread that
// outlives what it reads or that runs while the connect fills the record.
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
    // An acquisition has been started on this connection, by ztbertmgr_startBER or by a direct
    // run of the capture loop; opening and closing clear it.
    std::atomic<bool> captureStarted{false};
    // Emptied snapshot batches that the host's hand-off gives back for the capture thread to fill
    // again, so a running capture does not allocate (and fault in) a fresh batch every pass. The
    // mutex is taken alone, never with another lock.
    std::mutex spareMutex;
    std::vector<std::vector<ZT::BertAcquisitionManager::MeasurementsData>> spareBatches;
    // As the capture thread read it when it last queued a pass; guarded by queueMutex. A start
    // clears it.
    ZT::api::HandOffState handOff;
};

#endif
