#ifndef ZT_TESTS_LOGCAPTURE_H
#define ZT_TESTS_LOGCAPTURE_H

#include <mutex>
#include <string>
#include <vector>

namespace zttest {

// One log record as the library wrote it.
struct LogRecord {
    std::string logger;
    std::string file;
    int line = 0;
    std::string function;
    std::string message;
    bool info = false;
};

// Collects every record written to the library's logging storage while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> Records() const;
    std::vector<std::string> Messages() const;
    void Clear();

    // Called by the logging library's dispatch.
    void Add(LogRecord record);

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

} // namespace zttest

#endif
