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

Pauses Seconds(std::initializer_list<int> seconds) {
    Pauses out;
    for (int s : seconds) out.push_back(std::chrono::seconds(s));
    return out;
}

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

TEST_F(FamilyTwoChannels, DspModesWithoutAMaskAreRefused) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        for (int mode : {5, 6, 12, 14, 16, -1}) {
            Subject s = Ready(model.id);
            const bool alder = model.id == ModelId::AlderXF && mode >= 0 && mode < 16;
            EXPECT_EQ(s->SetDSPmode(0, static_cast<IBERT_DSPMODE>(mode), true), alder) << model.name << " " << mode;
            if (!alder) {
                EXPECT_TRUE(Requests().empty()) << model.name << " " << mode;
                EXPECT_EQ(s.View().errorStatus, kEarlier) << model.name << " " << mode;
            }
        }
    }
    // AlderXF's mode 5 rests on bit 0x1000 alone.
    Subject s = Ready(ModelId::AlderXF, ~uint64_t{0x1000});
    EXPECT_FALSE(s->SetDSPmode(0, static_cast<IBERT_DSPMODE>(5), true));
    EXPECT_TRUE(Requests().empty());
}

// The requests of a DSP-mode change up to its re-application: 0x21B, the strobe or an empty
// frame, a CTLE write; the rest is the re-application's.
struct DspRun {
    std::vector<std::string> steps;
    Pauses pauses;
    int readyReads;
    bool result;
    int activeMode;
};

TEST_F(FamilyTwoChannels, DspModePlansByModel) {
    struct Row {
        const char* name;
        ModelId id;
        bool apply;
        bool failRegister;
        int readyAfter;
        std::vector<std::string> steps; // before the re-application
        Pauses pauses;                  // before the re-application
        bool reApplied;
        bool result;
    };
    const Pauses cedarPolls(25, std::chrono::seconds(5));
    const Row rows[] = {
        {"BirchE flag false", ModelId::BirchE, false, false, 0, {"dsp", "strobe"}, {}, true, true},
        {"Cedar never ready", ModelId::Cedar, true, false, -1, {"dsp", "strobe"}, cedarPolls, true, true},
        {"HazelEL flag false", ModelId::HazelEL, false, false, 0, {"strobe", "ctle"}, Seconds({1}), true, true},
        {"HazelEL flag true", ModelId::HazelEL, true, false, 0, {"dsp", "strobe", "ctle"}, Seconds({1}), true, true},
        {"MapleELN flag false", ModelId::MapleELN, false, false, 0, {"empty", "ctle"}, Seconds({1}), false, true},
        {"MapleELN flag true", ModelId::MapleELN, true, false, 0, {"dsp", "strobe", "ctle"}, Seconds({1}), true, true},
        {"SpruceFX flag false", ModelId::SpruceFX, false, false, 0, {"strobe", "ctle"}, Seconds({1}), true, true},
        {"AlderXF flag false", ModelId::AlderXF, false, false, 0, {"dsp", "empty"}, {}, true, true},
        {"BirchE failed register", ModelId::BirchE, true, true, -1, {"dsp"}, {}, false, false},
        {"MapleELN failed register", ModelId::MapleELN, true, true, 0, {"dsp", "ctle"}, Seconds({1}), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Ready(row.id);
        ModelView v = s.View();
        v.active.ctle[4] = 0x1234;
        v.active.dspMode[4] = static_cast<IBERT_DSPMODE>(0);
        ztsim::Profile p = Sim().GetProfile();
        p.readyAfterReads = row.readyAfter;
        Sim().SetProfile(p);
        const int readsBefore = Sim().ReadinessReads();
        if (row.failRegister) NoReplyAt(ztsim::ChannelRegisterAddress(Dsp, 4));
        const bool result = s->SetDSPmode(4, static_cast<IBERT_DSPMODE>(7), row.apply);
        EXPECT_EQ(result, row.result);

        // Name the requests up to the first that belongs to the re-application.
        std::vector<std::string> steps;
        bool reApplied = false;
        for (const auto& r : Requests()) {
            if (!r.write) continue;
            if (r.blocks.empty()) steps.push_back("empty");
            else if (r.Has(Dsp, 4) && r.blocks.size() == 1) steps.push_back("dsp");
            else if (r.Has(0x1500) && r.blocks.size() == 1) steps.push_back("strobe");
            else if (r.Has(Ctle, 4) && r.blocks.size() == 1) steps.push_back("ctle");
            else {
                reApplied = true;
                break;
            }
        }
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(reApplied, row.reApplied);
        const Pauses pauses = pacing_.Pauses();
        ASSERT_GE(pauses.size(), row.pauses.size());
        EXPECT_EQ(Pauses(pauses.begin(), pauses.begin() + static_cast<long>(row.pauses.size())), row.pauses);
        const int polls = Sim().ReadinessReads() - readsBefore;
        EXPECT_GE(polls, row.readyAfter < 0 ? 25 : 1);
        if (row.readyAfter < 0 && !row.reApplied) {
            EXPECT_EQ(polls, 25);
        }
        EXPECT_EQ(v.active.dspMode[4], row.result || row.reApplied ? 7 : 0);
        EXPECT_EQ(v.pending.dspMode[4], 7);
        EXPECT_EQ(v.errorStatus, kEarlier);
        // The CTLE rewritten is the active one.
        if (std::find(row.steps.begin(), row.steps.end(), "ctle") != row.steps.end()) {
            EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Ctle, 4)), 0x1234);
        }
    }
}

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
