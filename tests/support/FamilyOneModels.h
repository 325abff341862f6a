#ifndef ZT_TESTS_FAMILYONEMODELS_H
#define ZT_TESTS_FAMILYONEMODELS_H

// The family-one part of the suite's model list, under the names the older tables use.

#include "tests/support/ModelList.h"

#include <vector>

namespace zttest {

using FamilyOneModel = Model;

template <typename Class>
std::unique_ptr<ZT::BertAcquisitionManager::IBert> MakeFamilyOne(ztconnection* connection) {
    return MakeModel<Class>(connection);
}

inline const std::vector<FamilyOneModel>& FamilyOneModels() {
    return ModelsOf(Family::One);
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
