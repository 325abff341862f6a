// The error status a channel setter leaves when it refuses, every model: for want of a
// capability, a calibration or a range, and the channel operations a model does not have.

#include "models/ModelView.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimInstrument.h"
#include "tests/models/ChannelFixtures.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/ViewedModelFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Family three: each model's refusal statuses.
namespace family_three {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

using namespace zttest::family_three_channels;

// Each case runs on a freshly readied subject of both Maple and Alder; the call must return false,
// and the status left behind must match that model's column, so one table shows where the two
// models report a refusal differently.
TEST_F(FamilyThreeChannels, RefusalStatusesPerModel) {
    struct Case {
        const char* name;
        // The lambda also receives the model's view, so a case can change the model's state just
        // before the call.
        std::function<bool(IBert&, ModelView)> call;
        int32_t maple;
        int32_t alder;
    };
    const Case cases[] = {
        {"transmit pattern not offered", [](IBert& b, ModelView) { return b.SetTxPattern(0, {PRBS15, false}, false); },
         kStatusFailed, kStatusNotSupported},
        {"transmit pattern type 64", [](IBert& b, ModelView) { return b.SetTxPattern(0, {IBERT_PATTERNTYPE(64), false}, false); },
         kStatusFailed, kStatusNotSupported},
        {"transmit inversion on channel 1", [](IBert& b, ModelView) { return b.SetTxPattern(1, {PRBS7, true}, false); },
         kStatusFailed, kStatusNotSupported},
        {"receive pattern not offered", [](IBert& b, ModelView) { return b.SetRxPattern(0, {PRBS15, false}, false); },
         kStatusNotSupported, kStatusNotSupported},
        {"DSP mode 2", [](IBert& b, ModelView) { return b.SetDSPmode(0, IBERT_DSPMODE(2), true); }, kStatusFailed,
         kStatusNotSupported},
        {"DSP mode -1", [](IBert& b, ModelView) { return b.SetDSPmode(0, IBERT_DSPMODE(-1), true); }, kStatusFailed,
         kStatusNotSupported},
        {"insertion mode 1", [](IBert& b, ModelView) { return b.SetErrorInsertion(0, {1, 0, 0}, true); }, kStatusNotSupported,
         kStatusNotSupported},
        {"amplitude in seven-tap mode",
         [](IBert& b, ModelView m) {
             // With seven-tap mode forced into the active configuration, an amplitude of 300 is
             // refused: Maple reports kStatusFailed and Alder kStatusNotSupported.
             m.self->activeConfig.tapsMode = _7TAPS;
             return b.SetAmplitude(0, 300, true);
         },
         kStatusFailed, kStatusNotSupported},
        {"amplitude without a valid calibration",
         [](IBert& b, ModelView m) {
             // A calibration marked loaded but not valid leads Alder to report
             // kStatusInvalidCalibration, while Maple still reports only kStatusFailed.
             m.self->calibrationLoaded = true;
             m.self->calibrationValid = false;
             return b.SetAmplitude(0, 300, true);
         },
         kStatusFailed, kStatusInvalidCalibration},
        {"channel 16", [](IBert& b, ModelView) { return b.SetRxPattern(16, {PRBS7, false}, false); }, kStatusOutOfRange,
         kStatusOutOfRange},
    };
    // That gives two models times ten cases, each checked under its own trace label.
    for (ModelId id : {kMaple, kAlder}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << zttest::ModelOf(id).name << ": " << c.name);
            // A new subject per case keeps the tap mode and calibration flags set by one case out
            // of the next.
            Subject s = Ready(id);
            EXPECT_FALSE(c.call(*s.object, s.View()));
            // The expected status is picked by model: the maple column for kMaple and the alder
            // column otherwise.
            EXPECT_EQ(s.View().self->errorStatus, id == kMaple ? c.maple : c.alder);
        }
    }
}

} // namespace family_three

