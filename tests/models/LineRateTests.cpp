// Line rate of the Si5346 models: the rate bands, the request sequence of SetLinerate as the
// instrument decodes it, the mode word, and what each failing step leaves behind.

#include "models/operations/LineRatePlan.h"
#include "sim/SimSi5346.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/FamilyOneModels.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using namespace zttest;

// A quiet NaN runs through the band and failure tables, so a rate that matches no comparison is
// shown to be refused rather than put in a band.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// It is -2 so it cannot clash with a real code, all of which are non-negative, or with the -1 that
// OrderCase uses for a model without the code register.
constexpr int32_t kAnyCode = -2;  // the model has no rate-band code

// ---- Rate bands (pure) ------------------------------------------------------------------------------

struct BandCase {
    ModelId model;
    double rate;
    double divisor;  // 0: refused
    int32_t code;    // SearchForDivider's answer, or kAnyCode
};

// Each row gives a model and rate, the divisor the clock output must use, and the code
// SearchForDivider should return; a zero divisor means refused. For BirchB, a refused rate still
// gets a code, 43 or 6.
TEST(FamilyOneRateBands, ModelByRate) {
    const BandCase cases[] = {
        // AlderB: twelve bands, 6.1 the only closed upper end; 0 for a rate in no band.
        {ModelId::AlderB, 1.12, 8, 0}, {ModelId::AlderB, 2.24, 16, 1}, {ModelId::AlderB, 3.6, 40, 3},
        {ModelId::AlderB, 6.1, 33, 4}, {ModelId::AlderB, 25.78125, 165, 38}, {ModelId::AlderB, 29.87, 180, 43},
        {ModelId::AlderB, 1.55, 0, 0}, {ModelId::AlderB, 2.0, 0, 0}, {ModelId::AlderB, 6.2, 0, 0},
        {ModelId::AlderB, 29.88, 0, 0}, {ModelId::AlderB, kNaN, 0, 0},
        // BirchB: thirteen bands, 29.0 alone in the last; its own code search falls back to 43.
        {ModelId::BirchB, 1.56, 8, 0}, {ModelId::BirchB, 3.12, 20, 2}, {ModelId::BirchB, 3.74, 40, 3},
        {ModelId::BirchB, 6.9, 48, 6}, {ModelId::BirchB, 7.0, 48, 6}, {ModelId::BirchB, 28.9, 165, 38},
        {ModelId::BirchB, 29.0, 165, 43}, {ModelId::BirchB, 1.6, 0, 43}, {ModelId::BirchB, 6.2, 0, 43},
        {ModelId::BirchB, 6.95, 0, 6}, {ModelId::BirchB, 29.1, 0, 43}, {ModelId::BirchB, kNaN, 0, 43},
        // D models: two closed bands.
        {ModelId::AlderD, 9.0, 66, kAnyCode}, {ModelId::AlderD, 14.2, 66, kAnyCode},
        {ModelId::AlderD, 22.0, 165, kAnyCode}, {ModelId::AlderD, 29.5, 165, kAnyCode},
        {ModelId::AlderD, 14.3, 0, kAnyCode}, {ModelId::AlderD, 21.9, 0, kAnyCode},
        {ModelId::AlderD, 29.6, 0, kAnyCode}, {ModelId::AlderD, kNaN, 0, kAnyCode},
        {ModelId::MapleD, 14.2, 66, kAnyCode}, {ModelId::MapleD, 22.0, 165, kAnyCode},
        {ModelId::MapleD, 15.0, 0, kAnyCode}, {ModelId::MapleD, 29.6, 0, kAnyCode},
        {ModelId::MapleD, kNaN, 0, kAnyCode},
        // E models: two closed bands.
        {ModelId::AlderE, 23.0, 170, kAnyCode}, {ModelId::AlderE, 29.0, 170, kAnyCode},
        {ModelId::AlderE, 46.0, 340, kAnyCode}, {ModelId::AlderE, 58.0, 340, kAnyCode},
        {ModelId::AlderE, 29.5, 0, kAnyCode}, {ModelId::AlderE, 30.0, 0, kAnyCode},
        {ModelId::AlderE, 45.9, 0, kAnyCode}, {ModelId::AlderE, 58.1, 0, kAnyCode},
        {ModelId::AlderEN, 23.0, 170, kAnyCode}, {ModelId::AlderEN, 58.0, 340, kAnyCode},
        {ModelId::AlderEN, 58.1, 0, kAnyCode}, {ModelId::AlderEN, kNaN, 0, kAnyCode},
        {ModelId::MapleE, 29.0, 170, kAnyCode}, {ModelId::MapleE, 46.0, 340, kAnyCode},
        {ModelId::MapleE, 45.9, 0, kAnyCode}, {ModelId::MapleE, kNaN, 0, kAnyCode},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << Traits(c.model).name << " at " << c.rate);
        // The sentinel -1 shows that a refused rate leaves the output argument unwritten.
        double frequency = -1.0;
        const bool accepted = ClockOutFor(c.model, c.rate, frequency);
        EXPECT_EQ(accepted, c.divisor != 0);
        if (c.divisor != 0) {
            // The clock output is the rate in GBd times 1000 over the band's divisor. For example,
            // AlderB at 25.78125 with divisor 165 gives 25781.25 / 165 = 156.25 MHz.
            EXPECT_DOUBLE_EQ(frequency, c.rate * 1000.0 / c.divisor);
        } else {
            EXPECT_EQ(frequency, -1.0);  // left alone
        }
        // D and E rows skip the code check because those models carry no rate-band code.
        if (c.code != kAnyCode) {
            EXPECT_EQ(RateBandCodeFor(c.model, c.rate), c.code);
        }
    }
}

