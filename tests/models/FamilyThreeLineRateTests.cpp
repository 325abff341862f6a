// Line rate and clocks of MapleEN and AlderXEN: the LMX2582 and Si5346 programs and the rate code
// of each rate, the strobes and waits with and without apply, the refusal before anything is
// sent, what each failing step leaves, the clock-output queries, SetTI and the divider by board
// revision.

#include "clock/LMX2582.h"
#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "models/classes/AlderXEN.h"
#include "models/classes/TableModel.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimLmx2582.h"
#include "sim/SimSi5346.h"
#include "tests/models/ModeSetterFixture.h"

#include <chrono>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using zttest::Pauses;
using zttest::Subject;

constexpr double kRefused = -1.0;

// Sentinel stored in the lmxMHz and mhz columns to mark a rate the model refuses; a real output
// frequency is never negative, so -1 cannot clash with an expected value.
class FamilyThreeLineRate : public zttest::ModeSetterTest {
protected:
    // Builds a subject of the given model on a simulated third-family board of that revision, with
    // the given capability words placed in the profile before the subject is made.
    Subject Start(ModelId id, uint16_t revision = 0x0301, std::array<uint64_t, 65> words = {}) {
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(id);
        ztsim::Profile profile = ztsim::FamilyThreeProfile(kind.board, revision);
        profile.capabilityWords = words;
        return MakeOn(profile, zttest::ControlledMaker(id), kind.name);
    }

    // The blocks of every write and read but the readiness reads, as address lists (reads negative).
    std::vector<std::vector<int>> Shape(size_t from = 0) {
        std::vector<std::vector<int>> shape;
        const auto requests = Requests();
        for (size_t i = from; i < requests.size(); ++i) {
            std::vector<int> addresses = BlockAddresses(requests[i]);
            // Reads are recorded with negated addresses so that a read and a write of the same
            // register stay distinct, e.g. the mode read of 0x1402 appears as {-0x1402}.
            if (!requests[i].write) {
                // A read of the lone block 0xC8 is a readiness poll; dropping it keeps the shape
                // the same however many polls the simulated instrument needs.
                if (addresses == std::vector<int>{0xC8}) continue;
                for (int& a : addresses) a = -a;
            }
            shape.push_back(addresses);
        }
        return shape;
    }
    // Returns the index just past the last write carrying block 0xCAA, or 0 when no write does;
    // the tests treat that index as the first request after the Si5346 program.
    size_t AfterSi5346() {
        const auto requests = Requests();
        size_t at = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0xCAA)) at = i + 1;
        }
        return at;
    }
};

// One rate for one model, with the expected synthesizer output, Si5346 output and rate code; when
// lmxMHz is kRefused, the other three fields are not read.
struct RateCase {
    ModelId model;
    double rate;
    double lmxMHz; // kRefused: the rate is refused
    double si5346MHz;
    int code;
};