// Family two: the CTLE where a model has it, refused where it has not.
namespace family_two {

using namespace ZT::BertAcquisitionManager;
using zttest::FamilyOneModel;
using zttest::FamilyTwoModels;

using namespace zttest::family_two_channels;

// For each family-two model, SetCTLE on channel 2 with 0x12345 is accepted unless the model is
// BirchE or Cedar; an accepted call must write and record the value, and a refused one must send
// nothing.
TEST_F(FamilyTwoChannels, CtleByModel) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        SCOPED_TRACE(model.name);
        Subject s = Ready(model.id);
        ModelView v = s.View();
        // This line is the whole offer rule for this family: every other model in the list is
        // expected to accept the call.
        const bool offered = model.id != ModelId::BirchE && model.id != ModelId::Cedar;
        EXPECT_EQ(s->SetCTLE(2, 0x12345, false), offered);
        if (!offered) {
            // The refusal must set kStatusNotSupported and send no request at all.
            EXPECT_EQ(v.self->errorStatus, kStatusNotSupported);
            EXPECT_TRUE(Requests().empty());
            continue;
        }
        // The register keeps only the low sixteen bits: 0x12345 & 0xFFFF = 0x2345, while the
        // active configuration keeps the full 0x12345.
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Ctle, 2)), 0x2345);
        EXPECT_EQ(v.self->activeConfig.ctle[2], 0x12345);
        // AlderXF strobes, pauses 2 s and re-applies on every call.
        const bool alder = model.id == ModelId::AlderXF;
        // Only AlderXF writes the strobe at 0x1500, and it does so exactly once per call.
        EXPECT_EQ(Sim().CountWrites(0x1500), alder ? 1 : 0);
        // The recorded pauses must include at least one of two seconds on AlderXF and none on the
        // others.
        EXPECT_EQ(pacing_.Count(std::chrono::seconds(2)) >= 1, alder);
        // The strobe, the pause and the re-apply push AlderXF past two requests, while the other
        // models stay at two or fewer.
        EXPECT_EQ(Requests().size() > 2, alder);
    }
    // AlderXF: a refused register write sends no strobe; a refused strobe keeps the old value.
    Subject s = Ready(ModelId::AlderXF);
    // When the channel 1 CTLE register is left unanswered, the call fails before any strobe is
    // sent.
    NoReplyAt(ztsim::ChannelRegisterAddress(Ctle, 1));
    EXPECT_FALSE(s->SetCTLE(1, 7, false));
    EXPECT_EQ(Sim().CountWrites(0x1500), 0);
    // When the strobe is the write left unanswered instead, the pending copy holds 7 but the
    // active copy stays at 0.
    NoReplyAt(0x1500);
    EXPECT_FALSE(s->SetCTLE(1, 7, false));
    EXPECT_EQ(s.View().self->pendingConfig.ctle[1], 7);
    EXPECT_EQ(s.View().self->activeConfig.ctle[1], 0);
}

} // namespace family_two

