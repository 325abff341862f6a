#ifndef ZT_TESTS_ALLOCATIONPROBE_H
#define ZT_TESTS_ALLOCATIONPROBE_H

#include <cstddef>

namespace zttest {

// Notes the largest block the program asks operator new for while alive. Only a test program
// that links AllocationProbe.cpp (which replaces the global operator new) has one.
class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static size_t Largest();
};

} // namespace zttest

#endif
