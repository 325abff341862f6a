// Error insertion on a channel's generator against the simulated instrument, every model: the
// stop, the control and run words in each model's layout, the refusals, and the error-rate search
// that picks the setting.

#include "models/ModelView.h"
#include "models/classes/AlderB.h"
#include "models/classes/AlderD.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderEN.h"
#include "models/classes/BirchB.h"
#include "models/classes/MapleD.h"
#include "models/classes/MapleE.h"
#include "models/operations/ErrorRatePlan.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimInstrument.h"
#include "tests/models/ChannelFixtures.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/ViewedModelFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Family one: the words of each setting, the stop and its failures, and the error rate.
namespace family_one {

using namespace ZT::BertAcquisitionManager;
// The instrument's records, not the public ones of the same names.
using ZT::BertAcquisitionManager::ConfigurationSettings;
using ZT::BertAcquisitionManager::ErrorStruct;
using ZT::BertAcquisitionManager::PatternConfig;

using namespace zttest::family_one_channels;

// ---- Error insertion ----------------------------------------------------------------------------

TEST_F(PatternInsertionTest, ErrorInsertionStopsThenWritesControlAndRunWords) {
    // Each row is one setting tried on channel 3. A nonzero status means the call is refused with
    // that error status and nothing is sent. Otherwise control and run are the words expected in
    // 0x22A and 0x22B: index above mode, and the run bit over the limit. For example, mode 2,
    // index 3, limit 5 gives 3 << 8 | 2 = 0x0302 and 0x8000 | 5 = 0x8005.
    struct Row {
        ModelId model;
        // Only the pending copy's eye mode is set per row, and the NRZ and PAM4 rows for the same
        // mode come out differently. So the pending eye mode, not the active one, picks which
        // capability word the mode is checked in.
        IBERT_EYEMODE_POPLAR pendingEye;
        int32_t mode;
        int index, limit;
        int status;        // 0: accepted
        uint16_t control;  // 0x22A
        uint16_t run;      // 0x22B
    };
    // A value with neither the NRZ nor the PAM4 name. Its row with mode 2 is accepted, so an
    // unnamed eye mode is checked like PAM4 and is not refused outright.
    const auto eye2 = static_cast<IBERT_EYEMODE_POPLAR>(2);
    // Modes outside 0..63 are reduced to a bit of the capability word, and only the low three bits
    // reach the control word. For -55, the bit is -55 + 64 = 9 and the mode bits are -55 & 7 = 1,
    // giving 0x0101. For 64, the bit is 0 and the mode bits are 0, giving 0x0100. The range rows
    // show the limits differ by model: 127 for AlderB and MapleD, 255 for AlderE, and 128 accepted
    // on MapleE and AlderEN.
    const Row rows[] = {
        {ModelId::AlderB, PAM4, 2, 3, 5, 0, 0x0302, 0x8005},
        {ModelId::AlderB, PAM4, 9, 0, 0, 0, 0x0001, 0x8000},  // bit 9 of the PAM4 word, mode bits 001
        {ModelId::AlderB, NRZ, 9, 0, 0, 8, 0, 0},             // the NRZ word lacks bit 9
        {ModelId::AlderB, NRZ, 1, 4, 4, 0, 0x0401, 0x8004},   // pending NRZ tests word 37 ...
        {ModelId::AlderB, PAM4, 1, 4, 4, 8, 0, 0},            // ... anything else word 38
        {ModelId::AlderB, NRZ, 2, 4, 4, 8, 0, 0},
        {ModelId::AlderB, eye2, 2, 4, 4, 0, 0x0402, 0x8004},
        {ModelId::AlderB, PAM4, -55, 1, 1, 0, 0x0101, 0x8001}, // bit 9, never a negative shift
        {ModelId::AlderB, PAM4, -1, 1, 1, 8, 0, 0},           // bit 63
        {ModelId::AlderB, PAM4, 64, 1, 1, 0, 0x0100, 0x8001}, // bit 0
        {ModelId::AlderB, PAM4, 4, 200, 1, 8, 0, 0},          // capability before range
        {ModelId::AlderB, PAM4, 2, 127, 127, 0, 0x7F02, 0x807F},
        {ModelId::AlderB, PAM4, 2, 128, 0, 4, 0, 0},
        {ModelId::AlderB, PAM4, 2, 0, 128, 4, 0, 0},
        {ModelId::AlderD, PAM4, 2, 128, 0, 4, 0, 0},
        {ModelId::BirchB, PAM4, 2, 0, 128, 4, 0, 0},
        {ModelId::MapleD, PAM4, 3, 127, 127, 0, 0x7F03, 0x807F},
        {ModelId::MapleD, PAM4, 3, 128, 127, 4, 0, 0},
        {ModelId::AlderE, PAM4, 5, 255, 255, 0, 0xFF05, 0x80FF},
        {ModelId::AlderEN, PAM4, 5, 255, 128, 0, 0xFF05, 0x8080},
        {ModelId::MapleE, NRZ, 3, 128, 255, 0, 0x8003, 0x80FF},
    };
    // Each row gets a fresh subject from Ready, so a setting or refusal in one row cannot change
    // what the next row sees.
    for (const Row& row : rows) {
        const std::string where = std::string(Entry(row.model).name) + " mode " + std::to_string(row.mode) +
                                  " index " + std::to_string(row.index) + " limit " + std::to_string(row.limit);
        Subject s = Ready(row.model);
        s.pending->eyeMode = row.pendingEye;
        // Insertion is marked on in both copies first. A refusal can then be seen to leave the
        // active flag set, and a success to clear the pending flag.
        s.pending->errorInsertionOn[3] = s.active->errorInsertionOn[3] = true;
        ErrorStruct setting;
        setting.mode = row.mode;
        // The fields are 8-bit, so every row keeps index and limit within 0..255. The refusals at
        // 128 therefore come from the model's range check, not from the cast.
        setting.index = static_cast<uint8_t>(row.index);
        setting.limit = static_cast<uint8_t>(row.limit);
        const bool ok = s->SetErrorInsertion(3, setting, false);
        const auto requests = Requests();
        // A refused setting sends nothing and does not reach the pending copy: its mode stays 0. A
        // failed stop in the next test does store the pending values.
        if (row.status != 0) {
            EXPECT_FALSE(ok) << where;
            EXPECT_EQ(s->GetErrorStatus(), row.status) << where;
            EXPECT_TRUE(requests.empty()) << where;
            EXPECT_EQ(s.pending->errorInsertionMode[3], 0) << where;
            EXPECT_TRUE(s.active->errorInsertionOn[3]) << where;
            continue;
        }
        ASSERT_TRUE(ok) << where;
        // Two separate requests: first the stop, which writes run word 0 alone, then control and
        // run together in one block.
        ASSERT_EQ(requests.size(), 2u) << where;
        EXPECT_EQ(Registers(requests[0]), std::vector<int>{0x22B}) << where;
        EXPECT_EQ(requests[0].Find(0x22B, 3)->Value(), 0) << where;
        EXPECT_EQ(Registers(requests[1]), (std::vector<int>{0x22A, 0x22B})) << where;
        EXPECT_EQ(requests[1].Find(0x22A, 3)->Value(), row.control) << where;
        EXPECT_EQ(requests[1].Find(0x22B, 3)->Value(), row.run) << where;
        // A success stores mode, index and limit in both copies. Only the active copy keeps the
        // running flag; the pending flag is cleared.
        for (const ConfigurationSettings* copy : {s.pending, s.active}) {
            EXPECT_EQ(copy->errorInsertionMode[3], row.mode) << where;
            EXPECT_EQ(copy->errorInsertionIndex[3], row.index) << where;
            EXPECT_EQ(copy->errorInsertionLimit[3], row.limit) << where;
        }
        EXPECT_TRUE(s.active->errorInsertionOn[3]) << where;
        EXPECT_FALSE(s.pending->errorInsertionOn[3]) << where;
    }
}

// The stop alone on AlderE channel 0 is one request with run word 0, and it clears the running
// flag in both copies.
TEST_F(PatternInsertionTest, StopAndItsFailures) {
    Subject s = Ready(ModelId::AlderE);
    s.pending->errorInsertionOn[0] = s.active->errorInsertionOn[0] = true;
    ASSERT_TRUE(s->StopErrorInsertion(0, false));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Registers(requests[0]), std::vector<int>{0x22B});
    EXPECT_EQ(requests[0].Find(0x22B, 0)->Value(), 0x0000);
    EXPECT_FALSE(s.pending->errorInsertionOn[0]);
    EXPECT_FALSE(s.active->errorInsertionOn[0]);

