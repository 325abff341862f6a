/*
 * Reads, caches, checks and writes the per-channel calibration store: coefficient tables and
 * optimal settings for a model's low and high calibration modes, the SJ and noise side tables, the
 * calibration frequency list, and the band table behind GetCalibratedValueBody.
 * InitializeCalibrationsBody fills the IBert caches in one or more requests, marks them loaded,
 * and marks them valid by the checksum; the table and settings loads then answer from those caches
 * unless asked to read the instrument. The Save bodies write one table to the instrument registers
 * and leave the caches alone. Each model's StoreRow sets the table length, pacing, checksum rule
 * and frequency list source.
 */
#include "models/operations/CalibrationStore.h"

#include "core/Pacing.h"
#include "link/BlockBuilder.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Each checksum is 8 bytes and each stored double is 8 bytes, in two registers 4 apart.
constexpr int kChecksumBytes = 8;
constexpr int kDoubleBytes = 8;
// Only the low and high calibration modes are read into the caches.
constexpr int kModesStored = 2;

// The band table: ten frequency bands (upper bounds, from 1 up), a (low, high) pair each, in
// two halves split by the line rate.
constexpr int kBandUpperBounds[] = {40, 100, 1000, 2500, 5000, 7500, 10000, 15000, 20000, 25000};
// Frequencies below this lie outside every band.
constexpr int kLowestBandFrequency = 1;
// A line rate up to 30.0 reads the first half of the band table, a higher rate the second.
constexpr double kBandHalfSplitRate = 30.0; // up to it the first half, above it the second
// The second half starts at value 20: ten (low, high) pairs for each half.
constexpr int kBandHalfValues = 20;
// The code scale: a code of 4095 gives the band's high value.
constexpr int64_t kLargestBandCode = 4095;

bool ValidMode(int mode) { return mode >= 0 && mode < kCalibrationModes; }

// Channel and mode index the caches and the register map; a save longer than a table would run
// into the next mode's registers. Refused with 4 before anything is touched.
bool GuardTable(const ModelView& m, int channel, int mode, size_t values, size_t tableSize) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // Loads pass 0 values, so for them only the channel and the mode are checked; a save of 7
    // values into a 6-value table is refused.
    if (!ValidMode(mode) || values > tableSize) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    return true;
}

// `count` doubles at registers `first`, `first` + 4, ... of a channel, read in one request.
bool ReadDoubles(const ModelView& m, int channel, int first, int count, std::vector<double>& values) {
    ConfigBlock block(m.connection);
    for (int i = 0; i < count; ++i) {
        if (!block.AddReadBlock(first + 4 * i, kDoubleBytes, channel)) {
            return false;
        }
    }
    std::vector<unsigned char> reply(static_cast<size_t>(kDoubleBytes * count));
    int received = 0;
    if (!block.GetResponse(reply.data(), received)) {
        return false;
    }
    values.clear();
    for (int i = 0; i < count; ++i) {
        values.push_back(DoubleFromBytes(reply.data() + kDoubleBytes * i));
    }
    return true;
}

// The side tables' cached answer once the store is loaded; the first read of a channel fills it.
bool LoadCachedOrRead(const ModelView& m, std::vector<double>& cache, int channel, int first, int count,
                      std::vector<double>& values, bool fromInstrument) {
    // The cache answers only once the main store is loaded and the cache has been filled;
    // fromInstrument always reads.
    if (!fromInstrument && m.self->calibrationLoaded && !cache.empty()) {
        values = cache;
        return true;
    }
    std::vector<double> read;
    if (!ReadDoubles(m, channel, first, count, read)) {
        return false;
    }
    // Every read from the instrument refreshes the cache.
    cache = read;
    values = std::move(read);
    return true;
}

