#include "models/operations/PatternInsertionTable.h"

#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// scale, ceilings (PAM4, NRZ), step bounds (2, 64, 128)
constexpr ErrorRateRow kBaseRate{128, 32768, 16384, 16384, 512, 256};
constexpr ErrorRateRow kDRate{64, 8192, 4096, 4096, 128, 64};

constexpr auto kBoth = UserPatternStore::BothWords;
constexpr auto kWhole = UserPatternRewrite::ActiveWhole;
constexpr auto kStandard = InsertionEncoding::IndexAndMode;
// The newer models search every index an insertion word can hold, whatever the object's limit.
constexpr int32_t kByteBound = 255;

// One row per model, in ModelId order.
const PatternInsertionRow kRows[] = {
    // model, user pattern stored, user pattern rewritten, insertion words, limit test, rate bound, rate
    {ModelId::AlderB, kBoth, kWhole, kStandard, true, kIndexLimitBound, kBaseRate},
    {ModelId::AlderD, kBoth, kWhole, kStandard, true, kIndexLimitBound, kDRate},
    {ModelId::AlderE, kBoth, kWhole, kStandard, true, kIndexLimitBound, kBaseRate},
    {ModelId::AlderEN, kBoth, kWhole, kStandard, true, kIndexLimitBound, kBaseRate},
    {ModelId::BirchB, kBoth, kWhole, kStandard, true, kIndexLimitBound, kBaseRate},
    {ModelId::MapleD, kBoth, kWhole, kStandard, true, kIndexLimitBound, kDRate},
    {ModelId::MapleE, UserPatternStore::FirstWordOnly, kWhole, kStandard, true, kIndexLimitBound, kBaseRate},
    {ModelId::BirchE, kBoth, kWhole, kStandard, false, kByteBound, kBaseRate},
    {ModelId::Cedar, kBoth, kWhole, kStandard, false, kByteBound, kBaseRate},
    {ModelId::HazelEL, kBoth, UserPatternRewrite::ActiveFirstWord, kStandard, false, kByteBound, kBaseRate},
    {ModelId::MapleELN, kBoth, kWhole, InsertionEncoding::IndexOnly, false, kByteBound, kBaseRate},
    {ModelId::SpruceFX, kBoth, kWhole, InsertionEncoding::ModeOnly, false, kByteBound, kBaseRate},
    {ModelId::AlderXF, UserPatternStore::DoubleLength, UserPatternRewrite::PendingDouble, kStandard, false,
     kByteBound, kBaseRate},
};

constexpr std::size_t kModelCount = static_cast<std::size_t>(ModelId::AlderXF) + 1;
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kModelCount, "one row per model");

} // namespace

const PatternInsertionRow& PatternInsertion(ModelId id) {
    return kRows[static_cast<int32_t>(id)];
}

} // namespace BertAcquisitionManager
} // namespace ZT