    // A first accepted setting gives known active values (mode 0, index 1, limit 1). The failures
    // below can then be compared against them.
    ErrorStruct first;
    first.mode = 0;
    first.index = 1;
    first.limit = 1;
    ASSERT_TRUE(s->SetErrorInsertion(0, first, false));

    // A stop the instrument never answers ends the setting after that one request.
    ErrorStruct second;
    second.mode = 2;
    second.index = 3;
    second.limit = 5;
    // Clearing the log makes Requests hold only this call's traffic. The failed request is the
    // stop, so no setting write follows it.
    Sim().ClearLog();
    FailNextRequest();
    EXPECT_FALSE(s->SetErrorInsertion(0, second, false));
    EXPECT_EQ(s->GetErrorStatus(), 1);
    requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Registers(requests[0]), std::vector<int>{0x22B});
    // After a failed stop the pending copy holds the new values and insertion off. The active copy
    // keeps the old values and still shows insertion running.
    EXPECT_EQ(s.pending->errorInsertionMode[0], 2);
    EXPECT_EQ(s.pending->errorInsertionIndex[0], 3);
    EXPECT_EQ(s.pending->errorInsertionLimit[0], 5);
    EXPECT_FALSE(s.pending->errorInsertionOn[0]);
    EXPECT_EQ(s.active->errorInsertionMode[0], 0);
    EXPECT_EQ(s.active->errorInsertionIndex[0], 1);
    EXPECT_EQ(s.active->errorInsertionLimit[0], 1);
    EXPECT_TRUE(s.active->errorInsertionOn[0]);

    // The stop goes through, the new setting does not: insertion is off, the setting pending.
    ErrorStruct third;
    third.mode = 3;
    third.index = 7;
    third.limit = 9;
    // The fault is placed two request numbers past the last one logged, the failed stop above. The
    // new stop, the next request, is answered; the control and run write after it is not.
    // FaultFired then confirms the rule was hit exactly once.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, Sim().Log().back().number + 2, 0, 1});
    Sim().ClearLog();
    EXPECT_FALSE(s->SetErrorInsertion(0, third, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(s->GetErrorStatus(), 1);
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(s.pending->errorInsertionIndex[0], 7);
    EXPECT_EQ(s.active->errorInsertionIndex[0], 1);
    // Because this stop went through, the active flag is now off even though the active index
    // still holds the old 1.
    EXPECT_FALSE(s.active->errorInsertionOn[0]);
}

// Each call runs on a subject built with make rather than Ready, and its only request is a read.
// So each call here begins by reading the capability block, and when that read fails the call
// refuses with status 8 before any write.
TEST_F(PatternInsertionTest, UnreadableCapabilitiesRefuseBeforeAnyWrite) {
    PatternConfig pattern;
    pattern.patternType = PRBS7;
    // All three setters share this refusal, so each is run against both models.
    const std::function<bool(IBert*)> calls[] = {
        [&](IBert* d) { return d->SetTxPattern(0, pattern, false); },
        [&](IBert* d) { return d->SetRxPattern(0, pattern, false); },
        [](IBert* d) { return d->SetErrorInsertion(0, ErrorStruct{}, false); },
    };
    for (ModelId id : {ModelId::AlderB, ModelId::MapleD}) {
        for (const auto& call : calls) {
            Subject s = Entry(id).make(Connection());
            Sim().ClearLog();
            FailNextRequest(); // the capability block
            EXPECT_FALSE(call(s.object.get())) << Entry(id).name;
            EXPECT_EQ(s->GetErrorStatus(), 8) << Entry(id).name;
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u) << Entry(id).name;
            EXPECT_FALSE(requests[0].write) << Entry(id).name;
        }
    }
}