// The ten calibration frequencies of a channel in one read; the list is replaced only on success.
bool ReadFrequencyList(const ModelView& m, int channel, std::vector<unsigned short>& frequencies) {
    ConfigBlock block(m.connection);
    unsigned char reply[2 * Reg::kCalibrationFrequencyCount] = {};
    int received = 0;
    if (!block.AddReadBlock(Reg::kCalibrationFrequencies, sizeof reply, channel) ||
        !block.GetResponse(reply, received)) {
        return false;
    }
    frequencies.assign(Reg::kCalibrationFrequencyCount, 0);
    for (int i = 0; i < Reg::kCalibrationFrequencyCount; ++i) {
        // Each frequency is a big-endian 16-bit word.
        frequencies[static_cast<size_t>(i)] = ReadU16BE(reply + 2 * i);
    }
    return true;
}

// Copies `values` into `cache` (at most `room`) in order; false at the first value that is not a
// number, which is stored before it is tested.
bool CopyUntilNaN(const std::vector<double>& values, double* cache, size_t room) {
    const size_t count = std::min(values.size(), room);
    for (size_t i = 0; i < count; ++i) {
        cache[i] = values[i];
        if (std::isnan(cache[i])) {
            return false;
        }
    }
    return true;
}

// AtLeast accepts a byte sum not below the stored checksum; Equal needs the two to match exactly.
bool ChecksumHolds(ChecksumRule rule, uint64_t sum, uint64_t stored) {
    return rule == ChecksumRule::AtLeast ? sum >= stored : sum == stored;
}

} // namespace

// Fields: values per table, channels per request (0: all at once), pause after each channel,
// checksum rule, side tables.
const StoreRow kPlainStore{6, 0, 0, ChecksumRule::Equal, &kGenericSideTables};
const StoreRow kStoreWithSideTables{6, 0, 0, ChecksumRule::Equal, &kOwnSideTables};
const StoreRow kAtLeastChecksumStore{6, 0, 0, ChecksumRule::AtLeast, &kGenericSideTables};
// Sixteen channels' tables do not fit one reply: eight channels a request, paced.
const StoreRow kPacedStoreWithSideTables{6, 8, 100, ChecksumRule::Equal, &kOwnSideTables};
const StoreRow kNineValueStoreWithSideTables{9, 0, 0, ChecksumRule::Equal, &kOwnSideTables};
// The frequency list is always read from channel 0, whichever channel is asked for.
const StoreRow kPhysicalStoreSharedList{6, 0, 0, ChecksumRule::Equal, &kOwnSideTables, &kOwnPhysicalUnits,
                                        FrequencyListSource::ChannelZero};
const StoreRow kPhysicalStoreWithoutList{6, 0, 0, ChecksumRule::Equal, &kOwnSideTablesWithoutList,
                                         &kOwnPhysicalUnits};

const StoreRow& StoreRowOf(ModelId model) { return *Traits(model).store; }

// Decodes `tableValues` doubles and then kOptimalSettingValues signed big-endian words (with 6
// values the words start at byte 48), and returns the plain sum of every byte of the record.
uint64_t DecodeStoredRecord(const unsigned char* bytes, int tableValues, double* table, int32_t* settings) {
    for (int i = 0; i < tableValues; ++i) {
        table[i] = DoubleFromBytes(bytes + kDoubleBytes * i);
    }
    const unsigned char* words = bytes + kDoubleBytes * tableValues;
    for (int i = 0; i < kOptimalSettingValues; ++i) {
        settings[i] = WordToSigned(ReadU16BE(words + 2 * i));
    }
    uint64_t sum = 0;
    for (int i = 0; i < StoredRecordBytes(tableValues); ++i) {
        sum += bytes[i];
    }
    return sum;
}

// A line rate equal to the threshold already takes the high mode.
IBERT_CALIBRATION_MODES CalibrationModeInForce(const ModelView& m) {
    const bool high = m.self->rateThreshold <= m.self->activeConfig.lineRate;
    return static_cast<IBERT_CALIBRATION_MODES>(high ? m.traits.highCalibrationMode : m.traits.lowCalibrationMode);
}

CalibrationTables CachedTables(const ModelView& m, int channel, int mode) {
    // A bad channel or mode gives default tables rather than an index outside the caches.
    if (channel < 0 || channel >= kMaxChannels || !ValidMode(mode)) {
        return {};
    }
    // The last field is true only when the store is loaded and its checksum held.
    return {m.self->calibrationCoefficients[channel][mode], m.self->optimalSettings[channel][mode],
            m.self->calibrationLoaded && m.self->calibrationValid};
}

