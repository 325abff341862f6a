// Loading a configuration file on every model: the three that read configuration files apply the
// file through their whole-configuration apply and answer what it answers, the others refuse
// without a word to the instrument; through the host's export, an instrument that stops answering
// part-way through the apply fails the load, with a plain failure unless the apply gave a reason of
// its own, and the host's record is left as it was.

#include "BertAcquisitionManagerLib.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/ModelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ZT::BertAcquisitionManager::ModelId;
using zttest::Model;
using zttest::ModelRows;
using zttest::RowName;

// The models that read configuration files.
std::vector<const Model*> Readers() { return ModelRows({ModelId::MapleE, ModelId::MapleELN, ModelId::SpruceFX}); }

bool ReadsFiles(const Model& model) {
    const auto readers = Readers();
    return std::find(readers.begin(), readers.end(), &model) != readers.end();
}

class ModelFileLoad : public zttest::ModelTest, public ::testing::WithParamInterface<const Model*> {
protected:
    zttest::ModelHandle Start() {
        const Model& kind = *GetParam();
        if (kind.family == zttest::Family::Three) {
            Restart(ztsim::FamilyThreeProfile(kind.board));
        } else {
            Restart(BoardProfile(kind.board, kind.channels));
        }
        zttest::ModelHandle h = kind.open(Connection());
        *h.errorStatus = ZT::BertAcquisitionManager::kStatusInvalidCalibration;
        Sim().ClearLog();
        return h;
    }
};

// A reader applies the file: the line rate, the taps mode and one apply strobe reach the
// instrument. The apply's answer is the load's; a file that cannot be read sends nothing.
TEST_P(ModelFileLoad, ReadersApplyTheFile) {
    zttest::ModelHandle h = Start();
    ZT::BertAcquisitionManager::ConfigurationSettings config;
    ASSERT_TRUE(h->LoadConfigurationFromFile(ZT_SAMPLE_CONFIGURATION, config, true));
    EXPECT_EQ(config.lineRate, 53.125);
    EXPECT_EQ(h.active->lineRate, 53.125);
    EXPECT_EQ(h.active->tapsMode, ZT::BertAcquisitionManager::_7TAPS);
    EXPECT_EQ(Sim().CountWrites(0x1500), 1);

    Sim().ClearLog();
    const int rule = NoReplyAt(0x13005);
    EXPECT_FALSE(h->LoadConfigurationFromFile(ZT_SAMPLE_CONFIGURATION, config, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    Sim().ClearFaults();
    Sim().ClearLog();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(h->LoadConfigurationFromFile("/nonexistent/configuration.xml", config, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error loading XML file!\n");
    EXPECT_FALSE(h->LoadConfigurationFromFile(nullptr, config, false));
    EXPECT_EQ(Sim().LogSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelFileLoad, ::testing::ValuesIn(Readers()), RowName<const Model*>);

class ModelFileLoadRefused : public ModelFileLoad {};

// The other models answer false and change nothing: no traffic, the record and the error status
// as they were.
TEST_P(ModelFileLoadRefused, WithoutAWordToTheInstrument) {
    zttest::ModelHandle h = Start();
    ZT::BertAcquisitionManager::ConfigurationSettings config;
    config.lineRate = 12.5;
    const double activeRate = h.active->lineRate;
    EXPECT_FALSE(h->LoadConfigurationFromFile(ZT_SAMPLE_CONFIGURATION, config, true));
    EXPECT_FALSE(h->LoadConfigurationFromFile(ZT_SAMPLE_CONFIGURATION, config, false));
    // Not even opened: a missing file is no error of theirs.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(h->LoadConfigurationFromFile("/nonexistent/configuration.xml", config, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(config.lineRate, 12.5);
    EXPECT_EQ(h.active->lineRate, activeRate);
    EXPECT_EQ(*h.errorStatus, ZT::BertAcquisitionManager::kStatusInvalidCalibration);
    EXPECT_EQ(Sim().LogSize(), 0u);
}

std::vector<const Model*> NonReaders() {
    std::vector<const Model*> rows;
    for (const Model* model : ModelRows()) {
        if (!ReadsFiles(*model)) rows.push_back(model);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Models, ModelFileLoadRefused, ::testing::ValuesIn(NonReaders()), RowName<const Model*>);

// A host record with every byte defined and a recognisable content.
ConfigurationSettings HostRecord() {
    ConfigurationSettings host;
    std::memset(static_cast<void*>(&host), 0x5C, sizeof host);
    return host;
}

class ConfigurationFileLoad : public zttest::InstanceTest, public ::testing::WithParamInterface<const Model*> {
protected:
    // The requests a load of the sample file sends to a healthy instrument, and the number of the
    // last one.
    void CountLoad(size_t& requests, int& last) {
        Sim().ClearLog();
        ConfigurationSettings host = HostRecord();
        ASSERT_EQ(ztbertmgr_LoadConfigurationFromFile(instance_, ZT_SAMPLE_CONFIGURATION, &host, false),
                  BERTMGR_SUCCESS);
        const auto log = Sim().Log();
        ASSERT_FALSE(log.empty());
        requests = log.size();
        last = log.back().number;
    }
};

TEST_P(ConfigurationFileLoad, InstrumentFallingSilentMidApplyFailsTheLoad) {
    const Model& model = *GetParam();
    struct Cut {
        const char* name;
        int quarters; // the silence starts this many quarters into the apply's requests
    };
    const Cut cuts[] = {{"first request", 0}, {"half-way", 2}, {"last request", 4}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(std::string(model.name) + ", " + cut.name);
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(model.board, model.channels));
        size_t requests = 0;
        int last = 0;
        ASSERT_NO_FATAL_FAILURE(CountLoad(requests, last));
        // An earlier refusal, whose status a failed load must not report.
        ASSERT_EQ(ztbertmgr_setMainTap(instance_, 16, 0, false), BERTMGR_OUT_OF_RANGE);

        // The instrument leaves one request unanswered and takes no new connection: every
        // request after it fails at once, on the reopen that is refused.
        const int silentFrom = last + 1 + static_cast<int>((requests - 1) * static_cast<size_t>(cut.quarters) / 4);
        const int rule = Sim().AddFault({ztsim::Fault::NoReply, silentFrom, 0, 1});
        ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, false));
        ConfigurationSettings host = HostRecord();
        const BERTMGR_STATUS status =
                ztbertmgr_LoadConfigurationFromFile(instance_, ZT_SAMPLE_CONFIGURATION, &host, false);
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        // A plain failure, or the reason the apply gave itself (a synthesizer program that
        // did not go through); never success, nor the earlier refusal's 4.
        EXPECT_TRUE(status == BERTMGR_FAILED || status == BERTMGR_CLOCK_FAILED) << status;
        const ConfigurationSettings before = HostRecord();
        EXPECT_EQ(std::memcmp(&before, &host, sizeof host), 0);
        ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, true));
        ztbertmgr_closeConnection(instance_);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ConfigurationFileLoad, ::testing::ValuesIn(Readers()), RowName<const Model*>);

} // namespace
