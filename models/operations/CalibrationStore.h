#ifndef ZT_MODELS_OPERATIONS_CALIBRATIONSTORE_H
#define ZT_MODELS_OPERATIONS_CALIBRATIONSTORE_H

// The calibration store every model keeps in instrument memory: per channel and calibration mode
// a table of doubles and six optimal-setting words, and one checksum over all tables of the
// model's channels in its two modes; beside it on the newer models, per channel, the SJ tables,
// the noise values and the calibration frequencies, and on channel 0 the band table. Reading the
// store into the object's caches, saving and loading single tables, the side tables, and the
// codec of one stored record.

#include "core/CalibrationMath.h"
#include "models/ModelView.h"
#include "link/RegisterMap.h"
#include "models/OperationGroups.h"

#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// How a model's checksum vouches for its tables.
enum class ChecksumRule : int32_t {
    Equal,   // the byte sum equals the stored checksum
    AtLeast, // the byte sum is at least the stored checksum (unsigned)
};

// Where the per-channel calibration frequency list is read.
enum class FrequencyListSource : int32_t {
    OwnChannel,  // the channel asked for
    ChannelZero, // channel 0 whatever the channel: one list serves the whole instrument
};

// What a model's store holds and how it is read.
struct StoreRow {
    int32_t tableValues;        // doubles per calibration table
    int32_t channelsPerRequest; // channels read by one table request; 0: all in one
    int32_t pauseAfterChannelMs; // after queuing each channel's reads
    ChecksumRule checksum;
    // The SJ tables, noise values, calibration frequencies and band table, the model's own or none.
    const SideTableOperations* sideTables;
    // The noise and SJ calibration cached for the millivolt and picosecond setters (channel 0's SJ
    // tables and frequency list for the whole instrument), or none.
    const PhysicalUnitOperations* physicalUnits = &kGenericPhysicalUnits;
    FrequencyListSource frequencyList = FrequencyListSource::OwnChannel;
};
// The variants a model's row names.
extern const StoreRow kPlainStore;                   // the store alone
extern const StoreRow kStoreWithSideTables;          // the store and the side tables
extern const StoreRow kAtLeastChecksumStore;         // the store alone, its checksum a lower bound
extern const StoreRow kPacedStoreWithSideTables;     // eight channels a request, paced
extern const StoreRow kNineValueStoreWithSideTables; // nine doubles a table
extern const StoreRow kPhysicalStoreSharedList;      // the physical-unit calibration; channel 0's frequency list
extern const StoreRow kPhysicalStoreWithoutList;     // the physical-unit calibration; no per-channel list
const StoreRow& StoreRowOf(ModelId model);

constexpr int kStoredSettingsBytes = 2 * Reg::kOptimalSettingsPerMode;
static_assert(Reg::kOptimalSettingsPerMode == kOptimalSettingValues, "the stored record is what the calculations read");
// One channel's stored record of one mode: eight bytes per table value, then the settings.
constexpr int StoredRecordBytes(int tableValues) { return 8 * tableValues + kStoredSettingsBytes; }

// Decodes one stored record of `tableValues` doubles into the table and six sign-extended settings;
// returns the sum of its bytes, each taken unsigned, for the checksum.
uint64_t DecodeStoredRecord(const unsigned char* bytes, int tableValues, double* table, int32_t* settings);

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

// The side tables. The SJ and noise loads answer a loaded store from what the last instrument
// read of that channel (and table) gave, and read the instrument when it has given nothing yet.
bool LoadSJCalibrationValuesBody(const ModelView& m, int channel, std::vector<double>& values, bool secondTable,
                                 bool fromInstrument);
bool LoadNoiseCalibrationValuesBody(const ModelView& m, int channel, std::vector<double>& values,
                                    bool fromInstrument);
bool LoadFrequenciesOfCalibrationBody(const ModelView& m, int channel, std::vector<unsigned short>& frequencies);
// The instrument-wide calibration frequency list: channel 0's.
bool LoadFrequencyListBody(const ModelView& m, std::vector<unsigned short>& frequencies);
// The band table's value at `code` (0 to 4095 spans a band's pair) for a frequency and line rate;
// true without writing for a frequency outside every band.
bool GetCalibratedValueBody(const ModelView& m, int frequency, double lineRate, int code, double* value);

// The noise calibration (each channel's minimum and maximum in mV) and the SJ calibration (channel
// 0's FM and PM tables and the frequency list) into the object's caches. Loaded once unless
// forced; a value that is not a number stops the load with the calibration loaded but not valid.
// The status is left alone.
bool InitializeNoiseCalibrationsBody(const ModelView& m, bool force);
bool InitializeJitterCalibrationsBody(const ModelView& m, bool force);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
