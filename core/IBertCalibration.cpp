#include "core/IBert.h"
#include "core/CalibrationMath.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/RegisterMap.h"

#include <cmath>

// What the generic instrument computes from the calibration caches the models fill, and the
// calibration date record.

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int kCalibrationDateSize = 10;
constexpr unsigned kNoDateRecord = 0xFFFF;
// The generic instrument reads the level table's first column in mode 1.
constexpr int32_t kGenericLowMode = 1;
constexpr double kCloseAmplitudeShare = 0.95;
constexpr int32_t kLargestAmplitude = 1000;
constexpr int32_t kRangeScalingLevel = 80;

bool ValidIndexes(int channel, int mode) {
    return channel >= 0 && channel < kMaxChannels && mode >= 0 && mode < kCalibrationModes;
}

} // namespace

int32_t IBert::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    // For a channel or mode the caches do not hold, the level table answers.
    CalibrationTables tables;
    if (ValidIndexes(channel, mode)) {
        tables = {calibrationCoefficients[channel][mode], optimalSettings[channel][mode],
                  calibrationLoaded && calibrationValid};
    }
    return AmplitudeFromCalibration(taps, tables, mode, kGenericLowMode);
}

AmplitudeRange IBert::GetAmplitudeRange(IBERT_CALIBRATION_MODES mode, int channel) {
    AmplitudeRange range{0, 0, -1};
    if (channel >= 0 && channel < kMaxChannels) {
        // The model's own amplitude of the active taps: when it comes close to the active
        // amplitude without matching it, the pending range remembers the mode it was computed in.
        const int32_t active = activeConfig.amplitude[channel];
        const int32_t computed = CalculateAmplitude(activeConfig.advancedAmplitude[channel], channel, mode);
        if (computed != active && computed >= kCloseAmplitudeShare * active && active >= 0 &&
            active <= kLargestAmplitude && activeConfig.tapsMode != _7TAPS &&
            activeConfig.advancedAmplitude[channel].scalingLevel == kRangeScalingLevel) {
            pendingConfig.amplitudeRange[channel].calibrationMode = mode;
        }
    }
    if (!calibrationLoaded || !calibrationValid || !ValidIndexes(channel, mode)) {
        return range;
    }
    const double minimum = calibrationCoefficients[channel][mode][4];
    const double maximum = calibrationCoefficients[channel][mode][5];
    int32_t low = 0;
    int32_t high = 0;
    // A bound no int can hold makes the range as unusable as a missing one.
    if (!std::isnan(minimum) && !std::isnan(maximum) && maximum > minimum && TruncateToInt32(minimum, low) &&
        TruncateToInt32(maximum, high)) {
        range.minimum = low;
        range.maximum = high;
    }
    return range;
}

FFETapSet IBert::CalculateFFETaps(int) {
    FFETapSet taps;
    taps.scalingLevel = 60;
    return taps;
}

bool IBert::LoadCalibrationDate() {
    CommonBlock block(connection);
    unsigned char record[kCalibrationDateSize];
    int length = 0;
    if (!block.AddReadBlock(Reg::kCalibrationDate, kCalibrationDateSize, 0) || !block.GetResponse(record, length)) {
        return false; // nothing to decode: date and version stay as they were
    }
    const unsigned version = record[8] | (record[9] << 8);
    if (version == kNoDateRecord) {
        calibrationVersion = 0;
        return true;
    }
    calibrationVersion = static_cast<int32_t>(version);
    if (version > 1) {
        std::tm date{};
        date.tm_sec = record[6];
        date.tm_min = record[5];
        date.tm_hour = record[4];
        date.tm_mday = record[3];
        date.tm_mon = record[2] - 1;
        date.tm_year = ReadU16BE(record) - 1900;
        date.tm_isdst = record[7];
        calibrationDate = date;
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
