#ifndef ZT_MODELS_OPERATIONS_SIGNALLINGMODES_H
#define ZT_MODELS_OPERATIONS_SIGNALLINGMODES_H

// How the signal is formed and received: eye mode, Gray coding, taps mode, analog front-end
// trim, shallow loopback, and the per-channel receiver DSP mode and CTLE. The bodies are shared
// by every model; what differs between models is one row of the signalling table.

#include "models/ModelView.h"
#include "models/SetterConvention.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The mode-register bits a taps mode owns (`field`) and the ones it sets among them.
struct TapsBits {
    uint16_t field;
    uint16_t set;
};

// How a model sets its taps-mode bits: the listed modes set their own, every other mode `otherwise`.
struct TapsBitsRule {
    struct Listed {
        int32_t mode;
        uint16_t set;
    };
    uint16_t field;
    uint16_t otherwise;
    Listed listed[2];
    int listedCount;
};

// What follows each mode-register change of a model: the apply strobe, the wait, the
// re-application and when the value becomes active.
struct ModeChangeTails {
    SetterTail eyeMode;
    SetterTail grayCoding;
    SetterTail tapsMode;
    SetterTail shallowLoopback;
};

// What SetEyeMode leaves in the status.
enum class EyeModeStatus {
    FailedFirst, // 1 first; a refusal reports the model's refusal status
    RefusalOnly, // untouched but for the model's refusal status on a refusal
    Untouched,   // never written
};

// How a model's instrument treats the signalling controls that differ between models. Whether
// it has a CTLE or a shallow loopback at all is a column of the model table.
struct SignallingRow {
    bool afeTrim; // trim option in mode-register bits 6-7; else accepted with no effect
    TapsBitsRule taps;
    ModeChangeTails tails;
    EyeModeStatus eyeModeStatus;
};

// The variants a model's row names: AFE trim, taps bits, tails, eye-mode status.
extern const SignallingRow kFamilyOneSignalling;
extern const SignallingRow kTrimmingSignalling;      // family one with the AFE trim bits
extern const SignallingRow kStrobedSignalling;       // strobe and re-apply after the short wait, always
extern const SignallingRow kWaitedSignalling;        // the same with the apply flag but for the FEC mode
extern const SignallingRow kTenOrFiveTapsSignalling; // taps modes on bits 9 and 10
extern const SignallingRow kTwentyOneTapsSignalling; // 21 taps on bits 9 and 10
extern const SignallingRow kQuietEyeModeSignalling;  // the eye mode never touches the status
extern const SignallingRow kWithApplySignalling;     // everything with the apply flag; a refusal alone reports

const SignallingRow* SignallingOf(ModelId model);

// The bit of the eye-mode capability word that allows `mode`, by its residue for a mode outside
// 0-3.
int EyeModeOptionBit(int32_t mode);
// Whether a model's family takes the eye mode at all (before any capability test).
bool EyeModeKnown(const ModelView& m, int32_t mode);
// Pure: the taps-mode bits of `mode` on the model (field 0 for a model without a row).
TapsBits TapsModeBits(ModelId model, int32_t mode);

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
