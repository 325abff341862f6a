#ifndef ZT_CORE_MEMORYLOCKER_H
#define ZT_CORE_MEMORYLOCKER_H

#include <mutex>

// Takes and releases a mutex the caller owns. Keeps no state of its own.
class MemoryLocker {
public:
    // Blocks until `m` is held. A platform failure of the lock, or a null mutex, throws
    // std::system_error carrying the error code. The mutex is not recursive: a thread that
    // already holds `m` must not take it again.
    static void AcquireLock(std::mutex* m);

    // Releases `m`, which the calling thread must hold. A null mutex is ignored.
    static void ReleaseLock(std::mutex* m);
};

#endif
