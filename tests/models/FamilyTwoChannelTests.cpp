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

// ---- Patterns --------------------------------------------------------------------------------

TEST_F(FamilyTwoChannels, PatternsByCapabilityInversionAndCode) {
    struct Row {
        const char* name;
        bool generator;
        int type;
        bool bitClear; // the type's capability bit cleared
        int channel;
        bool invert;
        int code;      // -1: refused
        int inverted;  // the inversion register's value, -1 not written
    };
    const Row rows[] = {
        {"PRBS31 inverted", true, 8, false, 0, true, 5, 1},
        {"PRBS31 checker plain", false, 8, false, 0, false, 5, 0},
        {"SSPRQ checker", false, 14, false, 0, false, 15, 0},
        {"SQ32 generator", true, 16, false, 0, false, 7, 0},
        {"IEEE8023BS_2 with its bit", true, 17, false, 0, false, -1, -1},
        {"USERDEFINED checker", false, 10, false, 0, false, -1, -1},
        {"bit clear", true, 8, true, 0, false, -1, -1},
        {"invert without the channel bit", true, 8, false, kNoInvertChannel, true, -1, -1},
        {"plain without the channel bit", true, 8, false, kNoInvertChannel, false, 5, -1},
        {"checker plain without the channel bit", false, 3, false, kNoInvertChannel, false, 2, -1},
    };
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(model.name) + " " + row.name);
            Subject s = Ready(model.id);
            if (row.bitClear) {
                s.View().optionWords[row.generator ? 20 : 21] = 0;
                ztsim::Profile p = Sim().GetProfile();
                p.capabilityWords[row.generator ? 20 : 21] = 0;
                Sim().SetProfile(p);
            }
            ConfigurationSettings& active = s.View().active;
            bool& flag = row.generator ? active.txInvert[row.channel] : active.rxInvert[row.channel];
            flag = true;
            PatternConfig pattern;
            pattern.patternType = static_cast<IBERT_PATTERNTYPE>(row.type);
            pattern.invert = row.invert;
            const bool ok = row.generator ? s->SetTxPattern(row.channel, pattern, false)
                                          : s->SetRxPattern(row.channel, pattern, false);
            const auto requests = Requests();
            // The capability read is the only status the pattern setters leave.
            EXPECT_EQ(s.View().errorStatus, kStatusFailed);
            if (row.code < 0) {
                EXPECT_FALSE(ok);
                EXPECT_TRUE(requests.empty());
                EXPECT_TRUE(flag);
                continue;
            }
            EXPECT_TRUE(ok);
            ASSERT_EQ(requests.size(), 1u);
            const auto* code = requests[0].Find(row.generator ? TxPat : RxPat, row.channel);
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(code->Value(), row.code);
            const auto* inverted = requests[0].Find(row.generator ? TxInv : RxInv, row.channel);
            EXPECT_EQ(inverted == nullptr ? -1 : inverted->Value(), row.inverted);
            EXPECT_EQ(flag, row.inverted == 1);
            EXPECT_EQ(row.generator ? active.txPattern[row.channel] : active.rxPattern[row.channel], row.type);
        }
    }
}

UserDefinedPatternDefinition SamplePattern() {
    UserDefinedPatternDefinition p{};
    p.firstWord = 0x1122334455667788ULL;
    p.firstByte = 0x99;
    p.secondWord = 0xAABBCCDDEEFF0011ULL;
    p.secondByte = 0x22;
    return p;
}

UserDefinedDoublePatternDefinition SampleDouble() {
    UserDefinedDoublePatternDefinition p{};
    const uint64_t values[kDoublePatternValues] = {0x0102030405060708ULL, 0x1112131415161718ULL,
                                                   0x3132333435363738ULL, 0x4142434445464748ULL};
    for (int i = 0; i < kDoublePatternValues; ++i) SetDoublePatternValue(p, i, values[i]);
    p.firstByte = 0x21;
    p.secondByte = 0x51;
    return p;
}

std::vector<uint16_t> Quad(uint64_t value) {
    return {static_cast<uint16_t>(value >> 48), static_cast<uint16_t>(value >> 32), static_cast<uint16_t>(value >> 16),
            static_cast<uint16_t>(value)};
}

