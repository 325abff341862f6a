#include "models/operations/DspModePlan.h"

#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr uint16_t kDspModeMasks[16] = {0x1,  0x2,  0x4,  0x8,  0x100, 0, 0,      0x200,
                                        0x10, 0x20, 0x40, 0x80, 0,     0x400, 0, 0x800};
// AlderXF offers the four modes the others never do, each on a bit of its own.
constexpr uint16_t kAlderXFDspModeMasks[16] = {0x1,  0x2,  0x4,  0x8,  0x100,  0x1000, 0x2000, 0x200,
                                               0x10, 0x20, 0x40, 0x80, 0x4000, 0x400,  0x8000, 0x800};

constexpr When kAlways = When::Always;
constexpr When kWithApply = When::WithApply;

// register, strobe, pause, CTLE again, readiness wait, re-application
constexpr DspModePlan kFamilyOnePlan{kAlways, kWithApply, 0, false, false, kWithApply};
constexpr DspModePlan kPolledPlan{kAlways, kAlways, 0, false, true, kAlways};
constexpr DspModePlan kHazelELPlan{kWithApply, kAlways, 1000, true, true, kAlways};
constexpr DspModePlan kMapleELNPlan{kWithApply, kWithApply, 1000, true, true, kWithApply};
constexpr DspModePlan kSpruceFXPlan{kWithApply, kAlways, 1000, true, true, kAlways};
constexpr DspModePlan kAlderXFPlan{kAlways, kWithApply, 0, false, true, kAlways};

constexpr auto kCommit = CtleTail::Commit;

// One row per model, in ModelId order.
const DspModeRow kRows[] = {
    {ModelId::AlderB, &kDspModeMasks, kFamilyOnePlan, kCommit},
    {ModelId::AlderD, &kDspModeMasks, kFamilyOnePlan, kCommit},
    {ModelId::AlderE, &kDspModeMasks, kFamilyOnePlan, kCommit},
    {ModelId::AlderEN, &kDspModeMasks, kFamilyOnePlan, kCommit},
    {ModelId::BirchB, &kDspModeMasks, kFamilyOnePlan, kCommit},
    {ModelId::MapleD, &kDspModeMasks, kFamilyOnePlan, kCommit},
    {ModelId::MapleE, &kDspModeMasks, kFamilyOnePlan, kCommit},
    {ModelId::BirchE, &kDspModeMasks, kPolledPlan, kCommit},
    {ModelId::Cedar, &kDspModeMasks, kPolledPlan, kCommit},
    {ModelId::HazelEL, &kDspModeMasks, kHazelELPlan, kCommit},
    {ModelId::MapleELN, &kDspModeMasks, kMapleELNPlan, kCommit},
    {ModelId::SpruceFX, &kDspModeMasks, kSpruceFXPlan, kCommit},
    {ModelId::AlderXF, &kAlderXFDspModeMasks, kAlderXFPlan, CtleTail::StrobePauseThenReApply},
};

constexpr std::size_t kModelCount = static_cast<std::size_t>(ModelId::AlderXF) + 1;
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kModelCount, "one row per model");

} // namespace

const DspModeRow& DspModeOf(ModelId model) { return kRows[static_cast<int32_t>(model)]; }

uint16_t DspModeMask(ModelId model, int32_t mode) {
    return mode >= 0 && mode < 16 ? (*DspModeOf(model).masks)[mode] : 0;
}

} // namespace BertAcquisitionManager
} // namespace ZT