// The methods read pendingConfig.lineRate, so setting that field alone chooses the band. The test
// pins the status after each call: 1 on success, 4 on a refused rate and 8 on the interface's own
// query with false.
TEST(FamilyOneRateBands, ModelMethodsReadThePendingRate) {
    zttest::OpenModel<AlderB> b(nullptr);
    b.pendingConfig.lineRate = 25.78125;
    double frequency = 0.0;
    EXPECT_TRUE(b.GetClockOut(frequency));
    EXPECT_DOUBLE_EQ(frequency, 156.25);
    EXPECT_EQ(b.errorStatus, 1);
    EXPECT_EQ(b.SearchForDivider(1.12), 0);

    b.pendingConfig.lineRate = 29.88;
    frequency = 7.0;
    EXPECT_FALSE(b.GetClockOut(frequency));
    EXPECT_EQ(frequency, 7.0);
    EXPECT_EQ(b.errorStatus, 4);
    // The instrument interface's own clock-output query stays refused.
    EXPECT_FALSE(b.GetClockOut(frequency, false));
    EXPECT_EQ(b.errorStatus, 8);

    // BirchB's 29.0 sits alone in its last band, and its code search gives 43 there.
    zttest::OpenModel<BirchB> birch(nullptr);
    EXPECT_EQ(birch.SearchForDivider(29.0), 43);
}

// ---- SetLinerate on the simulated instrument --------------------------------------------------------


class LineRate : public zttest::ModelTest {
protected:
    // The mode word is seeded after Restart, so the fresh instrument holds it when SetLinerate
    // reads 0x1402. Pacing is cleared so that only this call's pauses are compared.
    ModelHandle Start(ModelId model, uint16_t modeWord = 0) {
        const FamilyOneModel& kind = FamilyOne(model);
        Restart(BoardProfile(kind.board, 8));
        Sim().SetWord(0x1402, modeWord);
        pacing_.Clear();
        return kind.open(Connection());
    }

    // Index of the request that carried the Si5346 values (the end of the program), or -1.
    static int ProgramEnd(const std::vector<ztsim::RegisterRequest>& requests) {
        // Only the first write that carries 0xCAA counts. Everything after it is checked in a
        // fixed order.
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0xCAA)) return static_cast<int>(i);
        }
        return -1;
    }

    // Block register numbers are kept in request order, so a comparison also checks how the
    // request is shaped, not just which addresses it holds.
    static std::vector<int> Addresses(const ztsim::RegisterRequest& request) {
        std::vector<int> addresses;
        for (const auto& block : request.blocks) addresses.push_back(block.registerNumber);
        return addresses;
    }
};

