#ifndef ZT_MODELS_OPERATIONS_NOISEPATTERNCODE_H
#define ZT_MODELS_OPERATIONS_NOISEPATTERNCODE_H

#include "core/ConfigurationSettings.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The code of the noise generator's pattern register (per-channel 0x41D) for a pattern type, the
// same on every model that has a noise generator: PRBS7 to SSPRQ have one, every other type -1
// (nothing to write). The model's own generator translation plays no part.
int32_t NoisePatternCode(IBERT_PATTERNTYPE type);

// The inverse, for a code read back: PRBS31 for every code no pattern type is written as.
IBERT_PATTERNTYPE NoisePatternType(uint16_t code);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
