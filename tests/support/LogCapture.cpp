/*
 * Captures easylogging++ output for tests: while a LogCapture lives, a dispatch callback turns
 * each dispatched message into a LogRecord and appends it to the capture held in a process-wide
 * atomic pointer. Appends and reads take the capture's mutex, so logging threads and the test
 * thread can use it together. The constructor installs the callback before publishing the pointer,
 * and the destructor clears the pointer before uninstalling it.
 */
#include "tests/support/LogCapture.h"

#include <easylogging++.h>

#include <atomic>

namespace zttest {

namespace {

std::atomic<LogCapture*> g_active{nullptr};

class CaptureCallback : public el::LogDispatchCallback {
protected:
    void handle(const el::LogDispatchData* data) override {
        LogCapture* capture = g_active.load();
        // Messages that arrive while no capture is published, or that carry no message, are
        // dropped.
        if (capture == nullptr || data == nullptr || data->logMessage() == nullptr) {
            return;
        }
        const el::LogMessage& message = *data->logMessage();
        LogRecord record;
        // A message without a logger is recorded with an empty logger id.
        record.logger = message.logger() ? message.logger()->id() : "";
        record.file = message.file();
        record.line = static_cast<int>(message.line());
        record.function = message.func();
        record.message = message.message();
        // Only the Info level sets this flag; warnings, errors and every other level leave it
        // false.
        record.info = message.level() == el::Level::Info;
        capture->Add(std::move(record));
    }
};

constexpr const char* kCallbackId = "zttest-capture";

} // namespace

LogCapture::LogCapture() {
    el::Helpers::installLogDispatchCallback<CaptureCallback>(kCallbackId);
    g_active.store(this);
}

LogCapture::~LogCapture() {
    // Clearing the pointer first makes any later dispatch return early instead of adding to this
    // object.
    g_active.store(nullptr);
    el::Helpers::uninstallLogDispatchCallback<CaptureCallback>(kCallbackId);
}

std::vector<LogRecord> LogCapture::Records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<std::string> LogCapture::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> messages;
    for (const auto& record : records_) messages.push_back(record.message);
    return messages;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

void LogCapture::Add(LogRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
}

} // namespace zttest