struct OrderCase {
    ModelId model;
    double rate;
    bool apply;
    double synthesizerMHz;
    int32_t code;  // -1: no rate-band code register
    uint16_t modeBefore, modeAfter;
    // These are the addresses of the mode-write request. It carries 0x1402 alone, or 0x1402
    // together with 0x1500 and/or 0x150C, depending on the model and on apply.
    std::vector<int> modeRequest;
    Pauses pauses;
    size_t reApplyRequests;  // the clock-mode request and the channel sends
};

// After the synthesizer program, the order is an optional 0x1416 code write, a read of 0x1402, the
// mode write and the 0x9E rate write. Re-apply requests follow only with apply. For example,
// BirchB at 29.0 with apply expects a synthesizer at 29000 / 165, about 175.76 MHz, code 43, a
// mode request of {0x1402, 0x1500}, one 100 ms pause and three trailing requests.
TEST_F(LineRate, RequestsInOrderFromSynthesizerToRateRegister) {
    const OrderCase cases[] = {
        {ModelId::AlderB, 25.78125, false, 156.25, 38, 0x0000, 0x0902, {0x1402}, {}, 0},
        {ModelId::AlderD, 10.3125, false, 156.25, -1, 0x0006, 0x0901, {0x1402}, {}, 0},
        {ModelId::AlderE, 53.125, false, 156.25, -1, 0x0000, 0x0902, {0x1402}, {}, 0},
        {ModelId::AlderEN, 26.5625, false, 156.25, -1, 0x0002, 0x0900, {0x1402, 0x150C}, {}, 0},
        {ModelId::AlderEN, 26.5625, true, 156.25, -1, 0x0002, 0x0900, {0x1402, 0x1500, 0x150C}, {100ms, 2s}, 2},
        {ModelId::BirchB, 29.0, true, 29000.0 / 165, 43, 0x0000, 0x0902, {0x1402, 0x1500}, {100ms}, 3},
        {ModelId::MapleD, 22.0, false, 22000.0 / 165, -1, 0x0000, 0x0901, {0x1402}, {}, 0},
        {ModelId::MapleE, 46.0, true, 46000.0 / 340, -1, 0x0000, 0x0902, {0x1402, 0x1500}, {100ms, 4s}, 3},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << FamilyOne(c.model).name << " at " << c.rate
                                          << (c.apply ? " with apply" : ""));
        ModelHandle h = Start(c.model, c.modeBefore);
        ztsim::SimSi5346 chip(Sim());
        double rate = c.rate;
        ASSERT_TRUE(h->SetLinerate(&rate, c.apply));
        EXPECT_EQ(pacing_.Pauses(), c.pauses);

        const auto programs = chip.Programs();
        // Exactly one Si5346 program per SetLinerate call, with no protocol violations seen by the
        // chip model.
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_TRUE(chip.Violations().empty());
        EXPECT_NEAR(programs[0].OutputMHz(156.25, 0x0515, 0), c.synthesizerMHz, 1e-6);

        const auto requests = Requests();
        int at = ProgramEnd(requests);
        ASSERT_GE(at, 0);
        ++at;
        if (c.code >= 0) {
            ASSERT_GT(requests.size(), static_cast<size_t>(at));
            EXPECT_EQ(Addresses(requests[at]), std::vector<int>{0x1416});
            EXPECT_EQ(requests[at].blocks[0].Value(), c.code);
            ++at;
        }
        // At least three more requests must exist after the code step: mode read, mode write and
        // rate write.
        ASSERT_GE(requests.size(), static_cast<size_t>(at + 3));
        EXPECT_FALSE(requests[at].write);
        EXPECT_EQ(Addresses(requests[at]), std::vector<int>{0x1402});
        ++at;
        EXPECT_EQ(Addresses(requests[at]), c.modeRequest);
        EXPECT_EQ(requests[at].blocks[0].Value(), c.modeAfter);
        ++at;
        EXPECT_EQ(Addresses(requests[at]), std::vector<int>{0x9E});
        EXPECT_EQ(requests[at].blocks[0].bytes, DoubleRegisterBytes(c.rate));
        ++at;
        // With apply, the clock-mode request and the channels follow; without it nothing.
        EXPECT_EQ(requests.size(), at + c.reApplyRequests);
        if (c.apply) {
            EXPECT_TRUE(requests[at].Has(0x1404));
        }

        // On success both copies hold the new rate, and the code where the model has one.
        EXPECT_EQ(h.pending->lineRate, c.rate);
        EXPECT_EQ(h.active->lineRate, c.rate);
        if (c.code >= 0) {
            EXPECT_EQ(h.pending->rateBandCode, c.code);
            EXPECT_EQ(h.active->rateBandCode, c.code);
        }
    }
}

