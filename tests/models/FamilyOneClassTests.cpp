// Family-one model classes: which class a board gets, and the constants each class sets.

#include "models/classes/AlderB.h"
#include "models/classes/AlderD.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderEN.h"
#include "models/classes/BirchB.h"
#include "models/classes/MapleD.h"
#include "models/classes/MapleE.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/InstanceFixture.h"

#include <memory>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

TEST(FamilyOneConstants, TapAndLevelLimitsStayAtTheBaseDefaults) {
    for (const auto& model : zttest::FamilyOneModels()) {
        // Built with a null connection, so reading these constants needs no instrument. Every
        // family-one model must keep the same tap, level and scaling limits.
        auto object = model.make(nullptr);
        ModelView m(*object, model.id);
        EXPECT_EQ(m.tapMinimum, -1000) << model.name;
        EXPECT_EQ(m.tapMaximum, 1000) << model.name;
        EXPECT_EQ(m.innerLevelMinimum, 500) << model.name;
        EXPECT_EQ(m.innerLevelMaximum, 1500) << model.name;
        EXPECT_EQ(m.outerLevelMinimum, 1500) << model.name;
        EXPECT_EQ(m.outerLevelMaximum, 2500) << model.name;
        EXPECT_EQ(m.scalingLevels, (std::vector<int32_t>{70, 80, 90, 100, 110, 120})) << model.name;
    }
}

} // namespace