TEST_F(FamilyThreeLineRate, ProgramsCodeAndModeWordPerRate) {
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
    // Worked rows: at 46 GBd MapleEN expects the LMX2582 at 46000/264*10 ≈ 1742.4 MHz and AlderXEN
    // at 46000/264 ≈ 174.2 MHz, both the Si5346 at 46000/340 ≈ 135.3 MHz and code 2; at 56 the
    // codes part, 5 for MapleEN and 3 for AlderXEN.
    const RateCase cases[] = {
        {M, 25.78125, 1562.5, 25781.25 / 170, 0},   {A, 25.78125, 156.25, 25781.25 / 170, 0},
        {M, 26.5625, 1562.5, 26562.5 / 170, 1},     {A, 26.5625, 156.25, 26562.5 / 170, 1},
        {M, 46.0, 46000.0 / 264 * 10, 46000.0 / 340, 2}, {A, 46.0, 46000.0 / 264, 46000.0 / 340, 2},
        {M, 56.0, 1555.5555555555554, 56000.0 / 340, 5}, {A, 56.0, 56000.0 / 330, 56000.0 / 340, 3},
        {M, 58.0, 58000.0 / 330 * 10, 58000.0 / 340, 3}, {A, 58.0, 58000.0 / 330, 58000.0 / 340, 3},
        {M, 41.25, kRefused, 0, 0},                  {A, 41.25, kRefused, 0, 0},
        {M, 29.5, kRefused, 0, 0},                   {A, 29.5, kRefused, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << Traits(c.model).name << " at " << c.rate);
        Subject s = Start(c.model);
        // Starting both copies at 25.78125 with pmEnable set lets the refused rows show that the
        // pending state is kept, and the accepted rows show that pmEnable is cleared.
        s.pending->lineRate = s.active->lineRate = 25.78125;
        s.pending->pmEnable = true;
        // The observers are created before the call so they collect every program the setter sends
        // to either clock chip.
        ztsim::SimLmx2582 lmx(Sim());
        ztsim::SimSi5346 si(Sim());
        double rate = c.rate;
        if (c.lmxMHz == kRefused) {
            EXPECT_FALSE(s->SetLinerate(&rate, false));
            EXPECT_EQ(s->GetErrorStatus(), kStatusOutOfRange);
            // An empty log proves the rate is judged before any request goes out.
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_EQ(s.pending->lineRate, 25.78125); // the pending rate and jitter are kept
            EXPECT_TRUE(s.pending->pmEnable);
            continue;
        }
        ASSERT_TRUE(s->SetLinerate(&rate, false));
        EXPECT_FALSE(s.pending->pmEnable);
        // AlderXEN's four enables each put the synthesizer back at the table output as well.
        const auto programs = lmx.Programs();
        ASSERT_EQ(programs.size(), c.model == A ? 5u : 1u);
        // Each recorded program must equal, register for register, what LMX2582::CalculateOutput
        // gives for a 156.25 MHz reference, the row's output and bandwidth 4.
        double reference = 156.25, output = c.lmxMHz;
        const std::vector<int> expected =
            LMX2582().CalculateOutput(&reference, &output, static_cast<LMX2582::Bandwidth>(4));
        for (const auto& program : programs) {
            EXPECT_EQ(std::vector<int>(program.values.begin(), program.values.end()), expected);
        }
        ASSERT_EQ(si.Programs().size(), 1u);
        EXPECT_TRUE(si.Violations().empty());
        const ztsim::SimSi5346Program sent = si.Programs()[0];
        const auto requests = Requests();
        const size_t at = AfterSi5346();
        // The board's own plan for the expected clock output, sent straight through the link.
        ztsim::SimSi5346 direct(Sim());
        CommonBlock block(Connection());
        ASSERT_TRUE(block.SetSilab(c.si5346MHz));
        ASSERT_EQ(direct.Programs().size(), 1u);
        EXPECT_EQ(sent.addresses, direct.Programs()[0].addresses);
        EXPECT_EQ(sent.values, direct.Programs()[0].values);
        ASSERT_LT(at, requests.size());
        // The request right after the Si5346 program must be a write of block 0x1416 alone,
        // carrying the rate code.
        EXPECT_EQ(BlockAddresses(requests[at]), std::vector<int>{0x1416});
        EXPECT_EQ(requests[at].blocks[0].Value(), c.code);
        // Bit 1 of word 0x1402 must be set exactly for rates above 30: set at 46, 56 and 58, clear
        // at 25.78125 and 26.5625.
        EXPECT_EQ(Sim().Word(0x1402) & 0x2, c.rate > 30.0 ? 0x2 : 0);
        EXPECT_EQ(s.active->lineRate, c.rate);
        // Without apply, nothing is queued for re-application.
        EXPECT_TRUE(s.reApplies->empty());
    }
}

