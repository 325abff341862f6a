#include "models/operations/NoisePatternCode.h"

namespace ZT {
namespace BertAcquisitionManager {

int32_t NoisePatternCode(const ModelView& m, IBERT_PATTERNTYPE type) {
    if (type < PRBS7 || type > SSPRQ) {
        return -1;
    }
    // The base table on purpose, also on the models that override their own translation.
    const unsigned short code = m.self.IBert::GetPatternData(type, true);
    return code == 0xFFFF ? -1 : code;
}

} // namespace BertAcquisitionManager
} // namespace ZT
