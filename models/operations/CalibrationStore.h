#ifndef ZT_MODELS_OPERATIONS_CALIBRATIONSTORE_H
#define ZT_MODELS_OPERATIONS_CALIBRATIONSTORE_H

// The calibration store every model keeps in instrument memory: per channel and calibration mode
// a table of six doubles and six optimal-setting words, and one checksum over all tables of the
// model's channels in its two modes. Reading it into the object's caches, saving and loading
// single tables, and the codec of one stored record.

#include "core/CalibrationMath.h"
#include "models/ModelView.h"
#include "models/RegisterMap.h"

#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// One channel's stored record of one mode: 48 bytes of table, then 12 bytes of settings.
constexpr int kStoredTableBytes = 8 * Reg::kCalibrationValuesPerMode;
constexpr int kStoredSettingsBytes = 2 * Reg::kOptimalSettingsPerMode;
static_assert(Reg::kCalibrationValuesPerMode == kCalibrationTableValues &&
                  Reg::kOptimalSettingsPerMode == kOptimalSettingValues,
              "the stored record is what the calculations read");
constexpr int kStoredRecordBytes = kStoredTableBytes + kStoredSettingsBytes;

// Decodes one stored record into six doubles and six sign-extended settings; returns the sum of
// its bytes, each taken unsigned, for the checksum.
uint64_t DecodeStoredRecord(const unsigned char* bytes, double* table, int32_t* settings);

// The calibration mode in force: the model's high mode from its rate threshold up, else its low mode.
IBERT_CALIBRATION_MODES CalibrationModeInForce(const ModelView& m);

// The tables of one channel and mode as the calculations read them; unusable (and pointing at
// nothing) for a channel or mode outside the caches.
CalibrationTables CachedTables(const ModelView& m, int channel, int mode);

bool InitializeCalibrationsBody(const ModelView& m, bool force);
bool SaveCalibrationValuesBody(const ModelView& m, int channel, int mode, const std::vector<double>& values);
bool SaveOptimalSettingsBody(const ModelView& m, int channel, int mode, const std::vector<int>& values);
bool LoadCalibrationValuesBody(const ModelView& m, int channel, int mode, std::vector<double>& values,
                               bool fromInstrument);
bool LoadOptimalSettingsBody(const ModelView& m, int channel, int mode, std::vector<int>& values, bool fromInstrument);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