bool InitializeCalibrationsBody(const ModelView& m, bool force) {
    m.Report(kStatusFailed);
    // An already loaded store is kept unless forced.
    if (!force && m.self->calibrationLoaded) {
        return true;
    }
    const StoreRow& row = *m.traits.store;
    const int channels = std::max(0, std::min<int>(m.self->numberOfChannels, kMaxChannels));
    // With 16 channels and 8 a request, two requests: channels 0..7, then 8..15. Zero in the row
    // means one request for all channels, and at least 1 keeps the loop moving.
    const int perRequest = row.channelsPerRequest > 0 ? row.channelsPerRequest : std::max(channels, 1);
    // Each channel's slot holds its low-mode record followed by its high-mode record.
    const int modes[kModesStored] = {m.traits.lowCalibrationMode, m.traits.highCalibrationMode};
    const int recordBytes = StoredRecordBytes(row.tableValues);
    const int channelBytes = kModesStored * recordBytes;
    // Every request's reply in channel order, low mode first; parsed only once all have arrived.
    std::vector<unsigned char> store(static_cast<size_t>(channels * channelBytes));
    for (int first = 0; first < channels; first += perRequest) {
        const int last = std::min(first + perRequest, channels);
        ConfigBlock tables(m.connection);
        bool read = true;
        // Once a block is refused no more are added, and the request is not sent.
        for (int c = first; c < last && read; ++c) {
            for (int t : modes) {
                read = read && tables.AddReadBlock(Reg::CalibrationEntry(t, 0), kDoubleBytes * row.tableValues, c) &&
                       tables.AddReadBlock(Reg::OptimalSetting(t, 0), kStoredSettingsBytes, c);
            }
            // The pause runs while the request is being built, after each channel's blocks.
            if (read && row.pauseAfterChannelMs > 0) {
                PauseMilliseconds(row.pauseAfterChannelMs);
            }
        }
        unsigned char reply[BlockBuilder::kReplySize] = {};
        int received = 0;
        // Nothing has been decoded yet, so a failed request leaves the caches as they were,
        // flagged neither loaded nor valid.
        if (!read || !tables.GetResponse(reply, received)) {
            m.self->calibrationLoaded = false;
            m.self->calibrationValid = false;
            return false;
        }
        // Each request's channels land at their own offset in `store`, so the slots stay in
        // channel order.
        std::copy(reply, reply + (last - first) * channelBytes, store.begin() + first * channelBytes);
    }
    // Loaded is set before the checksum is read, so a failed checksum read still leaves the store
    // loaded.
    m.self->calibrationLoaded = true;

    CommonBlock checksumBlock(m.connection);
    unsigned char checksumBytes[kChecksumBytes] = {};
    int checksumLength = 0;
    const bool checksumRead = checksumBlock.AddReadBlock(Reg::kCalibrationChecksum, kChecksumBytes, 0) &&
                              checksumBlock.GetResponse(checksumBytes, checksumLength);
    uint64_t stored = 0;
    // The checksum is assembled big-endian, first byte highest.
    for (unsigned char byte : checksumBytes) {
        stored = (stored << 8) | byte;
    }

    // The tables just received replace the caches even when the checksum cannot be read: what
    // the loads serve as loaded must be what the instrument holds now, only not vouched for.
    uint64_t sum = 0;
    // The sum covers both records of every channel, in the same order the checksum is compared
    // against.
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < kModesStored; ++k) {
            const unsigned char* record = store.data() + c * channelBytes + k * recordBytes;
            sum += DecodeStoredRecord(record, row.tableValues, m.self->calibrationCoefficients[c][modes[k]],
                                      m.self->optimalSettings[c][modes[k]]);
        }
    }
    // Valid needs both a readable checksum and a byte sum that meets the row's rule.
    m.self->calibrationValid = checksumRead && ChecksumHolds(row.checksum, sum, stored);
    return true;
}

