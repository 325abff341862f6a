// The S21 estimate from two captured responses per channel: the instrument's state is refreshed
// under the API mutex, the spectra are computed without it.
#include "BertAcquisitionManagerLib.h"

#include "api/CallFrame.h"
#include "core/ConfigurationSettings.h"
#include "emulation/S21Estimate.h"

namespace zb = ZT::BertAcquisitionManager;
using ZT::api::CallSite;
using ZT::api::LogInfo;
using ZT::api::Text;

BERTMGR_STATUS ztbertmgr_GetS21(ztbertmgr* instance, int channels, ushort* first, ushort* second, double* out,
                                double rate) {
    // The arguments are refused only when at least one channel is asked for and an array is null;
    // with zero or fewer channels, null arrays pass through to the estimate.
    const bool arraysMissing = first == nullptr || second == nullptr || out == nullptr;
    return ZT::api::CallStepThenCompute(
            instance, ZT_FRAME(), ZT::api::Arguments{channels > 0 && arraysMissing ? BERTMGR_FAILED : BERTMGR_SUCCESS},
            "GetActiveConfig",
            [](zb::IBert& d) {
                // The refreshed settings land in a local that is thrown away. Only the success of
                // the read-back (second argument true) decides whether the compute step runs.
                zb::ConfigurationSettings scratch;
                return d.GetActiveConfig(scratch, true);
            },
            [&](const CallSite& site) {
                zb::S21EstimateObserver observer;
                // Both callbacks log with this call's site, so the transform start and its result
                // appear in the log under the export's name.
                observer.transformsStarted = [&] { LogInfo(site, "fft_ifft_Forward started"); };
                observer.transformsFinished = [&](bool r) { LogInfo(site, "fft_ifft_Forward Finished : ", r); };
                // The rate is passed on unchanged, and the channel count is not checked against
                // the arrays' lengths here.
                return zb::EstimateS21(channels, first, second, out, rate, observer);
            });
}