// ---- Error rate ---------------------------------------------------------------------------------

TEST_F(PatternInsertionTest, ErrorRateChoosesTheClosestSetting) {
    // NaN and infinity feed the rows where either the requested rate or the active line rate is
    // invalid.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto eye2 = static_cast<IBERT_EYEMODE_POPLAR>(2);
    // Each row sets the active line rate and eye mode, then asks channel 1 for a rate. When ok,
    // mode, index and limit are the chosen setting and obtained is the rate it actually gives.
    // pendingEye lets a row make the two copies differ.
    struct Row {
        ModelId model;
        double lineRate;
        IBERT_EYEMODE_POPLAR eye; // active
        double rate;
        bool ok;
        int mode, index, limit;
        double obtained;
        int pendingEye; // -1: as the active one
    };
    // The AlderE rows accept 1000.0 and refuse 1000.0001 at this line rate, so 1000 itself is in
    // range. A chosen setting is checked through its words: mode 3, index 12, limit 255 gives
    // control 12 << 8 | 3 = 0x0C03 and run 0x80FF.
    const Row rows[] = {
        {ModelId::AlderE, 25.78125, PAM4, 1.0, true, 0, 200, 255, 25781.25 / 25728, -1},
        {ModelId::AlderB, 25.78125, PAM4, 1.0, false, 0, 0, 0, 0, -1}, // index 200 above 127
        {ModelId::AlderB, 25.78125, PAM4, 100.0, true, 0, 1, 127, 100.7080078125, -1},
        {ModelId::AlderE, 25.78125, PAM4, 1000.0, true, 3, 12, 255, 25781.25 / 26, -1},
        {ModelId::AlderE, 25.78125, PAM4, 1000.0001, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, NRZ, 1.0, false, 0, 0, 0, 0, -1}, // floor(x) 25781 above 16384
        {ModelId::AlderB, 25.78125, NRZ, 10.0, true, 0, 39, 127, 10.07080078125, -1},
        {ModelId::AlderD, 26.5625, PAM4, 50.0, true, 2, 16, 127, 48.828125, -1},
        {ModelId::AlderD, 26.5625, PAM4, 0.5, false, 0, 0, 0, 0, -1}, // floor(x) above 8192
        {ModelId::AlderEN, 26.5625, PAM4, 100.0, true, 3, 132, 255, 26562.5 / 266, -1},
        {ModelId::AlderEN, 26.5625, NRZ, 100.0, true, 0, 3, 255, 26562.5 / 256, -1},
        {ModelId::BirchB, 25.78125, PAM4, 200.0, true, 0, 0, 127, 201.416015625, -1}, // index 128 out of reach
        {ModelId::MapleE, 25.78125, PAM4, 200.0, true, 5, 128, 255, 25781.25 / 129, -1},
        {ModelId::MapleD, 0.5, PAM4, 1000.0, true, 5, 1, 127, 500.0, -1}, // interval 0 passed over
        {ModelId::AlderE, 25.78125, NRZ, 300.0, true, 3, 85, 255, 25781.25 / 86, PAM4}, // active eye mode rules
        {ModelId::AlderE, 25.78125, PAM4, 0.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, -0.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, -1e-9, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, -1.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, nan, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, nan, PAM4, 100.0, false, 0, 0, 0, 0, -1}, // an erased line-rate register
        {ModelId::AlderE, inf, PAM4, 100.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 0.0, PAM4, 100.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, eye2, 100.0, false, 0, 0, 0, 0, -1},
    };
    // Obtained starts at -7 so a refusal can be seen leaving it unwritten.
    for (const Row& row : rows) {
        const std::string where = std::string(Entry(row.model).name) + " " + std::to_string(row.lineRate) + " eye " +
                                  std::to_string(row.eye) + " rate " + std::to_string(row.rate);
        Subject s = Ready(row.model);
        s.active->lineRate = row.lineRate;
        s.active->eyeMode = row.eye;
        // The pending eye follows the active one unless the row gives another. In the one row that
        // differs, the active eye mode decides the search.
        s.pending->eyeMode = row.pendingEye < 0 ? row.eye : static_cast<IBERT_EYEMODE_POPLAR>(row.pendingEye);
        double obtained = -7.0;
        const bool ok = s->SetErrorRate(1, row.rate, obtained, false);
        const auto requests = Requests();
        // Every refusal in this table gives status 1 with no traffic. That covers bad rates, bad
        // line rates, the unnamed eye mode and out-of-range indexes. A mode the capability word
        // lacks gives 8 in the next test.
        if (!row.ok) {
            EXPECT_FALSE(ok) << where;
            EXPECT_EQ(s->GetErrorStatus(), 1) << where;
            EXPECT_TRUE(requests.empty()) << where;
            EXPECT_EQ(obtained, -7.0) << where;
            continue;
        }
        ASSERT_TRUE(ok) << where;
        EXPECT_DOUBLE_EQ(obtained, row.obtained) << where;
        // As in insertion, a stop comes first; only the second request carries the chosen words.
        ASSERT_EQ(requests.size(), 2u) << where;
        EXPECT_EQ(requests[1].Find(0x22A, 1)->Value(), (row.index << 8) | row.mode) << where;
        EXPECT_EQ(requests[1].Find(0x22B, 1)->Value(), 0x8000 | row.limit) << where;
        EXPECT_EQ(s.active->errorInsertionMode[1], row.mode) << where;
        EXPECT_EQ(s.active->errorInsertionIndex[1], row.index) << where;
        EXPECT_EQ(s.active->errorInsertionLimit[1], row.limit) << where;
    }
}