// Writes the values to the instrument only; the caches keep what InitializeCalibrationsBody last
// read.
bool SaveCalibrationValuesBody(const ModelView& m, int channel, int mode, const std::vector<double>& values) {
    m.Report(kStatusFailed);
    const size_t tableValues = static_cast<size_t>(m.traits.store->tableValues);
    if (!GuardTable(m, channel, mode, values.size(), tableValues)) {
        return false;
    }
    ConfigBlock block(m.connection);
    // An empty vector sends a request with no writes.
    for (size_t i = 0; i < values.size(); ++i) {
        // Each double goes out as four 16-bit words at its own entry register.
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
        // One signed value per register, as a 16-bit word.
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
    const int tableValues = m.traits.store->tableValues;
    if (!GuardTable(m, channel, mode, 0, static_cast<size_t>(tableValues))) {
        return false;
    }
    // Answers from the cache with exactly `tableValues` entries.
    if (!fromInstrument && m.self->calibrationLoaded) {
        const double* cached = m.self->calibrationCoefficients[channel][mode];
        values.assign(cached, cached + tableValues);
        return true;
    }
    return ReadDoubles(m, channel, Reg::CalibrationEntry(mode, 0), tableValues, values);
}

bool LoadOptimalSettingsBody(const ModelView& m, int channel, int mode, std::vector<int>& values, bool fromInstrument) {
    m.Report(kStatusFailed);
    if (!GuardTable(m, channel, mode, 0, kOptimalSettingValues)) {
        return false;
    }
    if (!fromInstrument && m.self->calibrationLoaded) {
        const int32_t* cached = m.self->optimalSettings[channel][mode];
        values.assign(cached, cached + kOptimalSettingValues);
        return true;
    }
    ConfigBlock block(m.connection);
    unsigned char reply[kStoredSettingsBytes] = {};
    int received = 0;
    for (int i = 0; i < kOptimalSettingValues; ++i) {
        // One 2-byte read per setting, all in one request.
        if (!block.AddReadBlock(Reg::OptimalSetting(mode, i), 2, channel)) {
            return false;
        }
    }
    if (!block.GetResponse(reply, received)) {
        return false;
    }
    values.clear();
    for (int i = 0; i < kOptimalSettingValues; ++i) {
        // Each word is decoded back to a signed value.
        values.push_back(WordToSigned(ReadU16BE(reply + 2 * i)));
    }
    return true;
}

bool LoadSJCalibrationValuesBody(const ModelView& m, int channel, std::vector<double>& values, bool secondTable,
                                 bool fromInstrument) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // Table 0 is the first SJ table, table 1 the second; each has its own cache per channel.
    const int table = secondTable ? 1 : 0;
    return LoadCachedOrRead(m, m.self->sjCalibrationCache[channel][table], channel, Reg::kSjTables[table],
                            Reg::kSjTableValues, values, fromInstrument);
}

bool LoadNoiseCalibrationValuesBody(const ModelView& m, int channel, std::vector<double>& values,
                                    bool fromInstrument) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // Lets the two noise values be read as one ReadDoubles run with its stride of 4.
    static_assert(Reg::kNoiseCalibration[1] == Reg::kNoiseCalibration[0] + 4, "the two noise values lie side by side");
    return LoadCachedOrRead(m, m.self->noiseCalibrationCache[channel], channel, Reg::kNoiseCalibration[0], 2, values,
                            fromInstrument);
}

bool LoadFrequenciesOfCalibrationBody(const ModelView& m, int channel, std::vector<unsigned short>& frequencies) {
    m.Report(kStatusFailed);
    if (m.traits.store->frequencyList == FrequencyListSource::ChannelZero) {
        // With a shared list the channel is not checked at all.
        return ReadFrequencyList(m, 0, frequencies); // the channel only names the list asked for
    }
    return GuardChannel(m, channel) && ReadFrequencyList(m, channel, frequencies);
}

bool LoadFrequencyListBody(const ModelView& m, std::vector<unsigned short>& frequencies) {
    m.Report(kStatusFailed);
    // The list is always read from channel 0.
    return ReadFrequencyList(m, 0, frequencies);
}