// Every model: the CDR channel source and the CTLE, which only some models have; the others
// refuse them as the instrument core does, before any traffic.
namespace every_model {

using namespace ZT::BertAcquisitionManager;
using zttest::Model;
using zttest::ModelNamed;
using ZT::BertAcquisitionManager::ConfigurationSettings;

// This is the base of the per-channel CTLE register; ChannelRegisterAddress combines it with the
// channel number.
constexpr int kCtleRegister = 0x21A;
// This is the single common register that SetCDRChannelSource writes, whatever the channel.
constexpr uint32_t kCdrSourceRegister = 0x1412;
// The status is preset to this value before each call, so a refusal must overwrite it to pass.
constexpr int32_t kEarlier = kStatusClockFailed;

// Each row says whether a model is expected to accept the CTLE call and the CDR-source call.
struct OfferRow {
    const Model* model;
    bool ctle;      // SetCTLE writes the channel's CTLE register
    bool cdrSource; // SetCDRChannelSource writes the common source register
};

// Only AlderB and BirchB accept both calls. HazelEL, MapleELN, SpruceFX and AlderXF accept only
// the CTLE call, and every other listed model refuses both.
std::vector<OfferRow> OfferRows() {
    const auto row = [](const char* name, bool ctle, bool cdrSource) {
        // The row stores the address of the named model, so each test parameter refers into the
        // shared model list.
        return OfferRow{&ModelNamed(name), ctle, cdrSource};
    };
    return {
        row("AlderB", true, true),    row("AlderD", false, false),  row("AlderE", false, false),
        row("AlderEN", false, false), row("BirchB", true, true),    row("MapleD", false, false),
        row("MapleE", false, false),  row("BirchE", false, false),  row("Cedar", false, false),
        row("HazelEL", true, false),  row("MapleELN", true, false), row("SpruceFX", true, false),
        row("AlderXF", true, false),  row("MapleEN", false, false), row("AlderXEN", false, false),
    };
}

class ChannelOffers : public zttest::ModelTest, public ::testing::WithParamInterface<OfferRow> {};

TEST_P(ChannelOffers, CtleWritesTheLowSixteenBitsOrIsRefused) {
    const OfferRow& row = GetParam();
    zttest::ModelHandle h = OpenOnBoard(*row.model);
    *h.errorStatus = kEarlier;
    // The same 0x12345 as in the family-two test is used, so the truncation to sixteen bits shows
    // up here as well.
    const bool ok = h->SetCTLE(2, 0x12345, false);
    EXPECT_EQ(ok, row.ctle);
    if (!row.ctle) {
        EXPECT_EQ(*h.errorStatus, kStatusNotSupported);
        EXPECT_TRUE(Requests().empty());
        // A refusal records nothing in either configuration, so ctle[2] keeps its initial 0 in
        // both the pending and active copies.
        EXPECT_EQ(h.pending->ctle[2], 0);
        EXPECT_EQ(h.active->ctle[2], 0);
        return;
    }
    // An accepted call writes the channel 2 CTLE register exactly once, and the write holds the
    // low sixteen bits.
    EXPECT_EQ(Sim().CountWrites(ztsim::ChannelRegisterAddress(kCtleRegister, 2)), 1);
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(kCtleRegister, 2)), 0x2345);
    EXPECT_EQ(h.active->ctle[2], 0x12345);
}

TEST_P(ChannelOffers, CdrChannelSourceWritesTheChannelOrIsRefused) {
    const OfferRow& row = GetParam();
    zttest::ModelHandle h = OpenOnBoard(*row.model);
    *h.errorStatus = kEarlier;
    // Both copies as bytes, to show the call left every field alone.
    const auto bytes = [](const ConfigurationSettings* c) {
        // The whole structure is copied byte for byte, so a change to any field shows up without
        // naming the fields one by one.
        std::vector<unsigned char> out(sizeof *c);
        std::memcpy(out.data(), c, sizeof *c);
        return out;
    };
    // The snapshots are taken after the status preset and before the call, so only the call's
    // effect is compared.
    const auto pendingBefore = bytes(h.pending), activeBefore = bytes(h.active);
    const bool ok = h->SetCDRChannelSource(5);
    EXPECT_EQ(ok, row.cdrSource);
    if (!row.cdrSource) {
        EXPECT_EQ(*h.errorStatus, kStatusNotSupported);
        EXPECT_TRUE(Requests().empty());
    } else {
        // An accepted call writes 5 once to the common source register and to no channel register.
        EXPECT_EQ(Sim().CountWrites(kCdrSourceRegister), 1);
        EXPECT_EQ(Sim().Word(kCdrSourceRegister), 5);
    }
    // Neither configuration records the source.
    EXPECT_EQ(bytes(h.pending), pendingBefore);
    // Both configurations must match their earlier bytes whether the call was accepted or refused.
    EXPECT_EQ(bytes(h.active), activeBefore);
}

// Every row of OfferRows becomes one instance of both tests, and RowName names each instance after
// its row.
INSTANTIATE_TEST_SUITE_P(EveryModel, ChannelOffers, ::testing::ValuesIn(OfferRows()),
                         zttest::RowName<OfferRow>);

} // namespace every_model

