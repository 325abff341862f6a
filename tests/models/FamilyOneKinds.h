#ifndef ZT_TESTS_FAMILYONEKINDS_H
#define ZT_TESTS_FAMILYONEKINDS_H

// The family-one model classes as table rows, each with the board the simulator plays for it.

#include "models/AlderB.h"
#include "models/AlderD.h"
#include "models/AlderE.h"
#include "models/AlderEN.h"
#include "models/BirchB.h"
#include "models/MapleD.h"
#include "models/MapleE.h"
#include "tests/support/OpenModel.h"

#include <chrono>
#include <vector>

namespace zttest {

inline const ModelKind kAlderB = Kind<ZT::BertAcquisitionManager::AlderB>("AlderB", 8120);
inline const ModelKind kAlderD = Kind<ZT::BertAcquisitionManager::AlderD>("AlderD", 8114);
inline const ModelKind kAlderE = Kind<ZT::BertAcquisitionManager::AlderE>("AlderE", 8112);
inline const ModelKind kAlderEN = Kind<ZT::BertAcquisitionManager::AlderEN>("AlderEN", 8112);
inline const ModelKind kBirchB = Kind<ZT::BertAcquisitionManager::BirchB>("BirchB", 8110);
inline const ModelKind kMapleD = Kind<ZT::BertAcquisitionManager::MapleD>("MapleD", 8111);
inline const ModelKind kMapleE = Kind<ZT::BertAcquisitionManager::MapleE>("MapleE", 8115);

inline const ModelKind* const kFamilyOne[] = {&kAlderB, &kAlderD, &kAlderE, &kAlderEN, &kBirchB, &kMapleD, &kMapleE};

// The models with a rate-band code register and a CDR clock.
inline bool IsBModel(const ModelKind& kind) { return &kind == &kAlderB || &kind == &kBirchB; }

// Recorded pauses, in the order they were asked for.
using Pauses = std::vector<std::chrono::microseconds>;

} // namespace zttest

#endif