// After the rate code: the mode read, the three strobes (the first apply strobe only with apply),
// the waits in each model's order, the line-rate register and, with apply, the re-application.
TEST_F(FamilyThreeLineRate, StrobesAndWaits) {
    struct Row {
        ModelId model;
        bool apply;
        Pauses pauses;
    };
    // Pauses on an instrument that is ready at once: MapleEN waits 1 s then 2 s, while AlderXEN
    // takes six 1 s waits before its 2 s.
    const Row rows[] = {
        {ModelId::MapleEN, false, {1s, 2s}},
        {ModelId::MapleEN, true, {1s, 2s}},
        // The synthesizer's second, the four enables' own, the switch-off's, then the strobes'.
        {ModelId::AlderXEN, false, {1s, 1s, 1s, 1s, 1s, 1s, 2s}},
        {ModelId::AlderXEN, true, {1s, 1s, 1s, 1s, 1s, 1s, 2s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << Traits(row.model).name << (row.apply ? " with apply" : ""));
        Subject s = Start(row.model);
        s.active->shallowLoopback = true;
        double rate = 26.5625;
        ASSERT_TRUE(s->SetLinerate(&rate, row.apply));
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        // Without apply, the three strobe requests grow as {0x1402}, then 0x150C, then 0x1500;
        // with apply, 0x1500 joins the first request, so the last one carries 0x1500 twice.
        std::vector<std::vector<int>> strobes = {{0x1402}, {0x1402, 0x150C}, {0x1402, 0x150C, 0x1500}};
        if (row.apply) {
            strobes = {{0x1402, 0x1500}, {0x1402, 0x1500, 0x150C}, {0x1402, 0x1500, 0x150C, 0x1500}};
        }
        // The full shape after the Si5346 program: the rate-code write, the mode read, the
        // strobes, then the line-rate register 0x9E.
        std::vector<std::vector<int>> expected = {{0x1416}, {-0x1402}};
        expected.insert(expected.end(), strobes.begin(), strobes.end());
        expected.push_back({0x9E});
        EXPECT_EQ(Shape(AfterSi5346()), expected);
        ASSERT_EQ(s.reApplies->size(), row.apply ? 1u : 0u);
        if (row.apply) {
            // The rate setter re-applies with mask 0xFFFE and a copy that already holds the new
            // rate.
            EXPECT_EQ(s.reApplies->front().mask, 0xFFFE);
            EXPECT_EQ(s.reApplies->front().active.lineRate, 26.5625);
        }
    }
}

TEST_F(FamilyThreeLineRate, LongPollSitsOnEachSideOfTheLastStrobe) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        Subject s = Start(id);
        ztsim::Profile profile = Sim().GetProfile();
        // readyAfterReads of -1 keeps the simulated instrument from ever reporting ready, so the
        // long poll runs to its limit of 125 readiness reads.
        profile.readyAfterReads = -1;
        Sim().SetProfile(profile);
        double rate = 26.5625;
        ASSERT_TRUE(s->SetLinerate(&rate, false));
        const auto requests = Requests();
        size_t lastStrobe = 0, firstPoll = 0;
        // Finds the last write carrying 0x150C and the first read carrying 0xC8, whose order tells
        // which side of the last strobe the poll falls on.
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0x150C)) lastStrobe = i;
            if (!requests[i].write && requests[i].Has(0xC8) && firstPoll == 0) firstPoll = i;
        }
        EXPECT_EQ(Sim().ReadinessReads(), 125);
        // MapleEN strobes, then polls; AlderXEN polls, then strobes.
        EXPECT_EQ(firstPoll > lastStrobe, id == ModelId::MapleEN) << Traits(id).name;
    }
}

TEST_F(FamilyThreeLineRate, EachFailingStep) {
    struct Row {
        const char* name;
        int64_t address;
        ztsim::BlockDirection direction;
        int32_t status;
        bool activeNew;
    };
    using ztsim::BlockDirection;
    // Each row names the request answered with no reply, the status expected, and whether the
    // active rate already holds 53.125; only a failure at the line-rate register 0x9E, the last
    // step, leaves the new rate active.
    const Row rows[] = {
        {"Si5346", 0x200, BlockDirection::Write, kStatusClockFailed, false},
        {"rate code", 0x1416, BlockDirection::Write, kStatusFailed, false},
        {"mode read", 0x1402, BlockDirection::Read, kStatusFailed, false},
        {"line-rate register", 0x9E, BlockDirection::Write, kStatusFailed, true},
    };
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << Traits(id).name << ": " << row.name);
            Subject s = Start(id);
            s.active->lineRate = 25.78125;
            const int rule = NoReplyAt(row.address, row.direction);
            double rate = 53.125;
            EXPECT_FALSE(s->SetLinerate(&rate, true));
            // Each rule fires once, so each failing request is sent a single time before
            // SetLinerate returns false.
            EXPECT_EQ(Sim().FaultFired(rule), 1);
            EXPECT_EQ(s->GetErrorStatus(), row.status);
            EXPECT_EQ(s.active->lineRate, row.activeNew ? 53.125 : 25.78125);
            EXPECT_TRUE(s.reApplies->empty());
        }
        // The deciding strobe: the third request that carries the noise strobe's neighbour 0x1500.
        Subject s = Start(id);
        ztsim::FaultRule fault;
        fault.onBlockAddress = 0x150C;
        fault.onBlockDirection = BlockDirection::Write;
        // The fault targets a later write carrying 0x150C rather than its first occurrence, so the
        // earlier strobes go through.
        fault.onOccurrence = 2;
        const int rule = Sim().AddFault(fault);
        double rate = 53.125;
        EXPECT_FALSE(s->SetLinerate(&rate, true)) << Traits(id).name;
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
        // This subject's active rate was never preset, unlike the rows above, so 0.0 shows that
        // the new rate was not recorded.
        EXPECT_EQ(s.active->lineRate, 0.0);
        EXPECT_EQ(Sim().ReadinessReads(), 1); // the long poll ran all the same
    }
}

