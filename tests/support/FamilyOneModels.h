#ifndef ZT_TESTS_FAMILYONEMODELS_H
#define ZT_TESTS_FAMILYONEMODELS_H

#include "models/classes/AlderB.h"
#include "models/classes/AlderD.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderEN.h"
#include "models/classes/BirchB.h"
#include "models/classes/MapleD.h"
#include "models/classes/MapleE.h"
#include "tests/support/OpenModel.h"

#include <memory>
#include <vector>

namespace zttest {

// Every family-one class with a board it serves, for tables that run one case per class.
struct FamilyOneModel {
    const char* name;
    ZT::BertAcquisitionManager::ModelId id;
    uint16_t board;
    int channels;
    std::unique_ptr<ZT::BertAcquisitionManager::IBert> (*make)(ztconnection*);
    ModelHandle (*open)(ztconnection*); // the same with its configurations and status reachable
};

template <typename Model>
std::unique_ptr<ZT::BertAcquisitionManager::IBert> MakeFamilyOne(ztconnection* connection) {
    return std::make_unique<Model>(connection);
}

inline const std::vector<FamilyOneModel>& FamilyOneModels() {
    using namespace ZT::BertAcquisitionManager;
    static const std::vector<FamilyOneModel> models{
        {"AlderB", ModelId::AlderB, 8120, 4, MakeFamilyOne<AlderB>, OpenFamilyOne<AlderB>},
        {"AlderD", ModelId::AlderD, 8114, 4, MakeFamilyOne<AlderD>, OpenFamilyOne<AlderD>},
        {"AlderE", ModelId::AlderE, 8112, 4, MakeFamilyOne<AlderE>, OpenFamilyOne<AlderE>},
        {"AlderEN", ModelId::AlderEN, 8113, 4, MakeFamilyOne<AlderEN>, OpenFamilyOne<AlderEN>},
        {"BirchB", ModelId::BirchB, 8110, 8, MakeFamilyOne<BirchB>, OpenFamilyOne<BirchB>},
        {"MapleD", ModelId::MapleD, 8111, 8, MakeFamilyOne<MapleD>, OpenFamilyOne<MapleD>},
        {"MapleE", ModelId::MapleE, 8115, 8, MakeFamilyOne<MapleE>, OpenFamilyOne<MapleE>},
    };
    return models;
}

// The entry of `id` in a list of models (the list's first when it lacks one).
inline const FamilyOneModel& ModelIn(const std::vector<FamilyOneModel>& models, ZT::BertAcquisitionManager::ModelId id) {
    for (const FamilyOneModel& model : models) {
        if (model.id == id) return model;
    }
    return models.front();
}

inline const FamilyOneModel& FamilyOne(ZT::BertAcquisitionManager::ModelId id) {
    return ModelIn(FamilyOneModels(), id);
}

} // namespace zttest

#endif
