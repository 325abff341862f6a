#ifndef ZT_MODELS_OPERATIONS_PHYSICALAMPLITUDES_H
#define ZT_MODELS_OPERATIONS_PHYSICALAMPLITUDES_H

// Jitter amplitudes in picoseconds, converted into amplitude digits through the SJ calibration the
// instrument stores: per line-rate band (up to 30 and above) and calibration frequency, a cubic
// from picoseconds to digits with its minimum and maximum picoseconds. The frequency setters of the
// models whose frequencies must come from the calibration list convert the stored picoseconds
// again for the new frequency.

#include "models/ModelView.h"
#include "models/operations/JitterEnable.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The largest digits the amplitude registers take; 0xFFFF is no conversion.
constexpr int32_t kLargestAmplitudeDigits = 0xFFFE;

// The conversion cubic ((c1 x^2 + c0 x^3) + c2 x) + c3 truncated toward zero; -1 when the value
// is not a number an int32 holds.
int32_t ReturnAmplitudeDigits(double c0, double c1, double c2, double c3, double x);

// The position of `frequency` in the calibration frequency list, the SJ calibration loaded on
// first use. 0 with status 6 while that calibration is not valid; -1 with status 4 for a frequency
// the list does not hold (one above 16 bits never matches).
int CalibrationFrequencyIndex(const ModelView& m, uint64_t frequency);

// The digits of `picoseconds` at `frequency` from the PM or FM table of the band of the active line
// rate. Outside the slot's picoseconds: strict, -1 with status 4; otherwise the nearest limit.
// Limits that are not 16-bit numbers, or digits outside 0 to kLargestAmplitudeDigits: -1 with
// status 6.
int32_t DigitsFromPs(const ModelView& m, uint64_t frequency, int picoseconds, JitterSource source, bool strict);

// The amplitude of `source` in picoseconds at its active frequency, through its amplitude setter;
// the picoseconds are kept in both configurations once the instrument took the digits. FM answers
// 7 while it is off, before the calibration is looked at.
bool SetJitterAmplitudePsBody(const ModelView& m, JitterSource source, int picoseconds, bool apply);

// Which jitter sources pick their frequency from the model's calibration list: the variants a
// model's row names.
struct ListedFrequencyRow {
    bool listed;
    bool onlyWhileOn; // the stored picoseconds are converted again only while the source is on
};
struct ListedFrequencies {
    ListedFrequencyRow pm;
    ListedFrequencyRow fm;
};
extern const ListedFrequencies kNoListedFrequencies;
extern const ListedFrequencies kListedPmFrequencies;
extern const ListedFrequencies kListedPmAndFmFrequencies; // FM converted again only while on
// Whether a model naming `listed` takes `source`'s frequencies only from the calibration list.
bool ListsJitterFrequency(const ListedFrequencies& listed, JitterSource source);
// A listed frequency: refused (4, nothing sent) when the list does not hold it; written; then,
// while the SJ calibration is valid (and, where the row says so, the source is on), the stored
// picoseconds converted again for it and written through the amplitude setter. A conversion that
// gives nothing writes no amplitude and answers false.
bool SetListedJitterFrequencyBody(const ModelView& m, JitterSource source, uint64_t frequency, bool apply);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