bool GetCalibratedValueBody(const ModelView& m, int frequency, double lineRate, int code, double* value) {
    if (value == nullptr) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    std::vector<double> bands;
    // The band table is read from channel 0 on every call; it is not cached.
    if (!ReadDoubles(m, 0, Reg::kBandTable, Reg::kBandTableValues, bands)) {
        return false;
    }
    // A NaN line rate is not "up to" the split: it takes the second half.
    const int half = lineRate <= kBandHalfSplitRate ? 0 : kBandHalfValues;
    int band = 0;
    while (band < static_cast<int>(std::size(kBandUpperBounds)) && frequency > kBandUpperBounds[band]) {
        ++band;
    }
    // Outside the bands (below 1 or above 25000) the call returns true with *value untouched.
    if (frequency < kLowestBandFrequency || band == static_cast<int>(std::size(kBandUpperBounds))) {
        return true;
    }
    const double low = bands[static_cast<size_t>(half + 2 * band)];
    const double high = bands[static_cast<size_t>(half + 2 * band + 1)];
    int32_t span = 0;
    // A band the instrument holds no usable pair for answers nothing rather than an undefined value.
    if (!std::isfinite(low) || !std::isfinite(high) || !TruncateToInt32(high - low, span)) {
        return false;
    }
    // In 64 bits: a wide span times a large code does not fit an int.
    *value = low + static_cast<double>(static_cast<int64_t>(span) * code / kLargestBandCode);
    return true;
}

bool InitializeNoiseCalibrationsBody(const ModelView& m, bool force) {
    if (!force && m.self->noiseCalibrationLoaded) {
        return true;
    }
    // Valid is cleared before the reads, so a failed run never leaves it set.
    m.self->noiseCalibrationValid = false;
    bool ok = true;
    const int channels = std::clamp<int>(m.self->numberOfChannels, 0, kMaxChannels);
    for (int c = 0; c < channels; ++c) {
        std::vector<double> values;
        // Every channel is read even after a failure; only a complete set is kept.
        ok = m.self->LoadNoiseCalibrationValues(c, values, true) && ok;
        // Once all reads so far succeeded, a NaN marks the store loaded but not valid and ends the
        // load; the remaining channels are not read.
        if (ok && !CopyUntilNaN(values, m.self->noiseCalibration[c], std::size(m.self->noiseCalibration[c]))) {
            m.self->noiseCalibrationLoaded = true;
            m.self->noiseCalibrationValid = false;
            return true;
        }
    }
    // Loaded and valid both follow whether every channel was read and copied.
    m.self->noiseCalibrationLoaded = ok;
    m.self->noiseCalibrationValid = ok;
    return ok;
}

bool InitializeJitterCalibrationsBody(const ModelView& m, bool force) {
    if (!force && m.self->jitterCalibrationLoaded) {
        return true;
    }
    // Cleared first so that a failure partway leaves the store marked not loaded.
    m.self->jitterCalibrationLoaded = false;
    // The FM table, then the PM table; a damaged one stops the load before the rest is read.
    for (int table : {0, 1}) {
        std::vector<double> values;
        // Both tables come from channel 0; the second pass reads the PM table.
        if (!m.self->LoadSJCalibrationValues(0, values, table == 1, true)) {
            m.self->jitterCalibrationLoaded = false;
            m.self->jitterCalibrationValid = false;
            return false;
        }
        // A damaged FM table ends the load as loaded but not valid, and the PM table is then not
        // read.
        if (!CopyUntilNaN(values, m.self->sjCalibration[table], std::size(m.self->sjCalibration[table]))) {
            m.self->jitterCalibrationLoaded = true;
            m.self->jitterCalibrationValid = false;
            return true;
        }
    }
    // Both flags follow the frequency list read, which fills calibrationFrequencies.
    const bool listed = m.self->LoadFrequenciesofCalibration(m.self->calibrationFrequencies, true);
    m.self->jitterCalibrationLoaded = listed;
    m.self->jitterCalibrationValid = listed;
    return listed;
}

} // namespace BertAcquisitionManager
} // namespace ZT
