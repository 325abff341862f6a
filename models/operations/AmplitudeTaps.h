#ifndef ZT_MODELS_OPERATIONS_AMPLITUDETAPS_H
#define ZT_MODELS_OPERATIONS_AMPLITUDETAPS_H

// Transmitter taps, eye levels, scaling level and amplitude: the single-value setters, the taps
// writer, the amplitude setters, and the conversions between an amplitude and a taps record
// through the channel's calibration.

#include "core/CalibrationMath.h"
#include "core/TapWindow.h"
#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

class ConfigBlock;

// The six fields that have a setter and a register of their own.
enum class TapField : int32_t { MainTap, PostEmphasis, PreEmphasis, InnerLevel, OuterLevel, ScalingLevel };

// ---- The tap registers of a taps mode

// A run of consecutive `taps` entries in consecutive per-channel registers.
struct TapRun {
    int registerNumber;
    int firstTap;
    int count; // 0: no run
};

// What one taps mode of a model writes: the three 3-tap fields (pre-emphasis 0x200,
// post-emphasis 0x201, main tap 0x202), or up to two runs of `taps`.
struct TapsLayout {
    IBERT_TAPSMODE tapsMode;
    bool threeTaps;
    TapRun runs[2];
};

// The layout of a taps mode on a model; null for a mode that writes no tap there.
const TapsLayout* TapsLayoutOf(ModelId model, IBERT_TAPSMODE tapsMode);

// How the tap writes of a layout are framed in the request.
struct TapsFraming {
    bool wordByWord = false;     // one write per register; otherwise one write per run
    bool threeTapsAsRun = false; // the three 3-tap fields as one write of three words at 0x200
    bool centralTaps = true;     // false: the three 3-tap fields and taps 2 to 4 are left out
};

// Queues the record's tap registers of `layout` (none when null), the eye levels in PAM4 and
// the scaling level, for one channel.
bool QueueTapsRegisters(ConfigBlock& block, int channel, const AdvancedAmplitude& record, const TapsLayout* layout,
                        IBERT_EYEMODE_POPLAR eyeMode, const TapsFraming& framing = {});

// Copies the tap fields `layout` uses from `from` into `to` (without the central ones when
// `centralTaps` is false); levels and scaling level are the caller's.
void CopyLayoutTaps(AdvancedAmplitude& to, const AdvancedAmplitude& from, const TapsLayout* layout,
                    bool centralTaps = true);

// ---- What a model does its own way

// The tap layouts of the taps modes a model writes.
struct TapsTable {
    const TapsLayout* layouts;
    size_t count;
};

// The taps, amplitude and optimisation rules of one model.
struct TapsRow {
    // The taps writer goes register by register and, without its flag, leaves the three 3-tap
    // fields and taps 2 to 4 alone; otherwise it writes every tap of the mode, run by run.
    bool flagSelectsTaps;
    bool adoptsPendingTapsMode; // the writer first makes the pending taps mode the active one
    bool testsLimits;           // the setters refuse values outside the object's limits (4)
    IBERT_TAPSMODE calibratedTapsMode; // the taps mode the amplitude setters calibrate in
    double fixedSwitchRate;     // 0: the rate threshold switches the calibration mode; else this rate
    bool checksAmplitudeRange;  // SetAmplitude refuses an amplitude outside the stored range
    const CalibrationRule* rule;
    TapWindowPlan optimisation;
    TapsTable layouts;
};
// The variants a model's row names.
extern const TapsRow kFamilyOneTaps;
extern const TapsRow kFamilyTwoTaps;           // no limit tests
extern const TapsRow kCappedWindowTaps;        // the same; optimisation windows of 7 capped at 450
extern const TapsRow kFlagSelectedTaps;        // the flag selects the taps written
extern const TapsRow kScaledStoredTaps;        // the same; the search scales the stored main tap and emphasis
extern const TapsRow kStoredEndsTaps;          // the same without emphasis; 10 and 6 taps too
extern const TapsRow kFixedPolynomialTaps;     // fixed polynomials; 11 and 21 taps; switches at 60 Gb/s
extern const TapsRow kFamilyThreeTaps;         // the flag selects the taps; limits tested
extern const TapsRow kLimitedCappedWindowTaps; // limits tested; optimisation windows of 7 capped at 450
const TapsRow& TapsRowOf(ModelId model);

// The calibration mode the amplitude setters use: the model's high mode from its switch rate up
// (the rate threshold, or a fixed rate of its own), else its low mode.
IBERT_CALIBRATION_MODES AmplitudeCalibrationMode(const ModelView& m);

bool SetTapFieldBody(const ModelView& m, TapField field, int channel, int value);
// The taps writer: sends the record's fields that the active taps and eye modes use, checking
// no value; `apply` selects the taps on the models whose flag does.
bool WriteTapsRecord(const ModelView& m, int channel, const AdvancedAmplitude& record, bool apply);
bool SetAdvancedAmplitudeBody(const ModelView& m, int channel, const AdvancedAmplitude& record, int& amplitude,
                              bool apply);
bool SetAmplitudeBody(const ModelView& m, int channel, int amplitude, bool apply);
bool SaveApproximateAmplitudeBody(const ModelView& m, int channel, int amplitude);
AdvancedAmplitude CalculateFFETapsBody(const ModelView& m, int amplitude, int channel, IBERT_CALIBRATION_MODES mode);
int32_t CalculateAmplitudeBody(const ModelView& m, const AdvancedAmplitude& taps, int channel,
                               IBERT_CALIBRATION_MODES mode);
// The model's window search over a host's array of 16 taps: a search over more entries runs on a
// copy (the host's 16, then zeros) and hands back the first 16. Never reads or writes beyond them.
bool SetTXOptimizationBody(const ModelView& m, short* taps);

// ---- Pure conversions

// Scaling level for an amplitude when the calibration stores none.
int32_t ScalingLevelForAmplitude(int32_t amplitude);
// Bisection of the cubic for the main tap that gives `target`: starts at range/2, halves the
// step each time, stops within `tolerance` or after `iterations` evaluations.
int ReturnXFromYBody(double a, double b, double c, double d, double range, int target, int iterations,
                     double tolerance);
// The same over a polynomial of any degree, its highest coefficient first.
int ReturnXFromYBody(const double* coefficients, int degree, double range, int target, int iterations,
                     double tolerance);
// The taps record (six leading fields) for an amplitude by the model's rule.
AdvancedAmplitude FFETapsFromCalibration(int32_t amplitude, const CalibrationTables& tables,
                                         const CalibrationRule& rule = kFamilyOneCalibration);
// The smallest main tap 0..1000 whose cubic value lies near `target`, widening the tolerance
// from 0.5 over five passes; -1 when none does.
int InverseCubic(const double* coefficients, double target);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
