#ifndef ZT_MODELS_OPERATIONS_DSPMODEPLAN_H
#define ZT_MODELS_OPERATIONS_DSPMODEPLAN_H

// How each model changes a channel's receiver DSP mode and what follows a CTLE write: the modes
// its capability word can offer, and the steps after the DSP-mode register.

#include "models/ModelTraits.h"
#include "models/SetterConvention.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The DSP-mode change, after the capability test and the pending copy: the register (when
// `registerWrite` says), then, when the register was not refused, the apply strobe (when `strobe`
// says; else a request with nothing in it), a pause, the channel's CTLE written again from the
// active copy, the model's short readiness wait, and the re-application (when `reApply` says). The
// mode becomes active once the strobe or the empty request was accepted, whatever the
// re-application gives; without either the result is false.
struct DspModePlan {
    When registerWrite;
    When strobe;
    int32_t pauseMs;
    bool ctleRewrite;
    bool readinessWait;
    When reApply;
};

// What follows an accepted CTLE write.
enum class CtleTail : int32_t {
    Commit,                  // the value becomes active
    StrobePauseThenReApply,  // the apply strobe, a pause, then the value becomes active once the
                             // channels were re-applied
};

struct DspModeRow {
    const uint16_t (*masks)[16]; // the capability-word bits of DSP modes 0 to 15; 0 never offered
    DspModePlan plan;
    CtleTail ctle;
};

// The variants a model's row names.
extern const DspModeRow kFamilyOneDspMode;       // the register, then strobe and re-apply with the apply flag
extern const DspModeRow kPolledDspMode;          // register, strobe, readiness wait, re-apply, always
extern const DspModeRow kPausedDspMode;          // register with the apply flag; strobe, pause, CTLE again, wait, re-apply
extern const DspModeRow kPausedWithApplyDspMode; // the same, every step with the apply flag
extern const DspModeRow kStrobeWithApplyDspMode; // register, strobe with the apply flag, wait, re-apply
extern const DspModeRow kEveryModeDspMode;       // the same over all sixteen modes; the CTLE re-applied after a pause

const DspModeRow& DspModeOf(ModelId model);

// The DSP-mode capability mask of `mode` on `model`; 0 (never allowed) outside 0-15.
uint16_t DspModeMask(ModelId model, int32_t mode);

constexpr int32_t kCtleReApplyPauseMs = 2000;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
