#include "models/operations/CalibrationStore.h"

#include "link/BlockBuilder.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"

#include <algorithm>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int kChecksumBytes = 8;

bool ValidMode(int mode) { return mode >= 0 && mode < kCalibrationModes; }

// Channel and mode index the caches and the register map; a save longer than a table would run
// into the next mode's registers. Refused with 4 before anything is touched.
bool GuardTable(const ModelView& m, int channel, int mode, size_t values, size_t tableSize) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (!ValidMode(mode) || values > tableSize) {
        m.errorStatus = kStatusOutOfRange;
        return false;
    }
    return true;
}

} // namespace

uint64_t DecodeStoredRecord(const unsigned char* bytes, double* table, int32_t* settings) {
    for (int i = 0; i < kCalibrationTableValues; ++i) {
        table[i] = DoubleFromBytes(bytes + 8 * i);
    }
    for (int i = 0; i < kOptimalSettingValues; ++i) {
        settings[i] = WordToSigned(ReadU16BE(bytes + kStoredTableBytes + 2 * i));
    }
    uint64_t sum = 0;
    for (int i = 0; i < kStoredRecordBytes; ++i) {
        sum += bytes[i];
    }
    return sum;
}

IBERT_CALIBRATION_MODES CalibrationModeInForce(const ModelView& m) {
    const bool high = m.rateThreshold <= m.active.lineRate;
    return static_cast<IBERT_CALIBRATION_MODES>(high ? m.traits.highCalibrationMode : m.traits.lowCalibrationMode);
}

CalibrationTables CachedTables(const ModelView& m, int channel, int mode) {
    if (channel < 0 || channel >= kMaxChannels || !ValidMode(mode)) {
        return {};
    }
    return {m.calibrationCoefficients[channel][mode], m.optimalSettings[channel][mode],
            m.calibrationLoaded && m.calibrationValid};
}

bool InitializeCalibrationsBody(const ModelView& m, bool force) {
    m.Report(kStatusFailed);
    if (!force && m.calibrationLoaded) {
        return true;
    }
    const int channels = std::max(0, std::min<int>(m.channels, kMaxChannels));
    const int modes[2] = {m.traits.lowCalibrationMode, m.traits.highCalibrationMode};
    // All tables of all channels in one request, in channel order and low mode first.
    ConfigBlock tables(m.connection);
    unsigned char reply[BlockBuilder::kReplySize] = {};
    int received = 0;
    bool read = true;
    for (int c = 0; c < channels && read; ++c) {
        for (int t : modes) {
            read = read && tables.AddReadBlock(Reg::CalibrationEntry(t, 0), kStoredTableBytes, c) &&
                   tables.AddReadBlock(Reg::OptimalSetting(t, 0), kStoredSettingsBytes, c);
        }
    }
    if (!read || !tables.GetResponse(reply, received)) {
        m.calibrationLoaded = false;
        m.calibrationValid = false;
        return false;
    }
    m.calibrationLoaded = true;

    CommonBlock checksumBlock(m.connection);
    unsigned char checksumBytes[kChecksumBytes] = {};
    int checksumLength = 0;
    const bool checksumRead = checksumBlock.AddReadBlock(Reg::kCalibrationChecksum, kChecksumBytes, 0) &&
                              checksumBlock.GetResponse(checksumBytes, checksumLength);
    uint64_t stored = 0;
    for (unsigned char byte : checksumBytes) {
        stored = (stored << 8) | byte;
    }

    // The tables just received replace the caches even when the checksum cannot be read: what
    // the loads serve as loaded must be what the instrument holds now, only not vouched for.
    uint64_t sum = 0;
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < 2; ++k) {
            const unsigned char* record = reply + (2 * c + k) * kStoredRecordBytes;
            sum += DecodeStoredRecord(record, m.calibrationCoefficients[c][modes[k]], m.optimalSettings[c][modes[k]]);
        }
    }
    m.calibrationValid = checksumRead && sum == stored;
    return true;
}

bool SaveCalibrationValuesBody(const ModelView& m, int channel, int mode, const std::vector<double>& values) {
    m.Report(kStatusFailed);
    if (!GuardTable(m, channel, mode, values.size(), kCalibrationTableValues)) {
        return false;
    }
    ConfigBlock block(m.connection);
    for (size_t i = 0; i < values.size(); ++i) {
        Words4 words = DoubleToWords(values[i]);
        if (!block.AddWriteBlock(Reg::CalibrationEntry(mode, static_cast<int>(i)), words.data(), 4, channel)) {
            return false;
        }
    }
    return block.Send();
}

bool SaveOptimalSettingsBody(const ModelView& m, int channel, int mode, const std::vector<int>& values) {
    m.Report(kStatusFailed);
    if (!GuardTable(m, channel, mode, values.size(), kOptimalSettingValues)) {
        return false;
    }
    ConfigBlock block(m.connection);
    for (size_t i = 0; i < values.size(); ++i) {
        unsigned short word = SignedToWord(values[i]);
        if (!block.AddWriteBlock(Reg::OptimalSetting(mode, static_cast<int>(i)), &word, 1, channel)) {
            return false;
        }
    }
    return block.Send();
}

bool LoadCalibrationValuesBody(const ModelView& m, int channel, int mode, std::vector<double>& values,
                               bool fromInstrument) {
    m.Report(kStatusFailed);
    if (!GuardTable(m, channel, mode, 0, kCalibrationTableValues)) {
        return false;
    }
    if (!fromInstrument && m.calibrationLoaded) {
        const double* cached = m.calibrationCoefficients[channel][mode];
        values.assign(cached, cached + kCalibrationTableValues);
        return true;
    }
    ConfigBlock block(m.connection);
    unsigned char reply[kStoredTableBytes] = {};
    int received = 0;
    for (int i = 0; i < kCalibrationTableValues; ++i) {
        if (!block.AddReadBlock(Reg::CalibrationEntry(mode, i), 8, channel)) {
            return false;
        }
    }
    if (!block.GetResponse(reply, received)) {
        return false;
    }
    values.clear();
    for (int i = 0; i < kCalibrationTableValues; ++i) {
        values.push_back(DoubleFromBytes(reply + 8 * i));
    }
    return true;
}

bool LoadOptimalSettingsBody(const ModelView& m, int channel, int mode, std::vector<int>& values, bool fromInstrument) {
    m.Report(kStatusFailed);
    if (!GuardTable(m, channel, mode, 0, kOptimalSettingValues)) {
        return false;
    }
    if (!fromInstrument && m.calibrationLoaded) {
        const int32_t* cached = m.optimalSettings[channel][mode];
        values.assign(cached, cached + kOptimalSettingValues);
        return true;
    }
    ConfigBlock block(m.connection);
    unsigned char reply[kStoredSettingsBytes] = {};
    int received = 0;
    for (int i = 0; i < kOptimalSettingValues; ++i) {
        if (!block.AddReadBlock(Reg::OptimalSetting(mode, i), 2, channel)) {
            return false;
        }
    }
    if (!block.GetResponse(reply, received)) {
        return false;
    }
    values.clear();
    for (int i = 0; i < kOptimalSettingValues; ++i) {
        values.push_back(WordToSigned(ReadU16BE(reply + 2 * i)));
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
