#ifndef ZT_TESTS_FAMILYTWOMODELS_H
#define ZT_TESTS_FAMILYTWOMODELS_H

// The family-two and family-three parts of the suite's model list, under the names the older
// tables use.

#include "tests/support/FamilyOneModels.h"
#include "tests/support/ModelList.h"

#include <vector>

namespace zttest {

inline const std::vector<FamilyOneModel>& FamilyTwoModels() {
    return ModelsOf(Family::Two);
}

inline const FamilyOneModel& FamilyTwo(ZT::BertAcquisitionManager::ModelId id) {
    return ModelIn(FamilyTwoModels(), id);
}

inline const std::vector<FamilyOneModel>& FamilyThreeModels() {
    return ModelsOf(Family::Three);
}

inline const FamilyOneModel& FamilyThree(ZT::BertAcquisitionManager::ModelId id) {
    return ModelIn(FamilyThreeModels(), id);
}

// Families one and two only (not three), as the tables that use it were written.
inline std::vector<FamilyOneModel> AllModels() {
    std::vector<FamilyOneModel> models = FamilyOneModels();
    models.insert(models.end(), FamilyTwoModels().begin(), FamilyTwoModels().end());
    return models;
}

} // namespace zttest

#endif