// The words a request writes to one register of channel 0; empty when it writes none there.
std::vector<uint16_t> WordsAt(const ztsim::RegisterRequest& request, int registerNumber) {
    const auto* block = request.Find(registerNumber, 0);
    return block == nullptr ? std::vector<uint16_t>{} : block->words;
}

// The user-defined generator pattern goes out with its stored words, as each model keeps them.
TEST_F(FamilyTwoChannels, UserDefinedPatternRewriteByModel) {
    const UserDefinedPatternDefinition single = SamplePattern();
    const UserDefinedDoublePatternDefinition twice = SampleDouble();
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        SCOPED_TRACE(model.name);
        Subject s = Ready(model.id);
        s.View().active.userPattern[0] = single;
        s.View().pending.userPattern[0] = UserDefinedPatternDefinition{}; // the active copy counts
        s.View().pending.userDoublePattern[0] = twice;
        PatternConfig pattern;
        pattern.patternType = USERDEFINED;
        ASSERT_TRUE(s->SetTxPattern(0, pattern, true));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        EXPECT_EQ(WordsAt(r, TxPat), std::vector<uint16_t>{8});
        if (model.id == ModelId::AlderXF) {
            const int registers[kDoublePatternValues] = {User0, User1, User2, User3};
            for (int i = 0; i < kDoublePatternValues; ++i) {
                EXPECT_EQ(WordsAt(r, registers[i]), Quad(DoublePatternValue(twice, i))) << i;
            }
            EXPECT_EQ(WordsAt(r, UserB0), std::vector<uint16_t>{0x21});
            EXPECT_EQ(WordsAt(r, UserB1), std::vector<uint16_t>{0x51});
            continue;
        }
        EXPECT_EQ(WordsAt(r, User0), Quad(single.firstWord));
        if (model.id == ModelId::HazelEL) {
            EXPECT_FALSE(r.Has(User1, 0) || r.Has(UserB0, 0) || r.Has(UserB1, 0));
            continue;
        }
        // MapleELN and SpruceFX send the whole pattern, as their re-application does.
        EXPECT_EQ(WordsAt(r, User1), Quad(single.secondWord));
        EXPECT_EQ(WordsAt(r, UserB0), std::vector<uint16_t>{0x99});
        EXPECT_EQ(WordsAt(r, UserB1), std::vector<uint16_t>{0x22});
    }
}

TEST_F(FamilyTwoChannels, UserDefinedPatternSetters) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        SCOPED_TRACE(model.name);
        Subject s = Ready(model.id);
        ModelView v = s.View();
        v.active.txPattern[2] = PRBS31;
        if (model.id == ModelId::AlderXF) {
            // Only the double-length form; the single one is the generic refusal.
            EXPECT_FALSE(s->SetUserDefinedPattern(2, SamplePattern(), true));
            EXPECT_EQ(v.errorStatus, kStatusNotSupported);
            EXPECT_TRUE(Requests().empty());
            auto* alder = dynamic_cast<AlderXF*>(s.object.get());
            ASSERT_NE(alder, nullptr);
            ASSERT_TRUE(alder->SetUserDefinedPattern(2, SampleDouble(), false));
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].Find(TxPat, 2)->Value(), 8);
            EXPECT_EQ(requests[0].Find(User3, 2)->words, Quad(DoublePatternValue(SampleDouble(), 3)));
            EXPECT_EQ(DoublePatternValue(v.active.userDoublePattern[2], 3), DoublePatternValue(SampleDouble(), 3));
            EXPECT_EQ(v.active.txPattern[2], PRBS31); // the generator's recorded type stays
            continue;
        }
        ASSERT_TRUE(s->SetUserDefinedPattern(2, SamplePattern(), false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Find(User0, 2)->words, Quad(SamplePattern().firstWord));
        EXPECT_EQ(requests[0].Find(User1, 2)->words, Quad(SamplePattern().secondWord));
        EXPECT_EQ(requests[0].Find(UserB1, 2)->Value(), 0x22);
        // Every field reaches the active copy.
        EXPECT_EQ(v.active.userPattern[2].secondWord, SamplePattern().secondWord);
        EXPECT_EQ(v.active.userPattern[2].secondByte, 0x22);
        EXPECT_EQ(v.errorStatus, kEarlier);
    }
}

