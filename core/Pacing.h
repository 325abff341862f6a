#ifndef ZT_CORE_PACING_H
#define ZT_CORE_PACING_H

#include <chrono>

namespace ZT {

// Every fixed pause of the library (readiness polls, settling waits, per-byte module waits,
// lock waits) goes through Pause(), so that the pauses can be observed without waiting.
void Pause(std::chrono::microseconds duration);

inline void PauseMilliseconds(long milliseconds) {
    Pause(std::chrono::milliseconds(milliseconds));
}

// The monotonic clock behind the few deadlines the library measures itself (besides the
// transport's time-outs), read here so that they follow the pauses' handler.
std::chrono::steady_clock::time_point MonotonicNow();

// Receives the pauses instead of the sleeping default, and may keep the monotonic clock beside
// them. Test support installs one in-process; nothing outside the process can reach it.
class PauseHandler {
public:
    virtual ~PauseHandler() = default;
    virtual void OnPause(std::chrono::microseconds duration) = 0;
    // The clock while the handler is installed: real time unless the handler keeps its own.
    virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

// Installs `handler` (null restores real sleeping) and returns the previous one.
PauseHandler* SetPauseHandler(PauseHandler* handler);

} // namespace ZT

#endif
