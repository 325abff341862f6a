#include "models/operations/PatternCodes.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

struct CodePair {
    unsigned short generator;
    unsigned short checker;
};

// Indexed by pattern type; SQ16 and above have no code.
const CodePair kFamilyOneD[] = {
    {0, 0},                   // PRBS7
    {10, kNoPattern},         // PRBS9_4
    {1, 1},                   // PRBS9_5
    {2, 2},                   // PRBS11
    {9, 9},                   // PRBS13
    {3, 3},                   // PRBS15
    {16, 16},                 // PRBS16
    {4, 4},                   // PRBS23
    {5, 5},                   // PRBS31
    {11, kNoPattern},         // PRBS58
    {8, kNoPattern},          // USERDEFINED
    {12, kNoPattern},         // JP083B
    {13, kNoPattern},         // LIN
    {14, kNoPattern},         // CJT
    {15, kNoPattern},         // SSPRQ
};
constexpr int kFamilyOneDTypes = static_cast<int>(sizeof kFamilyOneD / sizeof kFamilyOneD[0]);

} // namespace

unsigned short FamilyOneDPatternCode(IBERT_PATTERNTYPE type, bool generator) {
    if (type < 0 || type >= kFamilyOneDTypes) {
        return kNoPattern;
    }
    return generator ? kFamilyOneD[type].generator : kFamilyOneD[type].checker;
}

IBERT_PATTERNTYPE FamilyOneDPatternType(unsigned short code, bool generator) {
    if (code == kNoPattern) {
        return PRBS7;
    }
    for (int type = 0; type < kFamilyOneDTypes; ++type) {
        if ((generator ? kFamilyOneD[type].generator : kFamilyOneD[type].checker) == code) {
            return static_cast<IBERT_PATTERNTYPE>(type);
        }
    }
    return PRBS7;
}

} // namespace BertAcquisitionManager
} // namespace ZT