// ---- Enables ---------------------------------------------------------------------------------

TEST_F(FamilyTwoChannels, EnablesAndTheirReadBack) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        SCOPED_TRACE(model.name);
        Subject s = Ready(model.id);
        ModelView v = s.View();
        ASSERT_TRUE(s->TxEnable(3, true));
        ASSERT_TRUE(s->RxEnable(3, true));
        EXPECT_TRUE(v.active.txEnable[3] && v.active.rxEnable[3]);
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(TxEnableReg, 3)), 1);
        Sim().SetWord(ztsim::ChannelRegisterAddress(0x208, 3), 0xFFFE); // only bit 0 counts
        bool tx = false, rx = true;
        EXPECT_TRUE(s->GetTxStatus(3, &tx));
        EXPECT_TRUE(s->GetRxStatus(3, &rx));
        EXPECT_TRUE(tx);
        EXPECT_FALSE(rx);
        // A failed send keeps the pending value and leaves the active one.
        NoReplyAt(ztsim::ChannelRegisterAddress(TxEnableReg, 3));
        EXPECT_FALSE(s->TxEnable(3, false));
        EXPECT_FALSE(v.pending.txEnable[3]);
        EXPECT_TRUE(v.active.txEnable[3]);
        EXPECT_EQ(v.errorStatus, kEarlier);
    }
}

// ---- Error insertion and error rate ----------------------------------------------------------