TEST_F(PatternInsertionTest, ErrorRateEndsWhenItsModeIsNotOffered) {
    // Mode 3 (step 64) wins at 1000; step 128 (mode 5) would give the same interval but is not
    // tried once the chosen mode is refused.
    ztsim::Profile profile = Capabilities();
    // Word 38 offers modes 0, 2 and 5 only, so mode 3 (the search's choice at 1000) fails the
    // capability check. The call returns status 8 before any traffic and leaves obtained
    // untouched.
    profile.capabilityWords[38] = Bits({0, 2, 5});
    Sim().SetProfile(profile);
    Subject s = Ready(ModelId::AlderE);
    s.active->lineRate = 25.78125;
    double obtained = -7.0;
    EXPECT_FALSE(s->SetErrorRate(0, 1000.0, obtained, false));
    EXPECT_EQ(s->GetErrorStatus(), 8);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(obtained, -7.0);
}

} // namespace family_one

// Family two: the words by model, the search with the byte bound, the rate through the model.
namespace family_two {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ErrorStruct;
using zttest::FamilyTwo;

using namespace zttest::family_two_channels;

// ---- Error insertion and error rate ----------------------------------------------------------

TEST_F(FamilyTwoChannels, ErrorInsertionWordsByModel) {
    // Expected words for mode 3, index 200, limit 0x41 on channel 5. Most models send 200 << 8 | 3
    // = 0xC803 and 0x8041. MapleELN sends the index alone and the limit without the run bit;
    // SpruceFX sends the mode alone.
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
        // The view exposes the model's own copies and errorStatus, which the family-two subject
        // does not hand out directly.
        ModelView v = s.View();
        // With NRZ pending, mode 3 is checked in the NRZ word, where it is offered. Mode 2 below
        // is not.
        v.self->pendingConfig.eyeMode = NRZ;
        ErrorStruct setting;
        setting.mode = 3;
        setting.index = 200;
        setting.limit = 0x41;
        ASSERT_TRUE(s->SetErrorInsertion(5, setting, false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u); // the stop, then the setting
        EXPECT_EQ(zttest::BlockWords(requests[0], 5), (zttest::RegisterWords{{InsRun, 0}}));
        EXPECT_EQ(zttest::BlockWords(requests[1], 5), (zttest::RegisterWords{{InsControl, row.control}, {InsRun, row.run}}));
        EXPECT_TRUE(v.self->activeConfig.errorInsertionOn[5]);
        EXPECT_FALSE(v.self->pendingConfig.errorInsertionOn[5]);
        EXPECT_EQ(v.self->activeConfig.errorInsertionIndex[5], 200);
        // errorStatus keeps the value kEarlier: neither this success nor the refusal below writes
        // it.
        EXPECT_EQ(v.self->errorStatus, kEarlier);

        // A mode whose bit the signalling's word lacks: refused before any traffic.
        Sim().ClearLog();
        setting.mode = 2;
        EXPECT_FALSE(s->SetErrorInsertion(5, setting, false));
        EXPECT_TRUE(Requests().empty());
        EXPECT_EQ(v.self->errorStatus, kEarlier);
        // A failed stop: the pending setting is kept, nothing else is sent.
        v.self->pendingConfig.eyeMode = PAM4;
        NoReplyAt(ztsim::ChannelRegisterAddress(InsRun, 5));
        Sim().ClearLog();
        EXPECT_FALSE(s->SetErrorInsertion(5, setting, false));
        EXPECT_EQ(Requests().size(), 1u);
        EXPECT_EQ(v.self->pendingConfig.errorInsertionMode[5], 2);
        EXPECT_TRUE(v.self->activeConfig.errorInsertionOn[5]);
    }
}

TEST(FamilyTwoErrorRate, SearchWithTheByteBound) {
    // The family's search constants and its byte bound on the index, as the instrument's
    // insertion steps give them; the search through the model is the test below.
    const ErrorRateRow row{128, 32768, 16384, 16384, 512, 256};
    const int32_t bound = 255;
    struct Case {
        double lineRate;
        int32_t eye;
        double rate;
        int mode, index;
        double obtained; // 0: refused
    };
    // Eye 0 is PAM4, 1 is NRZ, and 2 is refused. The first case is the same choice the model test
    // below expects: mode 3, index 132, about 99.859.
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
        // The result is empty when refused. The obtained rates are compared within 5e-4 because
        // values like 99.859 are rounded.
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
    // Two models with different word layouts must reach the same choice as the plan for 26.5625,
    // PAM4 and 100.
    for (ModelId id : {ModelId::BirchE, ModelId::SpruceFX}) {
        SCOPED_TRACE(FamilyTwo(id).name);
        Subject s = Ready(id);
        ModelView v = s.View();
        v.self->activeConfig.lineRate = 26.5625;
        v.self->activeConfig.eyeMode = PAM4;
        v.self->pendingConfig.eyeMode = PAM4;
        double obtained = -1.0;
        ASSERT_TRUE(s->SetErrorRate(0, 100.0, obtained, false));
        EXPECT_NEAR(obtained, 99.859, 5e-4);
        // BirchE's index limit of 127 does not bound the search; the limit is 255.
        EXPECT_EQ(v.self->activeConfig.errorInsertionIndex[0], 132);
        EXPECT_EQ(v.self->activeConfig.errorInsertionLimit[0], 255);
        EXPECT_EQ(v.self->activeConfig.errorInsertionMode[0], 3);
        // Above 1000, NaN, zero and negative rates are all refused with no traffic and obtained
        // left at -1.
        for (double refused : {1000.5, std::numeric_limits<double>::quiet_NaN(), 0.0, -3.0}) {
            Sim().ClearLog();
            obtained = -1.0;
            EXPECT_FALSE(s->SetErrorRate(0, refused, obtained, false)) << refused;
            EXPECT_TRUE(Requests().empty()) << refused;
            EXPECT_EQ(obtained, -1.0);
        }
    }
}

} // namespace family_two

