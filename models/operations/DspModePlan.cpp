/*
 * Builds the DSP-mode rows that a model's traits point at, each pairing a table of capability
 * masks with a step plan and a CTLE tail, and looks them up by model.
 */
#include "models/operations/DspModePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Modes 5, 6, 12 and 14 have a mask of 0 here, so no capability word can offer them on a model
// using this table.
constexpr uint16_t kDspModeMasks[16] = {0x1,  0x2,  0x4,  0x8,  0x100, 0, 0,      0x200,
                                        0x10, 0x20, 0x40, 0x80, 0,     0x400, 0, 0x800};
// The four modes the others never offer, each on a bit of its own.
constexpr uint16_t kEveryDspModeMasks[16] = {0x1,  0x2,  0x4,  0x8,  0x100,  0x1000, 0x2000, 0x200,
                                             0x10, 0x20, 0x40, 0x80, 0x4000, 0x400,  0x8000, 0x800};

constexpr When kAlways = When::Always;
constexpr When kWithApply = When::WithApply;

// register, strobe, pause, CTLE again, readiness wait, re-application
constexpr DspModePlan kFamilyOnePlan{kAlways, kWithApply, 0, false, false, kWithApply};
// This plan and kStrobeWithApplyPlan differ only in the strobe: here it is sent whether or not the
// apply flag is set.
constexpr DspModePlan kPolledPlan{kAlways, kAlways, 0, false, true, kAlways};
// The paused plans are the only ones that pause (1000 ms) and rewrite the CTLE; the next plan also
// makes the strobe and the re-application depend on the apply flag.
constexpr DspModePlan kPausedPlan{kWithApply, kAlways, 1000, true, true, kAlways};
constexpr DspModePlan kPausedWithApplyPlan{kWithApply, kWithApply, 1000, true, true, kWithApply};
constexpr DspModePlan kStrobeWithApplyPlan{kAlways, kWithApply, 0, false, true, kAlways};

constexpr auto kCommit = CtleTail::Commit;

} // namespace

const DspModeRow kFamilyOneDspMode{&kDspModeMasks, kFamilyOnePlan, kCommit};
const DspModeRow kPolledDspMode{&kDspModeMasks, kPolledPlan, kCommit};
const DspModeRow kPausedDspMode{&kDspModeMasks, kPausedPlan, kCommit};
const DspModeRow kPausedWithApplyDspMode{&kDspModeMasks, kPausedWithApplyPlan, kCommit};
const DspModeRow kStrobeWithApplyDspMode{&kDspModeMasks, kStrobeWithApplyPlan, kCommit};
const DspModeRow kEveryModeDspMode{&kEveryDspModeMasks, kStrobeWithApplyPlan, CtleTail::StrobePauseThenReApply};

// The traits' dspMode pointer is dereferenced without a check, so each model's traits must name a
// row.
const DspModeRow& DspModeOf(ModelId model) { return *Traits(model).dspMode; }

uint16_t DspModeMask(ModelId model, int32_t mode) {
    // For example, mode 13 gives 0x400 on either table, while -1 or 16 give 0.
    return mode >= 0 && mode < 16 ? (*DspModeOf(model).masks)[mode] : 0;
}

} // namespace BertAcquisitionManager
} // namespace ZT
