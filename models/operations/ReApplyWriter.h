#ifndef ZT_MODELS_OPERATIONS_REAPPLYWRITER_H
#define ZT_MODELS_OPERATIONS_REAPPLYWRITER_H

#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Rewrites the clock mode and every channel of the instrument from the active configuration:
// pauses 100 ms, writes the clock group (clock mode, divider and, where the model has them, the
// jitter-on word and the clock source), then each channel's pattern, inversion, tap, level and
// (where the model has one) noise registers in the model's passes, and closes on every path with
// the model's settling pause and its CTLE and transmitter-enable calls through the virtual table.
// True only when every request was accepted and, where the model closes with transmitter enables,
// the last of them succeeded. Bit 0 of `mask` set: the generator patterns are rewritten too; the
// other bits are not looked at. `settle` is the second argument of the models whose own form
// takes one; the closing pause is the model's, whatever it says. A model without a re-apply of
// its own refuses with 8.
bool ReApplyActiveConfiguration(const ModelView& m, uint16_t mask, int32_t settle);
// The virtual re-apply: the model's re-apply, or, where the model re-applies by a form of its own,
// the generic instrument's refusal.
bool ReApplyConfigurationBody(const ModelView& m, uint16_t mask);

// The re-apply variants a model's row names.
struct ReApplyRow;
extern const ReApplyRow kPlainReApply;
extern const ReApplyRow kPausedPlainReApply;       // closing with a pause of 2 s
extern const ReApplyRow kLongPausedPlainReApply;   // closing with a pause of 4 s
extern const ReApplyRow kPausedNoiseReApply;       // the noise registers too; 2 s
extern const ReApplyRow kNoiseThenEnablesReApply;  // the same, closing with eight transmitter enables
extern const ReApplyRow kSixteenChannelReApply;    // the jitter word; sixteen channels split after 4 and 8
extern const ReApplyRow kPacedCleanClockReApply;   // CleanCLK modes; paced channels; taps carried across
extern const ReApplyRow kTwoHalvesReApply;         // eight channels, then the other eight
extern const ReApplyRow kDoublePatternReApply;     // monitor and reference clocks; the pending double pattern
extern const ReApplyRow kCleanClockEnablesReApply; // family three's CleanCLK form with eight enables
extern const ReApplyRow kReferenceClockReApply;    // family three's reference-clock form

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
