// The operations that not every model has, through the exported functions on every model's
// board: where the model has one it reaches the instrument, and where it has not it answers as the
// generic instrument does, without traffic.

#include "models/ModelView.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimRegisterLog.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelList.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::Model;

// Registers as the instrument's map names them.
enum Address : int {
    NoiseLineRate = 0xBA, NoiseStatus = 0xC2, ModeRegister = 0x1402, NoiseMode = 0x1410, CdrChannelSource = 0x1412,
    CdrDivider = 0x1414, ApplyStrobe = 0x1500, VgaGain = 0x16BF4, TxPattern = 0x206, Ctle = 0x21A,
    NoiseEnable = 0x41C, NoisePattern = 0x41D, NoiseLevel = 0x421, NoiseWord0 = 0x422,
};

// A common register (channel -1) or register N of a channel, read or written.
struct Access {
    bool write;
    int reg;
    int channel;
};
Access Write(int reg, int channel = -1) { return {true, reg, channel}; }
Access Read(int reg, int channel = -1) { return {false, reg, channel}; }

bool Matches(const ztsim::RegisterAccess& block, const Access& access) {
    if (block.write != access.write) return false;
    if (access.channel < 0) return !block.perChannel && static_cast<int>(block.address) == access.reg;
    return block.perChannel && block.registerNumber == access.reg && block.channel == access.channel;
}

// The fixture sets this status before each call: an answer that keeps it shows the operation
// left the status alone.
constexpr BERTMGR_STATUS kLeftAlone = BERTMGR_INVALID_CALIBRATION;

// What the host sees where the model has the operation: the answer and a register the body reaches.
struct WhenOffered {
    BERTMGR_STATUS status;
    Access reaches;
};
// What it sees where it has not: the answer and all the instrument sees, in order.
struct Otherwise {
    BERTMGR_STATUS status;
    std::vector<Access> traffic;
};

struct Row {
    const char* operation;
    const char* models; // the models that have it
    std::function<BERTMGR_STATUS(ztbertmgr*)> call;
    WhenOffered offered;
    Otherwise otherwise;
    std::function<void(ztbertmgr*)> prepare = nullptr;
    const char* exceptions = ""; // models that have it and answer `exceptionAnswer`
    Otherwise exceptionAnswer{};
};

const Otherwise kRefused{BERTMGR_NOT_SUPPORTED, {}};

double g_rate = 25.0;
double g_obtained = 0.0;
int g_gain = 0;
::ConfigurationSettings g_host{};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows{
        {"ztbertmgr_setCDRChannelSource", "AlderB BirchB",
         [](ztbertmgr* i) { return ztbertmgr_setCDRChannelSource(i, 2, false); },
         {BERTMGR_SUCCESS, Write(CdrChannelSource)}, kRefused},
        {"ztbertmgr_setCDRDivider", "AlderB BirchB",
         [](ztbertmgr* i) { return ztbertmgr_setCDRDivider(i, BERTMGR_CDRDIVIDER(66), false); },
         {BERTMGR_SUCCESS, Write(CdrDivider)}, kRefused},
        {"ztbertmgr_setCTLE", "AlderB BirchB HazelEL MapleELN SpruceFX AlderXF",
         [](ztbertmgr* i) { return ztbertmgr_setCTLE(i, 1, 5, true); }, {BERTMGR_SUCCESS, Write(Ctle, 1)}, kRefused},
        {"ztbertmgr_setShallowLoopback", "AlderEN BirchE Cedar HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_setShallowLoopback(i, true, false); },
         {BERTMGR_SUCCESS, Write(ModeRegister)}, kRefused},
        // MapleELN and SpruceFX accept any noise line rate and send nothing.
        {"ztbertmgr_setNoiseLinerate", "AlderEN BirchE HazelEL AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_setNoiseLinerate(i, &g_rate, false); },
         {BERTMGR_SUCCESS, Write(NoiseLineRate)}, kRefused, nullptr, "MapleELN SpruceFX", {BERTMGR_SUCCESS, {}}},
        {"ztbertmgr_enableNoise", "AlderEN BirchE HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_enableNoise(i, 1, true, false); },
         {BERTMGR_SUCCESS, Write(NoiseEnable, 1)}, kRefused},
        {"ztbertmgr_setNoiseLevel", "AlderEN BirchE HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_setNoiseLevel(i, 1, 40, false); },
         {BERTMGR_SUCCESS, Write(NoiseLevel, 1)}, kRefused},
        {"ztbertmgr_setNoiseTxPattern", "AlderEN BirchE HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_setNoiseTxPattern(i, 1, ::PatternConfig{PRBS15, false, 0}, false); },
         {BERTMGR_SUCCESS, Write(NoisePattern, 1)}, kRefused},
        // No export of its own (the instance initialisation calls it): the object's answer as an
        // export reports it.
        {"SetNoiseEyeMode", "AlderEN BirchE HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) {
             IBert& device = *i->device;
             return device.SetNoiseEyeMode(NRZ, false) ? BERTMGR_SUCCESS
                                                       : static_cast<BERTMGR_STATUS>(device.GetErrorStatus());
         },
         {BERTMGR_SUCCESS, Write(NoiseMode)}, kRefused},
        {"ztbertmgr_setNoiseStatus", "AlderEN BirchE HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_setNoiseStatus(i, true, false); },
         {BERTMGR_SUCCESS, Write(NoiseStatus)}, kRefused},
        // A burst is planned on the active noise line rate; the newer families plan it on the
        // active line rate, which a fresh instance has not set: they refuse before sending
        // anything and leave the status.
        {"ztbertmgr_setNoiseBurstRate", "AlderEN",
         [](ztbertmgr* i) { return ztbertmgr_setNoiseBurstRate(i, 1, 100.0, &g_obtained, false); },
         {BERTMGR_SUCCESS, Write(NoiseWord0, 1)}, kRefused,
         [](ztbertmgr* i) { ztbertmgr_setNoiseLinerate(i, &g_rate, false); },
         "BirchE HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN", {kLeftAlone, {}}},
        {"ztbertmgr_GetVGAgain", "MapleE Cedar",
         [](ztbertmgr* i) { return ztbertmgr_GetVGAgain(i, 3, g_gain, false); },
         {BERTMGR_SUCCESS, Read(VgaGain + 2 * 3)}, kRefused},
        {"ztbertmgr_ResetConfigToDefault", "AlderB MapleE MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_ResetConfigToDefault(i, false); },
         {BERTMGR_SUCCESS, Write(TxPattern, 0)}, kRefused},
        // The generic loader answers false and leaves the status as it was.
        {"ztbertmgr_LoadConfigurationFromFile", "MapleE MapleELN SpruceFX",
         [](ztbertmgr* i) { return ztbertmgr_LoadConfigurationFromFile(i, ZT_SAMPLE_CONFIGURATION, &g_host, false); },
         {BERTMGR_SUCCESS, Write(ApplyStrobe)}, {kLeftAlone, {}}},
        // The instrument core strobes, then re-applies through the virtual operation: MapleE
        // re-applies by a form of its own and keeps the refusing one.
        {"ztbertmgr_applyConfiguration",
         "AlderB AlderD AlderE AlderEN BirchB MapleD BirchE Cedar HazelEL MapleELN SpruceFX AlderXF MapleEN AlderXEN",
         [](ztbertmgr* i) { return ztbertmgr_applyConfiguration(i); }, {BERTMGR_SUCCESS, Write(TxPattern, 0)},
         {BERTMGR_NOT_SUPPORTED, {Write(ApplyStrobe)}}},
        // Without a trim field the request is accepted and changes nothing, apply flag and all.
        {"ztbertmgr_setAFETrim", "AlderD MapleD",
         [](ztbertmgr* i) { return ztbertmgr_setAFETrim(i, BERTMGR_AFETRIM_OPT(2), true); },
         {BERTMGR_SUCCESS, Write(ApplyStrobe)}, {BERTMGR_SUCCESS, {}}},
    };
    return rows;
}