// These fixed byte vectors check the helper itself, which the order test uses to match the 0x9E
// payload.
TEST_F(LineRate, RateRegisterBytesOfTheWorkedExamples) {
    EXPECT_EQ(DoubleRegisterBytes(53.125), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x4A}));
    EXPECT_EQ(DoubleRegisterBytes(26.5625), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x3A}));
}

struct ModeCase {
    const char* name;
    ModelId model;
    double rate;
    IBERT_EYEMODE_POPLAR activeEye;
    uint16_t before, after;
    IBERT_EYEMODE_POPLAR eyeAfter;  // both copies
};

// Rates above a model's threshold set bit 1 of the mode word; rates at or below it clear that bit.
// The 0x0900 bits end up set in every case, so 0x0000 at 23.5 on AlderB becomes 0x0902. On D
// models, a rate below the threshold with PAM4 active switches the eye mode to NRZ and sets bit 0.
TEST_F(LineRate, ModeWordByThresholdAndTheDRule) {
    const ModeCase cases[] = {
        {"AlderB at the threshold clears bit 1", ModelId::AlderB, 23.0, PAM4, 0xFFFF, 0xFFFD, PAM4},
        {"AlderB above the threshold sets bit 1", ModelId::AlderB, 23.5, PAM4, 0x0000, 0x0902, PAM4},
        {"AlderB below the threshold leaves NRZ alone", ModelId::AlderB, 10.3125, PAM4, 0x0000, 0x0900, PAM4},
        {"AlderE below its threshold", ModelId::AlderE, 29.0, PAM4, 0xFFFF, 0xFFFD, PAM4},
        {"AlderD at the threshold: no switch to NRZ", ModelId::AlderD, 23.0, PAM4, 0x0006, 0x0900, PAM4},
        {"AlderD at 22.5 from PAM4 switches to NRZ", ModelId::AlderD, 22.5, PAM4, 0x0004, 0x0901, NRZ},
        {"AlderD at 22.5 from NRZ keeps bit 0 as read", ModelId::AlderD, 22.5, NRZ, 0x0000, 0x0900, NRZ},
        {"AlderD at 25.0 from PAM4 stays PAM4", ModelId::AlderD, 25.0, PAM4, 0x0001, 0x0903, PAM4},
        {"MapleD at 10.3125 from PAM4", ModelId::MapleD, 10.3125, PAM4, 0xFFFF, 0xFFF9, NRZ},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(c.model, c.before);
        h.active->eyeMode = c.activeEye;
        // The pending copy starts opposite to the active one, so a D model visibly overwrites it.
        // For other models only the active copy is checked.
        h.pending->eyeMode = c.activeEye == PAM4 ? NRZ : PAM4;  // the D rule settles the pending copy
        double rate = c.rate;
        ASSERT_TRUE(h->SetLinerate(&rate, false));
        EXPECT_EQ(Sim().Word(0x1402), c.after);
        const bool dModel = c.model == ModelId::AlderD || c.model == ModelId::MapleD;
        if (dModel) {
            EXPECT_EQ(h.pending->eyeMode, c.eyeAfter);
        }
        EXPECT_EQ(h.active->eyeMode, c.eyeAfter);
    }
}

