// Configuration of MapleEN and AlderXEN: the read-back decoded from the instrument's registers, the
// whole-configuration apply on the exchange log (stages, mode word, send points, MapleEN's closing
// resend, one failure per stage) and the reset to the defaults of each model.

#include "tests/models/ConfigurationFixture.h"
#include "models/ModelView.h"
#include "models/operations/ReadBackDecoder.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

constexpr ModelId kMaple = ModelId::MapleEN;
constexpr ModelId kAlder = ModelId::AlderXEN;
} // namespace

// ---- Through the exported functions ------------------------------------------------------------------

namespace {

class FamilyThreeExports : public zttest::InstanceTest {};

TEST_F(FamilyThreeExports, InitialiseReadBackResetAndAmplitude) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        const FamilyOneModel& kind = FamilyThree(id);
        ztsim::Profile profile = ztsim::FamilyThreeProfile(kind.board);
        profile.readyAfterReads = 1;
        ASSERT_NO_FATAL_FAILURE(OpenInitialised(profile));

        Sim().WriteMemory(0x9E, DoubleRegisterBytes(53.125));
        Sim().SetWord(0x1418, 1);
        ::ConfigurationSettings host{};
        ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
        EXPECT_EQ(host.lineRate, 53.125);
        EXPECT_EQ(host.clockSource, BERTMGR_CLOCKSOURCE_EXTERNAL);

        ASSERT_EQ(ztbertmgr_ResetConfigToDefault(instance_, false), BERTMGR_SUCCESS);
        ASSERT_EQ(ztbertmgr_getActiveConfig(instance_, &host), BERTMGR_SUCCESS);
        EXPECT_EQ(host.lineRate, 26.5625);
        EXPECT_EQ(host.txEnable[0], id == kMaple);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x207, kind.channels - 1)), 80);

        // A calibration of 200 to 450 in mode 1 (the default rate is below the threshold).
        ModelView m(*Record().device, id);
        // AlderXEN's reset leaves seven taps, where no amplitude is taken (status 8).
        if (id == kAlder) {
            EXPECT_NE(ztbertmgr_setAmplitude(instance_, 1, 300, true), BERTMGR_SUCCESS);
            EXPECT_EQ(m.errorStatus, kStatusNotSupported);
        }
        m.active.tapsMode = _3TAPS;
        m.calibrationLoaded = true;
        m.calibrationValid = true;
        m.calibrationCoefficients[1][1][4] = 200.0;
        m.calibrationCoefficients[1][1][5] = 450.0;
        EXPECT_EQ(ztbertmgr_setAmplitude(instance_, 1, 450, true), BERTMGR_SUCCESS);
        EXPECT_EQ(m.active.amplitude[1], 450);
        EXPECT_NE(ztbertmgr_setAmplitude(instance_, 1, 451, true), BERTMGR_SUCCESS);
        EXPECT_EQ(m.active.amplitude[1], 450);
        ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

} // namespace
