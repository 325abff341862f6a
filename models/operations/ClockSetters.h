#ifndef ZT_MODELS_OPERATIONS_CLOCKSETTERS_H
#define ZT_MODELS_OPERATIONS_CLOCKSETTERS_H

// The clocking setters besides the line rate: reference clock source and clock mode (the Si5346
// models), the monitor-clock divider (every model), CDR channel source and CDR divider (the
// models with a CDR clock).

#include "core/ConfigurationSettings.h"
#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Pure: whether `source` is one of the two clock sources, EXTERNAL or INTERNAL.
bool IsClockSource(IBERT_CLOCKSOURCE source);
// Pure: the clock-source register's word: 1 for EXTERNAL, 0 for INTERNAL. Callers refuse every
// other value before this; one that got into a configuration copy anyway goes out as INTERNAL,
// the board's own reference, never as an external one it may not have.
uint16_t ClockSourceWord(IBERT_CLOCKSOURCE source);
// Pure: the clock source a clock-source register holds: 1 EXTERNAL, 0 INTERNAL; any other word
// reads as one that is not set, INTERNAL, so that a read-back record can be applied again.
IBERT_CLOCKSOURCE ClockSourceOfWord(uint16_t word);
// The whole-configuration apply's check of a record's clock source, before any traffic: a value
// outside the two is refused with 4, EXTERNAL without its capability bit as the clock-source
// setter refuses it.
bool ClockSourceApplicable(const ModelView& m, IBERT_CLOCKSOURCE source);

// Pure: the capability bits of a clock mode in the clock-mode word on the model; 0 for a mode
// the model never accepts (EXTERNAL, and every value outside its table).
uint64_t ClockModeMask(ModelId model, IBERT_CLOCKMODE mode);
// Pure: the bit number a divider tests in the divider words.
int DividerBit(int divider);
// Pure: the divider word for a pending line rate; a rate that does not compare counts as above
// the threshold.
int DividerWordFor(double pendingRate, double rateThreshold);

// Runs the model's clock-source steps: the register, strobes, waits and resends, an external
// source's input frequency of `frequency` MHz, and the re-application.
bool SetClockSourceBody(const ModelView& m, IBERT_CLOCKSOURCE source, bool apply, double frequency);
bool SetClockModeBody(const ModelView& m, IBERT_CLOCKMODE mode);
// Writes the divider by the model's divider row: its register by model and board revision, the
// capability test, the scaling, the pause, the clean-clock synthesizer and the tail.
bool SetDividerBody(const ModelView& m, int divider, bool apply);
// Writes the number unchanged (low 16 bits) and records nothing.
bool SetCdrChannelSourceBody(const ModelView& m, int channel);
bool SetCdrDividerBody(const ModelView& m, int divider);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
