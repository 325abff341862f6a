#ifndef ZT_CORE_CALIBRATIONMATH_H
#define ZT_CORE_CALIBRATIONMATH_H

// The arithmetic of the transmitter amplitude calibration, shared by the generic instrument and
// the models: the calibration cubic, the level table that stands in for a missing calibration,
// and the amplitude a taps record produces. Pure functions: the caller hands in the cached tables.

#include "core/ConfigurationSettings.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

constexpr int kCalibrationTableValues = 6; // cubic coefficients (x^3 first), amplitude minimum, maximum
constexpr int kOptimalSettingValues = 6;   // pre-emphasis, main tap, post-emphasis, inner, outer, scaling
constexpr int32_t kSettingNotStored = -1;

// ((a*x)*x)*x + (b*x)*x + c*x + d, in this order, as every caller evaluates the cubic.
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

// The amplitude the taps record produces in calibration mode `mode` of a model whose low mode is
// `lowMode`. Without usable tables, and whenever the result would not fit an int32, the level
// table answers.
int32_t AmplitudeFromCalibration(const AdvancedAmplitude& taps, const CalibrationTables& tables, int32_t mode,
                                 int32_t lowMode);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
