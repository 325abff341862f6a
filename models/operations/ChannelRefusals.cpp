#include "models/operations/ChannelRefusals.h"

#include "core/IBert.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int kRefusals = static_cast<int>(Refusal::InvalidCalibration) + 1;
using RefusalRow = int32_t[kRefusals];

// By Refusal, in its order.
constexpr RefusalRow kReported = {kStatusNotSupported, kStatusNotSupported, kStatusNotSupported,
                                  kStatusNotSupported, kStatusNotSupported, kStatusInvalidCalibration};
// MapleEN reports only the checker pattern and the insertion mode.
constexpr RefusalRow kMapleEN = {kStatusFailed, kStatusNotSupported, kStatusNotSupported,
                                 kStatusFailed, kStatusFailed,       kStatusFailed};

} // namespace

int32_t RefusalStatus(ModelId model, Refusal refusal) {
    const int index = static_cast<int>(refusal);
    if (index < 0 || index >= kRefusals) {
        return kStatusNotSupported;
    }
    return model == ModelId::MapleEN ? kMapleEN[index] : kReported[index];
}

} // namespace BertAcquisitionManager
} // namespace ZT