// Family three: the words and index limit, the first index of a zero step, the rate.
namespace family_three {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ErrorStruct;
using namespace std::chrono_literals;

using namespace zttest::family_three_channels;

// ---- Error insertion and rate ------------------------------------------------------------------------

TEST_F(FamilyThreeChannels, ErrorInsertionWordsAndIndexLimit) {
    // Mode -61 is 3 modulo 64 and -61 & 7 = 3, so the control word is 7 * 256 + 3 = 0x0703 and the
    // run word is 0x8009. Words are read back from the simulator's registers rather than the
    // request log.
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Ready(id);
        ErrorStruct e;
        e.mode = -61; // 3 modulo 64, offered; the control word takes -61 & 7
        e.index = 7;
        e.limit = 9;
        ASSERT_TRUE(s->SetErrorInsertion(2, e, true));
        EXPECT_EQ(Sim().Word(ChannelAddress(0x22A, 2)), 7 * 256 + 3);
        EXPECT_EQ(Sim().Word(ChannelAddress(0x22B, 2)), 0x8009);
        EXPECT_TRUE(s.View().self->activeConfig.errorInsertionOn[2]);
        EXPECT_FALSE(s.View().self->pendingConfig.errorInsertionOn[2]);
        // A failed stop: false, no insertion words, the pending values stored.
        Sim().ClearLog();
        // The no-reply applies only to writes of the run register, so the stop fails. The control
        // register then sees no write: pending index becomes 8 and active stays 7.
        NoReplyAt(ChannelAddress(0x22B, 2), ztsim::BlockDirection::Write);
        e.index = 8;
        EXPECT_FALSE(s->SetErrorInsertion(2, e, true));
        EXPECT_EQ(Sim().CountWrites(ChannelAddress(0x22A, 2)), 0);
        EXPECT_EQ(s.View().self->pendingConfig.errorInsertionIndex[2], 8);
        EXPECT_EQ(s.View().self->activeConfig.errorInsertionIndex[2], 7);
    }
}

