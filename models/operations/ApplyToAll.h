#ifndef ZT_MODELS_OPERATIONS_APPLYTOALL_H
#define ZT_MODELS_OPERATIONS_APPLYTOALL_H

// One transmitter or receiver setting applied to every channel, channel after channel, by the
// model's own per-channel operations (called through the virtual table). What differs between
// models (the steps, their order, the pauses and the amplitude clamp) is each model's plan.

#include "models/ModelView.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// One step of a channel's plan.
enum class ChannelStep : int32_t {
    TxPattern,   // SetTxPattern
    Amplitude,   // SetAmplitude or the four-argument SetAdvancedAmplitude
    Error,       // SetErrorInsertion or StopErrorInsertion
    TxEnable,
    Noise,       // the noise generator's steps; a failure ends the call at once
    UserPattern, // SetUserDefinedPattern, only for a user-defined pattern
    RxPattern,
    RxEnable,
    DspMode,
    Ctle,
    Settle,      // the plan's pause
};

struct PlanStep {
    ChannelStep step;
    int32_t failurePauses; // settle pauses before a failure of this step ends the call
};

struct ChannelPlan {
    std::vector<PlanStep> steps;
    int32_t settleMs = 0;
};

// The model's plans for the transmitter record (by its advanced flag) and the receiver record.
ChannelPlan TxPlan(ModelId model, bool advanced);
ChannelPlan RxPlan(ModelId model);

bool ApplyToAllTxChannelsBody(const ModelView& m, ConfigurationSettingForAllTXIbert& settings, bool apply);
bool ApplyToAllRxChannelsBody(const ModelView& m, const ConfigurationSettingForAllRXIbert& settings, bool apply);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
