// The newer models' channel setters against the simulated instrument: patterns and their
// capability bits, user patterns, error insertion and error rate, the DSP-mode plans with their
// pacing, CTLE, the CDR lock and the histogram.

#include "models/ModelView.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ErrorRatePlan.h"
#include "models/operations/PatternInsertionTable.h"
#include "sim/SimInstrument.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/ViewedModelFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings;
using ZT::BertAcquisitionManager::ErrorStruct;
using ZT::BertAcquisitionManager::PatternConfig;
using ZT::BertAcquisitionManager::UserDefinedDoublePatternDefinition;
using ZT::BertAcquisitionManager::UserDefinedPatternDefinition;
using zttest::FamilyOneModel;
using zttest::FamilyTwo;
using zttest::FamilyTwoModels;
using std::chrono::microseconds;
using Pauses = std::vector<microseconds>;

// A status no family-two setter writes: finding it after a call shows the call left it alone.
constexpr int32_t kEarlier = kStatusInvalidCalibration;
constexpr int kNoInvertChannel = 1;

constexpr uint64_t Bits(std::initializer_list<int> bits) {
    uint64_t word = 0;
    for (int b : bits) word |= uint64_t{1} << b;
    return word;
}

enum Register : int {
    TxEnableReg = 0x205, TxPat = 0x206, RxPat = 0x209, TxInv = 0x20A, RxInv = 0x20B, Ctle = 0x21A, Dsp = 0x21B,
    InsControl = 0x22A, InsRun = 0x22B, User0 = 0x22C, User1 = 0x230, User2 = 0x234, User3 = 0x238, UserB0 = 0x24C,
    UserB1 = 0x24D,
};

class FamilyTwoChannels : public zttest::ViewedModelTest {
protected:
    using Subject = zttest::ViewedModel;
    // A model that has read its capability words (every pattern bit, no inversion on channel 1,
    // the given insertion and DSP words) with an empty log and an earlier status.
    Subject Ready(ModelId id, uint64_t dspWord = ~uint64_t{0}) {
        const FamilyOneModel& model = FamilyTwo(id);
        ztsim::Profile p = BoardProfile(model.board, model.channels);
        p.capabilityWords[13] = dspWord;
        p.capabilityWords[20] = p.capabilityWords[21] = ~uint64_t{0};
        p.capabilityWords[22] = p.capabilityWords[25] = ~Bits({kNoInvertChannel});
        p.capabilityWords[37] = Bits({0, 3});
        p.capabilityWords[38] = Bits({0, 2, 3, 5});
        return MakeReady(model, p, kEarlier);
    }
};

// ---- DSP mode and CTLE -----------------------------------------------------------------------

// ---- CDR lock and histogram ------------------------------------------------------------------

TEST_F(FamilyTwoChannels, CdrLockForms) {
    Subject spruce = Ready(ModelId::SpruceFX);
    for (int byte : {0, 1, 2}) {
        Sim().WriteMemory(0x14060 + 3, {static_cast<uint8_t>(byte)});
        bool locked = byte != 1;
        EXPECT_TRUE(spruce->GetCDRLock(3, locked, false)) << byte;
        EXPECT_EQ(locked, byte == 1) << byte;
    }
    int lock = 0;
    EXPECT_FALSE(spruce->GetCDRLock(3, lock, false)); // the byte form is not SpruceFX's
    NoReplyAt(0x14060 + 3);
    bool locked = true;
    EXPECT_FALSE(spruce->GetCDRLock(3, locked, false));
    EXPECT_TRUE(locked);

    Subject maple = Ready(ModelId::MapleELN);
    Sim().WriteMemory(0x14060 + 3, {0x7F});
    EXPECT_TRUE(maple->GetCDRLock(3, lock, false));
    EXPECT_EQ(lock, 0x7F);
    EXPECT_FALSE(maple->GetCDRLock(3, locked, false));
    EXPECT_EQ(maple.View().errorStatus, kStatusNotSupported);
}

TEST_F(FamilyTwoChannels, CedarHistogramReadsBothBlocksInOneExchange) {
    std::vector<uint8_t> area;
    for (int i = 0; i < 16 * 160; ++i) {
        const uint32_t v = 0x01000000u * static_cast<uint32_t>(i % 7) + static_cast<uint32_t>(i);
        area.insert(area.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    Sim().WriteMemory(0x140D0, area);
    unsigned int birch[161] = {};
    unsigned int cedar[161] = {};
    birch[160] = cedar[160] = 0xDEADBEEF; // past the record: never written
    Subject b = Ready(ModelId::BirchE);
    ASSERT_TRUE(b->ReadHistogramData(2, birch));
    EXPECT_EQ(b.View().errorStatus, kEarlier);
    Subject c = Ready(ModelId::Cedar);
    ASSERT_TRUE(c->ReadHistogramData(2, cedar));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 2u);
    EXPECT_EQ(requests[0].blocks[0].address, 0x140D0u + 640 * 2);
    EXPECT_EQ(requests[0].blocks[1].address, 0x140D0u + 640 * 10);
    EXPECT_EQ(requests[0].blocks[1].length, 384);
    EXPECT_EQ(std::vector<unsigned>(cedar, cedar + 161), std::vector<unsigned>(birch, birch + 161));
    EXPECT_EQ(cedar[160], 0xDEADBEEF);
    EXPECT_EQ(cedar[0], 0x01000000u * (320 % 7) + 320);
    EXPECT_EQ(pacing_.Pauses(), Pauses{std::chrono::milliseconds(100)});
    // A failed read writes no bin and still pauses.
    pacing_.Clear();
    NoReplyAt(0x140D0 + 640 * 2);
    cedar[0] = 0;
    EXPECT_FALSE(c->ReadHistogramData(2, cedar));
    EXPECT_EQ(cedar[0], 0u);
    EXPECT_EQ(pacing_.Pauses(), Pauses{std::chrono::milliseconds(100)});
}

// ---- The re-application's closing calls -------------------------------------------------------

// With their own TxEnable and SetCTLE the newer models' re-application closes as it should, and
// answers true against a healthy instrument.
TEST_F(FamilyTwoChannels, ReApplicationAnswersTrue) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        Subject s = Ready(model.id);
        s.View().active.txEnable[0] = true;
        EXPECT_TRUE(s->ReApplyConfiguration(0xFFFF)) << model.name;
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(TxEnableReg, 0)), 1) << model.name;
    }
}

} // namespace
