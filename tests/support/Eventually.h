#ifndef ZT_TESTS_EVENTUALLY_H
#define ZT_TESTS_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace zttest {

// Waits, with a deadline, for a condition that another thread (a capture, the simulator's
// serving threads) makes true; polls in short steps instead of sleeping for a fixed time.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

} // namespace zttest

#endif