bool Listed(const char* models, const std::string& name) {
    std::istringstream words(models);
    std::string word;
    while (words >> word) {
        if (word == name) return true;
    }
    return false;
}

class ModelTable : public zttest::InstanceTest, public ::testing::WithParamInterface<const Model*> {
protected:
    // The model's board with every capability its offered operations test, initialised: the
    // read-back that ends the whole apply needs that.
    void OpenModel(const Model& model) {
        ztsim::Profile profile =
            model.family == zttest::Family::Three ? ztsim::FamilyThreeProfile(model.board) : ztsim::Profile{};
        profile.boardId = model.board;
        profile.channelCount = model.channels;
        // The noise generator: on the AlderE boards it makes the AlderEN; family three tests it.
        profile.capabilityWords[26] = model.id == ModelId::AlderEN || model.family == zttest::Family::Three ? 1 : 0;
        profile.capabilityWords[39] = 1;                                    // shallow loopback
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        ASSERT_EQ(Record().device->GetNumberOfChannels(), model.channels);
        ASSERT_EQ(ztbertmgr_initializeInstance(instance_, InstanceParams{}), BERTMGR_SUCCESS);
    }
};

TEST_P(ModelTable, EachOperationGivesWhatTheHostSees) {
    const Model& model = *GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenModel(model));
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.operation);
        const bool offered = Listed(row.models, model.name);
        const bool exception = Listed(row.exceptions, model.name);
        EXPECT_FALSE(offered && exception);
        if (row.prepare) row.prepare(instance_);
        ModelView(*Record().device, model.id).self->errorStatus = kLeftAlone;
        Sim().ClearLog();
        const Otherwise& otherwise = exception ? row.exceptionAnswer : row.otherwise;
        EXPECT_EQ(row.call(instance_), offered ? row.offered.status : otherwise.status);
        const auto accesses = ztsim::RegisterAccesses(Sim().Log());
        if (offered) {
            EXPECT_TRUE(std::any_of(accesses.begin(), accesses.end(), [&](const ztsim::RegisterAccess& a) {
                return Matches(a, row.offered.reaches);
            }));
            continue;
        }
        const std::vector<Access>& expected = otherwise.traffic;
        EXPECT_EQ(accesses.size(), expected.size());
        for (size_t k = 0; k < std::min(accesses.size(), expected.size()); ++k) {
            EXPECT_TRUE(Matches(accesses[k], expected[k])) << "access " << k;
        }
    }
    ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
}

std::vector<const Model*> AllFifteen() {
    std::vector<const Model*> models;
    for (const Model& model : zttest::Models()) models.push_back(&model);
    return models;
}

INSTANTIATE_TEST_SUITE_P(Models, ModelTable, ::testing::ValuesIn(AllFifteen()), zttest::RowName<const Model*>);

} // namespace
