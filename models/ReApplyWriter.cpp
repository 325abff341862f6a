#include "models/ReApplyWriter.h"

namespace ZT {
namespace BertAcquisitionManager {

// The channel writer lands with the line-rate work; until then the models refuse a re-apply.
bool ReApplyActiveConfiguration(const ModelView& m, uint16_t, int32_t) {
    m.errorStatus = kStatusNotSupported;
    return false;
}

} // namespace BertAcquisitionManager
} // namespace ZT
