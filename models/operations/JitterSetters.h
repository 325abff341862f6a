#ifndef ZT_MODELS_OPERATIONS_JITTERSETTERS_H
#define ZT_MODELS_OPERATIONS_JITTERSETTERS_H

// The PM and FM jitter settings that are one register each: one table row per setting (its
// register, its configuration field and how the field becomes words) and one body for all of
// them; and the amplitude in unit intervals, which lands on one pair of them. None of them tests a
// capability, waits, strobes or re-applies; the apply flag changes nothing.

#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

enum class JitterSetting {
    PmAmplitude,
    PmFrequency,
    PmRjEnable,
    PmRjAmplitude,
    PmPhaseShift,
    PmPrbsAmplitude,
    PmDataSwing,
    PmDataPattern,
    FmAmplitude,
    FmFrequency,
    FmRjEnable,
    FmRjAmplitude,
    FmShift,
};

// The frequencies travel as 1000 times their value in two words; above this the product no longer
// fits them.
constexpr uint64_t kLargestJitterFrequency = 0xFFFFFFFFull / 1000u;

// Pending field := `value` (an enable: value != 0), one request with the register's words, and the
// active field once it was accepted. A frequency above kLargestJitterFrequency is refused with
// status 4 before anything is stored or sent.
bool SetJitterBody(const ModelView& m, JitterSetting setting, uint64_t value);
// The same without the entry status, for a caller that has set its own.
bool WriteJitterRegister(const ModelView& m, JitterSetting setting, uint64_t value);

// A jitter amplitude of `amplitudeUi` unit intervals at `frequency`, as picoseconds at the active
// line rate: below 4000 on the FM pair, from 4000 on the PM pair, frequency first, through the
// object's own setters. Refused with status 4 before any call when an input is not a finite number
// of 0 or more, the active line rate is not above 0, or a value does not fit its integer. False
// when either setter failed, with the first failure's status; both run.
bool SetPMAmplitudeUIBody(const ModelView& m, double frequency, double amplitudeUi);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