TEST_F(FamilyThreeLineRate, ClockOutputQueries) {
    struct Row {
        ModelId model;
        double rate;
        int clockMode, divider;
        bool synthesizer, jitter;
        double mhz; // kRefused
    };
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
    // Worked rows: AlderXEN at 46 with clock mode 0 and divider 8 gives 46000/8 = 5750 MHz without
    // the synthesizer; divider 0 gives 46000 itself; with the synthesizer it gives 46000/340 ≈
    // 135.3 MHz; MapleEN gives 23000/170 ≈ 135.3 at 23 and 58000/340 ≈ 170.6 at 58.
    const Row rows[] = {
        {M, 23.0, 2, 0, true, false, 23000.0 / 170}, {M, 58.0, 2, 0, true, false, 58000.0 / 340},
        {M, 29.5, 2, 0, true, false, kRefused},       {M, 46.0, 0, 8, false, false, 46000.0 / 340},
        {A, 46.0, 0, 8, false, false, 46000.0 / 8},  {A, 46.0, 0, 0, false, false, 46000.0},
        {A, 46.0, 0, 8, true, false, 46000.0 / 340}, {A, 26.5625, 2, 0, false, true, 26562.5 / 170},
        {A, 30.0, 2, 0, true, false, kRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << Traits(row.model).name << " at " << row.rate);
        Subject s = Start(row.model);
        s.pending->lineRate = row.rate;
        s.pending->clockMode = static_cast<IBERT_CLOCKMODE>(row.clockMode);
        s.pending->divider = row.divider;
        s.pending->fmRjEnable = row.jitter;
        // The -5.0 seed shows whether the query wrote its output: a refusal must leave it as it
        // was.
        double out = -5.0;
        TableModel& table = dynamic_cast<TableModel&>(*s.device);
        // MapleEN is asked through TableModel's one-argument GetClockOut and AlderXEN through the
        // device's two-argument form with the synthesizer flag; the reference dynamic_cast throws
        // if the device is not a TableModel.
        const bool answered = row.model == M ? table.GetClockOut(out) : s->GetClockOut(out, row.synthesizer);
        EXPECT_EQ(answered, row.mhz != kRefused);
        EXPECT_EQ(s->GetErrorStatus(), row.mhz == kRefused ? kStatusOutOfRange : kStatusFailed);
        EXPECT_DOUBLE_EQ(out, row.mhz == kRefused ? -5.0 : row.mhz);
    }
    // The host's query reaches only AlderXEN's form; MapleEN's is the generic one.
    Subject maple = Start(M);
    double out = 0;
    // MapleEN refuses the host's two-argument query with kStatusNotSupported.
    EXPECT_FALSE(maple->GetClockOut(out, true));
    EXPECT_EQ(maple->GetErrorStatus(), kStatusNotSupported);
}

TEST_F(FamilyThreeLineRate, SetTIProgramsTheTableOrTenTimesIt) {
    for (bool timesTen : {false, true}) {
        Subject s = Start(ModelId::AlderXEN);
        s.pending->lineRate = 46.0;
        ztsim::SimLmx2582 lmx(Sim());
        EXPECT_TRUE(dynamic_cast<AlderXEN&>(*s.device).SetTI(timesTen));
        ASSERT_EQ(lmx.Programs().size(), 1u);
        // At 46 GBd, SetTI programs the synthesizer at 46000/264 ≈ 174.24 MHz, or ten times that
        // (≈ 1742.4 MHz) when timesTen is set, matched within 1e-3 MHz.
        EXPECT_NEAR(*lmx.Programs()[0].OutputMHz(156.25), 46000.0 / 264 * (timesTen ? 10 : 1), 1e-3);
        EXPECT_EQ(pacing_.Pauses(), Pauses{1s});
        EXPECT_EQ(s->GetErrorStatus(), kStatusFailed); // untouched
    }
    Subject s = Start(ModelId::AlderXEN);
    s.pending->lineRate = 46.0;
    // With the write to 0x110C unanswered, SetTI fails and takes none of its 1 s wait.
    NoReplyAt(0x110C, ztsim::BlockDirection::Write);
    EXPECT_FALSE(dynamic_cast<AlderXEN&>(*s.device).SetTI(false));
    EXPECT_TRUE(pacing_.Pauses().empty());
}

