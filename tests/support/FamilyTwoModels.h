#ifndef ZT_TESTS_FAMILYTWOMODELS_H
#define ZT_TESTS_FAMILYTWOMODELS_H

#include "models/classes/AlderXF.h"
#include "models/classes/BirchE.h"
#include "models/classes/Cedar.h"
#include "models/classes/HazelEL.h"
#include "models/classes/MapleELN.h"
#include "models/classes/SpruceFX.h"
#include "tests/support/FamilyOneModels.h"

#include <memory>
#include <vector>

namespace zttest {

// Every family-two class with a board it serves; the same record as family one's, so that one
// table can run over both families.
inline const std::vector<FamilyOneModel>& FamilyTwoModels() {
    using namespace ZT::BertAcquisitionManager;
    static const std::vector<FamilyOneModel> models{
        {"BirchE", ModelId::BirchE, 8117, 8, MakeFamilyOne<BirchE>, OpenFamilyOne<BirchE>},
        {"Cedar", ModelId::Cedar, 8118, 8, MakeFamilyOne<Cedar>, OpenFamilyOne<Cedar>},
        {"HazelEL", ModelId::HazelEL, 8123, 16, MakeFamilyOne<HazelEL>, OpenFamilyOne<HazelEL>},
        {"MapleELN", ModelId::MapleELN, 8121, 8, MakeFamilyOne<MapleELN>, OpenFamilyOne<MapleELN>},
        {"SpruceFX", ModelId::SpruceFX, 8122, 8, MakeFamilyOne<SpruceFX>, OpenFamilyOne<SpruceFX>},
        {"AlderXF", ModelId::AlderXF, 8105, 4, MakeFamilyOne<AlderXF>, OpenFamilyOne<AlderXF>},
    };
    return models;
}

inline const FamilyOneModel& FamilyTwo(ZT::BertAcquisitionManager::ModelId id) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        if (model.id == id) return model;
    }
    return FamilyTwoModels().front();
}

} // namespace zttest

#endif