// Every model: a channel outside the configuration's sixteen records is refused with status 4
// before any traffic, by every channel operation; the records, not the model's channel count,
// bound it.
namespace channel_bound {

using namespace ZT::BertAcquisitionManager;
using zttest::Model;

constexpr int32_t kEarlier = kStatusClockFailed;

// Each operation has a label and a call that takes only the channel, so every other argument stays
// fixed and valid.
struct ChannelOperation {
    const char* name;
    std::function<bool(IBert&, int channel)> run;
};

// These are ten channel operations, each with valid arguments other than the channel, so the
// channel alone decides the refusal.
std::vector<ChannelOperation> ChannelOperations() {
    return {
        {"SetTxPattern", [](IBert& d, int c) { return d.SetTxPattern(c, {PRBS7, false}, false); }},
        {"SetRxPattern", [](IBert& d, int c) { return d.SetRxPattern(c, {PRBS13, true}, false); }},
        {"SetUserDefinedPattern",
         [](IBert& d, int c) {
             // Only firstWord is filled in; the pattern's content plays no part in the bound
             // check.
             UserDefinedPatternDefinition user;
             user.firstWord = 0x0102030405060708ull;
             return d.SetUserDefinedPattern(c, user, false);
         }},
        {"StopErrorInsertion", [](IBert& d, int c) { return d.StopErrorInsertion(c, false); }},
        {"SetErrorInsertion", [](IBert& d, int c) { return d.SetErrorInsertion(c, {2, 3, 5}, false); }},
        {"SetErrorRate",
         [](IBert& d, int c) {
             // The rate the call reports back lands in obtained, which the test never reads.
             double obtained = 0;
             return d.SetErrorRate(c, 100.0, obtained, false);
         }},
        {"TxEnable", [](IBert& d, int c) { return d.TxEnable(c, true); }},
        {"RxEnable", [](IBert& d, int c) { return d.RxEnable(c, true); }},
        {"GetTxStatus",
         [](IBert& d, int c) {
             // A real output location rules out the null-pointer refusal, which is tested
             // separately at the end.
             bool on = false;
             return d.GetTxStatus(c, &on);
         }},
        {"GetRxStatus",
         [](IBert& d, int c) {
             bool on = false;
             return d.GetRxStatus(c, &on);
         }},
    };
}

class ChannelBound : public zttest::ModelTest, public ::testing::WithParamInterface<const Model*> {};

TEST_P(ChannelBound, OutsideTheRecordsIsRefusedUntouched) {
    const Model& model = *GetParam();
    zttest::ModelHandle h = OpenOnBoard(model);
    // The firmware-option read must succeed; its traffic, like the line-rate change below, is
    // cleared from the log before the channel operations run.
    unsigned long words[65] = {};
    ASSERT_TRUE(h->ReadFWOptions(words, false));
    h.active->lineRate = 25.78125;
    // Clearing the log here means the empty-request check after the loop sees only the refused
    // calls.
    Sim().ClearLog();
    for (const ChannelOperation& op : ChannelOperations()) {
        // The channels tried are below zero, 16 (the first past the sixteen records) and 1 << 20 =
        // 1048576, which is far past them.
        for (int channel : {-1, 16, 1 << 20}) {
            SCOPED_TRACE(::testing::Message() << op.name << " " << channel);
            *h.errorStatus = kEarlier;
            EXPECT_FALSE(op.run(*h, channel));
            // AlderXF has only the double form of the user pattern.
            const bool lacksIt = model.id == ModelId::AlderXF && std::string(op.name) == "SetUserDefinedPattern";
            EXPECT_EQ(*h.errorStatus, lacksIt ? kStatusNotSupported : kStatusOutOfRange);
        }
    }
    // None of the thirty refused calls (ten operations times three channels) sent a request.
    EXPECT_TRUE(Requests().empty());
    // Channel 15 reaches the instrument, beyond every model's own channels.
    EXPECT_TRUE(h->TxEnable(15, true));
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_NE(Requests()[0].Find(0x205, 15), nullptr);
    // No place to put the state: refused without an exchange.
    Sim().ClearLog();
    // A null output location is refused even on valid channel 0, and no request goes out.
    EXPECT_FALSE(h->GetTxStatus(0, nullptr));
    EXPECT_FALSE(h->GetRxStatus(0, nullptr));
    EXPECT_TRUE(Requests().empty());
}

// The list holds the address of each model in zttest::Models(), so each test instance refers to
// that shared list.
std::vector<const Model*> EveryModel() {
    std::vector<const Model*> rows;
    for (const Model& model : zttest::Models()) rows.push_back(&model);
    return rows;
}

// Every listed model runs the bound test once.
INSTANTIATE_TEST_SUITE_P(EveryModel, ChannelBound, ::testing::ValuesIn(EveryModel()), zttest::RowName<const Model*>);

} // namespace channel_bound

} // namespace
