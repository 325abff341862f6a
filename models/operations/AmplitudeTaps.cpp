#include "models/operations/AmplitudeTaps.h"

#include "link/ConfigBlock.h"
#include "link/ConfigurationSetting.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/CalibrationStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Which limit a value is checked against.
enum class Limit { Tap, InnerLevel, OuterLevel, ScalingList };

struct TapFieldRow {
    TapField field;
    int32_t AdvancedAmplitude::*member;
    CONFIG_ADDR registerNumber;
    Limit limit;
};
const TapFieldRow kTapFields[] = {
    {TapField::MainTap, &AdvancedAmplitude::mainTap, CONFIG_MAIN_TAP, Limit::Tap},
    {TapField::PostEmphasis, &AdvancedAmplitude::postEmphasis, CONFIG_POST_EMPHASIS, Limit::Tap},
    {TapField::PreEmphasis, &AdvancedAmplitude::preEmphasis, CONFIG_PRE_EMPHASIS, Limit::Tap},
    {TapField::InnerLevel, &AdvancedAmplitude::innerLevel, CONFIG_INNER_EYE_LEVEL, Limit::InnerLevel},
    {TapField::OuterLevel, &AdvancedAmplitude::outterLevel, CONFIG_OUTER_EYE_LEVEL, Limit::OuterLevel},
    {TapField::ScalingLevel, &AdvancedAmplitude::scalingLevel, CONFIG_SCALING_LEVEL, Limit::ScalingList},
};

constexpr int kSevenTaps = 7;

// Taps without a usable calibration.
constexpr int32_t kDefaultMainTap = 859;
constexpr int32_t kDefaultPostEmphasis = -82;
constexpr int32_t kDefaultPreEmphasis = -59;
constexpr int32_t kDefaultInnerLevel = 1000;
constexpr int32_t kDefaultOuterLevel = 2000;
// Stored settings below these floors are not used.
constexpr int32_t kInnerLevelFloor = 500;
constexpr int32_t kOuterLevelFloor = 1000;
constexpr int32_t kScalingFloor = 60;
// The main-tap search over 0..1000.
constexpr double kSearchRange = 1000.0;
constexpr int kSearchIterations = 10;
constexpr double kSearchTolerance = 5.0;

// Upper amplitude of each scaling band, from the lowest level up; above the last: 120.
struct ScalingBand {
    int32_t upTo;
    int32_t level;
};
constexpr ScalingBand kScalingBands[] = {{322, 60}, {377, 70}, {426, 80}, {473, 90}, {522, 100}, {573, 110}};
constexpr int32_t kTopScalingLevel = 120;

bool WithinLimit(const ModelView& m, Limit limit, int32_t value) {
    switch (limit) {
    case Limit::Tap:
        return value >= m.tapMinimum && value <= m.tapMaximum;
    case Limit::InnerLevel:
        return value >= m.innerLevelMinimum && value <= m.innerLevelMaximum;
    case Limit::OuterLevel:
        return value >= m.outerLevelMinimum && value <= m.outerLevelMaximum;
    case Limit::ScalingList:
        return std::find(m.scalingLevels.begin(), m.scalingLevels.end(), value) != m.scalingLevels.end();
    }
    return false;
}

const TapFieldRow& Row(TapField field) { return kTapFields[static_cast<int32_t>(field)]; }

// The checks of the four-argument taps setter, in order, by the active modes.
bool RecordWithinLimits(const ModelView& m, const AdvancedAmplitude& r) {
    if (m.active.tapsMode == _3TAPS) {
        for (int32_t value : {r.mainTap, r.postEmphasis, r.preEmphasis}) {
            if (!WithinLimit(m, Limit::Tap, value)) {
                return false;
            }
        }
    } else if (m.active.tapsMode == _7TAPS) {
        for (int i = 0; i < kSevenTaps; ++i) {
            if (!WithinLimit(m, Limit::Tap, r.taps[i])) {
                return false;
            }
        }
    }
    if (m.active.eyeMode == PAM4 &&
        (!WithinLimit(m, Limit::InnerLevel, r.innerLevel) || !WithinLimit(m, Limit::OuterLevel, r.outterLevel))) {
        return false;
    }
    return WithinLimit(m, Limit::ScalingList, r.scalingLevel);
}

bool QueueWord(ConfigBlock& block, int registerNumber, int32_t value, int channel) {
    unsigned short word = SignedToWord(value);
    return block.AddWriteBlock(registerNumber, &word, 1, channel);
}

} // namespace

bool SetTapFieldBody(const ModelView& m, TapField field, int channel, int value) {
    m.Report(kStatusFailed);
    const TapFieldRow& row = Row(field);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (!WithinLimit(m, row.limit, value)) {
        m.errorStatus = kStatusOutOfRange;
        return false;
    }
    m.pending.advancedAmplitude[channel].*row.member = value;
    unsigned short word = SignedToWord(value);
    if (!ConfigurationSetting(m.connection).SetConfiguration(row.registerNumber, channel, &word, 1)) {
        return false;
    }
    m.active.advancedAmplitude[channel].*row.member = m.pending.advancedAmplitude[channel].*row.member;
    return true;
}