struct StepFailure {
    const char* name;
    double rate;
    int64_t address;  // the first request carrying it is left unanswered; -1: none
    ztsim::BlockDirection direction;
    int status;
    size_t requests;  // the failing request is the last one
    bool rateActive;
    int32_t pendingCode, activeCode;
    Pauses pauses;
};

// AlderB makes every step: identity read, Si5346 addresses and values, 0x1416, mode read, mode
// write with the strobe, 0x9E, then the re-apply's two requests.
TEST_F(LineRate, EachFailingStepLeavesWhatItShould) {
    using ztsim::BlockDirection;
    // Each row blocks one step by leaving the first request with that address and direction
    // unanswered. The request count shows the failing request was the last one sent. The pending
    // code is set before 0x1416 is written, but the active code moves only once that write
    // succeeds.
    const StepFailure cases[] = {
        {"rate in no band: nothing sent", 29.88, -1, BlockDirection::Any, 4, 0, false, 0, 0, {}},
        {"NaN rate: nothing sent", kNaN, -1, BlockDirection::Any, 4, 0, false, 0, 0, {}},
        {"synthesizer addresses not written", 25.78125, 0x200, BlockDirection::Write, 9, 2, false, 0, 0, {}},
        {"synthesizer values not written", 25.78125, 0xCAA, BlockDirection::Write, 9, 3, false, 0, 0, {}},
        {"rate-band code not written", 25.78125, 0x1416, BlockDirection::Write, 1, 4, false, 38, 0, {}},
        {"mode register not read", 25.78125, 0x1402, BlockDirection::Read, 1, 5, false, 38, 38, {}},
        {"mode register not written", 25.78125, 0x1402, BlockDirection::Write, 1, 6, false, 38, 38, {}},
        {"line-rate register not written", 25.78125, 0x9E, BlockDirection::Write, 1, 7, true, 38, 38, {}},
        {"re-apply failed", 25.78125, 0x1404, BlockDirection::Write, 1, 8, true, 38, 38, {100ms, 2s}},
    };
    for (const StepFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHandle h = Start(ModelId::AlderB);
        // An old rate of 10.3125 in both copies makes any change to the active rate visible.
        h.pending->lineRate = h.active->lineRate = 10.3125;
        // NoReplyAt's rule index is kept so the test can check that exactly that fault fired. The
        // value -1 marks rows where the refusal happens before any traffic.
        const int rule = c.address >= 0 ? NoReplyAt(c.address, c.direction) : -1;
        double rate = c.rate;
        // With apply true, the last row reaches the re-apply, whose first request writes 0x1404.
        EXPECT_FALSE(h->SetLinerate(&rate, true));
        EXPECT_EQ(*h.errorStatus, c.status);
        EXPECT_EQ(Requests().size(), c.requests);
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        // The pending rate is the request's whatever happened; the active one moves only once
        // the mode register was written.
        if (std::isnan(c.rate)) {
            EXPECT_TRUE(std::isnan(h.pending->lineRate));
        } else {
            EXPECT_EQ(h.pending->lineRate, c.rate);
        }
        EXPECT_EQ(h.active->lineRate, c.rateActive ? c.rate : 10.3125);
        EXPECT_EQ(h.pending->rateBandCode, c.pendingCode);
        EXPECT_EQ(h.active->rateBandCode, c.activeCode);
        // Pauses appear only once the re-apply is reached: 100 ms, then 2 s for AlderB.
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
    }
}

// A null rate pointer is refused with status 1 before anything is logged on the simulator.
TEST_F(LineRate, NullRateIsRefusedWithoutTraffic) {
    ModelHandle h = Start(ModelId::AlderE);
    EXPECT_FALSE(h->SetLinerate(nullptr, true));
    EXPECT_EQ(*h.errorStatus, 1);
    EXPECT_EQ(Sim().LogSize(), 0u);
}

} // namespace
