// The capture thread of an instance and the end of an acquisition.
#include "api/Capture.h"

#include "api/CallFrame.h"

using namespace ZT::BertAcquisitionManager;
using ZT::api::CallSite;
using ZT::api::LogInfo;
using ZT::api::Text;

namespace ZT {
namespace api {

void JoinCaptureThread(ztbertmgr& instance) {
    std::lock_guard<std::mutex> lock(instance.threadMutex);
    if (instance.captureThread.joinable()) {
        instance.captureThread.join();
    }
}

} // namespace api
} // namespace ZT

extern "C" {

BERTMGR_STATUS ztbertmgr_stopBER(ztbertmgr* instance) {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, BERTMGR_FAILED, [&] {
        LogInfo(site, "ztbertmgr_stopBER started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        // The request is raised before waiting for the queue mutex, so a capture pass that holds
        // it sees the stop between its attempts.
        instance->stopRequested = true;
        {
            std::lock_guard<std::mutex> queue(instance->queueMutex);
            instance->stopRequested = true;
            instance->queueCondition.notify_all();
        }

        ZT::api::ApiLock lock(*instance);
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        LogInfo(site, "StopBER started");
        const bool stopped = instance->device->StopBER();
        LogInfo(site, Text("StopBER Finished : ", stopped));
        const BERTMGR_STATUS status =
            stopped ? BERTMGR_SUCCESS : static_cast<BERTMGR_STATUS>(instance->device->GetErrorStatus());
        LogInfo(site, Text("ztbertmgr_stopBER Finished : ", stopped));
        return status;
    });
}

} // extern "C"
