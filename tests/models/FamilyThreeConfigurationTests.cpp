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
constexpr int kDsp = 0x21B;

int ChannelAddress(int reg, int c) { return static_cast<int>(ztsim::ChannelRegisterAddress(reg, c)); }

class FamilyThreeConfiguration : public ConfigurationTest {
protected:
    // A model on its board; with `boardInformation` the read-back's precondition holds.
    ModelHandle Start(ModelId id, bool boardInformation = true) {
        const FamilyOneModel& kind = FamilyThree(id);
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board));
        Sim().ClearFaults();
        ModelHandle h = kind.open(Connection());
        if (boardInformation) h->GetBoardInformation();
        // The capability words, as the host's initialisation reads them: the apply's external
        // clock source needs its bit.
        unsigned long words[kFWOptionWordCount] = {};
        EXPECT_TRUE(h->ReadFWOptions(words, true));
        *h.errorStatus = kStatusInvalidCalibration;
        Sim().ClearLog();
        pacing_.Clear();
        return h;
    }
    int Channels(ModelId id) { return FamilyThree(id).channels; }
    Settings Read(ModelHandle& h) {
        Settings out;
        EXPECT_TRUE(h->GetActiveConfig(out, true));
        EXPECT_EQ(*h.errorStatus, kStatusFailed);
        return out;
    }
};

// ---- Reset -------------------------------------------------------------------------------------------

// The requests of a reset from the FEC request on (the synthesizer program before it).
std::vector<ztsim::RegisterRequest> FromFec(const std::vector<ztsim::RegisterRequest>& writes) {
    for (size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].Has(0x13005)) return std::vector<ztsim::RegisterRequest>(writes.begin() + long(i), writes.end());
    }
    return {};
}

TEST_F(FamilyThreeConfiguration, ResetRegistersPerModel) {
    struct Case {
        ModelId model;
        RegisterWords wide;
        RegisterWords channel; // the writes of one channel
        size_t channelSends;
    };
    const Case cases[] = {
        {kMaple,
         {{0x1400, 0}, {0x1418, 0}, {0x1404, 2}, {0x140E, 340}, {0x1402, 0x900}, {0x1500, 1}},
         {{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 1}, {0x200, 0}, {0x201, 0}, {0x202, 1000}, {0x203, 1000},
          {0x204, 2000}, {0x207, 80}, {0x400, 460}, {0x22A, 0}, {0x22B, 0}},
         8},
        {kAlder,
         {{0x1400, 0}, {0x1418, 0}, {0x1404, 0}, {0x140E, 64}, {0x1402, 0xB00}, {0x1500, 1}},
         {{0x206, 0}, {0x209, 0}, {0x20B, 0}, {0x205, 0}, {0x20F, 0}, {0x203, 1000}, {0x204, 2000}, {0x207, 80},
          {0x400, 460}, {0x22A, 0}, {0x22B, 0}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Traits(c.model).name);
        std::vector<RegisterWords> traffic;
        for (const bool apply : {true, false}) {
            ModelHandle h = Start(c.model);
            h.pending->lineRate = 26.5625;
            for (int ch = 0; ch < kMaxChannels; ++ch) h.active->amplitudeRange[ch] = {1, 2, 3};
            ASSERT_TRUE(h->ResetConfigToDefault(apply));
            const auto writes = FromFec(Writes());
            ASSERT_EQ(writes.size(), 4 + c.channelSends);
            EXPECT_EQ(BlockWords(writes[0]), (RegisterWords{{0x13005, 0xFF}, {0x13006, 0}}));
            EXPECT_EQ(BlockAddresses(writes[1]), std::vector<int>{0x9E});
            EXPECT_EQ(BlockWords(writes[3]), c.wide);
            EXPECT_EQ(BlockWords(writes.back(), static_cast<int>(c.channelSends) - 1, kDsp), c.channel);
            if (c.model == kAlder) {
                EXPECT_EQ(writes.back().Find(0x20F, 0)->words.size(), 7u);
                EXPECT_EQ(h.active->advancedAmplitude[1].taps[3], -122);
                EXPECT_FALSE(h.active->txEnable[1]);
            } else {
                EXPECT_TRUE(h.active->txEnable[1]);
            }
            EXPECT_EQ(h.active->lineRate, 26.5625);
            // Ranges of 0 to 400 for the channels of the board.
            for (int ch = 0; ch < kMaxChannels; ++ch) {
                const bool reset = ch < static_cast<int>(c.channelSends);
                EXPECT_EQ(h.active->amplitudeRange[ch].minimum, reset ? 0 : 1) << ch;
                EXPECT_EQ(h.active->amplitudeRange[ch].maximum, reset ? 400 : 2) << ch;
            }
            EXPECT_EQ(pacing_.Pauses().front(), 1s);
            RegisterWords all;
            for (const auto& request : writes) {
                const RegisterWords words = BlockWords(request, kEveryBlock);
                all.insert(all.end(), words.begin(), words.end());
            }
            traffic.push_back(all);
        }
        EXPECT_EQ(traffic[0], traffic[1]);
    }
}

TEST_F(FamilyThreeConfiguration, ResetModeWordFollowsThePendingRate) {
    for (ModelId id : {kMaple, kAlder}) {
        ModelHandle h = Start(id);
        h.pending->lineRate = 53.125;
        ASSERT_TRUE(h->ResetConfigToDefault(true));
        const auto writes = FromFec(Writes());
        ASSERT_GT(writes.size(), 3u);
        EXPECT_EQ(writes[3].Find(0x1402)->Value(), id == kMaple ? 0x902 : 0xB02) << Traits(id).name;
        EXPECT_EQ(h.pending->lineRate, 53.125);
        EXPECT_EQ(h.active->lineRate, 26.5625);
    }
}

TEST_F(FamilyThreeConfiguration, ResetFailingAtChannelTwo) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(Traits(id).name);
        ModelHandle h = Start(id);
        for (Settings* copy : {h.pending, h.active}) {
            for (int c = 0; c < kMaxChannels; ++c) {
                copy->advancedAmplitude[c].scalingLevel = 100;
                copy->amplitudeRange[c] = {5, 6, 7};
            }
            copy->noiseStatus = true;
        }
        const int rule = NoReplyAt(ChannelAddress(0x206, 2), ztsim::BlockDirection::Write);
        EXPECT_FALSE(h->ResetConfigToDefault(false));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(*h.errorStatus, kStatusInvalidCalibration);
        for (int c = 0; c < Channels(id); ++c) {
            EXPECT_EQ(h.pending->advancedAmplitude[c].scalingLevel, c <= 2 ? 80 : 100) << c;
            EXPECT_EQ(h.active->advancedAmplitude[c].scalingLevel, 100) << c;
            EXPECT_EQ(h.active->amplitudeRange[c].maximum, 400) << c;
        }
        EXPECT_FALSE(h.active->noiseStatus);
        // Nothing went out after the failed channel.
        EXPECT_FALSE(Requests().back().Has(0x206, 3));
    }
}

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
