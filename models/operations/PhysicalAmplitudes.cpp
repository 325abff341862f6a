/*
 * Converts jitter amplitudes in picoseconds into register digits with the stored SJ calibration
 * and writes them through the model's PM or FM amplitude setter. CalibrationFrequencyIndex turns a
 * frequency into a slot number. DigitsFromPs picks the table by source, the band by the active
 * line rate and the slot by that number, then checks the slot's limits and evaluates its cubic.
 * Both setters go through that conversion; the listed-frequency setter does so only after the new
 * frequency is written.
 */
#include "models/operations/PhysicalAmplitudes.h"

#include "core/CalibrationMath.h"
#include "models/SetterConvention.h"
#include "models/operations/JitterSetters.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Each table holds a band up to this line rate, then one above it (a rate that is not a number
// takes the second).
constexpr double kFirstBandUpTo = 30.0;
// Each band holds ten six-value slots; the second band starts at offset 60.
constexpr int kBandValues = 60;
constexpr int kSlotValues = 6; // c0 to c3, then the minimum and maximum picoseconds
constexpr int kSlotMinimum = 4;
constexpr int kSlotMaximum = 5;
constexpr int32_t kLargestLimit = 0xFFFF;

// PM reads table 1; FM, and any other source, reads table 0.
int TableOf(JitterSource source) { return source == JitterSource::Pm ? 1 : 0; }

// A slot limit in picoseconds, as a 16-bit number.
bool SlotLimit(double value, int32_t& limit) {
    // A limit passes only when it truncates into 0..65535; e.g. 40.9 gives 40.
    return TruncateToInt32(value, limit) && limit >= 0 && limit <= kLargestLimit;
}

const ListedFrequencyRow* ListedRow(const ListedFrequencies& listed, JitterSource source) {
    const ListedFrequencyRow& row = source == JitterSource::Pm ? listed.pm : listed.fm;
    // Any source other than PM or FM gets null, even though the reference above falls back to the
    // FM row.
    return (source == JitterSource::Pm || source == JitterSource::Fm) && row.listed ? &row : nullptr;
}

bool SetAmplitude(const ModelView& m, JitterSource source, int32_t digits, bool apply) {
    // Callers pass only digits from 0 to kLargestAmplitudeDigits, so the cast loses nothing.
    const auto word = static_cast<unsigned short>(digits);
    return source == JitterSource::Pm ? m.self->SetPMamplitude(word, apply) : m.self->SetFMamplitude(word, apply);
}

} // namespace

const ListedFrequencies kNoListedFrequencies{{false, false}, {false, false}};
const ListedFrequencies kListedPmFrequencies{{true, false}, {false, false}};
const ListedFrequencies kListedPmAndFmFrequencies{{true, false}, {true, true}};

int32_t ReturnAmplitudeDigits(double c0, double c1, double c2, double c3, double x) {
    // Example: c0 0.001, c1 0, c2 3, c3 1 at x 10 gives 1 + 30 + 1 = 32.
    const double value = ((c1 * (x * x) + c0 * std::pow(x, 3.0)) + c2 * x) + c3;
    int32_t digits = -1;
    return TruncateToInt32(value, digits) ? digits : -1;
}

int CalibrationFrequencyIndex(const ModelView& m, uint64_t frequency) {
    (void)m.self->InitializeJitterCalibrations(false); // its outcome shows in the valid flag
    if (!m.self->jitterCalibrationValid) {
        m.Report(kStatusInvalidCalibration);
        return 0;
    }
    const std::vector<unsigned short>& list = m.self->calibrationFrequencies;
    const auto found = std::find(list.begin(), list.end(), frequency);
    if (frequency > 0xFFFF || found == list.end()) {
        m.self->errorStatus = kStatusOutOfRange;
        return -1;
    }
    return static_cast<int>(found - list.begin());
}

