#ifndef ZT_MODELS_REAPPLYWRITER_H
#define ZT_MODELS_REAPPLYWRITER_H

#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Rewrites every channel of the instrument from the active configuration. Bit 0 of `mask` set:
// the generator patterns are rewritten too. `settle` is carried for the models whose own form
// takes it.
bool ReApplyActiveConfiguration(const ModelView& m, uint16_t mask, int32_t settle);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
