// The model classes as the suite knows them.

#include "tests/support/ModelList.h"

#include <gtest/gtest.h>

#include <string>

namespace zttest {
namespace {

// The build labels a table row by the model its name ends with; those lists must name the same
// classes, family by family, as the suite's model list, or a row would run under another
// family's label (or none).
TEST(ModelClassesList, FamilyLabelsNameTheListsModels) {
    const struct {
        Family family;
        const char* labelled;
    } families[] = {
        {Family::One, ZT_MODELS_family1},
        {Family::Two, ZT_MODELS_family2},
        {Family::Three, ZT_MODELS_family3},
    };
    size_t listed = 0;
    for (const auto& f : families) {
        std::string names;
        for (const Model& model : ModelsOf(f.family)) {
            names += (names.empty() ? "" : "|") + std::string(model.name);
            EXPECT_EQ(model.family, f.family) << model.name;
        }
        EXPECT_EQ(names, f.labelled) << FamilyLabel(f.family);
        listed += ModelsOf(f.family).size();
    }
    EXPECT_EQ(listed, Models().size());
}

} // namespace
} // namespace zttest
