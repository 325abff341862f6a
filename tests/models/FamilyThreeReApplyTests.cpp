// The re-application of MapleEN and AlderXEN: the clock group with the jitter-on word and the
// model's clock modes, the channel passes and their send points, the closing pause and MapleEN's
// transmitter enables; and TxEnable itself.

#include "models/ModelView.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"

#include <chrono>
#include <set>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using std::chrono::microseconds;
using Pauses = std::vector<microseconds>;

class FamilyThreeReApply : public zttest::ModelTest {
protected:
    // Faults are cleared before the model opens, and the log and pauses are cleared only after it
    // opens. The open's own traffic therefore never reaches Requests() or pacing_.Pauses().
    // Clearing before kind.open would count the open's requests in every expectation below.
    zttest::ModelHandle Start(ModelId id) {
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(id);
        Sim().SetProfile(ztsim::FamilyThreeProfile(kind.board));
        Sim().ClearFaults();
        zttest::ModelHandle h = kind.open(Connection());
        Sim().ClearLog();
        pacing_.Clear();
        return h;
    }
    // The first block's register of each write request, and whether any request carries `reg`.
    std::vector<int> Firsts() {
        std::vector<int> firsts;
        // Requests are taken in log order. A request with no blocks adds no entry, so the list
        // lines up one to one with the row lists in RequestsPausesAndAnswer.
        for (const auto& r : Requests()) {
            if (r.write && !r.blocks.empty()) firsts.push_back(r.blocks[0].registerNumber);
        }
        return firsts;
    }
    bool Carries(int reg) {
        for (const auto& r : Requests()) {
            // This matches `reg` in any block of a write request, not only in the first block as
            // Firsts does.
            if (r.write && r.Has(reg)) return true;
        }
        return false;
    }
    // The word the clock-group request wrote to `reg`; -1 when it wrote none.
    int ClockGroupWord(int reg) {
        for (const auto& r : Requests()) {
            // The clock-group request is the first write that carries 0x1400. The loop returns at
            // that match, so a later request carrying 0x1400 is never examined.
            if (r.write && r.Has(0x1400)) {
                const auto* access = r.Find(reg);
                return access == nullptr ? -1 : access->Value();
            }
        }
        return -2; // no clock group at all
    }
};

// A successful re-application still returns true while leaving kStatusFailed in the status. It
// also always pauses 100 ms and then 2 s. MapleEN ends with eight 0x205 enable requests after its
// two channel requests; AlderXEN sends a single channel request and no enables.
TEST_F(FamilyThreeReApply, RequestsPausesAndAnswer) {
    struct Row {
        ModelId model;
        std::vector<int> firsts; // clock group, channel requests, then MapleEN's eight enables
    };
    const Row rows[] = {
        {ModelId::MapleEN, {0x1400, 0x206, 0x206, 0x205, 0x205, 0x205, 0x205, 0x205, 0x205, 0x205, 0x205}},
        {ModelId::AlderXEN, {0x1400, 0x206}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Traits(row.model).name);
        zttest::ModelHandle h = Start(row.model);
        // The active clock mode and divider feed the clock group: this mode gives word 3 at 0x1404
        // and the divider gives 16 at 0x140E. With no jitter pending, 0x1400 gets 0.
        h.active->clockMode = IBERT_CLOCKMODE::MONITORCLK_CH4toCH7;
        h.active->divider = 16;
        h.active->txEnable[7] = true;
        EXPECT_TRUE(h->ReApplyConfiguration(0xFFFF));
        EXPECT_EQ(*h.errorStatus, kStatusFailed);
        EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s}));
        EXPECT_EQ(Firsts(), row.firsts);
        EXPECT_EQ(ClockGroupWord(0x1404), 3);
        EXPECT_EQ(ClockGroupWord(0x140E), 16);
        EXPECT_EQ(ClockGroupWord(0x1400), 0);
    }
}

TEST_F(FamilyThreeReApply, MaskBitZeroSelectsTheGeneratorPatterns) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        // 0xFFFE clears only bit zero. That removes the generator-pattern registers 0x206, 0x22C
        // and 0x24D, while 0x209 goes out under both masks.
        for (unsigned short mask : {0xFFFF, 0xFFFE}) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << " mask " << mask);
            zttest::ModelHandle h = Start(id);
            h.active->txPattern[1] = USERDEFINED;
            EXPECT_TRUE(h->ReApplyConfiguration(mask));
            EXPECT_EQ(Carries(0x206), mask == 0xFFFF);
            EXPECT_EQ(Carries(0x22C), mask == 0xFFFF);
            EXPECT_EQ(Carries(0x24D), mask == 0xFFFF);
            EXPECT_TRUE(Carries(0x209));
        }
    }
}

