// The newer model classes: their configuration-file loader.

#include "models/ModelView.h"
#include "models/ReadinessWait.h"
#include "models/SetterConvention.h"
#include "link/CommonBlock.h"
#include "sim/SimCalibrationStore.h"
#include "sim/SimInstrument.h"
#include "sim/SimLmx2582.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the host's record of that name
using zttest::FamilyOneModel;
using zttest::FamilyTwo;
using zttest::FamilyTwoModels;

// A status no family-two operation produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

class FamilyTwoClasses : public zttest::ModelTest {
protected:
    std::unique_ptr<IBert> Make(const FamilyOneModel& model, uint32_t firmware = 0x000104) {
        Sim().SetProfile(BoardProfile(model.board, model.channels, firmware));
        auto object = model.make(Connection());
        ModelView(*object, model.id).errorStatus = kEarlier;
        return object;
    }
    std::unique_ptr<IBert> Make(ModelId id) { return Make(FamilyTwo(id)); }
};

TEST_F(FamilyTwoClasses, ConfigurationFileLoader) {
    const std::string missing = "/nonexistent/zt-family-two.xml";
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        auto object = Make(model);
        ConfigurationSettings settings{};
        const bool loads = model.id == ModelId::MapleELN || model.id == ModelId::SpruceFX;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(object->LoadConfigurationFromFile(missing.c_str(), settings, false)) << model.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), loads ? "Error loading XML file!\n" : "") << model.name;
    }
    // A file that loads is applied, and the load answers what the apply answers; AlderXF does not
    // read it at all.
    const std::string path = ::testing::TempDir() + "zt-family-two.xml";
    {
        std::ofstream file(path);
        // The internal reference: a record without one asks for the external reference, which
        // these boards do not offer.
        file << "<configuration><linerate>53.125</linerate><clockSource>INTERNAL</clockSource></configuration>\n";
    }
    for (ModelId id : {ModelId::MapleELN, ModelId::SpruceFX, ModelId::AlderXF}) {
        auto object = Make(id);
        ConfigurationSettings settings{};
        const bool loads = id != ModelId::AlderXF;
        EXPECT_EQ(object->LoadConfigurationFromFile(path.c_str(), settings, true), loads);
        EXPECT_EQ(settings.lineRate, loads ? 53.125 : 0.0);
    }
    std::remove(path.c_str());
}

} // namespace
