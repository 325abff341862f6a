// Loading a configuration file onto the models that read them, through the host's export, when
// the instrument stops answering part-way through the apply: the load fails, with a plain failure
// unless the apply gave a reason of its own, and the host's record is left as it was.

#include "BertAcquisitionManagerLib.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ZT::BertAcquisitionManager::ModelId;

// A host record with every byte defined and a recognisable content.
ConfigurationSettings HostRecord() {
    ConfigurationSettings host;
    std::memset(static_cast<void*>(&host), 0x5C, sizeof host);
    return host;
}

class ConfigurationFileLoad : public zttest::InstanceTest {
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

TEST_F(ConfigurationFileLoad, InstrumentFallingSilentMidApplyFailsTheLoad) {
    const std::vector<zttest::FamilyOneModel> models = {zttest::FamilyOne(ModelId::MapleE),
                                                        zttest::FamilyTwo(ModelId::MapleELN),
                                                        zttest::FamilyTwo(ModelId::SpruceFX)};
    struct Cut {
        const char* name;
        int quarters; // the silence starts this many quarters into the apply's requests
    };
    const Cut cuts[] = {{"first request", 0}, {"half-way", 2}, {"last request", 4}};
    for (const auto& model : models) {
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
}

} // namespace
