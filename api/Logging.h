#ifndef ZT_API_LOGGING_H
#define ZT_API_LOGGING_H

#include <ostream>
#include <sstream>
#include <string>

namespace ZT {
namespace api {

// Where a log record comes from: the exported function's line and its signature as the public
// header declares it. Every record names the library's interface file as its source.
struct CallSite {
    int line;
    const char* signature;
};

constexpr const char* kLogSourceFile = "BertAcquisitionManagerLib";
constexpr const char* kLogger = "default";

namespace detail {
// Whether INFO records of the logger "default" are written at all.
bool InfoEnabled();
// This thread's message buffer, emptied: one message is built in it at a time.
std::ostream& MessageStream();
// Writes the message built in this thread's buffer as one INFO record.
void WriteMessage(const CallSite& site);
} // namespace detail

// One INFO record on the logger "default", its message built by stream insertion of `parts`
// (text unchanged, bool as 1 or 0). Nothing is formatted when the logger writes no INFO records,
// and the message is built once, straight into a buffer the thread keeps.
template <typename... Parts>
void LogInfo(const CallSite& site, const Parts&... parts) {
    if (!detail::InfoEnabled()) {
        return;
    }
    std::ostream& out = detail::MessageStream();
    (out << ... << parts);
    detail::WriteMessage(site);
}

// Stream insertion into a message, for texts that are not log records.
template <typename... Parts>
std::string Text(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

} // namespace api
} // namespace ZT

#endif