// The two rows differ only in the extra true column. With it, a zero step yields index 0 in mode
// 0, giving 53125 / 128 = 415.0390625 for a request of 416.
TEST(FamilyThreeErrorRate, FirstIndexFromAZeroStep) {
    const ErrorRateRow familyThree{128, 32768, 16384, 16384, 512, 256, true};
    const ErrorRateRow familyTwo{128, 32768, 16384, 16384, 512, 256};
    const auto three = PlanErrorRate(familyThree, 53.125, 0, 416.0, 255);
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(three->mode, 0);
    EXPECT_EQ(three->index, 0);
    EXPECT_DOUBLE_EQ(three->obtained, 53125.0 / 128.0);
    // Without the column the step of 1 is skipped and step 2 gives the same rate as mode 2.
    const auto two = PlanErrorRate(familyTwo, 53.125, 0, 416.0, 255);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->mode, 2);
}

TEST_F(FamilyThreeChannels, ErrorRateThroughTheModel) {
    struct Case {
        double rate;
        bool accepted;
    };
    // Through the model, 1000 and 416 are accepted and 1000.5, NaN and 0 refused. Obtained is
    // written, and positive, exactly when the call is accepted.
    for (ModelId id : {kMaple, kAlder}) {
        for (const Case& c : {Case{1000.0, true}, Case{1000.5, false}, Case{std::nan(""), false}, Case{0.0, false},
                              Case{416.0, true}}) {
            SCOPED_TRACE(::testing::Message() << zttest::ModelOf(id).name << " " << c.rate);
            Subject s = Ready(id);
            s.View().self->activeConfig.lineRate = 53.125;
            s.View().self->activeConfig.eyeMode = PAM4;
            s.View().self->pendingConfig.eyeMode = PAM4;
            double obtained = -1.0;
            EXPECT_EQ(s->SetErrorRate(0, c.rate, obtained, true), c.accepted);
            EXPECT_EQ(obtained > 0.0, c.accepted);
            // For 416 the words match the plan above: control 0 (index 0, mode 0) and run 0x80FF
            // (limit 255).
            if (c.rate == 416.0) {
                EXPECT_EQ(Sim().Word(ChannelAddress(0x22A, 0)), 0);  // index 0, mode 0
                EXPECT_EQ(Sim().Word(ChannelAddress(0x22B, 0)), 0x80FF);
            }
        }
    }
}

} // namespace family_three

