// The newer model classes: their constants, the readiness query and waits, the family's status
// and mode-register rules, and the small operations they answer themselves.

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

constexpr auto kSecond = std::chrono::microseconds(std::chrono::seconds(1));
constexpr auto kTwoSeconds = std::chrono::microseconds(std::chrono::seconds(2));
constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));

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
    void SetReadyScript(std::vector<int> script, int readyAfter = -1) {
        ztsim::Profile profile = Sim().GetProfile();
        profile.readyScript = std::move(script);
        profile.readyAfterReads = readyAfter;
        Sim().SetProfile(profile);
    }
    int32_t Status(IBert& object, ModelId id) { return ModelView(object, id).errorStatus; }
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

// A store of nine-value tables keeps all nine and sums all their bytes.
TEST_F(FamilyTwoClasses, SimulatorStoresTablesOfAnyLength) {
    ztsim::SimCalibrationStore nine(Sim(), 4, 1, 3, 9);
    nine.FillAll();
    EXPECT_EQ(nine.ReadTable(3, 3), ztsim::SimCalibrationStore::SampleTable(3, 3, 9));
    EXPECT_EQ(nine.ReadTable(3, 3).size(), 9u);
    EXPECT_EQ(nine.StoredChecksum(), nine.Checksum());
    // The ninth entry counts: changing it spoils the sum.
    ztsim::SimCalibrationStore::Table changed = nine.ReadTable(0, 1);
    changed[8] = 12345.0;
    nine.WriteTable(0, 1, changed);
    EXPECT_NE(nine.StoredChecksum(), nine.Checksum());
    // A six-value view of the same memory sees the first six entries only.
    ztsim::SimCalibrationStore six(Sim(), 4, 1, 3);
    EXPECT_EQ(six.ReadTable(3, 3), ztsim::SimCalibrationStore::SampleTable(3, 3));

    // The tables beside the store, at their per-channel registers, as the instrument holds them.
    six.WriteSjTable(2, 1, std::vector<double>(120, 1.0));
    six.WriteNoiseValues(2, 1.0, 2.0);
    six.WriteFrequencies(2, {0x1234, 0x5678});
    six.WriteBandTable({0.0, 1.0});
    const std::vector<uint8_t> one = zttest::DoubleRegisterBytes(1.0);
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x5800 + 4 * 119, 2), 8), one);
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0xC8, 2), 8), zttest::DoubleRegisterBytes(2.0));
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x50F1, 2), 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x7C, 0), 8), one);
}

// The simulator pairs each synthesizer's register numbers with the values that follow them.
TEST_F(FamilyTwoClasses, SimulatorDecodesTheSynthesizerPrograms) {
    ztsim::SimLmx2582 lmx(Sim());
    std::vector<int> registers, values;
    for (int i = 0; i < ztsim::SimLmx2582::kRegisterCount; ++i) {
        registers.push_back(i < 2 ? i : i + 2);
        values.push_back(0x1000 + i);
    }
    CommonBlock block(Connection());
    ASSERT_TRUE(block.SetTI(registers, values, 26.5625));
    ASSERT_TRUE(block.SetTI3(registers, std::vector<int>(values.rbegin(), values.rend()), 26.5625));
    const auto programs = lmx.Programs();
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].synthesizer, 0);
    EXPECT_EQ(programs[0].Value(0), 0x1000);
    EXPECT_EQ(programs[0].Value(47), 0x1000 + 45);
    EXPECT_FALSE(programs[0].Value(2).has_value());
    EXPECT_EQ(programs[1].synthesizer, 1);
    EXPECT_EQ(programs[1].Value(0), 0x1000 + 45);
    EXPECT_TRUE(lmx.Violations().empty());

    // Values without their register numbers are refused.
    unsigned short word = 1;
    ASSERT_TRUE(block.AddWriteBlock(0x110C, &word, 1, 0) && block.Send());
    EXPECT_EQ(lmx.Violations().size(), 2u); // no numbers, and not a 46-word table
    EXPECT_EQ(lmx.Programs().size(), 2u);
}

} // namespace
