// The global operator new of a test program that watches its allocations: malloc underneath,
// with the largest request noted while an AllocationWatch is alive.
#include "tests/support/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> gWatches{0};
std::atomic<size_t> gLargest{0};

} // namespace

void* operator new(std::size_t size) {
    if (gWatches.load(std::memory_order_relaxed) > 0) {
        size_t largest = gLargest.load();
        while (size > largest && !gLargest.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace zttest {

AllocationWatch::AllocationWatch() {
    gLargest = 0;
    ++gWatches;
}

AllocationWatch::~AllocationWatch() {
    --gWatches;
}

size_t AllocationWatch::Largest() {
    return gLargest.load();
}

} // namespace zttest
