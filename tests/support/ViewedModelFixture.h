#ifndef ZT_TESTS_VIEWEDMODELFIXTURE_H
#define ZT_TESTS_VIEWEDMODELFIXTURE_H

// A model object that has read its capability words, with the model's view of it in reach: what
// the channel-setter tests of the newer families start from.

#include "models/ModelView.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/ModelFixture.h"

#include <memory>

namespace zttest {

// A model object with the id its view needs.
struct ViewedModel {
    std::unique_ptr<ZT::BertAcquisitionManager::IBert> object;
    ZT::BertAcquisitionManager::ModelId id;
    ZT::BertAcquisitionManager::IBert* operator->() const { return object.get(); }
    ZT::BertAcquisitionManager::ModelView View() const { return ZT::BertAcquisitionManager::ModelView(*object, id); }
};

class ViewedModelTest : public ModelTest {
protected:
    // `model` made on an instrument playing `profile` (faults as they stand) and read its
    // capability words; `earlier` then in its status, the log and the pauses cleared.
    ViewedModel MakeReady(const FamilyOneModel& model, const ztsim::Profile& profile, int32_t earlier) {
        Sim().SetProfile(profile);
        ViewedModel made{model.make(Connection()), model.id};
        unsigned long words[65] = {};
        EXPECT_TRUE(made->ReadFWOptions(words, false));
        made.View().self->errorStatus = earlier;
        Sim().ClearLog();
        pacing_.Clear();
        return made;
    }
};

} // namespace zttest

#endif