bool QueueTapsRegisters(ConfigBlock& block, int channel, const AdvancedAmplitude& r, IBERT_TAPSMODE tapsMode,
                        IBERT_EYEMODE_POPLAR eyeMode, ThreeTapWrites threeTaps) {
    bool queued = true;
    if (tapsMode == _3TAPS && threeTaps == ThreeTapWrites::OneBlock) {
        queued = block.AddWriteWords(Reg::kPreEmphasis,
                                     {SignedToWord(r.preEmphasis), SignedToWord(r.postEmphasis), SignedToWord(r.mainTap)},
                                     channel);
    } else if (tapsMode == _3TAPS) {
        queued = QueueWord(block, Reg::kPreEmphasis, r.preEmphasis, channel) &&
                 QueueWord(block, Reg::kPostEmphasis, r.postEmphasis, channel) &&
                 QueueWord(block, Reg::kMainTap, r.mainTap, channel);
    } else if (tapsMode == _7TAPS) {
        unsigned short words[kSevenTaps];
        for (int i = 0; i < kSevenTaps; ++i) {
            words[i] = SignedToWord(r.taps[i]);
        }
        queued = block.AddWriteBlock(Reg::kSevenTaps, words, kSevenTaps, channel);
    }
    if (eyeMode == PAM4) {
        queued = queued && QueueWord(block, Reg::kInnerEyeLevel, r.innerLevel, channel) &&
                 QueueWord(block, Reg::kOuterEyeLevel, r.outterLevel, channel);
    }
    return queued && QueueWord(block, Reg::kScalingLevel, r.scalingLevel, channel);
}

bool WriteTapsRecord(const ModelView& m, int channel, const AdvancedAmplitude& r) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    AdvancedAmplitude& pending = m.pending.advancedAmplitude[channel];
    const IBERT_TAPSMODE tapsMode = m.active.tapsMode;
    if (tapsMode == _3TAPS) {
        pending.mainTap = r.mainTap;
        pending.postEmphasis = r.postEmphasis;
        pending.preEmphasis = r.preEmphasis;
    } else if (tapsMode == _7TAPS) {
        std::copy(r.taps, r.taps + kSevenTaps, pending.taps);
    }
    if (m.active.eyeMode == PAM4) {
        pending.innerLevel = r.innerLevel;
        pending.outterLevel = r.outterLevel;
    }
    pending.scalingLevel = r.scalingLevel;
    ConfigBlock block(m.connection);
    const bool queued = QueueTapsRegisters(block, channel, r, tapsMode, m.active.eyeMode);
    if (!queued || !block.Send()) {
        return false;
    }
    AdvancedAmplitude& active = m.active.advancedAmplitude[channel];
    if (tapsMode == _3TAPS) {
        active.mainTap = pending.mainTap;
        active.postEmphasis = pending.postEmphasis;
        active.preEmphasis = pending.preEmphasis;
    } else if (tapsMode == _7TAPS) {
        std::copy(pending.taps, pending.taps + kSevenTaps, active.taps);
    }
    // The levels follow the pending copy in every eye mode, written or not.
    active.innerLevel = pending.innerLevel;
    active.outterLevel = pending.outterLevel;
    active.scalingLevel = pending.scalingLevel;
    return true;
}

bool SetAdvancedAmplitudeBody(const ModelView& m, int channel, const AdvancedAmplitude& record, int& amplitude,
                              bool) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (!RecordWithinLimits(m, record)) {
        m.errorStatus = kStatusOutOfRange;
        return false;
    }
    if (!WriteTapsRecord(m, channel, record)) {
        return false;
    }
    // The taps no longer come from a calibrated amplitude.
    m.active.amplitudeRange[channel].calibrationMode = -1;
    if (m.active.tapsMode != _3TAPS) {
        return true;
    }
    const IBERT_CALIBRATION_MODES mode = CalibrationModeInForce(m);
    if (!m.self.InitializeCalibrations(false)) {
        return true;
    }
    amplitude = m.self.CalculateAmplitude(record, channel, mode);
    SaveApproximateAmplitudeBody(m, channel, amplitude);
    return true;
}

bool SetAmplitudeBody(const ModelView& m, int channel, int amplitude, bool) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (m.active.tapsMode != _3TAPS) {
        m.Report(kStatusNotSupported);
        return false;
    }
    if (!m.self.InitializeCalibrations(false)) {
        return false;
    }
    const IBERT_CALIBRATION_MODES mode = CalibrationModeInForce(m);
    if (!m.calibrationValid) {
        m.Report(kStatusInvalidCalibration);
        return false;
    }
    const double minimum = m.calibrationCoefficients[channel][mode][4];
    const double maximum = m.calibrationCoefficients[channel][mode][5];
    if (std::isnan(minimum) || std::isnan(maximum) || !(maximum > minimum)) {
        m.Report(kStatusInvalidCalibration);
        return false;
    }
    const double requested = amplitude;
    if (requested < minimum || requested > maximum) {
        m.errorStatus = kStatusOutOfRange;
        return false;
    }
    m.pending.amplitude[channel] = amplitude;
    // The computed taps go out unchecked: a calibration may ask for scaling level 60.
    const AdvancedAmplitude record = CalculateFFETapsBody(m, amplitude, channel, mode);
    if (!WriteTapsRecord(m, channel, record)) {
        return false;
    }
    m.active.amplitudeRange[channel].calibrationMode = mode;
    SaveApproximateAmplitudeBody(m, channel, amplitude);
    return true;
}

