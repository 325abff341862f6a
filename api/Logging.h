#ifndef ZT_API_LOGGING_H
#define ZT_API_LOGGING_H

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

// One INFO record on the logger "default".
void LogInfo(const CallSite& site, const std::string& message);

// Stream insertion into a message: text unchanged, bool as 1 or 0.
template <typename... Parts>
std::string Text(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

} // namespace api
} // namespace ZT

#endif