// The jitter flags come from the pending copy and the clock mode from the active copy. The
// jitter-on word is 1 whenever any jitter flag is set. AlderXEN with PM or FM jitter writes clock
// word 6 whatever its mode, e.g. mode 0 still gives 6. MapleEN modes 1 and 5, and AlderXEN mode 6
// without jitter, write no clock word (-1).
TEST_F(FamilyThreeReApply, ClockGroupRules) {
    struct Row {
        const char* name;
        ModelId model;
        int clockMode;
        bool pm, pmRj, fm, fmRj;
        int jitterWord;
        int clockWord; // -1: not written
    };
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
    const Row rows[] = {
        {"MapleEN clean clock", M, 6, false, false, false, false, 0, 6},
        {"MapleEN mode 1: no clock word", M, 1, false, false, false, false, 0, -1},
        {"MapleEN mode 5: no clock word", M, 5, false, false, false, false, 0, -1},
        {"MapleEN random PM jitter alone keeps jitter on", M, 2, false, true, false, false, 1, 2},
        {"MapleEN random FM jitter alone keeps jitter on", M, 2, false, false, false, true, 1, 2},
        {"AlderXEN PM jitter: clean clock", A, 2, true, false, false, false, 1, 6},
        {"AlderXEN FM jitter: clean clock", A, 0, false, false, true, false, 1, 6},
        {"AlderXEN random jitter alone", A, 2, false, true, false, false, 1, 2},
        {"AlderXEN mode 6 without jitter: no clock word", A, 6, false, false, false, false, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zttest::ModelHandle h = Start(row.model);
        h.active->clockMode = static_cast<IBERT_CLOCKMODE>(row.clockMode);
        h.pending->pmEnable = row.pm;
        h.pending->pmRjEnable = row.pmRj;
        h.pending->fmEnable = row.fm;
        h.pending->fmRjEnable = row.fmRj;
        EXPECT_TRUE(h->ReApplyConfiguration(0xFFFF));
        EXPECT_EQ(ClockGroupWord(0x1400), row.jitterWord);
        EXPECT_EQ(ClockGroupWord(0x1404), row.clockWord);
    }
}

// A pass whose channels would not fit one request goes out early, in order.
TEST_F(FamilyThreeReApply, LongPassesSendEarlyInOrder) {
    // Every channel carries a user pattern and noise, so the pass cannot fit one request. The test
    // counts the requests holding 0x22C, expecting more than two. It collects the 0x206 blocks
    // across them and expects channels 0 to 7 exactly once, in order.
    zttest::ModelHandle h = Start(ModelId::MapleEN);
    for (int c = 0; c < 8; ++c) {
        h.active->txPattern[c] = USERDEFINED;
        h.active->noiseEnable[c] = true;
        h.active->noiseTxPattern[c] = USERDEFINED;
    }
    EXPECT_TRUE(h->ReApplyConfiguration(0xFFFF));
    EXPECT_TRUE(Sim().Violations().empty());
    std::vector<int> channels;
    int channelRequests = 0;
    for (const auto& r : Requests()) {
        if (!r.write || !r.Has(0x22C)) continue;
        ++channelRequests;
        for (const auto& block : r.blocks) {
            if (block.registerNumber == 0x206) channels.push_back(block.channel);
        }
    }
    EXPECT_GT(channelRequests, 2);
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(FamilyThreeReApply, FailedSendsStillClose) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        // Channel registers sit at 0x2000 + 2 * register + 0x1000 * channel. The second case is
        // therefore register 0x206 on channel 0, and the count below reads register 0x205 on
        // channel 7 at 0x940A.
        for (int address : {0x1400, 0x2000 + 2 * 0x206}) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << " failing at " << address);
            zttest::ModelHandle h = Start(id);
            const int rule = NoReplyAt(address, ztsim::BlockDirection::Write);
            // The refused block fires its rule once and the call returns false. Both pauses and
            // MapleEN's channel-7 enable still happen, so the closing steps run after a failed
            // send.
            EXPECT_FALSE(h->ReApplyConfiguration(0xFFFF));
            EXPECT_EQ(Sim().FaultFired(rule), 1);
            EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s}));
            EXPECT_EQ(Sim().CountWrites(0x2000 + 2 * 0x205 + 0x1000 * 7), id == ModelId::MapleEN ? 1 : 0);
        }
    }
}

// SetLinerate with apply set ends in a full re-application, seen from its closing 2 s pause and
// the 0x209 write.
TEST_F(FamilyThreeReApply, LineRateWithApplyEndsInTheReApplication) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        zttest::ModelHandle h = Start(id);
        double rate = 53.125;
        EXPECT_TRUE(h->SetLinerate(&rate, true)) << Traits(id).name;
        EXPECT_EQ(pacing_.Pauses().back(), 2s) << Traits(id).name;
        EXPECT_TRUE(Carries(0x209)) << Traits(id).name;
    }
}

TEST_F(FamilyThreeReApply, TxEnable) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        SCOPED_TRACE(Traits(id).name);
        zttest::ModelHandle h = Start(id);
        *h.errorStatus = kStatusInvalidCalibration;
        EXPECT_TRUE(h->TxEnable(5, true));
        EXPECT_EQ(*h.errorStatus, kStatusFailed);
        EXPECT_TRUE(h.active->txEnable[5]);
        EXPECT_EQ(Sim().Word(0x2000 + 2 * 0x205 + 0x1000 * 5), 1);
        // With every block refused, the pending copy takes the new value but the active copy keeps
        // true. The active copy changes only after the write is answered.
        NoReplyAt(ztsim::kAnyBlockAddress);
        EXPECT_FALSE(h->TxEnable(5, false));
        EXPECT_FALSE(h.pending->txEnable[5]);
        EXPECT_TRUE(h.active->txEnable[5]);
        // Faults are cleared first so that channel 16 fails on the range check alone.
        Sim().ClearFaults();
        EXPECT_FALSE(h->TxEnable(16, true));
        EXPECT_EQ(*h.errorStatus, kStatusOutOfRange);
    }
}

} // namespace
