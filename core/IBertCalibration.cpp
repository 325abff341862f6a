#include "core/IBert.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"

#include <cmath>

// What the generic instrument computes from the calibration caches the models fill, and the
// calibration date record.

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int kCalibrationDateAddress = 0xD0;
constexpr int kCalibrationDateSize = 10;
constexpr unsigned kNoDateRecord = 0xFFFF;

// Output amplitude of a scaling level when no calibration applies.
struct LevelAmplitude {
    int level;
    int modeOne;
    int otherModes;
};
constexpr LevelAmplitude kLevelTable[] = {
    {60, 322, 224}, {70, 377, 260}, {80, 427, 292}, {90, 474, 323},
    {100, 523, 354}, {110, 573, 386}, {120, 621, 419},
};

int LevelTableAmplitude(int scalingLevel, int mode) {
    for (const auto& row : kLevelTable) {
        if (row.level == scalingLevel) {
            return mode == 1 ? row.modeOne : row.otherModes;
        }
    }
    return 0;
}

bool ValidIndexes(int channel, int mode) {
    return channel >= 0 && channel < kMaxChannels && mode >= 0 && mode < kCalibrationModes;
}

} // namespace

int32_t IBert::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    const int scaling = taps.scalingLevel;
    const int table = LevelTableAmplitude(scaling, mode);
    // Without a valid calibration, or for a channel or mode the caches do not hold, the level
    // table answers.
    if (!calibrationLoaded || !calibrationValid || !ValidIndexes(channel, mode)) {
        return table;
    }
    const double* entry = calibrationCoefficients[channel][mode];
    const int32_t* settings = optimalSettings[channel][mode];
    bool allNumbers = true;
    for (int i = 0; i < 6; ++i) {
        allNumbers = allNumbers && !std::isnan(entry[i]);
    }
    double amplitude = table;
    if (allNumbers && settings[1] != 0) {
        const double x = std::fabs(static_cast<double>(taps.mainTap));
        amplitude = entry[0] * x * x * x + entry[1] * x * x + entry[2] * x + entry[3];
    }
    bool noSettings = true;
    for (int i = 0; i < 6; ++i) {
        noSettings = noSettings && settings[i] == -1;
    }
    if (noSettings) {
        return static_cast<int32_t>(std::trunc(amplitude));
    }
    const int divisor = settings[5] >= 60 ? settings[5] : (mode == 0 || mode == 2 ? 70 : 80);
    return static_cast<int32_t>(std::trunc(static_cast<double>(scaling) / divisor * amplitude));
}

AmplitudeRange IBert::GetAmplitudeRange(IBERT_CALIBRATION_MODES mode, int channel) {
    AmplitudeRange range{0, 0, -1};
    if (!calibrationLoaded || !calibrationValid || !ValidIndexes(channel, mode)) {
        return range;
    }
    const double minimum = calibrationCoefficients[channel][mode][4];
    const double maximum = calibrationCoefficients[channel][mode][5];
    if (!std::isnan(minimum) && !std::isnan(maximum) && maximum > minimum) {
        range.minimum = static_cast<int32_t>(std::trunc(minimum));
        range.maximum = static_cast<int32_t>(std::trunc(maximum));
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
    if (!block.AddReadBlock(kCalibrationDateAddress, kCalibrationDateSize, 0) || !block.GetResponse(record, length)) {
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
