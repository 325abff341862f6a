#ifndef ZT_MODELS_OPERATIONS_AMPLITUDETAPS_H
#define ZT_MODELS_OPERATIONS_AMPLITUDETAPS_H

// Transmitter taps, eye levels, scaling level and amplitude: the single-value setters, the taps
// writer, the amplitude setters, and the conversions between an amplitude and a taps record
// through the channel's calibration.

#include "core/CalibrationMath.h"
#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

class ConfigBlock;

// The six fields that have a setter and a register of their own.
enum class TapField : int32_t { MainTap, PostEmphasis, PreEmphasis, InnerLevel, OuterLevel, ScalingLevel };

// How the three taps of taps mode _3TAPS are queued.
enum class ThreeTapWrites : int32_t {
    OneEach,  // pre-emphasis, post-emphasis and main tap, one write each
    OneBlock, // one write of the three words from the pre-emphasis register on
};

// Queues the record's tap, eye-level and scaling registers of one channel as the taps and eye
// modes use them: the three taps or the seven, the levels in PAM4, the scaling level always.
bool QueueTapsRegisters(ConfigBlock& block, int channel, const AdvancedAmplitude& record, IBERT_TAPSMODE tapsMode,
                        IBERT_EYEMODE_POPLAR eyeMode, ThreeTapWrites threeTaps = ThreeTapWrites::OneEach);

bool SetTapFieldBody(const ModelView& m, TapField field, int channel, int value);
// The taps writer: sends the record's fields that the active taps and eye modes use, checking
// no value.
bool WriteTapsRecord(const ModelView& m, int channel, const AdvancedAmplitude& record);
bool SetAdvancedAmplitudeBody(const ModelView& m, int channel, const AdvancedAmplitude& record, int& amplitude,
                              bool apply);
bool SetAmplitudeBody(const ModelView& m, int channel, int amplitude, bool apply);
bool SaveApproximateAmplitudeBody(const ModelView& m, int channel, int amplitude);
AdvancedAmplitude CalculateFFETapsBody(const ModelView& m, int amplitude, int channel, IBERT_CALIBRATION_MODES mode);
int32_t CalculateAmplitudeBody(const ModelView& m, const AdvancedAmplitude& taps, int channel,
                               IBERT_CALIBRATION_MODES mode);

// ---- Pure conversions

// Scaling level for an amplitude when the calibration stores none.
int32_t ScalingLevelForAmplitude(int32_t amplitude);
// Bisection of the cubic for the main tap that gives `target`: starts at range/2, halves the
// step each time, stops within `tolerance` or after `iterations` evaluations.
int ReturnXFromYBody(double a, double b, double c, double d, double range, int target, int iterations,
                     double tolerance);
// The taps record (six leading fields) for an amplitude.
AdvancedAmplitude FFETapsFromCalibration(int32_t amplitude, const CalibrationTables& tables);
// The smallest main tap 0..1000 whose cubic value lies near `target`, widening the tolerance
// from 0.5 over five passes; -1 when none does.
int InverseCubic(const double* coefficients, double target);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