bool SaveApproximateAmplitudeBody(const ModelView& m, int channel, int amplitude) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    m.pending.amplitude[channel] = amplitude;
    ConfigBlock block(m.connection);
    const bool sent = QueueWord(block, Reg::kApproximateAmplitude, amplitude, channel) && block.Send();
    // The instrument's answer does not hold the amplitude back from the active copy.
    m.active.amplitude[channel] = amplitude;
    return sent;
}

AdvancedAmplitude CalculateFFETapsBody(const ModelView& m, int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    return FFETapsFromCalibration(amplitude, CachedTables(m, channel, mode));
}

int32_t CalculateAmplitudeBody(const ModelView& m, const AdvancedAmplitude& taps, int channel,
                               IBERT_CALIBRATION_MODES mode) {
    return AmplitudeFromCalibration(taps, CachedTables(m, channel, mode), mode, m.traits.lowCalibrationMode);
}

int32_t ScalingLevelForAmplitude(int32_t amplitude) {
    for (const ScalingBand& band : kScalingBands) {
        if (amplitude <= band.upTo) {
            return band.level;
        }
    }
    return kTopScalingLevel;
}

int ReturnXFromYBody(double a, double b, double c, double d, double range, int target, int iterations,
                     double tolerance) {
    const double coefficients[4] = {a, b, c, d};
    double step = range * 0.5;
    double x = step;
    for (int i = 0; i < iterations; ++i) {
        const double y = CalibrationCubic(coefficients, x);
        if (tolerance > std::fabs(target - y)) {
            break;
        }
        step *= 0.5;
        x += target > y ? step : -step;
    }
    // x stays within [0, range]; a range no int can hold saturates instead of overflowing.
    int32_t result = 0;
    if (!TruncateToInt32(x, result) && !std::isnan(x)) {
        result = x > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    }
    return result;
}

AdvancedAmplitude FFETapsFromCalibration(int32_t amplitude, const CalibrationTables& tables) {
    AdvancedAmplitude r;
    r.mainTap = kDefaultMainTap;
    r.postEmphasis = kDefaultPostEmphasis;
    r.preEmphasis = kDefaultPreEmphasis;
    r.innerLevel = kDefaultInnerLevel;
    r.outterLevel = kDefaultOuterLevel;
    r.scalingLevel = ScalingLevelForAmplitude(amplitude);
    if (!tables.usable || tables.table == nullptr || tables.settings == nullptr || NoSettingsStored(tables.settings)) {
        return r;
    }
    const double* cal = tables.table;
    const int32_t* opt = tables.settings;
    if (AllNumbers(cal, kCalibrationTableValues)) {
        r.mainTap = ReturnXFromYBody(cal[0], cal[1], cal[2], cal[3], kSearchRange, amplitude, kSearchIterations,
                                     kSearchTolerance);
    }
    // The stored emphasis scales with the main tap found; a stored -1 is a number like any other.
    const double ratio = opt[1] != 0 ? static_cast<double>(r.mainTap) / opt[1] : 1.0;
    if (opt[0] != 0) {
        r.preEmphasis = static_cast<int32_t>(std::trunc(opt[0] * ratio));
    }
    if (opt[2] != 0) {
        r.postEmphasis = static_cast<int32_t>(std::trunc(opt[2] * ratio));
    }
    if (opt[3] >= kInnerLevelFloor) {
        r.innerLevel = opt[3];
    }
    if (opt[4] >= kOuterLevelFloor) {
        r.outterLevel = opt[4];
    }
    if (opt[5] >= kScalingFloor) {
        r.scalingLevel = opt[5];
    }
    return r;
}

int InverseCubic(const double* coefficients, double target) {
    if (coefficients == nullptr) {
        return -1;
    }
    constexpr int kPasses = 5;
    constexpr int kLargestTap = 1000;
    double tolerance = 0.5;
    const double atZero = std::fabs(target - CalibrationCubic(coefficients, 0.0));
    for (int pass = 0; pass < kPasses; ++pass) {
        if (tolerance >= atZero) {
            return 0;
        }
        for (int x = 1; x <= kLargestTap; ++x) {
            if (tolerance >= std::fabs(target - CalibrationCubic(coefficients, x))) {
                return x;
            }
        }
        tolerance *= 2;
    }
    return -1;
}

} // namespace BertAcquisitionManager
} // namespace ZT
