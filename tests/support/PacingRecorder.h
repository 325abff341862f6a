#ifndef ZT_TESTS_PACINGRECORDER_H
#define ZT_TESTS_PACINGRECORDER_H

#include "core/Pacing.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace zttest {

// Takes the library's fixed pauses while alive: notes each requested pause and returns at once.
// It also keeps the library's monotonic clock: time passes only by the pauses it takes and by
// Advance, so a deadline is reached without waiting for it.
class PacingRecorder : public ZT::PauseHandler {
public:
    PacingRecorder() { previous_ = ZT::SetPauseHandler(this); }
    ~PacingRecorder() override { ZT::SetPauseHandler(previous_); }
    PacingRecorder(const PacingRecorder&) = delete;
    PacingRecorder& operator=(const PacingRecorder&) = delete;

    void OnPause(std::chrono::microseconds duration) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pauses_.push_back(duration);
        now_ += duration;
    }

    std::chrono::steady_clock::time_point Now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }

    // Lets `duration` pass on the clock; callable from any thread (a simulator hook, say).
    void Advance(std::chrono::nanoseconds duration) {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += duration;
    }

    std::vector<std::chrono::microseconds> Pauses() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pauses_;
    }

    // How many pauses of exactly `duration` were requested.
    size_t Count(std::chrono::microseconds duration) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t count = 0;
        for (auto pause : pauses_) count += pause == duration ? 1 : 0;
        return count;
    }

    std::chrono::microseconds Total() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::chrono::microseconds total{0};
        for (auto pause : pauses_) total += pause;
        return total;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        pauses_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::microseconds> pauses_;
    std::chrono::steady_clock::time_point now_{};
    ZT::PauseHandler* previous_ = nullptr;
};

// The pauses a PacingRecorder hands back, as the tests write what they expect.
using Pauses = std::vector<std::chrono::microseconds>;

// The pauses of `a`, then those of `b`.
inline Pauses Join(Pauses a, const Pauses& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace zttest

#endif
