#ifndef ZT_TESTS_FAMILYTWOMODELS_H
#define ZT_TESTS_FAMILYTWOMODELS_H

#include "models/classes/AlderXEN.h"
#include "models/classes/AlderXF.h"
#include "models/classes/BirchE.h"
#include "models/classes/Cedar.h"
#include "models/classes/HazelEL.h"
#include "models/classes/MapleELN.h"
#include "models/classes/MapleEN.h"
#include "models/classes/SpruceFX.h"
#include "tests/support/FamilyOneModels.h"

#include <memory>
#include <stdexcept>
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
    return ModelIn(FamilyTwoModels(), id);
}

// The family-three classes, in the same record.
inline const std::vector<FamilyOneModel>& FamilyThreeModels() {
    using namespace ZT::BertAcquisitionManager;
    static const std::vector<FamilyOneModel> models{
        {"MapleEN", ModelId::MapleEN, 8116, 8, MakeFamilyOne<MapleEN>, OpenFamilyOne<MapleEN>},
        {"AlderXEN", ModelId::AlderXEN, 8119, 4, MakeFamilyOne<AlderXEN>, OpenFamilyOne<AlderXEN>},
    };
    return models;
}

inline const FamilyOneModel& FamilyThree(ZT::BertAcquisitionManager::ModelId id) {
    return ModelIn(FamilyThreeModels(), id);
}

// Every model class of both lists, family one first.
inline std::vector<FamilyOneModel> AllModels() {
    std::vector<FamilyOneModel> models = FamilyOneModels();
    models.insert(models.end(), FamilyTwoModels().begin(), FamilyTwoModels().end());
    return models;
}

// The class of a model, handed to `visit` as a ModelTag, so that a test can instantiate its own
// template for any model named by its identifier.
template <typename Model>
struct ModelTag {
    using type = Model;
};

template <typename Visit>
auto VisitModelClass(ZT::BertAcquisitionManager::ModelId id, Visit&& visit) {
    namespace zb = ZT::BertAcquisitionManager;
    switch (id) {
    case zb::ModelId::AlderB: return visit(ModelTag<zb::AlderB>{});
    case zb::ModelId::AlderD: return visit(ModelTag<zb::AlderD>{});
    case zb::ModelId::AlderE: return visit(ModelTag<zb::AlderE>{});
    case zb::ModelId::AlderEN: return visit(ModelTag<zb::AlderEN>{});
    case zb::ModelId::BirchB: return visit(ModelTag<zb::BirchB>{});
    case zb::ModelId::MapleD: return visit(ModelTag<zb::MapleD>{});
    case zb::ModelId::MapleE: return visit(ModelTag<zb::MapleE>{});
    case zb::ModelId::BirchE: return visit(ModelTag<zb::BirchE>{});
    case zb::ModelId::Cedar: return visit(ModelTag<zb::Cedar>{});
    case zb::ModelId::HazelEL: return visit(ModelTag<zb::HazelEL>{});
    case zb::ModelId::MapleELN: return visit(ModelTag<zb::MapleELN>{});
    case zb::ModelId::SpruceFX: return visit(ModelTag<zb::SpruceFX>{});
    case zb::ModelId::AlderXF: return visit(ModelTag<zb::AlderXF>{});
    case zb::ModelId::MapleEN: return visit(ModelTag<zb::MapleEN>{});
    case zb::ModelId::AlderXEN: return visit(ModelTag<zb::AlderXEN>{});
    }
    throw std::invalid_argument("not a model identifier");
}

} // namespace zttest

#endif
