#ifndef ZT_API_INSTANCEREGISTRY_H
#define ZT_API_INSTANCEREGISTRY_H

#include "api/Instance.h"

namespace ZT {
namespace api {

// The instance records alive in the process and the capture runs inside the library, so that a
// host may end the process with a capture running. When the process exits (or the library is
// unloaded) every record's capture is stopped and its thread joined, and every run the library
// did not start (a host thread running the capture loop itself) has ended, before the library's
// process-wide objects are destroyed. From then on no capture starts. The registry itself is
// never destroyed: threads still inside the library at exit may reach it.
class InstanceRegistry {
public:
    // Records a new instance record; the first one arranges the stop at exit.
    static void Add(ztbertmgr* record);
    // Forgets a record before it is freed; waits while the stop at exit is working on it.
    static void Remove(ztbertmgr* record);

    // Whether the process has begun to exit: captures are stopped for good.
    static bool Ending();

    // One capture run inside the library. A run refused (the process is ending) must not start.
    class Run {
    public:
        Run();
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        bool Admitted() const { return admitted_; }

    private:
        bool admitted_;
    };
};

} // namespace api
} // namespace ZT

#endif