// Every model: a setting stops the running insertion in a request of its own, then writes the
// control and run words in the model's layout; both copies take the setting, the active copy
// marks the insertion running.
namespace every_model {

using namespace ZT::BertAcquisitionManager;
using zttest::Model;
using zttest::ModelNamed;
// The instrument's records, not the public ones of the same names.
using ZT::BertAcquisitionManager::ConfigurationSettings;
using ZT::BertAcquisitionManager::ErrorStruct;

// Register numbers of the control and run words, shared by every model's layout.
constexpr int kControl = 0x22A, kRun = 0x22B;

// One row per model, holding the words expected for mode 3, index 7, limit 9.
struct LayoutRow {
    const Model* model;
    uint16_t control, run; // of mode 3, index 7, limit 9
};

// Every model starts with 0x0703 and 0x8009, then two rows are replaced. Matching is by address,
// so a row is replaced only when it points at the same entry ModelNamed returns.
std::vector<LayoutRow> LayoutRows() {
    // Index above mode, and the run bit over the limit; MapleELN sends the index and the plain
    // limit, SpruceFX the mode and the plain limit.
    constexpr uint16_t kControlWord = 7 << 8 | 3, kRunWord = 0x8009;
    std::vector<LayoutRow> rows;
    for (const Model& model : zttest::Models()) rows.push_back({&model, kControlWord, kRunWord});
    for (LayoutRow& row : rows) {
        if (row.model == &ModelNamed("MapleELN")) row = {row.model, 7, 9};
        if (row.model == &ModelNamed("SpruceFX")) row = {row.model, 3, 9};
    }
    return rows;
}

class InsertionLayout : public zttest::ModelTest, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(InsertionLayout, StopThenTheSettingInTheModelsWords) {
    const LayoutRow& row = GetParam();
    ztsim::Profile profile = BoardProfile(row.model->board, row.model->channels);
    // All bits of words 37 and 38 are set so mode 3 is offered whatever the eye mode. A refusal
    // here can then only come from the layout or the traffic.
    profile.capabilityWords[37] = profile.capabilityWords[38] = ~uint64_t{0};
    Restart(profile);
    zttest::ModelHandle h = row.model->open(Connection());
    unsigned long words[65] = {};
    // The firmware options are read before the setting. Clearing the log afterwards leaves only
    // the setting's two requests.
    ASSERT_TRUE(h->ReadFWOptions(words, false));
    h.pending->eyeMode = h.active->eyeMode = PAM4;
    Sim().ClearLog();
    ErrorStruct setting;
    setting.mode = 3;
    setting.index = 7;
    setting.limit = 9;
    ASSERT_TRUE(h->SetErrorInsertion(5, setting, false));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(zttest::BlockWords(requests[0], 5), (zttest::RegisterWords{{kRun, 0}}));
    EXPECT_EQ(zttest::BlockWords(requests[1], 5), (zttest::RegisterWords{{kControl, row.control}, {kRun, row.run}}));
    for (const ConfigurationSettings* copy : {h.pending, h.active}) {
        EXPECT_EQ(copy->errorInsertionMode[5], 3);
        EXPECT_EQ(copy->errorInsertionIndex[5], 7);
        EXPECT_EQ(copy->errorInsertionLimit[5], 9);
    }
    EXPECT_TRUE(h.active->errorInsertionOn[5]);
    EXPECT_FALSE(h.pending->errorInsertionOn[5]);
}

// One instance per model, named by RowName, so a failure names the model whose layout broke.
INSTANTIATE_TEST_SUITE_P(EveryModel, InsertionLayout, ::testing::ValuesIn(LayoutRows()), zttest::RowName<LayoutRow>);

} // namespace every_model

} // namespace