TEST_F(FamilyThreeLineRate, DividerByRevision) {
    struct Row {
        const char* name;
        ModelId model;
        uint16_t revision;
        int divider;
        bool allowed;
        int address;     // the divider register
        bool strobed;    // strobe, 2 s and the long poll, the re-application
        bool fails;      // the divider register's request fails
        bool result;
        int32_t status;
        Pauses pauses;
    };
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
    // Worked rows: on MapleEN, revision 0x0301 writes 0x1426 with a 200 ms pause and no strobe;
    // 0x0302 also strobes and adds 2 s; 0x0201 writes 0x140E instead; AlderXEN writes 0x140E with
    // only the 2 s.
    const Row rows[] = {
        {"MapleEN 0x0301", M, 0x0301, 7, false, 0x1426, false, false, true, kStatusFailed, {200ms}},
        {"MapleEN 0x0301 fails", M, 0x0301, 4, true, 0x1426, false, true, false, kStatusFailed, {200ms}},
        {"MapleEN 0x0302", M, 0x0302, 7, false, 0x1426, true, false, true, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0302 fails", M, 0x0302, 4, true, 0x1426, true, true, false, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0201", M, 0x0201, 4, true, 0x140E, true, false, true, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0201 fails", M, 0x0201, 4, true, 0x140E, true, true, false, kStatusFailed, {200ms, 2s}},
        {"MapleEN 0x0201 refused", M, 0x0201, 8, false, 0, false, false, false, kStatusFailed, {}},
        {"MapleEN residue of -60", M, 0x0201, -60, true, 0x140E, true, false, true, kStatusFailed, {200ms, 2s}},
        {"AlderXEN", A, 0x0301, 4, true, 0x140E, true, false, true, kStatusFailed, {2s}},
        {"AlderXEN fails", A, 0x0302, 4, true, 0x140E, true, true, false, kStatusFailed, {2s}},
        {"AlderXEN refused", A, 0x0201, 16, false, 0, false, false, false, kStatusNotSupported, {}},
    };
    // Dividers 1 and 4 (bits 0 and 1), and -60 (bit 4 as the non-negative residue modulo 64).
    const auto words = zttest::Words({{FWOPT_DIVIDERS_LOW_RATE, 0x13}, {FWOPT_DIVIDERS_HIGH_RATE, 0}});
    // For the residue row, -60 + 64 = 4, and bit 4 (0x10) is set in 0x13.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(row.model, row.revision, words);
        s.pending->lineRate = 26.5625;
        // Presetting the active divider to 1 lets the check below tell whether the new divider
        // became active.
        s.active->divider = 1;
        const int rule = row.fails ? NoReplyAt(row.address, ztsim::BlockDirection::Write) : -1;
        EXPECT_EQ(s->SetDivider(row.divider, false), row.result);
        EXPECT_EQ(s->GetErrorStatus(), row.status);
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        EXPECT_EQ(s.active->divider, row.result ? row.divider : 1);
        const auto writes = Writes();
        // An address of 0 marks a refused row, which must send no write at all.
        if (row.address == 0) {
            EXPECT_TRUE(writes.empty()); // MapleEN has read its board information
            continue;
        }
        EXPECT_EQ(s.pending->divider, row.divider);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(BlockAddresses(writes[0]), std::vector<int>{row.address});
        // A strobed row sends one 0x1500 write and one readiness read, and queues a re-application
        // only when the divider write succeeded.
        EXPECT_EQ(Sim().CountWrites(0x1500), row.strobed ? 1 : 0);
        EXPECT_EQ(Sim().ReadinessReads(), row.strobed ? 1 : 0);
        EXPECT_EQ(s.reApplies->size(), row.strobed && !row.fails ? 1u : 0u);
    }
}

} // namespace
