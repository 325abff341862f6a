#ifndef ZT_MODELS_OPERATIONS_NOISEPATTERNCODE_H
#define ZT_MODELS_OPERATIONS_NOISEPATTERNCODE_H

#include "core/ConfigurationSettings.h"
#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The code of the noise generator's pattern register (per-channel 0x41D) for a pattern type:
// the instrument core's generator code for the types up to SSPRQ, -1 (nothing to write) for
// every other type. The model's own pattern translation plays no part.
int32_t NoisePatternCode(const ModelView& m, IBERT_PATTERNTYPE type);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