TEST_F(FamilyTwoChannels, ErrorInsertionWordsByModel) {
    struct Row {
        ModelId id;
        uint16_t control, run;
    };
    // mode 3, index 200 (above BirchE's maximum index: not tested), limit 0x41
    const Row rows[] = {
        {ModelId::BirchE, 200 << 8 | 3, 0x8041},  {ModelId::Cedar, 200 << 8 | 3, 0x8041},
        {ModelId::HazelEL, 200 << 8 | 3, 0x8041}, {ModelId::MapleELN, 200, 0x41},
        {ModelId::SpruceFX, 3, 0x41},             {ModelId::AlderXF, 200 << 8 | 3, 0x8041},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(FamilyTwo(row.id).name);
        Subject s = Ready(row.id);
        ModelView v = s.View();
        v.pending.eyeMode = NRZ;
        ErrorStruct setting;
        setting.mode = 3;
        setting.index = 200;
        setting.limit = 0x41;
        ASSERT_TRUE(s->SetErrorInsertion(5, setting, false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u); // the stop, then the setting
        EXPECT_EQ(zttest::BlockWords(requests[0], 5), (zttest::RegisterWords{{InsRun, 0}}));
        EXPECT_EQ(zttest::BlockWords(requests[1], 5), (zttest::RegisterWords{{InsControl, row.control}, {InsRun, row.run}}));
        EXPECT_TRUE(v.active.errorInsertionOn[5]);
        EXPECT_FALSE(v.pending.errorInsertionOn[5]);
        EXPECT_EQ(v.active.errorInsertionIndex[5], 200);
        EXPECT_EQ(v.errorStatus, kEarlier);

        // A mode whose bit the signalling's word lacks: refused before any traffic.
        Sim().ClearLog();
        setting.mode = 2;
        EXPECT_FALSE(s->SetErrorInsertion(5, setting, false));
        EXPECT_TRUE(Requests().empty());
        EXPECT_EQ(v.errorStatus, kEarlier);
        // A failed stop: the pending setting is kept, nothing else is sent.
        v.pending.eyeMode = PAM4;
        NoReplyAt(ztsim::ChannelRegisterAddress(InsRun, 5));
        Sim().ClearLog();
        EXPECT_FALSE(s->SetErrorInsertion(5, setting, false));
        EXPECT_EQ(Requests().size(), 1u);
        EXPECT_EQ(v.pending.errorInsertionMode[5], 2);
        EXPECT_TRUE(v.active.errorInsertionOn[5]);
    }
}

TEST(FamilyTwoErrorRate, SearchWithTheByteBound) {
    const ErrorRateRow& row = PatternInsertion(ModelId::BirchE).errorRate;
    const int32_t bound = PatternInsertion(ModelId::BirchE).rateIndexBound;
    EXPECT_EQ(bound, 255);
    struct Case {
        double lineRate;
        int32_t eye;
        double rate;
        int mode, index;
        double obtained; // 0: refused
    };
    const Case cases[] = {
        {26.5625, 0, 100.0, 3, 132, 99.859},
        {53.125, 0, 415.0, 0, 0, 415.0390625},
        {53.125, 0, 1.0, 0, 0, 0.0},                // the period is beyond PAM4's ceiling
        {26.5625, 1, 110.0, 3, 240, 26562.5 / 241}, // NRZ: steps 2 (mode 0) and 128 (mode 3)
        {26.5625, 1, 30.0, 0, 13, 26562.5 / 896},
        {26.5625, 2, 100.0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto choice = PlanErrorRate(row, c.lineRate, c.eye, c.rate, bound);
        if (c.obtained == 0.0) {
            EXPECT_FALSE(choice);
            continue;
        }
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->mode, c.mode);
        EXPECT_EQ(choice->index, c.index);
        EXPECT_NEAR(choice->obtained, c.obtained, 5e-4);
    }
}

TEST_F(FamilyTwoChannels, ErrorRateStartsTheSettingOrRefusesWithoutTraffic) {
    for (ModelId id : {ModelId::BirchE, ModelId::SpruceFX}) {
        SCOPED_TRACE(FamilyTwo(id).name);
        Subject s = Ready(id);
        ModelView v = s.View();
        v.active.lineRate = 26.5625;
        v.active.eyeMode = PAM4;
        v.pending.eyeMode = PAM4;
        double obtained = -1.0;
        ASSERT_TRUE(s->SetErrorRate(0, 100.0, obtained, false));
        EXPECT_NEAR(obtained, 99.859, 5e-4);
        // BirchE's index limit of 127 does not bound the search; the limit is 255.
        EXPECT_EQ(v.active.errorInsertionIndex[0], 132);
        EXPECT_EQ(v.active.errorInsertionLimit[0], 255);
        EXPECT_EQ(v.active.errorInsertionMode[0], 3);
        for (double refused : {1000.5, std::numeric_limits<double>::quiet_NaN(), 0.0, -3.0}) {
            Sim().ClearLog();
            obtained = -1.0;
            EXPECT_FALSE(s->SetErrorRate(0, refused, obtained, false)) << refused;
            EXPECT_TRUE(Requests().empty()) << refused;
            EXPECT_EQ(obtained, -1.0);
        }
    }
}

// ---- DSP mode and CTLE -----------------------------------------------------------------------

TEST_F(FamilyTwoChannels, CtleByModel) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        SCOPED_TRACE(model.name);
        Subject s = Ready(model.id);
        ModelView v = s.View();
        const bool offered = model.id != ModelId::BirchE && model.id != ModelId::Cedar;
        EXPECT_EQ(s->SetCTLE(2, 0x12345, false), offered);
        if (!offered) {
            EXPECT_EQ(v.errorStatus, kStatusNotSupported);
            EXPECT_TRUE(Requests().empty());
            continue;
        }
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Ctle, 2)), 0x2345);
        EXPECT_EQ(v.active.ctle[2], 0x12345);
        // AlderXF strobes, pauses 2 s and re-applies on every call.
        const bool alder = model.id == ModelId::AlderXF;
        EXPECT_EQ(Sim().CountWrites(0x1500), alder ? 1 : 0);
        EXPECT_EQ(pacing_.Count(std::chrono::seconds(2)) >= 1, alder);
        EXPECT_EQ(Requests().size() > 2, alder);
    }
    // AlderXF: a refused register write sends no strobe; a refused strobe keeps the old value.
    Subject s = Ready(ModelId::AlderXF);
    NoReplyAt(ztsim::ChannelRegisterAddress(Ctle, 1));
    EXPECT_FALSE(s->SetCTLE(1, 7, false));
    EXPECT_EQ(Sim().CountWrites(0x1500), 0);
    NoReplyAt(0x1500);
    EXPECT_FALSE(s->SetCTLE(1, 7, false));
    EXPECT_EQ(s.View().pending.ctle[1], 7);
    EXPECT_EQ(s.View().active.ctle[1], 0);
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
