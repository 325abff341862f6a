#ifndef ZT_MODELS_OPERATIONS_SIGNALLINGMODES_H
#define ZT_MODELS_OPERATIONS_SIGNALLINGMODES_H

// How the signal is formed and received: eye mode, Gray coding, taps mode, analog front-end
// trim, shallow loopback, and the per-channel receiver DSP mode and CTLE. The bodies are shared
// by every model; what differs between models is one row of the signalling table.

#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// How a model's instrument treats the signalling controls that differ between models. Whether
// it has a CTLE or a shallow loopback at all is a column of the model table.
struct SignallingRow {
    ModelId model;
    bool afeTrim; // trim option in mode-register bits 6-7; else accepted with no effect
};

// Null for a model without a row.
const SignallingRow* SignallingOf(ModelId model);

// The bit of the eye-mode capability word that allows `mode`.
int EyeModeOptionBit(int32_t mode);

bool SetEyeModeBody(const ModelView& m, IBERT_EYEMODE_POPLAR mode, bool apply);
bool SetGrayCodingBody(const ModelView& m, bool enable, bool apply);
bool GetGrayCodingBody(const ModelView& m, bool* enabled);
bool SetTapsModeBody(const ModelView& m, IBERT_TAPSMODE mode, bool apply);
bool SetAFETrimBody(const ModelView& m, IBERT_AFETRIM_OPT option, bool apply);
// Only for the models whose row offers them.
bool SetShallowLoopbackBody(const ModelView& m, bool enable, bool apply);
// The DSP mode and the CTLE follow the model's row of the DSP-mode plans.
bool SetCTLEBody(const ModelView& m, int channel, int value);
bool SetDSPmodeBody(const ModelView& m, int channel, IBERT_DSPMODE mode, bool apply);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
