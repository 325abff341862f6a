#include "core/MemoryLocker.h"

#include <cerrno>
#include <system_error>

void MemoryLocker::AcquireLock(std::mutex* m) {
    // A missing mutex is the caller's fault; report it like any other lock failure instead of
    // dereferencing it.
    if (m == nullptr) {
        throw std::system_error(EINVAL, std::generic_category(), "MemoryLocker::AcquireLock");
    }
    m->lock();
}

void MemoryLocker::ReleaseLock(std::mutex* m) {
    if (m != nullptr) {
        m->unlock();
    }
}
