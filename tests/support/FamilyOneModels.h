#ifndef ZT_TESTS_FAMILYONEMODELS_H
#define ZT_TESTS_FAMILYONEMODELS_H

// The family-one part of the suite's model list, under the names the older tables use.

#include "tests/support/ModelList.h"

#include <stdexcept>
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

// The entry of `id` in a list of models; a model of another family is a mistake in the test.
inline const FamilyOneModel& ModelIn(const std::vector<FamilyOneModel>& models, ZT::BertAcquisitionManager::ModelId id) {
    for (const FamilyOneModel& model : models) {
        if (model.id == id) return model;
    }
    throw std::invalid_argument("model not in this family's list");
}

inline const FamilyOneModel& FamilyOne(ZT::BertAcquisitionManager::ModelId id) {
    return ModelIn(FamilyOneModels(), id);
}

} // namespace zttest

#endif
