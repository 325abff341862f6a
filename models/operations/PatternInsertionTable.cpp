/*
 * Defines the fixed variant rows that model traits point at for user patterns, error insertion and
 * the error-rate search, and finds a model's row through its traits. Each row combines the enums
 * and bounds from the header with one of three error-rate rows.
 */
#include "models/operations/PatternInsertionTable.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// scale, ceilings (PAM4, NRZ), step bounds (2, 64, 128)
constexpr ErrorRateRow kBaseRate{128, 32768, 16384, 16384, 512, 256};
// Same figures as kBaseRate; only the trailing flag, set true here, differs.
constexpr ErrorRateRow kFamilyThreeRate{128, 32768, 16384, 16384, 512, 256, true};
// The short scale: 64 against 128, and every ceiling and step bound a quarter of the base row's,
// e.g. 8192 against 32768.
constexpr ErrorRateRow kDRate{64, 8192, 4096, 4096, 128, 64};

constexpr auto kBoth = UserPatternStore::BothWords;
constexpr auto kWhole = UserPatternRewrite::ActiveWhole;
constexpr auto kStandard = InsertionEncoding::IndexAndMode;
// The newer models search every index an insertion word can hold, whatever the object's limit.
constexpr int32_t kByteBound = 255;

} // namespace

// Every row that tests the object's index limit also bounds the rate search by that limit
// (kIndexLimitBound); every row without the test searches up to 255.
const PatternInsertionRow kStandardPatternInsertion{kBoth, kWhole, kStandard, true, kIndexLimitBound, kBaseRate};
const PatternInsertionRow kShortRatePatternInsertion{kBoth, kWhole, kStandard, true, kIndexLimitBound, kDRate};
const PatternInsertionRow kFirstWordPatternInsertion{UserPatternStore::FirstWordOnly, kWhole, kStandard, true,
                                                     kIndexLimitBound, kBaseRate};
const PatternInsertionRow kByteBoundPatternInsertion{kBoth, kWhole, kStandard, false, kByteBound, kBaseRate};
const PatternInsertionRow kFirstWordRewritePatternInsertion{kBoth, UserPatternRewrite::ActiveFirstWord, kStandard,
                                                            false, kByteBound, kBaseRate};
const PatternInsertionRow kIndexOnlyPatternInsertion{kBoth, kWhole, InsertionEncoding::IndexOnly, false, kByteBound,
                                                     kBaseRate};
const PatternInsertionRow kModeOnlyPatternInsertion{kBoth, kWhole, InsertionEncoding::ModeOnly, false, kByteBound,
                                                    kBaseRate};
const PatternInsertionRow kDoubleLengthPatternInsertion{UserPatternStore::DoubleLength,
                                                        UserPatternRewrite::PendingDouble, kStandard, false,
                                                        kByteBound, kBaseRate};
const PatternInsertionRow kFamilyThreePatternInsertion{kBoth, kWhole, kStandard, true, kIndexLimitBound,
                                                       kFamilyThreeRate};

// A model's traits must name a row before this is called.
const PatternInsertionRow& PatternInsertion(ModelId id) { return *Traits(id).patternInsertion; }

} // namespace BertAcquisitionManager
} // namespace ZT
