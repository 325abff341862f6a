#ifndef ZT_MODELS_OPERATIONS_PATTERNCODES_H
#define ZT_MODELS_OPERATIONS_PATTERNCODES_H

#include "core/ConfigurationSettings.h"
#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

constexpr unsigned short kNoPattern = 0xFFFF;

// The D models' translation between pattern types and the codes of the generator (0x206) and
// checker (0x209) pattern registers. A type the model lacks gives 0xFFFF; an unknown code reads
// as PRBS7.
unsigned short FamilyOneDPatternCode(IBERT_PATTERNTYPE type, bool generator);
IBERT_PATTERNTYPE FamilyOneDPatternType(unsigned short code, bool generator);

// The code of a pattern type on the model, through its (possibly overridden) translation.
inline unsigned short PatternCode(const ModelView& m, IBERT_PATTERNTYPE type, bool generator) {
    return m.self->GetPatternData(type, generator);
}

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
