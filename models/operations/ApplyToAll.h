#ifndef ZT_MODELS_OPERATIONS_APPLYTOALL_H
#define ZT_MODELS_OPERATIONS_APPLYTOALL_H

// One transmitter or receiver setting applied to every channel, channel after channel, by the
// model's own per-channel operations (called through the virtual table). What differs between
// models (the steps, their order, the flag each gets, the pauses, the channels visited, the
// amplitude clamp and what closes the call) is each model's plan.

#include "models/ModelView.h"
#include "models/SetterConvention.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// One step of a channel's plan.
enum class ChannelStep : int32_t {
    TxPattern,      // SetTxPattern
    Amplitude,      // SetAmplitude, or the four-argument SetAdvancedAmplitude with the caller's flag
    Error,          // SetErrorInsertion or StopErrorInsertion
    TxEnable,
    Noise,          // the noise generator's steps
    UserPattern,    // SetUserDefinedPattern, only for a user-defined pattern
    DoublePattern,  // the double-length user pattern, only for a user-defined pattern
    RxPattern,
    RxEnable,
    DspMode,        // SetDSPmode
    DspRegister,    // the DSP mode written straight to its register; active once accepted
    DspRegisterOnly, // the same, the active copy left as it was
    Ctle,
    VgaGain,        // SetVGAgain, on the channels the VGA word names and every one after the first
    Settle,         // a pause
};

// The apply flag a step hands on.
enum class StepFlag : int32_t {
    Caller,
    True,
    False,
};

// What a false answer of a step does.
enum class StepFailure : int32_t {
    Ends,           // the call ends with false after the step's failure pauses
    EndsAfterChannel, // the channel's remaining steps run, then the call ends with false
    Ignored,
};

struct PlanStep {
    ChannelStep step;
    std::vector<int32_t> failureMs{}; // pauses before a failing step ends the call (Settle: its pause)
    StepFlag flag = StepFlag::Caller;
    StepFailure failure = StepFailure::Ends;
    When runs = When::Always;         // WithApply: only when the caller's flag is set
};

// What follows the last channel.
enum class ClosingKind : int32_t {
    None,
    TxEnableLoop,       // TxEnable on every visited channel, each followed by the pause; a refused one ends it
    StrobeThenReApply,  // the apply strobe (or an empty request), the pause, then the re-application
};

struct ClosingPlan {
    ClosingKind kind = ClosingKind::None;
    When strobe = When::Always; // StrobeThenReApply: without it, an empty request
    int32_t pauseMs = 0;
    int32_t failurePauseMs = 0;  // after a channel ended the call with false
};

// Which channels the transmitter plan visits.
enum class ChannelRange : int32_t {
    Count,          // 0 .. count - 1
    UpperOnLineMode, // 8 .. 15 while the line-mode byte is set; else 0 .. count - 1
};

struct ChannelPlan {
    std::vector<PlanStep> steps;
    ClosingPlan closing{};
};

// The model's plans for the transmitter record (by its advanced flag) and the receiver record.
ChannelPlan TxPlan(ModelId model, bool advanced);
ChannelPlan RxPlan(ModelId model);

bool ApplyToAllTxChannelsBody(const ModelView& m, ConfigurationSettingForAllTXIbert& settings, bool apply);
bool ApplyToAllRxChannelsBody(const ModelView& m, const ConfigurationSettingForAllRXIbert& settings, bool apply);

// The apply-to-all variants a model's row names.
struct ApplyToAllRow;
extern const ApplyToAllRow kUnclampedApplyToAll;       // the plain plans; amplitude not clamped
extern const ApplyToAllRow kCtleApplyToAll;            // the same; the receivers' CTLE too
extern const ApplyToAllRow kClampedApplyToAll;         // the plain plans; amplitude clamped
extern const ApplyToAllRow kNoiseApplyToAll;           // the noise after the enables
extern const ApplyToAllRow kSettledChannelsApplyToAll; // settled after every channel; the CTLE too
extern const ApplyToAllRow kSlowPacedApplyToAll;       // 400 ms steps with an advanced record; no receiver enable
extern const ApplyToAllRow kVgaApplyToAll;             // no error insertion with an advanced record; the VGA gain
extern const ApplyToAllRow kForcedStrobedApplyToAll;   // setters handed true; the DSP register; a closing strobe
extern const ApplyToAllRow kForcedCtleApplyToAll;      // setters handed true; the CTLE with the caller's flag
extern const ApplyToAllRow kEnableLoopApplyToAll;      // the transmitters enabled once every channel is set
extern const ApplyToAllRow kDoublePatternApplyToAll;   // the double pattern; a closing strobe with the apply flag
extern const ApplyToAllRow kForcedSettledApplyToAll;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
