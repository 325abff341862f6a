#include "models/operations/PatternInsertionTable.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// scale, ceilings (PAM4, NRZ), step bounds (2, 64, 128)
constexpr ErrorRateRow kBaseRate{128, 32768, 16384, 16384, 512, 256};
constexpr ErrorRateRow kDRate{64, 8192, 4096, 4096, 128, 64};

// One row per model, in ModelId order.
const PatternInsertionRow kRows[] = {
    {ModelId::AlderB, 2, kBaseRate},
    {ModelId::AlderD, 2, kDRate},
    {ModelId::AlderE, 2, kBaseRate},
    {ModelId::AlderEN, 2, kBaseRate},
    {ModelId::BirchB, 2, kBaseRate},
    {ModelId::MapleD, 2, kDRate},
    {ModelId::MapleE, 1, kBaseRate},
};

} // namespace

const PatternInsertionRow& PatternInsertion(ModelId id) {
    return kRows[static_cast<int32_t>(id)];
}

} // namespace BertAcquisitionManager
} // namespace ZT
