/*
 * Routes every pause and monotonic clock read through an optional process-wide handler, falling
 * back to real sleeping and steady_clock. The atomic pointer lets the handler be swapped while
 * other threads pause.
 */
#include "core/Pacing.h"

#include <atomic>
#include <thread>

namespace ZT {

namespace {
std::atomic<PauseHandler*> g_pauseHandler{nullptr};
}

void Pause(std::chrono::microseconds duration) {
    if (PauseHandler* handler = g_pauseHandler.load(std::memory_order_acquire)) {
        handler->OnPause(duration);
        return;
    }
    // The handler sees every duration, but real sleeping skips zero and negative ones.
    if (duration.count() > 0) {
        std::this_thread::sleep_for(duration);
    }
}

std::chrono::steady_clock::time_point MonotonicNow() {
    if (PauseHandler* handler = g_pauseHandler.load(std::memory_order_acquire)) {
        return handler->Now();
    }
    return std::chrono::steady_clock::now();
}

PauseHandler* SetPauseHandler(PauseHandler* handler) {
    return g_pauseHandler.exchange(handler, std::memory_order_acq_rel);
}

} // namespace ZT