int32_t DigitsFromPs(const ModelView& m, uint64_t frequency, int picoseconds, JitterSource source, bool strict) {
    const int index = CalibrationFrequencyIndex(m, frequency);
    // An invalid calibration's index 0 (status 6) points at nothing to convert with.
    if (index < 0 || !m.self->jitterCalibrationValid) {
        return -1;
    }
    const double* table = m.self->sjCalibration[TableOf(source)];
    // A line rate of exactly 30 still reads the first band.
    const int band = m.self->activeConfig.lineRate <= kFirstBandUpTo ? 0 : kBandValues;
    // Example: line rate 32 and index 3 give first 78, with coefficients at 78 to 81 and limits at
    // 82 and 83.
    const int first = band + kSlotValues * index;
    int32_t lowest = 0;
    int32_t highest = 0;
    // Index 9 is the last slot inside a band (9*6+6 = 60); later list positions report status 6.
    if (index * kSlotValues + kSlotValues > kBandValues || !SlotLimit(table[first + kSlotMinimum], lowest) ||
        !SlotLimit(table[first + kSlotMaximum], highest)) {
        m.Report(kStatusInvalidCalibration);
        return -1;
    }
    int32_t x = picoseconds;
    if (picoseconds < lowest || picoseconds > highest) {
        if (strict) {
            m.self->errorStatus = kStatusOutOfRange;
            return -1;
        }
        // Non-strict: with limits 5 to 40, a request of 50 ps converts as 40.
        x = picoseconds < lowest ? lowest : highest;
    }
    const double* slot = table + first;
    const int32_t digits = ReturnAmplitudeDigits(slot[0], slot[1], slot[2], slot[3], x);
    // Digits the register cannot take are a calibration that does not fit this amplitude, never a
    // wrapped word.
    if (digits < 0 || digits > kLargestAmplitudeDigits) {
        m.Report(kStatusInvalidCalibration);
        return -1;
    }
    return digits;
}

bool SetJitterAmplitudePsBody(const ModelView& m, JitterSource source, int picoseconds, bool apply) {
    m.Report(kStatusFailed);
    const bool loaded = m.self->InitializeJitterCalibrations(false);
    const bool pm = source == JitterSource::Pm;
    // Only FM is refused while off; PM converts whether or not it is enabled.
    if (!pm && !m.self->activeConfig.fmEnable) {
        m.Report(kStatusNotEnabled);
        return false;
    }
    // Validity is judged before the load result, so an invalid calibration reports 6 even when
    // loading failed as well.
    if (!m.self->jitterCalibrationValid) {
        m.Report(kStatusInvalidCalibration);
        return false;
    }
    if (!loaded) {
        return false;
    }
    const uint64_t frequency = pm ? m.self->activeConfig.pmFrequency : m.self->activeConfig.fmFrequency;
    const int32_t digits = DigitsFromPs(m, frequency, picoseconds, source, true);
    if (digits < 0 || !SetAmplitude(m, source, digits, apply)) {
        return false;
    }
    uint16_t ConfigurationSettings::*field = pm ? &ConfigurationSettings::pmAmplitudePs
                                                : &ConfigurationSettings::fmAmplitudePs;
    // Strict conversion kept the picoseconds within limits of at most 65535, so the 16-bit cast
    // holds them whole.
    m.self->pendingConfig.*field = static_cast<uint16_t>(picoseconds);
    m.self->activeConfig.*field = m.self->pendingConfig.*field;
    return true;
}

bool ListsJitterFrequency(const ListedFrequencies& listed, JitterSource source) {
    return ListedRow(listed, source) != nullptr;
}

bool SetListedJitterFrequencyBody(const ModelView& m, JitterSource source, uint64_t frequency, bool apply) {
    const ListedFrequencyRow* row = ListedRow(*m.traits.listedFrequencies, source);
    m.Report(kStatusFailed);
    // An invalid calibration gives index 0, not -1, so the frequency is still written and, once
    // written, the function answers true below.
    if (row == nullptr || CalibrationFrequencyIndex(m, frequency) < 0) {
        return false;
    }
    const bool pm = source == JitterSource::Pm;
    // Written without a new entry status: an invalid calibration's 6 stays readable.
    if (!WriteJitterRegister(m, pm ? JitterSetting::PmFrequency : JitterSetting::FmFrequency, frequency)) {
        return false;
    }
    // The conversion reads the SJ calibration: without a valid one the frequency stands alone.
    const bool sourceOn = pm ? m.self->activeConfig.pmEnable : m.self->activeConfig.fmEnable;
    if (!m.self->jitterCalibrationValid || (row->onlyWhileOn && !sourceOn)) {
        return true;
    }
    // Non-strict: picoseconds set for the old frequency are clamped into the new slot's limits
    // instead of being refused.
    const uint16_t picoseconds = pm ? m.self->activeConfig.pmAmplitudePs : m.self->activeConfig.fmAmplitudePs;
    const int32_t digits = DigitsFromPs(m, frequency, picoseconds, source, false);
    // The frequency stays written when this answers false.
    return digits >= 0 && SetAmplitude(m, source, digits, apply);
}

} // namespace BertAcquisitionManager
} // namespace ZT
