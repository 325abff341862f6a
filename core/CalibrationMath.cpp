/*
 * Computes a transmitter output amplitude from a taps record and the cached calibration table and
 * optimal settings. AmplitudeFromCalibration starts from the level table's value for the scaling
 * level, replaces it with a cubic in the main tap's magnitude when the rule's curve can be
 * evaluated and settings[1] is nonzero, then rescales it by scaling level over a reference level
 * when any setting is stored. The level table answers again whenever the result cannot be
 * truncated into an int32.
 */
#include "core/CalibrationMath.h"

#include <cmath>
#include <limits>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

struct LevelAmplitude {
    int32_t level;
    int32_t lowMode;
    int32_t otherModes;
};
// Rows match only on an exact level, so a scaling level between rows, such as 65, gets no
// interpolation and yields 0.
constexpr LevelAmplitude kLevelTable[] = {
    {60, 322, 224}, {70, 377, 260}, {80, 427, 292}, {90, 474, 323},
    {100, 523, 354}, {110, 573, 386}, {120, 621, 419},
};

// Scaling level the cubic refers to when the optimal settings store none.
constexpr int32_t kStoredScalingFloor = 60;
constexpr int32_t kReferenceScalingEvenModes = 70; // modes 0 and 2
constexpr int32_t kReferenceScalingOddModes = 80;  // modes 1 and 3

} // namespace

double Polynomial(const double* coefficients, int degree, double x) {
    double sum = 0.0;
    for (int i = 0; i <= degree; ++i) {
        double term = coefficients[i];
        for (int power = degree - i; power > 0; --power) {
            term *= x;
        }
        // For degree 3, x = 2 and coefficients 1, 0, 0, 5 the terms are 8, 0, 0 and 5, giving 13.
        sum = i == 0 ? term : sum + term;
    }
    return sum;
}

double CalibrationCubic(const double* c, double x) { return Polynomial(c, 3, x); }

int32_t LevelTableAmplitude(int32_t scalingLevel, bool lowMode) {
    for (const auto& row : kLevelTable) {
        if (row.level == scalingLevel) {
            return lowMode ? row.lowMode : row.otherModes;
        }
    }
    return 0;
}

bool TruncateToInt32(double value, int32_t& result) {
    if (!std::isfinite(value)) {
        return false;
    }
    const double truncated = std::trunc(value);
    if (truncated < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        truncated > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    result = static_cast<int32_t>(truncated);
    return true;
}

bool AllNumbers(const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (std::isnan(values[i])) {
            return false;
        }
    }
    return true;
}

bool NoSettingsStored(const int32_t* settings) {
    for (int i = 0; i < kOptimalSettingValues; ++i) {
        if (settings[i] != kSettingNotStored) {
            return false;
        }
    }
    return true;
}

int32_t AmplitudeFromCalibration(const AdvancedAmplitude& taps, const CalibrationTables& tables, int32_t mode,
                                 int32_t lowMode, const CalibrationRule& rule) {
    const int32_t scaling = taps.scalingLevel;
    const int32_t table = LevelTableAmplitude(scaling, mode == lowMode);
    // Without both arrays, or without a matching checksum, no stored value is read at all.
    if (!tables.usable || tables.table == nullptr || tables.settings == nullptr) {
        return table;
    }
    const int32_t* settings = tables.settings;
    const double* stored = tables.table;
    double amplitude = table;
    // A single NaN among the six stored values disables both stored curves; the fixed cubic never
    // reads them.
    const bool curveUsable = rule.curve == AmplitudeCurve::FixedCubic || AllNumbers(stored, kCalibrationTableValues);
    if (curveUsable && settings[1] != 0) {
        // |mainTap| in double: the most negative int has no int magnitude.
        const double mainTap = std::fabs(static_cast<double>(taps.mainTap));
        switch (rule.curve) {
        case AmplitudeCurve::StoredCubic:
            amplitude = CalibrationCubic(stored, mainTap);
            break;
        case AmplitudeCurve::StoredCubicWithEnds:
            // Exact comparisons: only a main tap of exactly 0 or exactly searchRange takes the
            // stored minimum or maximum, any other uses the cubic.
            amplitude = mainTap == 0.0                 ? stored[4]
                        : mainTap == rule.searchRange ? stored[5]
                                                       : CalibrationCubic(stored, mainTap);
            break;
        case AmplitudeCurve::FixedCubic:
            amplitude = CalibrationCubic(rule.amplitudeCubic, mainTap);
            break;
        }
    }
    if (!NoSettingsStored(settings)) {
        // Scaling 100 with settings[5] = 80 turns amplitude 400 into 100 / 80 * 400 = 500; a
        // stored scaling below 60 falls back to 70 for modes 0 and 2, otherwise 80.
        const int32_t reference = settings[5] >= kStoredScalingFloor
                                      ? settings[5]
                                      : (mode == 0 || mode == 2 ? kReferenceScalingEvenModes : kReferenceScalingOddModes);
        amplitude = static_cast<double>(scaling) / reference * amplitude;
    }
    int32_t result = table;
    // Truncates toward zero, so 499.9 gives 499; NaN, infinity or a value beyond int32 returns the
    // level table's amplitude instead.
    return TruncateToInt32(amplitude, result) ? result : table;
}

} // namespace BertAcquisitionManager
} // namespace ZT
