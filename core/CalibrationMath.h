#ifndef ZT_CORE_CALIBRATIONMATH_H
#define ZT_CORE_CALIBRATIONMATH_H

// The arithmetic of the transmitter amplitude calibration, shared by the generic instrument and
// the models: the calibration cubic, the level table that stands in for a missing calibration,
// and the amplitude a taps record produces. Pure functions: the caller hands in the cached tables.

#include "core/ConfigurationSettings.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The values of a calibration table the calculations read; a longer table keeps them first.
constexpr int kCalibrationTableValues = 6; // cubic coefficients (x^3 first), amplitude minimum, maximum
constexpr int kOptimalSettingValues = 6;   // pre-emphasis, main tap, post-emphasis, inner, outer, scaling
constexpr int32_t kSettingNotStored = -1;

// The polynomial of `degree` with its highest coefficient first, evaluated term by term from
// the highest, each power by repeated multiplication: ((a*x)*x)*x + (b*x)*x + c*x + d for a cubic.
double Polynomial(const double* coefficients, int degree, double x);
// The calibration cubic, as every caller evaluates it.
double CalibrationCubic(const double* coefficients, double x);

// Output amplitude of a scaling level without calibration: the first column serves the model's
// low calibration mode, the second any other mode; a level outside the table gives 0.
int32_t LevelTableAmplitude(int32_t scalingLevel, bool lowMode);

// Truncation toward zero, only for values an int32 can hold: NaN, infinities and values outside
// give false and leave `result` alone.
bool TruncateToInt32(double value, int32_t& result);

bool AllNumbers(const double* values, int count);
// Every optimal setting reads "not stored".
bool NoSettingsStored(const int32_t* settings);

// One channel's calibration table and optimal settings of one mode, as cached; `usable` when the
// tables were loaded and their checksum matched.
struct CalibrationTables {
    const double* table = nullptr;
    const int32_t* settings = nullptr;
    bool usable = false;
};

// How the main tap of the taps record for an amplitude follows from the calibration.
enum class MainTapRule : int32_t {
    SearchedTap,   // the tap the search finds; stored emphasis scales by it over the stored main tap
    StoredFactors, // the search's position over its range scales the stored main tap and emphasis
    Fixed,         // none: the rule's record whatever the calibration holds
};

// How the amplitude of a taps record follows from the calibration.
enum class AmplitudeCurve : int32_t {
    StoredCubic,         // the channel's cubic at |main tap|
    StoredCubicWithEnds, // the same, but the stored minimum at main tap 0 and the maximum at either end
                         // of the search range
    FixedCubic,          // the rule's own cubic at |main tap|; the stored table is not read
};

// One model's conversions between an amplitude and a taps record.
struct CalibrationRule {
    // The record without a usable calibration; its scaling level follows the amplitude.
    int32_t mainTap;
    int32_t postEmphasis;
    int32_t preEmphasis;
    int32_t innerLevel;
    int32_t outerLevel;
    MainTapRule mainTapRule;
    int32_t searchRange;  // the main-tap search runs over 0 to this
    bool storedEmphasis;  // false: the emphasis stays at its default
    AmplitudeCurve curve;
    double amplitudeCubic[4]; // FixedCubic
    bool scalingFromCubic;    // the scaling level is the truncated `scalingCubic` of the amplitude
    double scalingCubic[4];
    bool pendingTaps;         // the record carries the channel's pending 21 taps
};

// Family one's conversions, also the generic instrument's.
constexpr CalibrationRule kFamilyOneCalibration{859,  -82,  -59, 1000, 2000, MainTapRule::SearchedTap,
                                                1000, true, AmplitudeCurve::StoredCubic, {},   false,
                                                {},   false};

// The amplitude the taps record produces in calibration mode `mode` of a model whose low mode is
// `lowMode`. Without usable tables, and whenever the result would not fit an int32, the level
// table answers.
int32_t AmplitudeFromCalibration(const AdvancedAmplitude& taps, const CalibrationTables& tables, int32_t mode,
                                 int32_t lowMode, const CalibrationRule& rule = kFamilyOneCalibration);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
