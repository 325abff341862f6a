#ifndef ZT_MODELS_OPERATIONS_REAPPLYWRITER_H
#define ZT_MODELS_OPERATIONS_REAPPLYWRITER_H

#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Rewrites the clock mode and every channel of the instrument from the active configuration:
// pauses 100 ms, writes the clock-mode registers in one request, then each channel's pattern,
// inversion, tap, level and (where the model has one) noise registers, and closes with the
// model's settling pause on every path. Bit 0 of `mask` set: the generator patterns are
// rewritten too; the other bits are not looked at. `settle` is the second argument of the
// models whose own form takes one; the closing pause is the model's, whatever it says.
bool ReApplyActiveConfiguration(const ModelView& m, uint16_t mask, int32_t settle);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
