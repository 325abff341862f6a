// The family-one classes' small operations: the D models' pattern codes.

#include "models/classes/AlderD.h"
#include "models/classes/MapleD.h"
#include "tests/support/FamilyOneModels.h"

#include <gtest/gtest.h>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::FamilyOneModel;
using zttest::FamilyOneModels;

// Both D models are reached through an IBert pointer, so these tables fix what GetPatternData
// answers for them through the interface; index i of each table pairs with types[i].
TEST(FamilyOneDPatternCodes, TypesToCodes) {
    // Marks a pattern type that has no code in that direction.
    const unsigned short x = 0xFFFF;
    // Generator and checker code of every pattern type, PRBS7 to SSPRQ, then SQ16, 16 and -1.
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1};
    // Generator codes: type 1 gives 10 and type 4 gives 9, for example, while types 15, 16 and -1
    // have none.
    const unsigned short generator[] = {0, 10, 1, 2, 9, 3, 16, 4, 5, 11, 8, 12, 13, 14, 15, x, x, x};
    // The checker knows fewer types: only 0 and 2 to 8 have codes, and type 9 has generator code
    // 11 but no checker code.
    const unsigned short checker[] = {0, x, 1, 2, 9, 3, 16, 4, 5, x, x, x, x, x, x, x, x, x};
    AlderD alderD;
    MapleD mapleD;
    for (IBert* model : {static_cast<IBert*>(&alderD), static_cast<IBert*>(&mapleD)}) {
        // The sizeof ratio counts the 18 types, so generator and checker must hold exactly as many
        // entries.
        for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
            const auto type = static_cast<IBERT_PATTERNTYPE>(types[i]);
            EXPECT_EQ(model->GetPatternData(type, true), generator[i]) << "type " << types[i];
            EXPECT_EQ(model->GetPatternData(type, false), checker[i]) << "type " << types[i];
        }
    }
}

// The reverse lookup: index i of each table is the type expected for codes[i].
TEST(FamilyOneDPatternCodes, CodesToTypes) {
    // Codes 0 to 17 and all ones.
    const unsigned short codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xFFFF};
    // Codes with no type here, such as 6, 7, 17 and all ones, decode to PRBS7, the same as code 0.
    const IBERT_PATTERNTYPE generator[] = {PRBS7,  PRBS9_5, PRBS11, PRBS15, PRBS23, PRBS31, PRBS7,
                                           PRBS7,  USERDEFINED, PRBS13, PRBS9_4, PRBS58, JP083B, LIN,
                                           CJT,    SSPRQ,   PRBS16, PRBS7,  PRBS7};
    // Codes the checker lacks decode to PRBS7 as well: code 8 gives USERDEFINED for the generator
    // but PRBS7 for the checker.
    const IBERT_PATTERNTYPE checker[] = {PRBS7, PRBS9_5, PRBS11, PRBS15, PRBS23, PRBS31, PRBS7,
                                         PRBS7, PRBS7,   PRBS13, PRBS7,  PRBS7,  PRBS7,  PRBS7,
                                         PRBS7, PRBS7,   PRBS16, PRBS7,  PRBS7};
    AlderD alderD;
    MapleD mapleD;
    for (IBert* model : {static_cast<IBert*>(&alderD), static_cast<IBert*>(&mapleD)}) {
        for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
            EXPECT_EQ(model->GetPatternType(codes[i], true), generator[i]) << "code " << codes[i];
            EXPECT_EQ(model->GetPatternType(codes[i], false), checker[i]) << "code " << codes[i];
        }
    }
}

TEST(FamilyOneDPatternCodes, OtherModelsKeepTheInstrumentCoresCodes) {
    // A default-constructed IBert is the reference that every other model's answers must match.
    IBert generic;
    for (const FamilyOneModel& model : FamilyOneModels()) {
        if (model.id == ModelId::AlderD || model.id == ModelId::MapleD) continue;
        // Made with a null connection, so the lookups are compared with no instrument present.
        auto object = model.make(nullptr);
        // From -1 to 17 covers every type and code in the D tables plus one more, and -1 turns
        // into the all-ones code once it is cast to unsigned short.
        for (int type = -1; type <= 17; ++type) {
            for (bool generator : {true, false}) {
                const auto t = static_cast<IBERT_PATTERNTYPE>(type);
                EXPECT_EQ(object->GetPatternData(t, generator), generic.GetPatternData(t, generator)) << model.name;
                EXPECT_EQ(object->GetPatternType(static_cast<unsigned short>(type), generator),
                          generic.GetPatternType(static_cast<unsigned short>(type), generator))
                    << model.name;
            }
        }
    }
}

} // namespace
