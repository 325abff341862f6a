#ifndef ZT_TESTS_SHORTTIMEOUTS_H
#define ZT_TESTS_SHORTTIMEOUTS_H

#include "link/socket.h"

#include <chrono>

namespace zttest {

// Shrinks the transport's time-out second while alive (default: 5 s become 500 ms). Long enough
// that a simulator thread starved of a core on a loaded machine (two cores, ctest -j 4) still
// answers in time; short enough that the tests which wait out a time-out stay quick.
class ShortTimeouts {
public:
    explicit ShortTimeouts(std::chrono::milliseconds second = std::chrono::milliseconds(100))
        : previous_(korvex::connectivity::TimeoutSecondLength()) {
        korvex::connectivity::SetTimeoutSecondLength(second);
    }
    ~ShortTimeouts() { korvex::connectivity::SetTimeoutSecondLength(previous_); }
    ShortTimeouts(const ShortTimeouts&) = delete;
    ShortTimeouts& operator=(const ShortTimeouts&) = delete;

    // The transport's time-out as it now stands.
    static std::chrono::milliseconds Timeout() {
        return korvex::connectivity::TimeoutSecondLength() * korvex::connectivity::kTimeoutSeconds;
    }

private:
    std::chrono::milliseconds previous_;
};

} // namespace zttest

#endif
