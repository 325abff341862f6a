// Line rate and clock programming of every model: the rate tables that give a rate its
// synthesizer outputs and code, SetLinerate's programs, requests, mode word and pauses as the
// simulated instrument decodes them (and the simulator's own reading of a synthesizer program),
// what each failing step leaves, the clock-output queries, the external reference and the second
// synthesizer's tenfold output.

#include "clock/LMX2582.h"
#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "models/classes/AlderXEN.h"
#include "models/classes/TableModel.h"
#include "models/operations/LineRatePlan.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimLmx2582.h"
#include "sim/SimSi5346.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using zttest::Join;
using zttest::ModelHandle;
using zttest::Pauses;
using zttest::Subject;

// ---- The Si5346 models (family one) ------------------------------------------------------------

namespace si5346_models {

using namespace zttest;

// Quiet NaN, used as a requested rate. Every row that carries it expects a refusal, because NaN
// falls inside no band.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Sentinel for BandCase::code and OrderCase-style checks. It skips both the 0x1416 check and the
// SearchForDivider call, and it cannot clash with a real code, because every real code here is 0
// or more.
constexpr int32_t kAnyCode = -2;  // the model has no rate-band code

// ---- Rate bands ---------------------------------------------------------------------------------------

struct BandCase {
    // One SetLinerate case. The rate times 1000 over the divisor is the synthesizer output in MHz
    // that the decoded program must show, and code is what both 0x1416 and SearchForDivider must
    // hold.
    ModelId model;
    double rate;
    // A nonzero divisor means SetLinerate must return true after sending exactly one Si5346
    // program.
    double divisor;  // 0: refused
    int32_t code;    // SearchForDivider's answer, or kAnyCode
};


// The AlderB rate methods answer from pendingConfig alone. The model is opened with a null
// connection, so none of these calls may need traffic.
TEST(FamilyOneRateBands, ModelMethodsReadThePendingRate) {
    zttest::OpenModel<AlderB> b(nullptr);
    // 25.78125 lies in the AlderB band whose divisor is 165, so the clock out is 25781.25 / 165 =
    // 156.25 MHz and the status after the answer is 1.
    b.pendingConfig.lineRate = 25.78125;
    double frequency = 0.0;
    EXPECT_TRUE(b.GetClockOut(frequency));
    EXPECT_DOUBLE_EQ(frequency, 156.25);
    EXPECT_EQ(b.errorStatus, 1);
    // SearchForDivider returns the code of the first band for 1.12, the same 0 that the matching
    // BandCase row expects.
    EXPECT_EQ(b.SearchForDivider(1.12), 0);

    // 29.88 lies just past the last AlderB band (29.87 is still inside it). The query refuses with
    // 4 and must leave its output argument at the 7.0 seeded here.
    b.pendingConfig.lineRate = 29.88;
    frequency = 7.0;
    EXPECT_FALSE(b.GetClockOut(frequency));
    EXPECT_EQ(frequency, 7.0);
    EXPECT_EQ(b.errorStatus, 4);
    // The instrument interface's own clock-output query stays refused.
    EXPECT_FALSE(b.GetClockOut(frequency, false));
    EXPECT_EQ(b.errorStatus, 8);

    // The BirchB search gives 43 for 29.0, the code of its last band, which holds that one rate.
    zttest::OpenModel<BirchB> birch(nullptr);
    EXPECT_EQ(birch.SearchForDivider(29.0), 43);
}

// ---- SetLinerate on the simulated instrument --------------------------------------------------------

class LineRate : public zttest::ModelTest {
protected:
    // Opens the model on a fresh simulator built from its board's profile with 8 channels, and
    // returns the handle that exposes its configurations and status.
    ModelHandle Start(ModelId model, uint16_t modeWord = 0) {
        const zttest::Model& kind = zttest::ModelOf(model);
        Restart(BoardProfile(kind.board, 8));
        // The mode word is seeded after Restart, so the simulator the model talks to holds it.
        // Cases pick a starting word whose bits show afterwards what SetLinerate set and what it
        // cleared.
        Sim().SetWord(0x1402, modeWord);
        // The pacing record is cleared after the restart, so any pauses checked later belong to
        // the call under test alone.
        pacing_.Clear();
        return kind.open(Connection());
    }

    // Index of the request that carried the Si5346 values (the end of the program), or -1.
    static int ProgramEnd(const std::vector<ztsim::RegisterRequest>& requests) {
        // The scan stops at the first write that carries 0xCAA. Every later step of the exchange
        // is located by counting requests on from this index.
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0xCAA)) return static_cast<int>(i);
        }
        return -1;
    }

    // Lists the register number of each block of one request in order. A whole step can then be
    // compared with an expected address list, such as {0x1402, 0x1500}.
    static std::vector<int> Addresses(const ztsim::RegisterRequest& request) {
        std::vector<int> addresses;
        for (const auto& block : request.blocks) addresses.push_back(block.registerNumber);
        return addresses;
    }
};

// Runs every band edge of every Si5346 model through SetLinerate on the simulated instrument. It
// checks the decoded synthesizer output, the code in 0x1416, the refusal status, and the code
// search of the two B models.
TEST_F(LineRate, BandsOfEachModelAsTheInstrumentIsSent) {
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
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " at " << c.rate);
        // Each case starts a fresh model and attaches its own SimSi5346 decoder, so the one
        // program expected is that case's alone.
        ModelHandle h = Start(c.model);
        ztsim::SimSi5346 chip(Sim());
        double rate = c.rate;
        // The result is compared with divisor != 0, so every refused row, the NaN rows included,
        // must return false.
        EXPECT_EQ(h->SetLinerate(&rate, false), c.divisor != 0);
        if (c.divisor != 0) {
            // The synthesizer runs at the rate over the band's divisor; the code goes to 0x1416.
            ASSERT_EQ(chip.Programs().size(), 1u);
            EXPECT_TRUE(chip.Violations().empty());
            // The reference of 156.25 and the arguments 0x0515 and 0 are the same for every decode
            // in this file. For example, AlderB at 3.6 with divisor 40 must decode to 3600 / 40 =
            // 90 MHz, within 1e-6 MHz.
            EXPECT_NEAR(chip.Programs()[0].OutputMHz(156.25, 0x0515, 0), c.rate * 1000.0 / c.divisor, 1e-6);
            if (c.code != kAnyCode) {
                EXPECT_EQ(Sim().Word(0x1416), c.code);
            }
        } else {
            // A refused rate leaves status 4 and no requests at all. Not even the identity read
            // goes out, so the band check runs before any traffic.
            EXPECT_EQ(*h.errorStatus, 4);
            EXPECT_TRUE(Requests().empty());
        }
        // The models' own code search answers for any rate, in a band or not.
        if (c.code != kAnyCode) {
            // A reference dynamic_cast throws std::bad_cast when the type does not match, so this
            // relies on only AlderB and BirchB rows carrying a code. The search answers even for
            // refused rates: BirchB at 1.6 gives 43.
            const int32_t code = c.model == ModelId::AlderB ? dynamic_cast<AlderB&>(*h).SearchForDivider(c.rate)
                                                           : dynamic_cast<BirchB&>(*h).SearchForDivider(c.rate);
            EXPECT_EQ(code, c.code);
        }
    }
}

// One successful SetLinerate exchange, traced request by request from the end of the Si5346
// program to the line-rate register and the re-application after it.
struct OrderCase {
    ModelId model;
    double rate;
    bool apply;
    // The frequency that the single decoded Si5346 program must show at a 156.25 MHz reference.
    double synthesizerMHz;
    int32_t code;  // -1: no rate-band code register
    // modeBefore is the word seeded into 0x1402. modeAfter is the value of the first block of the
    // mode write.
    uint16_t modeBefore, modeAfter;
    // The block addresses of the mode write. With apply, the strobe addresses 0x1500 and 0x150C
    // ride in the same request, for example {0x1402, 0x1500, 0x150C} for AlderEN.
    std::vector<int> modeRequest;
    Pauses pauses;
    size_t reApplyRequests;  // the clock-mode request and the channel sends
};

// Fixes the order of the requests that follow the Si5346 program: the optional code write, a read
// of 0x1402, its write, then 0x9E, and with apply only the re-application after that.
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
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " at " << c.rate
                                          << (c.apply ? " with apply" : ""));
        ModelHandle h = Start(c.model, c.modeBefore);
        ztsim::SimSi5346 chip(Sim());
        double rate = c.rate;
        // ASSERT_* returns from the whole test body, so a failing case here also skips every case
        // after it in the array.
        ASSERT_TRUE(h->SetLinerate(&rate, c.apply));
        // Without apply, no case pauses. With apply, AlderEN waits 100 ms and then 2 s, BirchB
        // waits only 100 ms, and MapleE waits 100 ms and then 4 s.
        EXPECT_EQ(pacing_.Pauses(), c.pauses);

        const auto programs = chip.Programs();
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_TRUE(chip.Violations().empty());
        EXPECT_NEAR(programs[0].OutputMHz(156.25, 0x0515, 0), c.synthesizerMHz, 1e-6);

        const auto requests = Requests();
        int at = ProgramEnd(requests);
        ASSERT_GE(at, 0);
        // Steps past the program end, so that at names the first request after it.
        ++at;
        // Only the B models write a rate-band code, directly after the program. For example,
        // AlderB at 25.78125 writes 38 alone to 0x1416.
        if (c.code >= 0) {
            ASSERT_GT(requests.size(), static_cast<size_t>(at));
            EXPECT_EQ(Addresses(requests[at]), std::vector<int>{0x1416});
            EXPECT_EQ(requests[at].blocks[0].Value(), c.code);
            ++at;
        }
        // Three more requests must exist (mode read, mode write, rate register) before they are
        // indexed below.
        ASSERT_GE(requests.size(), static_cast<size_t>(at + 3));
        // 0x1402 is read before it is written, so the bits that SetLinerate does not own keep the
        // values read back.
        EXPECT_FALSE(requests[at].write);
        EXPECT_EQ(Addresses(requests[at]), std::vector<int>{0x1402});
        ++at;
        EXPECT_EQ(Addresses(requests[at]), c.modeRequest);
        EXPECT_EQ(requests[at].blocks[0].Value(), c.modeAfter);
        ++at;
        EXPECT_EQ(Addresses(requests[at]), std::vector<int>{0x9E});
        // The rate register receives the eight bytes that DoubleRegisterBytes gives for the
        // requested rate, and this is the last step before any re-application.
        EXPECT_EQ(requests[at].blocks[0].bytes, DoubleRegisterBytes(c.rate));
        ++at;
        // With apply, the clock-mode request and the channels follow; without it nothing.
        EXPECT_EQ(requests.size(), at + c.reApplyRequests);
        if (c.apply) {
            // The re-application opens with the clock-mode request, whose blocks include 0x1404.
            EXPECT_TRUE(requests[at].Has(0x1404));
        }

        // On success, both configuration copies take the rate. The B models also store the code in
        // both copies.
        EXPECT_EQ(h.pending->lineRate, c.rate);
        EXPECT_EQ(h.active->lineRate, c.rate);
        if (c.code >= 0) {
            EXPECT_EQ(h.pending->rateBandCode, c.code);
            EXPECT_EQ(h.active->rateBandCode, c.code);
        }
    }
}

// Pins DoubleRegisterBytes to fixed eight-byte images for 53.125 and 26.5625, two rates the order
// cases send to 0x9E, so those checks do not rest on the helper alone.
TEST_F(LineRate, RateRegisterBytesOfTheWorkedExamples) {
    EXPECT_EQ(DoubleRegisterBytes(53.125), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x4A}));
    EXPECT_EQ(DoubleRegisterBytes(26.5625), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x3A}));
}

// One mode-word case: the starting word and eye mode, and the word and eye mode expected after
// SetLinerate without apply.
struct ModeCase {
    const char* name;
    ModelId model;
    double rate;
    IBERT_EYEMODE_POPLAR activeEye;
    uint16_t before, after;
    IBERT_EYEMODE_POPLAR eyeAfter;  // both copies
};

// Checks how SetLinerate rewrites 0x1402 around each model's rate threshold, and how the D models
// switch the eye mode to NRZ below it.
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
        // From 0x0000 the result shows only the bits that were set (AlderB at 23.5 gives 0x0902).
        // From 0xFFFF it shows only the bits that were cleared (23.0 gives 0xFFFD).
        ModelHandle h = Start(c.model, c.before);
        h.active->eyeMode = c.activeEye;
        h.pending->eyeMode = c.activeEye == PAM4 ? NRZ : PAM4;  // the D rule settles the pending copy
        double rate = c.rate;
        ASSERT_TRUE(h->SetLinerate(&rate, false));
        EXPECT_EQ(Sim().Word(0x1402), c.after);
        // The pending eye mode is checked only for D models. Other models leave it at the opposite
        // value seeded above.
        const bool dModel = c.model == ModelId::AlderD || c.model == ModelId::MapleD;
        if (dModel) {
            EXPECT_EQ(h.pending->eyeMode, c.eyeAfter);
        }
        // The active eye mode changes only for a D model below its threshold coming from PAM4:
        // AlderD at 22.5 and MapleD at 10.3125 end in NRZ.
        EXPECT_EQ(h.active->eyeMode, c.eyeAfter);
    }
}

// One failure injected into the full AlderB exchange: which request goes unanswered, the status
// left afterwards, and what each configuration copy holds.
struct StepFailure {
    const char* name;
    double rate;
    int64_t address;  // the first request carrying it is left unanswered; -1: none
    ztsim::BlockDirection direction;
    int status;
    // Counts every request sent, the unanswered one included. For example, a failed code write is
    // the fourth request, after the identity read and the Si5346 addresses and values.
    size_t requests;  // the failing request is the last one
    bool rateActive;
    // The pending code is 38 from the code write onward. The active code becomes 38 only once that
    // write is answered, so the failed code write leaves active at 0.
    int32_t pendingCode, activeCode;
    Pauses pauses;
};

// AlderB makes every step: identity read, Si5346 addresses and values, 0x1416, mode read, mode
// write with the strobe, 0x9E, then the re-apply's two requests.
TEST_F(LineRate, EachFailingStepLeavesWhatItShould) {
    using ztsim::BlockDirection;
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
        // Both copies start at 10.3125, so any move to the requested rate shows.
        h.pending->lineRate = h.active->lineRate = 10.3125;
        // NoReplyAt returns the index of the fault rule it adds. -1 marks the no-band rows, which
        // inject nothing.
        const int rule = c.address >= 0 ? NoReplyAt(c.address, c.direction) : -1;
        double rate = c.rate;
        EXPECT_FALSE(h->SetLinerate(&rate, true));
        EXPECT_EQ(*h.errorStatus, c.status);
        EXPECT_EQ(Requests().size(), c.requests);
        if (rule >= 0) {
            // The rule must have fired exactly once, so the run stopped at the first request
            // carrying the address.
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        // The pending rate is the request's whatever happened; the active one moves only once
        // the mode register was written.
        if (std::isnan(c.rate)) {
            EXPECT_TRUE(std::isnan(h.pending->lineRate));
        } else {
            EXPECT_EQ(h.pending->lineRate, c.rate);
        }
        // The active rate moves only once the mode write is answered: the failures at 0x9E and at
        // the re-application leave it at the new rate, and the earlier failures keep 10.3125.
        EXPECT_EQ(h.active->lineRate, c.rateActive ? c.rate : 10.3125);
        EXPECT_EQ(h.pending->rateBandCode, c.pendingCode);
        EXPECT_EQ(h.active->rateBandCode, c.activeCode);
        // Only a run that reaches the re-application pauses. Its 100 ms and 2 s are recorded even
        // though that step then fails.
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
    }
}

} // namespace si5346_models

// ---- The LMX2582 models (family two) ------------------------------------------------------------

namespace lmx2582_models {

// NaN and infinity stand for rates that are not positive finite numbers, and the LMX2582 tables
// refuse them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Sentinels in the case tables. kRefused marks a refused rate. kNone, which is 0, marks a
// synthesizer that is not programmed, and no expected output or argument here is 0.
constexpr double kRefused = -1.0;
constexpr double kNone = 0.0;

// Builds a Pauses list of whole seconds in the order given, so that Seconds({3, 1, 4}) is 3 s, 1
// s, 4 s.
Pauses Seconds(std::initializer_list<int> seconds) {
    Pauses pauses;
    for (int s : seconds) pauses.push_back(std::chrono::seconds(s));
    return pauses;
}
// 125 pauses of one second each, the run that the tests expect a wait on a never-ready instrument
// to leave.
const Pauses kLongWaitNeverReady = Pauses(125, 1s);

// ---- Tables (pure) -----------------------------------------------------------------------------------

TEST(FamilyTwoRateTables, NearestKeyTiesGoToTheLowerKeyAndEndsClamp) {
    // Three keys in ascending order. NearestKeyCode returns the code of the key closest to the
    // rate.
    const std::vector<CodeKey> keys = {{5.0, 2}, {10.0, 3}, {25.0, 4}};
    const struct {
        double rate;
        int32_t code;
    } rows[] = {{5.0, 2}, {7.5, 2}, {7.6, 3}, {10.0, 3}, {17.5, 3}, {17.6, 4}, {0.5, 2}, {-3.0, 2}, {100.0, 4}};
    for (const auto& row : rows) EXPECT_EQ(NearestKeyCode(keys, row.rate), row.code) << row.rate;
    // An empty key list has no nearest key, so the answer is kNoCode.
    EXPECT_EQ(NearestKeyCode({}, 1.0), kNoCode);
}

// One pure lookup: the code that RateBandCodeFor must give a model at a rate.
struct CodeCase {
    ModelId model;
    double rate;
    int32_t code;
};

// Checks the rate-band code tables of family two without any instrument: exact rates, ranges,
// nearest-key fallbacks and, for AlderXF only, kNoCode outside its list.
TEST(FamilyTwoRateTables, RateBandCodes) {
    const CodeCase cases[] = {
        // BirchE: exact rates before ranges; outside every row the nearest band, ties to the lower.
        {ModelId::BirchE, 21.65625, 8}, {ModelId::BirchE, 22.0, 0}, {ModelId::BirchE, 36.5, 2},
        {ModelId::BirchE, 61.0, 5}, {ModelId::BirchE, 60.9, 4}, {ModelId::BirchE, 33.0, 1},
        {ModelId::BirchE, 36.0, 2}, {ModelId::BirchE, 10.0, 6}, {ModelId::BirchE, 70.0, 5},
        // Cedar: exact 26.5625 before the range that would give 0.
        {ModelId::Cedar, 26.5625, 1}, {ModelId::Cedar, 36.0, 2}, {ModelId::Cedar, 61.0, 4},
        {ModelId::Cedar, 20.0, 0}, {ModelId::Cedar, 34.0, 2}, {ModelId::Cedar, 65.0, 4}, {ModelId::Cedar, 33.0, 1},
        // HazelEL: nearest of eight rates.
        {ModelId::HazelEL, 40.0, 4}, {ModelId::HazelEL, 39.0625, 3}, {ModelId::HazelEL, 10.0, 0},
        {ModelId::HazelEL, 65.0, 7}, {ModelId::HazelEL, 25.78125, 1},
        // MapleELN: its map with the two overrides.
        {ModelId::MapleELN, 32.0, 9}, {ModelId::MapleELN, 64.0, 10}, {ModelId::MapleELN, 25.78125, 4},
        {ModelId::MapleELN, 26.5625, 5}, {ModelId::MapleELN, 51.5625, 8}, {ModelId::MapleELN, 53.125, 7},
        {ModelId::MapleELN, 41.25, 8}, {ModelId::MapleELN, 15.0, 3}, {ModelId::MapleELN, 7.5, 2},
        {ModelId::MapleELN, 0.5, 0}, {ModelId::MapleELN, 100.0, 7}, {ModelId::MapleELN, 21.25, 6},
        // SpruceFX: two keys, the halfway rate to the lower.
        {ModelId::SpruceFX, 79.6875, 0}, {ModelId::SpruceFX, 79.7, 1}, {ModelId::SpruceFX, 26.5625, 0},
        // AlderXF: its list, no code 3, nothing outside it.
        {ModelId::AlderXF, 25.78125, 0}, {ModelId::AlderXF, 26.5625, 1}, {ModelId::AlderXF, 30.0, 1},
        {ModelId::AlderXF, 51.5625, 4}, {ModelId::AlderXF, 106.25, 9}, {ModelId::AlderXF, 129.9, 9},
        {ModelId::AlderXF, 41.25, 2}, {ModelId::AlderXF, 21.65625, 8}, {ModelId::AlderXF, 35.0, kNoCode},
        {ModelId::AlderXF, 130.0, kNoCode}, {ModelId::AlderXF, kNaN, kNoCode},
    };
    // RateBandCodeFor takes only the model and the rate and sends nothing, so no fixture is needed
    // here.
    for (const CodeCase& c : cases) {
        EXPECT_EQ(RateBandCodeFor(c.model, c.rate), c.code) << zttest::ModelOf(c.model).name << " at " << c.rate;
    }
}

// One PlanOutput case. It names the table use, the rate and eye mode, and the planned MHz with its
// fixed flag, where fixed marks a constant output such as 156.25 rather than a quotient of the
// rate.
struct OutputCase {
    ModelId model;
    ClockUse use;
    double rate;
    IBERT_EYEMODE_POPLAR eye;
    double mhz; // kRefused: no output
    bool fixed;
};

// An eye-mode value beyond PAM4 and NRZ, built by a cast. MapleELN gives it its own column:
// 25.78125 plans /165 there, against /170 for PAM4.
constexpr auto kEye2 = static_cast<IBERT_EYEMODE_POPLAR>(2);

// Checks PlanOutput's table choice by model, use and eye mode. Every row passes a threshold of
// 30.0, and the rest-row split is probed separately at the end.
TEST(FamilyTwoRateTables, OutputsByUseAndEyeMode) {
    const ClockUse L = ClockUse::LineRate, Q = ClockUse::ClockOut, D = ClockUse::Divider, I = ClockUse::InputFrequency;
    const OutputCase cases[] = {
        // MapleELN: the eye mode picks the column, the use picks rows 3, 7, 8 and 13.
        {ModelId::MapleELN, L, 25.78125, PAM4, 25781.25 / 170, false},
        {ModelId::MapleELN, Q, 25.78125, PAM4, 25781.25 / 136, false},
        {ModelId::MapleELN, I, 25.78125, PAM4, 25781.25 / 136, false},
        {ModelId::MapleELN, L, 25.78125, NRZ, 156.25, true},
        {ModelId::MapleELN, L, 25.78125, kEye2, 25781.25 / 165, false},
        {ModelId::MapleELN, L, 21.25, PAM4, 156.25, true},
        {ModelId::MapleELN, L, 21.25, NRZ, 21250.0 / 165, false},
        {ModelId::MapleELN, L, 51.5625, kEye2, 51562.5 / 330, false},
        {ModelId::MapleELN, L, 32.0, PAM4, 156.25, true},
        {ModelId::MapleELN, D, 32.0, PAM4, 156.25, true},
        {ModelId::MapleELN, Q, 32.0, PAM4, 32000.0 / 170, false},
        {ModelId::MapleELN, L, 64.0, PAM4, 156.25, true},
        {ModelId::MapleELN, D, 64.0, PAM4, 64000.0 / 340, false},
        {ModelId::MapleELN, L, 25.0, PAM4, 25000.0 / 170, false},
        {ModelId::MapleELN, Q, 25.0, PAM4, 25000.0 / 136, false},
        {ModelId::MapleELN, L, 36.0, PAM4, 36000.0 / 170, false},
        {ModelId::MapleELN, L, 36.5, PAM4, kRefused, false},
        {ModelId::MapleELN, Q, 36.99, PAM4, kRefused, false},
        {ModelId::MapleELN, L, 36.5, NRZ, 36500.0 / 330, false},
        {ModelId::MapleELN, L, 37.0, PAM4, 37000.0 / 340, false},
        {ModelId::MapleELN, L, 12.0, PAM4, 12000.0 / 136, false},
        {ModelId::MapleELN, L, 7.3, NRZ, 7300.0 / 66, false},
        {ModelId::MapleELN, L, 70.0, PAM4, 70000.0 / 340, false},
        {ModelId::MapleELN, L, 6.0, PAM4, 6000.0 / 170, false},
        // SpruceFX: its own rows for the setter, MapleELN's query column for the query.
        {ModelId::SpruceFX, L, 26.5625, PAM4, 312.5, true},
        {ModelId::SpruceFX, Q, 26.5625, PAM4, 156.25, true},
        {ModelId::SpruceFX, Q, 26.5625, NRZ, 26562.5 / 165, false},
        {ModelId::SpruceFX, L, 27.5, NRZ, 27500.0 / 85, false},
        {ModelId::SpruceFX, L, 100.0, PAM4, 100000.0 / 340, false},
        {ModelId::SpruceFX, L, 79.6875, PAM4, kRefused, false},
        {ModelId::SpruceFX, L, 30.0, PAM4, kRefused, false},
        // AlderXF: its setter table serves the query; the input table differs.
        {ModelId::AlderXF, L, 25.78125, PAM4, 156.25, true},
        {ModelId::AlderXF, Q, 28.0, PAM4, 28000.0 / 170, false},
        {ModelId::AlderXF, I, 25.0, PAM4, 25000.0 / 165, false},
        {ModelId::AlderXF, L, 60.5, PAM4, 60500.0 / 340, false},
        {ModelId::AlderXF, I, 130.0, PAM4, 130000.0 / 680, false},
        {ModelId::AlderXF, L, 35.0, PAM4, 35000.0 / 340, false},
        {ModelId::AlderXF, L, 29.99, PAM4, 29990.0 / 170, false},
        {ModelId::AlderXF, L, 22.0, PAM4, 22000.0 / 170, false},
        // BirchE and HazelEL: the base before any tenfold.
        {ModelId::BirchE, L, 36.0, PAM4, 36000.0 / 340, false},
        {ModelId::BirchE, L, 20.0, PAM4, 20000.0 / 132, false},
        {ModelId::BirchE, L, 10.0, PAM4, 10000.0 / 170, false},
        {ModelId::HazelEL, L, 36.1, PAM4, kRefused, false},
        {ModelId::HazelEL, L, 7.9, PAM4, kRefused, false},
        {ModelId::HazelEL, L, 70.0, PAM4, kRefused, false},
        {ModelId::HazelEL, L, 28.125, NRZ, 156.25, true},
        // Nothing for a rate that is not a positive finite number.
        {ModelId::AlderXF, L, kNaN, PAM4, kRefused, false},
        {ModelId::MapleELN, L, kInf, PAM4, kRefused, false},
        {ModelId::BirchE, L, 0.0, PAM4, kRefused, false},
        {ModelId::BirchE, L, -26.5625, PAM4, kRefused, false},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " use " << static_cast<int>(c.use) << " at "
                                          << c.rate << " eye " << c.eye);
        // The output is preloaded with -7 and false, so a refusal can be shown to leave it
        // untouched.
        PlannedOutput out{-7.0, false};
        // Worked example: MapleELN at 25.78125 in PAM4 plans 25781.25 / 170 ≈ 151.65 MHz for the
        // line-rate use, and 25781.25 / 136 ≈ 189.57 MHz for the clock-output query.
        const bool planned = PlanOutput(c.model, c.use, c.rate, c.eye, 30.0, out);
        EXPECT_EQ(planned, c.mhz != kRefused);
        if (planned) {
            EXPECT_DOUBLE_EQ(out.mhz, c.mhz);
            EXPECT_EQ(out.fixed, c.fixed);
        } else {
            EXPECT_EQ(out.mhz, -7.0);
        }
    }
    // The rest row splits at the threshold it is given, a rate equal to it going above.
    PlannedOutput out;
    // At a threshold of 6.0, a rate of 6.0 plans 6000 / 340 ≈ 17.65 MHz. At 6.01, the same rate
    // falls below and plans 6000 / 170 ≈ 35.29 MHz.
    ASSERT_TRUE(PlanOutput(ModelId::MapleELN, ClockUse::LineRate, 6.0, PAM4, 6.0, out));
    EXPECT_DOUBLE_EQ(out.mhz, 6000.0 / 340);
    ASSERT_TRUE(PlanOutput(ModelId::MapleELN, ClockUse::LineRate, 6.0, PAM4, 6.01, out));
    EXPECT_DOUBLE_EQ(out.mhz, 6000.0 / 170);
}

// ---- The simulator's reading of an LMX2582 program -------------------------------------------------

// The register image of reference 156.25 MHz to 2578.125 MHz, as the chip's documentation works it
// out: doubler on, pre-divider 3, N 24 + 3/4 with prescaler 2, channel divider 2 to both outputs.
ztsim::SimLmx2582Program WorkedExample() {
    // Register numbers and values pair by index, 46 of each. Set and OutputMHz find a field's
    // register through this pairing.
    ztsim::SimLmx2582Program program;
    program.registers = {0,  1,  2,  4,  7,  8,  9,  10, 11, 12, 13, 14, 19, 20, 22, 23, 24, 25, 28, 29, 30, 31, 32,
                         33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 59, 61, 62, 64, 68, 69, 70};
    program.values = {0x229C, 0x0808, 0x0500, 0x1943, 0x28B2, 0x1084, 0x0B02, 0x10D8, 0x0018, 0x7003, 0x4000, 0x05AC,
                      0x0965, 0x012C, 0x2300, 0x8842, 0x0509, 0x0000, 0x2924, 0x0084, 0x0034, 0x0601, 0x210A, 0x2A0A,
                      0xC3EA, 0x021B, 0x0C11, 0x4000, 0x0030, 0x8204, 0x0000, 0x0004, 0x0000, 0x0000, 0x0000, 0x0003,
                      0x0F23, 0x00CF, 0x03FC, 0x0000, 0x0001, 0x0000, 0x0077, 0x0089, 0x0000, 0x0000};
    return program;
}

// Overwrites the value of every entry whose number is reg. A register missing from the image is
// left missing, because nothing is appended.
void Set(ztsim::SimLmx2582Program& program, uint16_t reg, uint16_t value) {
    for (size_t i = 0; i < program.registers.size(); ++i) {
        if (program.registers[i] == reg) program.values[i] = value;
    }
}

// Checks the simulator's decoding of an LMX2582 program on its own: the worked example, a direct
// VCO path, segment dividers, and the settings that must yield no frequency.
TEST(SimulatorLmx2582, OutputFrequencyFromTheRegisterFields) {
    using Output = ztsim::SimLmx2582Program::Output;
    ztsim::SimLmx2582Program example = WorkedExample();
    // OutputMHz returns an optional. The first call reads the default output, and the second names
    // output B.
    EXPECT_NEAR(*example.OutputMHz(156.25), 2578.125, 1e-9);
    EXPECT_NEAR(*example.OutputMHz(156.25, Output::B), 2578.125, 1e-9);
    // The decoded output scales linearly with the reference, so a 100 MHz reference gives 2578.125
    // × 100 / 156.25 = 1650 MHz.
    EXPECT_NEAR(*example.OutputMHz(100.0), 2578.125 * 100.0 / 156.25, 1e-9);

    // The VCO straight to both outputs: 5000 MHz from N 24, no fraction.
    ztsim::SimLmx2582Program direct = WorkedExample();
    // All eight changes go to the same copy before it is decoded.
    for (auto [reg, value] : std::initializer_list<std::pair<uint16_t, uint16_t>>{
             {14, 0x0948}, {31, 0x0001}, {35, 0x021F}, {36, 0x0011}, {41, 0x0001}, {45, 0x0000}, {47, 0x08CF},
             {48, 0x03FD}}) {
        Set(direct, reg, value);
    }
    EXPECT_NEAR(*direct.OutputMHz(156.25), 5000.0, 1e-9);
    EXPECT_NEAR(*direct.OutputMHz(156.25, Output::B), 5000.0, 1e-9);

    // Segment codes: first /3, second one-hot /6 with two segments in use: 5156.25 / 18.
    ztsim::SimLmx2582Program divided = WorkedExample();
    Set(divided, 35, 0x0019 | (4 << 9) | (1 << 7) | (1 << 2) | (1 << 1));
    Set(divided, 36, 0x0C00 | (2 << 4) | 1);
    // 5156.25 / 18 ≈ 286.46 MHz.
    EXPECT_NEAR(*divided.OutputMHz(156.25), 5156.25 / 18, 1e-9);

    // Settings the chip does not have, paths left powered down, a missing register: no frequency.
    using Change = std::vector<std::pair<uint16_t, uint16_t>>;
    // Each entry is a set of changes applied together to a fresh copy of the example, so the cases
    // do not build on one another.
    const Change broken[] = {
        {{10, 0x1058 | (2 << 7)}},                 // multiplier 2
        {{12, 0x7000}},                            // pre-divider 0
        {{41, 0x0000}},                            // denominator 0
        {{46, 0x0F63}},                            // output A powered down
        {{47, 0x10CF}},                            // output A source 2
        {{31, 0x0681}},                            // channel divider distribution powered down
        {{36, 0x0811}},                            // channel divider not routed to A
        {{36, 0x0C21}},                            // two segments in use, one enabled
        {{35, 0x0019 | (3 << 9) | (1 << 7) | 2}, {36, 0x0C21}}, // second segment code 3
    };
    for (const Change& change : broken) {
        ztsim::SimLmx2582Program program = WorkedExample();
        for (const auto& [reg, value] : change) Set(program, reg, value);
        // The message prints the first register changed and its new value in decimal.
        EXPECT_FALSE(program.OutputMHz(156.25).has_value()) << "R" << change[0].first << " = " << change[0].second;
    }
    ztsim::SimLmx2582Program missing = WorkedExample();
    // pop_back drops the number of R70 from the list. Index 37 holds 47 in this image, so renaming
    // it to 99 leaves no R47.
    missing.registers.pop_back();
    missing.registers[37] = 99; // no R47 left
    EXPECT_FALSE(missing.OutputMHz(156.25).has_value());
}

// ---- On the simulated instrument ----------------------------------------------------------------------

class FamilyTwoLineRate : public zttest::ModeSetterTest {
protected:
    // A model of the row on its board, its re-application recorded; the capability words offered
    // and cached, the log and the pauses cleared. `ready`: the ready byte reads 1 from the first
    // read, else never.
    Subject Start(ModelId id, bool ready = true, uint16_t revision = 0, std::array<uint64_t, 65> words = {}) {
        const zttest::Model& kind = zttest::ModelOf(id);
        ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
        profile.hardwareRevision = revision;
        // 0 makes the ready byte read 1 from the first read onward, and -1 makes it never read 1.
        profile.readyAfterReads = ready ? 0 : -1;
        profile.capabilityWords = words;
        // The controlled maker records each re-application in the subject's reApplies and answers
        // it with reApplyAnswer.
        return MakeOn(profile, zttest::ControlledMaker(id), kind.name);
    }

    // The Si5346 program the board's plan makes for `mhz`, sent straight through the link.
    ztsim::SimSi5346Program Si5346ProgramFor(double mhz) {
        // A fresh decoder captures the program that SetSilab sends directly over the link. The
        // comparison then holds SetLinerate's program to what the board's own plan makes for the
        // same argument.
        ztsim::SimSi5346 chip(Sim());
        CommonBlock block(Connection());
        EXPECT_TRUE(block.SetSilab(mhz));
        const auto programs = chip.Programs();
        // When nothing is decoded, an empty program is returned, which then fails the comparison.
        return programs.empty() ? ztsim::SimSi5346Program{} : programs[0];
    }

    // A reference dynamic_cast, which throws std::bad_cast if the device is not a TableModel.
    static TableModel& Table(const Subject& subject) { return dynamic_cast<TableModel&>(*subject.device); }

    // The requests that wrote at `address`, in order, as the addresses of their blocks.
    std::vector<std::vector<int>> RequestsWith(int address) {
        // Keeps only writes that carry the address, each listed with all of its block addresses,
        // so the growing strobe requests can be compared whole.
        std::vector<std::vector<int>> found;
        for (const auto& request : Requests()) {
            if (request.write && request.Has(address)) found.push_back(BlockAddresses(request));
        }
        return found;
    }

    // The first address of every request, a read marked negative.
    std::vector<int> Shape() {
        std::vector<int> shape;
        for (const auto& request : Requests()) {
            // A request with no blocks is recorded as 0.
            const int first = request.blocks.empty() ? 0 : request.blocks[0].registerNumber;
            shape.push_back(request.write ? first : -first);
        }
        return shape;
    }
};

// One SetLinerate case of family two, with apply. It gives the decoded LMX2582 output, the Si5346
// argument, and the code expected in 0x1416.
struct ProgramCase {
    ModelId model;
    double rate;
    IBERT_EYEMODE_POPLAR eye;
    bool jitter;     // PM injection pending
    double lmxMHz;   // kNone: no LMX2582 program; kRefused: the rate is refused
    double si5346;   // the Si5346's argument; kNone: not programmed
    int32_t code;
};

// Every rate's programs and code as the instrument decodes them: the LMX2582 output read from its
// register fields, the Si5346 output of its program, and the code register.
TEST_F(FamilyTwoLineRate, ProgramsAndCodesByModelRateEyeAndJitter) {
    // PM injection multiplies some outputs tenfold: HazelEL at 25.78125 goes from 156.25 to 1562.5
    // MHz, and SpruceFX at 26.5625 from 312.5 to 3125 MHz. MapleELN's output stays at 25781.25 /
    // 170 either way.
    const ProgramCase cases[] = {
        {ModelId::BirchE, 25.78125, PAM4, false, 1562.5, 25.78125, 0},
        {ModelId::BirchE, 22.0, PAM4, false, 220000.0 / 165, 22.0, 0},
        {ModelId::BirchE, 21.65625, PAM4, false, 1562.5, 21.65625, 8},
        {ModelId::BirchE, 36.0, PAM4, false, 360000.0 / 340, 36.0, 2},
        {ModelId::BirchE, 36.5, PAM4, false, 365000.0 / 264, 36.5, 2},
        {ModelId::BirchE, 61.0, PAM4, false, 610000.0 / 360, 61.0, 5},
        {ModelId::BirchE, 33.0, PAM4, false, 330000.0 / 340, 33.0, 1},
        {ModelId::BirchE, 20.0, PAM4, false, 200000.0 / 132, 20.0, 6},
        {ModelId::Cedar, 26.5625, PAM4, false, kNone, 26.5625, 1},
        {ModelId::Cedar, 36.0, PAM4, false, kNone, 36.0, 2},
        {ModelId::Cedar, 61.0, PAM4, false, kNone, 61.0, 4},
        {ModelId::Cedar, 20.0, PAM4, false, kNone, 20.0, 0},
        {ModelId::Cedar, 34.0, PAM4, false, kNone, 34.0, 2},
        {ModelId::Cedar, 65.0, PAM4, false, kNone, 65.0, 4},
        {ModelId::HazelEL, 40.0, PAM4, false, 40000.0 / 320, kNone, 4},
        {ModelId::HazelEL, 39.0625, PAM4, false, 39062.5 / 320, kNone, 3},
        {ModelId::HazelEL, 10.0, PAM4, false, 10000.0 / 160, kNone, 0},
        {ModelId::HazelEL, 65.0, PAM4, false, 65000.0 / 360, kNone, 7},
        {ModelId::HazelEL, 25.78125, PAM4, false, 156.25, kNone, 1},
        {ModelId::HazelEL, 25.78125, PAM4, true, 1562.5, kNone, 1},
        {ModelId::HazelEL, 36.1, PAM4, false, kRefused, kNone, 0},
        {ModelId::HazelEL, 75.0, PAM4, false, kRefused, kNone, 0},
        {ModelId::MapleELN, 32.0, PAM4, false, 156.25, kNone, 9},
        {ModelId::MapleELN, 64.0, PAM4, false, 156.25, kNone, 10},
        {ModelId::MapleELN, 25.78125, PAM4, false, 25781.25 / 170, kNone, 4},
        {ModelId::MapleELN, 25.78125, NRZ, false, 156.25, kNone, 4},
        {ModelId::MapleELN, 25.78125, PAM4, true, 25781.25 / 170, kNone, 4},
        {ModelId::MapleELN, 41.25, PAM4, false, 41250.0 / 340, kNone, 8},
        {ModelId::MapleELN, 7.5, NRZ, false, 7500.0 / 66, kNone, 2},
        {ModelId::MapleELN, 36.5, PAM4, false, kRefused, kNone, 0},
        {ModelId::MapleELN, 36.5, NRZ, false, 36500.0 / 330, kNone, 5},
        {ModelId::SpruceFX, 26.5625, PAM4, false, 312.5, kNone, 0},
        {ModelId::SpruceFX, 26.5625, PAM4, true, 3125.0, kNone, 0},
        {ModelId::SpruceFX, 106.25, NRZ, false, 312.5, kNone, 1},
        {ModelId::SpruceFX, 100.0, PAM4, false, 100000.0 / 340, kNone, 1},
        {ModelId::SpruceFX, 79.6875, PAM4, false, kRefused, kNone, 0},
        {ModelId::AlderXF, 25.78125, PAM4, false, 156.25, kNone, 0},
        {ModelId::AlderXF, 28.0, PAM4, true, 28000.0 / 170, kNone, 1},
        {ModelId::AlderXF, 50.0, PAM4, false, 50000.0 / 340, kNone, 4},
        {ModelId::AlderXF, 110.0, PAM4, false, 110000.0 / 680, kNone, 9},
        {ModelId::AlderXF, 125.0, PAM4, false, 125000.0 / 340, kNone, 9},
        {ModelId::AlderXF, 35.0, PAM4, false, kRefused, kNone, 0},
        // Rates no model can clock.
        {ModelId::BirchE, kNaN, PAM4, false, kRefused, kNone, 0},
        {ModelId::Cedar, kInf, PAM4, false, kRefused, kNone, 0},
        {ModelId::Cedar, 0.0, PAM4, false, kRefused, kNone, 0},
        {ModelId::SpruceFX, -53.125, PAM4, false, kRefused, kNone, 0},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " at " << c.rate << " eye " << c.eye
                                          << (c.jitter ? " with PM" : ""));
        Subject s = Start(c.model);
        s.pending->eyeMode = c.eye;
        s.pending->pmEnable = c.jitter;
        // Both copies start at 10.3125, so a refusal can be shown to keep it in both, unlike
        // family one.
        s.pending->lineRate = s.active->lineRate = 10.3125;
        // 0x00EE is not a code in any table here, so even a 0 in a row proves that the code
        // register was written.
        Sim().SetWord(0x1416, 0x00EE);
        ztsim::SimLmx2582 lmx(Sim());
        ztsim::SimSi5346 si(Sim());
        double rate = c.rate;
        const bool refused = c.lmxMHz == kRefused;
        EXPECT_EQ(s->SetLinerate(&rate, true), !refused);
        if (refused) {
            EXPECT_EQ(s->GetErrorStatus(), 4);
            // A refusal sends nothing, not even a read.
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_EQ(s.pending->lineRate, 10.3125);
            EXPECT_EQ(s.active->lineRate, 10.3125);
            continue;
        }
        const auto programs = lmx.Programs();
        if (c.lmxMHz == kNone) {
            EXPECT_TRUE(programs.empty());
        } else {
            ASSERT_EQ(programs.size(), 1u);
            // Index 0 is the first synthesizer. The clean-clock test shows the second one as 1.
            EXPECT_EQ(programs[0].synthesizer, 0);
            const auto mhz = programs[0].OutputMHz(156.25);
            ASSERT_TRUE(mhz.has_value());
            // The tolerance is relative, one part in 1e9 of the expected output, because outputs
            // range from about 62 MHz to 3125 MHz.
            EXPECT_NEAR(*mhz, c.lmxMHz, c.lmxMHz * 1e-9);
            // Both outputs of the LMX2582 must carry the same frequency.
            EXPECT_EQ(programs[0].OutputMHz(156.25, ztsim::SimLmx2582Program::Output::B), mhz);
        }
        EXPECT_TRUE(lmx.Violations().empty());
        EXPECT_TRUE(si.Violations().empty());
        if (c.si5346 == kNone) {
            EXPECT_TRUE(si.Programs().empty());
        } else {
            // The program the board's plan makes for the argument itself.
            ASSERT_EQ(si.Programs().size(), 1u);
            // The size is asserted before this helper sends its own program through the same
            // simulator.
            const ztsim::SimSi5346Program expected = Si5346ProgramFor(c.si5346);
            EXPECT_EQ(si.Programs()[0].addresses, expected.addresses);
            EXPECT_EQ(si.Programs()[0].values, expected.values);
        }
        EXPECT_EQ(Sim().Word(0x1416), c.code);
        EXPECT_EQ(s.pending->lineRate, c.rate);
        EXPECT_EQ(s.active->lineRate, c.rate);
        EXPECT_EQ(s.active->rateBandCode, 0); // the configurations keep no code
        // The eight bytes at 0x9E must equal the helper's image of the new rate.
        EXPECT_EQ(Sim().ReadMemory(0x9E, 8), zttest::DoubleRegisterBytes(c.rate));
    }
}

// The request shape of one model's full exchange, its mode-word strobes, the final mode word, and
// the count of re-applications.
struct ShapeCase {
    ModelId model;
    double rate;
    bool apply;
    std::vector<int> shape;                 // first address of each request, reads negative
    std::vector<std::vector<int>> strobes;  // the requests that wrote the mode word
    uint16_t modeAfter;
    // The number of re-applications the controlled maker recorded.
    size_t reApplies;
};

constexpr int kInfo = -0x1424; // the board-information read starts here
// The readiness read of 0xC8, recorded negative as every read is.
constexpr int kReady = -0xC8;
// The read of the mode register that opens the read-modify-write.
constexpr int kModeRead = -0x1402;

// The exchange of each model: the 46 register numbers, then the 46 values; the code; the mode
// register read and written with the strobes, block after block repeating its earlier writes; the
// rate register.
TEST_F(FamilyTwoLineRate, RequestsFromSynthesizerToRateRegister) {
    // Each strobe request repeats the blocks of the one before and adds one, so the third carries
    // 0x1500 twice.
    const std::vector<int> kTriple = {0x1402, 0x1500, 0x150C, 0x1500};
    const std::vector<std::vector<int>> kGrowing = {
        {0x1402, 0x1500}, {0x1402, 0x1500, 0x150C}, kTriple};
    const ShapeCase cases[] = {
        {ModelId::BirchE, 25.78125, false,
         {0x1092, 0x110C, kInfo, 0x200, 0xCAA, 0x1416, kModeRead, 0x1402, 0x1402, kReady, 0x1402, 0x9E},
         kGrowing, 0x0F03, 1},
        {ModelId::Cedar, 26.5625, false,
         {kInfo, 0x200, 0xCAA, 0x1416, kModeRead, 0x1402, kReady, 0x9E}, {{0x1402, 0x1500}}, 0x0F01, 1},
        {ModelId::HazelEL, 53.125, false,
         {0x1092, 0x110C, 0x1416, kModeRead, 0x1402, 0x1402, 0x1402, 0x9E}, kGrowing, 0x0F03, 1},
        {ModelId::MapleELN, 53.125, false,
         {0x142A, kInfo, 0x1092, 0x110C, 0x1416, kModeRead, 0x1402, 0x1402, 0x1402, 0x9E}, kGrowing, 0x0F03, 1},
        {ModelId::SpruceFX, 26.5625, false,
         {0x1092, 0x110C, 0x1416, kModeRead, 0x1402, 0x1402, 0x1402, 0x9E}, kGrowing, 0x0F01, 1},
        {ModelId::AlderXF, 53.125, true,
         {0x1092, 0x110C, 0x1416, kModeRead, 0x1400, 0x1402, 0x9E}, {{0x1402, 0x1500}}, 0x0F03, 1},
        // Without the apply flag AlderXF neither strobes nor re-applies, and succeeds.
        {ModelId::AlderXF, 26.5625, false,
         {0x1092, 0x110C, 0x1416, kModeRead, 0x1400, 0x1402, 0x9E}, {{0x1402}}, 0x0F01, 0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " at " << c.rate << (c.apply ? " apply" : ""));
        Subject s = Start(c.model);
        s.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        // Bit 1 starts opposite to its expected final value: 0x0F03 is seeded as 0x0F01, and
        // 0x0F01 as 0x0F03. Only a write can therefore produce modeAfter.
        Sim().SetWord(0x1402, 0x0F03 ^ (c.modeAfter & 2));
        // 0x1400 starts at 1, so the 0 that AlderXF writes there shows.
        Sim().SetWord(0x1400, 0x0001);
        ztsim::SimLmx2582 lmx(Sim());
        double rate = c.rate;
        ASSERT_TRUE(s->SetLinerate(&rate, c.apply));
        EXPECT_EQ(Shape(), c.shape);
        EXPECT_EQ(RequestsWith(0x1402), c.strobes);
        EXPECT_EQ(Sim().Word(0x1402), c.modeAfter);
        for (const auto& request : Requests()) {
            // Every write that carries 0x1402, each growing strobe included, must carry the final
            // mode word.
            if (const auto* block = request.Find(0x1402); block != nullptr && request.write) {
                EXPECT_EQ(block->Value(), c.modeAfter);
            }
        }
        ASSERT_EQ(s.reApplies->size(), c.reApplies);
        if (c.reApplies > 0) {
            // Without shallow loopback the mask is 0xFFFF. The loopback test shows 0xFFFE with it.
            EXPECT_EQ(s.reApplies->at(0).mask, 0xFFFF);
            EXPECT_EQ(s.reApplies->at(0).active.lineRate, c.rate); // the new rate is active by then
        }
        const auto requests = Requests();
        for (const auto& request : requests) {
            if (request.Has(0x1092)) {
                // The first block of the 0x1092 request carries the 46 LMX2582 register numbers,
                // in the order that RegisterNumbers lists them.
                const auto& numbers = LMX2582::RegisterNumbers();
                EXPECT_EQ(request.blocks[0].words, std::vector<uint16_t>(numbers.begin(), numbers.end()));
            }
            if (request.Has(0x1400)) {
                EXPECT_EQ(request.blocks[0].Value(), 0); // AlderXF's jitter off
            }
        }
        // Cedar sends no LMX2582 program. Every other model sends one with 46 values.
        if (c.model != ModelId::Cedar) {
            ASSERT_EQ(lmx.Programs().size(), 1u);
            EXPECT_EQ(lmx.Programs()[0].values.size(), 46u);
        }
    }
}

// Checks MapleELN's reference-bypass word at 0x142A and the second LMX2582 program. Only revision
// 0x0201 in CleanCLK mode adds the second program.
TEST_F(FamilyTwoLineRate, MapleELNMarksTheReferenceBypassAndProgramsTheCleanClock) {
    struct Row {
        const char* name;
        double rate;
        IBERT_EYEMODE_POPLAR eye;
        IBERT_CLOCKSOURCE source;
        uint16_t revision;
        IBERT_CLOCKMODE mode;
        uint16_t bypass;
        double cleanMHz; // kNone: no second program
    };
    const Row rows[] = {
        {"reference output, internal clock", 53.125, PAM4, IBERT_CLOCKSOURCE::INTERNAL, 0, IBERT_CLOCKMODE::CleanCLK, 1,
         kNone},
        {"a quotient", 53.125, NRZ, IBERT_CLOCKSOURCE::INTERNAL, 0, IBERT_CLOCKMODE::CleanCLK, 0, kNone},
        {"external clock", 53.125, PAM4, IBERT_CLOCKSOURCE::EXTERNAL, 0, IBERT_CLOCKMODE::CleanCLK, 0, kNone},
        {"clean clock on its board", 53.125, PAM4, IBERT_CLOCKSOURCE::INTERNAL, 0x0201, IBERT_CLOCKMODE::CleanCLK, 1,
         4 * 156.25},
        {"its board in another mode", 53.125, PAM4, IBERT_CLOCKSOURCE::INTERNAL, 0x0201, IBERT_CLOCKMODE::REFCLK, 1,
         kNone},
        {"clean clock at a quotient", 25.78125, PAM4, IBERT_CLOCKSOURCE::INTERNAL, 0x0201, IBERT_CLOCKMODE::CleanCLK, 0,
         4 * 25781.25 / 170},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The revision is passed into the profile, and 0x0201 is the one that gets the second
        // program.
        Subject s = Start(ModelId::MapleELN, true, row.revision);
        s.pending->eyeMode = row.eye;
        s.active->clockSource = row.source;
        s.pending->clockMode = row.mode;
        // Divider 4 sets the clean clock to four times the first synthesizer's output: 4 × 156.25
        // = 625 MHz, or 4 × 25781.25 / 170 ≈ 606.62 MHz.
        s.active->divider = 4;
        // 0x00EE matches neither expected bypass value, so both 1 and 0 must be written.
        Sim().SetWord(0x142A, 0x00EE);
        ztsim::SimLmx2582 lmx(Sim());
        double rate = row.rate;
        ASSERT_TRUE(s->SetLinerate(&rate, false));
        EXPECT_EQ(Sim().Word(0x142A), row.bypass);
        const auto programs = lmx.Programs();
        ASSERT_EQ(programs.size(), row.cleanMHz == kNone ? 1u : 2u);
        // Every row pauses 3 s, 1 s and 4 s, whether or not the second program is sent.
        EXPECT_EQ(pacing_.Pauses(), Seconds({3, 1, 4}));
        if (row.cleanMHz != kNone) {
            EXPECT_EQ(programs[1].synthesizer, 1);
            const auto mhz = programs[1].OutputMHz(156.25);
            ASSERT_TRUE(mhz.has_value());
            EXPECT_NEAR(*mhz, row.cleanMHz, 1e-6);
        }
    }
}

// The pauses of each model when the instrument never reports ready, the re-application's own
// coming on top.
TEST_F(FamilyTwoLineRate, PausesOfAnInstrumentThatNeverReportsReady) {
    // Each model's pauses when the ready byte never reads 1. The long wait appears only for BirchE
    // and Cedar, and Cedar adds its 2 s and 3 s after it.
    const struct {
        ModelId model;
        Pauses pauses;
    } cases[] = {
        {ModelId::BirchE, Join(Seconds({1, 2}), kLongWaitNeverReady)},
        {ModelId::Cedar, Join(Join(Seconds({3}), kLongWaitNeverReady), Seconds({2, 3}))},
        {ModelId::HazelEL, Seconds({1, 2})},
        {ModelId::MapleELN, Seconds({3, 1, 4})},
        {ModelId::SpruceFX, Seconds({1, 2})},
        {ModelId::AlderXF, {1s, 200ms, 2s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zttest::ModelOf(c.model).name);
        // The pauses must not depend on shallow loopback. Only the re-application mask does:
        // 0xFFFE with loopback, 0xFFFF without.
        for (bool loopback : {false, true}) {
            Subject s = Start(c.model, false);
            s.active->shallowLoopback = loopback;
            double rate = 26.5625;
            EXPECT_TRUE(s->SetLinerate(&rate, true));
            EXPECT_EQ(pacing_.Pauses(), c.pauses);
            ASSERT_EQ(s.reApplies->size(), 1u);
            EXPECT_EQ(s.reApplies->at(0).mask, loopback ? 0xFFFE : 0xFFFF);
        }
    }
}

// One failing step of family two: the request left unanswered and which occurrence of it, whether
// the active rate moved, the pauses, and the answer given to the re-application.
struct FailureCase {
    const char* name;
    ModelId model;
    int64_t address;
    ztsim::BlockDirection direction;
    int occurrence;
    bool activeNew;
    Pauses pauses;
    // Defaults to true. false makes the recorded re-application fail instead of injecting a fault.
    bool reApplyAnswer = true;
};

// Each step that decides, failing, on the model whose shape shows it: the pending rate is the new
// one, the active one moves only after the deciding strobe, the status stays as it was.
TEST_F(FamilyTwoLineRate, EachFailingStepLeavesWhatItShould) {
    using ztsim::BlockDirection;
    const FailureCase cases[] = {
        {"BirchE code", ModelId::BirchE, 0x1416, BlockDirection::Write, 0, false, Seconds({1})},
        {"Cedar code", ModelId::Cedar, 0x1416, BlockDirection::Write, 0, false, {}},
        {"Cedar mode read", ModelId::Cedar, 0x1402, BlockDirection::Read, 0, false, {}},
        {"MapleELN mode read", ModelId::MapleELN, 0x1402, BlockDirection::Read, 0, false, Seconds({3, 1})},
        {"HazelEL deciding strobe", ModelId::HazelEL, 0x150C, BlockDirection::Write, 2, false, Seconds({1, 2})},
        {"BirchE deciding strobe", ModelId::BirchE, 0x150C, BlockDirection::Write, 2, false, Seconds({1, 2})},
        {"Cedar deciding strobe", ModelId::Cedar, 0x1500, BlockDirection::Write, 1, false, Seconds({3, 2})},
        {"AlderXF deciding strobe", ModelId::AlderXF, 0x1500, BlockDirection::Write, 1, false, {1s, 200ms, 2s}},
        {"AlderXF jitter off", ModelId::AlderXF, 0x1400, BlockDirection::Write, 0, false, {1s, 200ms}},
        {"MapleELN rate register", ModelId::MapleELN, 0x9E, BlockDirection::Write, 0, true, Seconds({3, 1, 4})},
        {"Cedar rate register: still the closing pause", ModelId::Cedar, 0x9E, BlockDirection::Write, 0, true,
         Seconds({3, 2, 3})},
        {"SpruceFX re-apply", ModelId::SpruceFX, -1, BlockDirection::Any, 0, true, Seconds({1, 2}), false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = Start(c.model);
        s.pending->lineRate = s.active->lineRate = 10.3125;
        *s.reApplyAnswer = c.reApplyAnswer;
        // A refused operation of the generic instrument leaves 8, which no failure here replaces.
        EXPECT_FALSE(s->SetCDRdivider(1));
        ASSERT_EQ(s->GetErrorStatus(), 8);
        int rule = -1;
        if (c.address >= 0) {
            ztsim::FaultRule fault;
            // NoReply leaves the matching request unanswered.
            fault.fault = ztsim::Fault::NoReply;
            fault.onBlockAddress = c.address;
            fault.onBlockDirection = c.direction;
            // Selects which request carrying the address fails, so a later strobe can fail after
            // the earlier ones were answered.
            fault.onOccurrence = c.occurrence;
            rule = Sim().AddFault(fault);
        }
        double rate = 53.125;
        EXPECT_FALSE(s->SetLinerate(&rate, true));
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        // No injected fault rewrites the seeded 8. Only the refused re-application leaves 1.
        EXPECT_EQ(s->GetErrorStatus(), c.reApplyAnswer ? 8 : 1);
        EXPECT_EQ(s.pending->lineRate, 53.125);
        EXPECT_EQ(s.active->lineRate, c.activeNew ? 53.125 : 10.3125);
        EXPECT_EQ(pacing_.Pauses(), c.pauses);
        // A re-application is recorded only in the SpruceFX case, where every write was answered.
        EXPECT_EQ(s.reApplies->size(), c.reApplyAnswer ? 0u : 1u);
        // Nothing is written after the step that failed (readiness reads may follow).
        if (c.address >= 0) {
            const auto requests = Requests();
            // Takes the last request carrying the address. Shared strobe addresses repeat across
            // requests, and the failed one is the last to be sent.
            size_t failed = requests.size();
            for (size_t i = 0; i < requests.size(); ++i) {
                if (requests[i].Has(static_cast<int>(c.address))) failed = i;
            }
            ASSERT_LT(failed, requests.size());
            // Requests after the failed one may only be reads, such as readiness polls.
            for (size_t i = failed + 1; i < requests.size(); ++i) EXPECT_FALSE(requests[i].write) << i;
        }
    }
}

// ---- Clock output and the external reference --------------------------------------------------------

TEST_F(FamilyTwoLineRate, ClockOutputQuery) {
    struct Row {
        const char* name;
        ModelId model;
        double rate;
        IBERT_EYEMODE_POPLAR eye;
        IBERT_CLOCKMODE mode;
        int divider;
        bool synthesizer;
        double mhz; // kRefused: false with 4
    };
    const Row rows[] = {
        {"MapleELN 25.78125 PAM4", ModelId::MapleELN, 25.78125, PAM4, IBERT_CLOCKMODE::REFCLK, 0, true, 25781.25 / 136},
        {"MapleELN 32 PAM4", ModelId::MapleELN, 32.0, PAM4, IBERT_CLOCKMODE::REFCLK, 0, true, 32000.0 / 170},
        {"MapleELN PAM4 between 36 and 37", ModelId::MapleELN, 36.5, PAM4, IBERT_CLOCKMODE::REFCLK, 0, true, kRefused},
        {"SpruceFX 26.5625 PAM4", ModelId::SpruceFX, 26.5625, PAM4, IBERT_CLOCKMODE::REFCLK, 0, true, 156.25},
        {"SpruceFX 26.5625 NRZ", ModelId::SpruceFX, 26.5625, NRZ, IBERT_CLOCKMODE::REFCLK, 0, true, 26562.5 / 165},
        {"AlderXF 35", ModelId::AlderXF, 35.0, PAM4, IBERT_CLOCKMODE::REFCLK, 0, true, 35000.0 / 340},
        {"monitor clock over the divider", ModelId::AlderXF, 26.5625, PAM4, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3, 8,
         false, 26562.5 / 8},
        {"monitor clock, divider 0", ModelId::MapleELN, 36.5, PAM4, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3, 0, false,
         36500.0},
        {"monitor clock mode, synthesizer asked", ModelId::SpruceFX, 26.5625, NRZ,
         IBERT_CLOCKMODE::MONITORCLK_CH0toCH3, 8, true, 26562.5 / 165},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(row.model);
        // The refused SetCDRdivider leaves 8, so a 1 after the query shows the query wrote the
        // status.
        EXPECT_FALSE(s->SetCDRdivider(1));
        s.pending->lineRate = row.rate;
        s.pending->eyeMode = row.eye;
        s.pending->clockMode = row.mode;
        // In monitor clock mode, the answer is the rate in MHz over the divider: 26562.5 / 8 ≈
        // 3320.31. Divider 0 gives the rate undivided, so 36.5 gives 36500.
        s.pending->divider = row.divider;
        double mhz = -3.0;
        EXPECT_EQ(s->GetClockOut(mhz, row.synthesizer), row.mhz != kRefused);
        EXPECT_EQ(s->GetErrorStatus(), row.mhz != kRefused ? 1 : 4);
        EXPECT_DOUBLE_EQ(mhz, row.mhz != kRefused ? row.mhz : -3.0);
        // Every query answers from the pending configuration and sends nothing.
        EXPECT_TRUE(Sim().Log().empty());
    }
    // The first part of the family answers the query as the generic instrument does.
    for (ModelId model : {ModelId::BirchE, ModelId::Cedar, ModelId::HazelEL}) {
        Subject s = Start(model);
        double mhz = -3.0;
        EXPECT_FALSE(s->GetClockOut(mhz, true)) << zttest::ModelOf(model).name;
        EXPECT_EQ(s->GetErrorStatus(), 8) << zttest::ModelOf(model).name;
        EXPECT_FALSE(Table(s).GetClockOut(mhz)) << zttest::ModelOf(model).name;
    }
}

// SetInputFrequency with an external source reprograms the LMX2582 for a 100 MHz reference,
// strobing 0x1418. SetLinerate then keeps that reference only while the source stays external.
TEST_F(FamilyTwoLineRate, ExternalReferenceReprogramsTheSynthesizer) {
    struct Row {
        ModelId model;
        std::vector<int> shape;
        std::vector<std::vector<int>> strobes;
        Pauses pauses;
    };
    const Row rows[] = {
        {ModelId::MapleELN, {0x1418, 0x1092, 0x110C, 0x1418, 0x1418, 0x1418},
         {{0x1418}, {0x1418, 0x1500}, {0x1418, 0x1500, 0x150C}, {0x1418, 0x1500, 0x150C, 0x1500}}, Seconds({1, 4})},
        {ModelId::AlderXF, {0x1418, 0x1092, 0x110C, 0x1418}, {{0x1418}, {0x1418, 0x1500}}, Seconds({1})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(zttest::ModelOf(row.model).name);
        Subject s = Start(row.model);
        s.pending->clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        ztsim::SimLmx2582 lmx(Sim());
        // The arguments are the reference of 100 MHz, the rate 25.78125, and no apply flag.
        EXPECT_TRUE(Table(s).SetInputFrequency(100.0, 25.78125, false));
        EXPECT_EQ(Shape(), row.shape);
        EXPECT_EQ(RequestsWith(0x1418), row.strobes);
        // Every strobe request carries 0x1418, which ends at 1.
        EXPECT_EQ(Sim().Word(0x1418), 1);
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        // SetInputFrequency re-applies once even without the apply flag.
        EXPECT_EQ(s.reApplies->size(), 1u);
        ASSERT_EQ(lmx.Programs().size(), 1u);
        // The input tables: MapleELN's query column, AlderXF's own.
        const double expected = row.model == ModelId::MapleELN ? 25781.25 / 136 : 25781.25 / 165;
        // The output is decoded at the 100 MHz reference that was just set: 25781.25 / 136 ≈
        // 189.57 MHz for MapleELN, and 25781.25 / 165 = 156.25 MHz for AlderXF.
        EXPECT_NEAR(*lmx.Programs()[0].OutputMHz(100.0), expected, 1e-6);

        // The next line rate keeps the external reference while the clock source is external.
        s.active->clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        s.pending->clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
        double rate = 53.125;
        EXPECT_TRUE(s->SetLinerate(&rate, true));
        ASSERT_EQ(lmx.Programs().size(), 2u);
        // 53.125 plans 156.25 MHz for both models, so the program must decode to 156.25 at the 100
        // MHz reference.
        EXPECT_NEAR(*lmx.Programs()[1].OutputMHz(100.0), 156.25, 1e-6);
        // An internal source takes the board's own reference again.
        s.active->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        s.pending->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        EXPECT_TRUE(s->SetLinerate(&rate, true));
        ASSERT_EQ(lmx.Programs().size(), 3u);
        // With an internal source, the program decodes to 156.25 MHz at the board's own 156.25 MHz
        // reference.
        EXPECT_NEAR(*lmx.Programs()[2].OutputMHz(156.25), 156.25, 1e-6);
    }
}

// SpruceFX's SetInputFrequency writes 0x1500, then the frequency to 0x7A, pauses 2 s, and
// re-applies once.
TEST_F(FamilyTwoLineRate, SpruceFXSendsTheWholeMegahertz) {
    const struct {
        double frequency;
        uint16_t word;
    } rows[] = {{156.9, 156}, {0.0, 0}, {-1.5, 0xFFFF}, {70000.7, 4464}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frequency);
        Subject s = Start(ModelId::SpruceFX);
        EXPECT_TRUE(Table(s).SetInputFrequency(row.frequency, 26.5625, false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(BlockAddresses(requests[0]), std::vector<int>{0x1500});
        EXPECT_EQ(BlockAddresses(requests[1]), std::vector<int>{0x7A});
        // The word after the frequency is always 0.
        EXPECT_EQ(requests[1].blocks[0].words, (std::vector<uint16_t>{row.word, 0}));
        EXPECT_EQ(pacing_.Pauses(), Seconds({2}));
        EXPECT_EQ(s.reApplies->size(), 1u);
    }
    // A failed frequency write: false after the pause, no re-application.
    Subject s = Start(ModelId::SpruceFX);
    // The write to 0x7A goes unanswered, but the 2 s pause is still recorded and no re-application
    // follows.
    NoReplyAt(0x7A);
    EXPECT_FALSE(Table(s).SetInputFrequency(156.25, 26.5625, false));
    EXPECT_EQ(pacing_.Pauses(), Seconds({2}));
    EXPECT_TRUE(s.reApplies->empty());
}

// Refusals of SetInputFrequency: status 4 for a frequency that is not positive and finite, or for
// a rate with no table output. Status 8 comes from the models without an external reference.
TEST_F(FamilyTwoLineRate, ExternalReferenceRefusals) {
    const struct {
        ModelId model;
        double frequency;
        double rate;
        int status;
    } rows[] = {
        {ModelId::MapleELN, kNaN, 26.5625, 4}, {ModelId::MapleELN, 0.0, 26.5625, 4},
        {ModelId::MapleELN, -100.0, 26.5625, 4}, {ModelId::MapleELN, 100.0, 36.5, 4},
        {ModelId::AlderXF, kInf, 26.5625, 4}, {ModelId::AlderXF, -1.0, 26.5625, 4},
        {ModelId::AlderXF, 100.0, kNaN, 4}, {ModelId::SpruceFX, kNaN, 26.5625, 4},
        // The models without an external LMX2582 reference answer as the hosts' free function.
        {ModelId::BirchE, 100.0, 26.5625, 8}, {ModelId::Cedar, 100.0, 26.5625, 8}, {ModelId::HazelEL, 100.0, 26.5625, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(row.model).name << " " << row.frequency << " for " << row.rate);
        Subject s = Start(row.model);
        // Seats 8 first. In the 8 rows, the status is therefore the same whether the call wrote it
        // or left it alone.
        EXPECT_FALSE(s->SetCDRdivider(1));
        // The apply flag is set, yet a refusal must send nothing and make no pause.
        EXPECT_FALSE(Table(s).SetInputFrequency(row.frequency, row.rate, true));
        EXPECT_EQ(s->GetErrorStatus(), row.status);
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_TRUE(pacing_.Pauses().empty());
    }
}

// ---- Through the exported functions ------------------------------------------------------------------

class FamilyTwoLineRateExports : public zttest::InstanceTest {
protected:
    // Connects to `board`, whose ready byte never reads 1 after the connect step (Cedar's waits for
    // its first read).
    void Connect(uint16_t board) {
        // A profile with the board id alone. Cedar's board 8118 reads ready once, for its connect
        // step, and then never again.
        ztsim::Profile profile;
        profile.boardId = board;
        if (board == 8118) profile.readyScript = {1};
        profile.readyAfterReads = -1;
        Restart(profile);
        // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
        // after a failed connect.
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        pacing_.Clear();
    }
};

// A line-rate change on an instrument that never reports ready: the model's own pauses with one
// re-application's in their place (before Cedar's closing pause), and the re-application's answer.
TEST_F(FamilyTwoLineRateExports, PausesIncludeTheReApplication) {
    const struct {
        uint16_t board;
        Pauses before; // up to the re-application
        Pauses after;
    } cases[] = {
        {8117, Join(Seconds({1, 2}), kLongWaitNeverReady), {}},
        {8118, Join(Join(Seconds({3}), kLongWaitNeverReady), Seconds({2})), Seconds({3})},
        {8123, Seconds({1, 2}), {}},
        {8121, Seconds({3, 1, 4}), {}},
        {8122, Seconds({1, 2}), {}},
        {8101, {1s, 200ms, 2s}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        Connect(c.board);
        double rate = 26.5625;
        const BERTMGR_STATUS status = ztbertmgr_setLinerate(instance_, &rate, true);
        const Pauses pauses = pacing_.Pauses();
        // The active rate is the new one even when the re-application fails.
        EXPECT_EQ(Record().device->ActiveConfiguration().lineRate, 26.5625);

        // The re-application on its own, from the same active configuration.
        pacing_.Clear();
        // Re-running the re-application from the same active configuration measures its pauses and
        // answer in isolation.
        const bool reApplied = Record().device->ReApplyConfiguration(0xFFFF);
        // The exported status is success exactly when the re-application succeeds. Otherwise it is
        // the status the device holds afterwards.
        EXPECT_EQ(status, reApplied ? BERTMGR_SUCCESS : Record().device->GetErrorStatus());
        const Pauses reApply = pacing_.Pauses();
        ASSERT_FALSE(reApply.empty());
        // For Cedar's board 8118, the re-application falls between its 2 s pause and its closing 3
        // s. Every other board puts it last.
        EXPECT_EQ(pauses, Join(Join(c.before, reApply), c.after));
        ztbertmgr_closeConnection(instance_);
    }
}

// Exercises the exported clock-output, divider and refusal paths on AlderXF (board 8101) and
// MapleELN (board 8121).
TEST_F(FamilyTwoLineRateExports, ClockOutputDividerAndRefusals) {
    // AlderXF without the apply flag: no re-application, success.
    Connect(8101);
    double rate = 28.0;
    ASSERT_EQ(ztbertmgr_setLinerate(instance_, &rate, false), BERTMGR_SUCCESS);
    double mhz = 0.0;
    EXPECT_EQ(ztbertmgr_getClockOut(instance_, &mhz), BERTMGR_SUCCESS);
    // 28000 / 170 ≈ 164.71 MHz, from the AlderXF query table.
    EXPECT_DOUBLE_EQ(mhz, 28000.0 / 170);
    // A rate outside its code list: 4, nothing sent, the rate in force stays.
    Sim().ClearLog();
    rate = 35.0;
    EXPECT_EQ(ztbertmgr_setLinerate(instance_, &rate, false), BERTMGR_OUT_OF_RANGE);
    EXPECT_TRUE(Sim().Log().empty());
    // The refusal leaves the pending rate at 28, so the query still answers 28000 / 170.
    EXPECT_EQ(ztbertmgr_getClockOut(instance_, &mhz), BERTMGR_SUCCESS);
    EXPECT_DOUBLE_EQ(mhz, 28000.0 / 170);
    rate = kNaN;
    EXPECT_EQ(ztbertmgr_setLinerate(instance_, &rate, false), BERTMGR_OUT_OF_RANGE);
    ztbertmgr_closeConnection(instance_);

    // MapleELN's query column differs from its setter's; its divider is written untested.
    Connect(8121);
    rate = 25.78125;
    // The result is not checked here, since only the pending rate matters for the query after it.
    ztbertmgr_setLinerate(instance_, &rate, false);
    EXPECT_EQ(ztbertmgr_getClockOut(instance_, &mhz), BERTMGR_SUCCESS);
    // 25781.25 / 136 ≈ 189.57 MHz, whereas the setter's column gives /170 for the same rate.
    EXPECT_DOUBLE_EQ(mhz, 25781.25 / 136);
    EXPECT_EQ(ztbertmgr_setDivider(instance_, 1000, true), BERTMGR_SUCCESS);
    // The divider is written unchanged to the word at 0x1426.
    EXPECT_EQ(Sim().Word(0x1426), 1000);
    rate = 36.5;
    EXPECT_EQ(ztbertmgr_setLinerate(instance_, &rate, true), BERTMGR_OUT_OF_RANGE);
}

} // namespace lmx2582_models

// ---- MapleEN and AlderXEN (family three) -------------------------------------------------------

namespace two_synthesizer_models {

constexpr double kRefused = -1.0;

class FamilyThreeLineRate : public zttest::ModeSetterTest {
protected:
    // The family-three profile takes a hardware revision, 0x0301 by default.
    Subject Start(ModelId id, uint16_t revision = 0x0301, std::array<uint64_t, 65> words = {}) {
        const zttest::Model& kind = zttest::ModelOf(id);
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
            if (!requests[i].write) {
                if (addresses == std::vector<int>{0xC8}) continue;
                for (int& a : addresses) a = -a;
            }
            shape.push_back(addresses);
        }
        return shape;
    }
    // Returns the index just past the last write carrying 0xCAA, or 0 when there is none.
    size_t AfterSi5346() {
        const auto requests = Requests();
        size_t at = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0xCAA)) at = i + 1;
        }
        return at;
    }
};

// One family-three rate: the output of the LMX2582 program, the clock the Si5346 program must
// match, and the code written to 0x1416.
struct RateCase {
    ModelId model;
    double rate;
    double lmxMHz; // kRefused: the rate is refused
    double si5346MHz;
    int code;
};

// Checks both synthesizer programs, the code and bit 1 of the mode word for MapleEN and AlderXEN,
// with PM pending and without apply.
TEST_F(FamilyThreeLineRate, ProgramsCodeAndModeWordPerRate) {
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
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
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " at " << c.rate);
        Subject s = Start(c.model);
        // Both copies start at 25.78125 so the test can check what a refused rate keeps.
        s.pending->lineRate = s.active->lineRate = 25.78125;
        // PM is pending before the call. Success must clear it, and a refusal must keep it.
        s.pending->pmEnable = true;
        ztsim::SimLmx2582 lmx(Sim());
        ztsim::SimSi5346 si(Sim());
        double rate = c.rate;
        if (c.lmxMHz == kRefused) {
            EXPECT_FALSE(s->SetLinerate(&rate, false));
            EXPECT_EQ(s->GetErrorStatus(), kStatusOutOfRange);
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_EQ(s.pending->lineRate, 25.78125); // the pending rate and jitter are kept
            EXPECT_TRUE(s.pending->pmEnable);
            continue;
        }
        ASSERT_TRUE(s->SetLinerate(&rate, false));
        EXPECT_FALSE(s.pending->pmEnable);
        // AlderXEN's four enables each put the synthesizer back at the table output as well.
        const auto programs = lmx.Programs();
        // AlderXEN sends five identical programs. MapleEN sends one.
        ASSERT_EQ(programs.size(), c.model == A ? 5u : 1u);
        double reference = 156.25, output = c.lmxMHz;
        // The expected register values come from LMX2582::CalculateOutput, given the reference of
        // 156.25 and the expected output, with bandwidth value 4.
        const std::vector<int> expected =
            LMX2582().CalculateOutput(&reference, &output, static_cast<LMX2582::Bandwidth>(4));
        // Worked numbers: MapleEN at 46.0 expects 46000 / 264 × 10 ≈ 1742.42 MHz, and AlderXEN
        // expects 46000 / 264 ≈ 174.24 MHz.
        for (const auto& program : programs) {
            EXPECT_EQ(std::vector<int>(program.values.begin(), program.values.end()), expected);
        }
        ASSERT_EQ(si.Programs().size(), 1u);
        EXPECT_TRUE(si.Violations().empty());
        // The sent program and the request list are captured before the direct program below adds
        // traffic of its own.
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
        // The code write must come immediately after the Si5346 program.
        EXPECT_EQ(BlockAddresses(requests[at]), std::vector<int>{0x1416});
        EXPECT_EQ(requests[at].blocks[0].Value(), c.code);
        // Bit 1 of the mode word is set only for rates above 30. Among these cases, that is 46, 56
        // and 58.
        EXPECT_EQ(Sim().Word(0x1402) & 0x2, c.rate > 30.0 ? 0x2 : 0);
        EXPECT_EQ(s.active->lineRate, c.rate);
        // Without apply, no re-application is recorded.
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
    const Row rows[] = {
        {ModelId::MapleEN, false, {1s, 2s}},
        {ModelId::MapleEN, true, {1s, 2s}},
        // The synthesizer's second, the four enables' own, the switch-off's, then the strobes'.
        {ModelId::AlderXEN, false, {1s, 1s, 1s, 1s, 1s, 1s, 2s}},
        {ModelId::AlderXEN, true, {1s, 1s, 1s, 1s, 1s, 1s, 2s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(row.model).name << (row.apply ? " with apply" : ""));
        Subject s = Start(row.model);
        // Shallow loopback makes the re-application mask 0xFFFE.
        s.active->shallowLoopback = true;
        double rate = 26.5625;
        ASSERT_TRUE(s->SetLinerate(&rate, row.apply));
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        std::vector<std::vector<int>> strobes = {{0x1402}, {0x1402, 0x150C}, {0x1402, 0x150C, 0x1500}};
        if (row.apply) {
            strobes = {{0x1402, 0x1500}, {0x1402, 0x1500, 0x150C}, {0x1402, 0x1500, 0x150C, 0x1500}};
        }
        std::vector<std::vector<int>> expected = {{0x1416}, {-0x1402}};
        expected.insert(expected.end(), strobes.begin(), strobes.end());
        expected.push_back({0x9E});
        // The shape after the Si5346 program must be the code, the mode read, the three strobes
        // and 0x9E. Readiness reads are left out by Shape.
        EXPECT_EQ(Shape(AfterSi5346()), expected);
        ASSERT_EQ(s.reApplies->size(), row.apply ? 1u : 0u);
        if (row.apply) {
            EXPECT_EQ(s.reApplies->front().mask, 0xFFFE);
            EXPECT_EQ(s.reApplies->front().active.lineRate, 26.5625);
        }
    }
}

// With the ready byte never reading 1, each model makes 125 readiness reads. The first of them
// lands after the last strobe for MapleEN and before it for AlderXEN.
TEST_F(FamilyThreeLineRate, LongPollSitsOnEachSideOfTheLastStrobe) {
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        Subject s = Start(id);
        // The profile is changed after Start, so the model opens while the instrument still reads
        // ready.
        ztsim::Profile profile = Sim().GetProfile();
        profile.readyAfterReads = -1;
        Sim().SetProfile(profile);
        double rate = 26.5625;
        ASSERT_TRUE(s->SetLinerate(&rate, false));
        const auto requests = Requests();
        size_t lastStrobe = 0, firstPoll = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0x150C)) lastStrobe = i;
            // firstPoll keeps the first readiness read found, with 0 standing for none yet.
            // lastStrobe keeps the last write of 0x150C.
            if (!requests[i].write && requests[i].Has(0xC8) && firstPoll == 0) firstPoll = i;
        }
        EXPECT_EQ(Sim().ReadinessReads(), 125);
        // MapleEN strobes, then polls; AlderXEN polls, then strobes.
        EXPECT_EQ(firstPoll > lastStrobe, id == ModelId::MapleEN) << zttest::ModelOf(id).name;
    }
}

// Each failing step of both family-three models, with apply. Only the failure at the rate register
// moves the active rate, and no failure re-applies.
TEST_F(FamilyThreeLineRate, EachFailingStep) {
    struct Row {
        const char* name;
        int64_t address;
        ztsim::BlockDirection direction;
        int32_t status;
        bool activeNew;
    };
    using ztsim::BlockDirection;
    const Row rows[] = {
        {"Si5346", 0x200, BlockDirection::Write, kStatusClockFailed, false},
        {"rate code", 0x1416, BlockDirection::Write, kStatusFailed, false},
        {"mode read", 0x1402, BlockDirection::Read, kStatusFailed, false},
        {"line-rate register", 0x9E, BlockDirection::Write, kStatusFailed, true},
    };
    for (ModelId id : {ModelId::MapleEN, ModelId::AlderXEN}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << zttest::ModelOf(id).name << ": " << row.name);
            Subject s = Start(id);
            s.active->lineRate = 25.78125;
            // The fault leaves the first request carrying the address in that direction
            // unanswered.
            const int rule = NoReplyAt(row.address, row.direction);
            double rate = 53.125;
            EXPECT_FALSE(s->SetLinerate(&rate, true));
            EXPECT_EQ(Sim().FaultFired(rule), 1);
            // A Si5346 failure leaves kStatusClockFailed, and every later step leaves
            // kStatusFailed.
            EXPECT_EQ(s->GetErrorStatus(), row.status);
            EXPECT_EQ(s.active->lineRate, row.activeNew ? 53.125 : 25.78125);
            EXPECT_TRUE(s.reApplies->empty());
        }
        // The deciding strobe: the third request that carries the noise strobe's neighbour 0x1500.
        Subject s = Start(id);
        ztsim::FaultRule fault;
        fault.onBlockAddress = 0x150C;
        fault.onBlockDirection = BlockDirection::Write;
        fault.onOccurrence = 2;
        // Only the address, direction and occurrence are set, and the rule must still fire once
        // and fail the call.
        const int rule = Sim().AddFault(fault);
        double rate = 53.125;
        EXPECT_FALSE(s->SetLinerate(&rate, true)) << zttest::ModelOf(id).name;
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
        // The active rate was not preset in this run, so 0.0 shows it never moved.
        EXPECT_EQ(s.active->lineRate, 0.0);
        EXPECT_EQ(Sim().ReadinessReads(), 1); // the long poll ran all the same
    }
}

// Clock-output queries of family three. The synthesizer table gives the rate over 170 or 340, and
// a monitor query divides the rate in MHz by the divider, 46000 / 8 = 5750, or leaves it whole for
// divider 0.
TEST_F(FamilyThreeLineRate, ClockOutputQueries) {
    struct Row {
        ModelId model;
        double rate;
        int clockMode, divider;
        bool synthesizer, jitter;
        double mhz; // kRefused
    };
    const ModelId M = ModelId::MapleEN, A = ModelId::AlderXEN;
    const Row rows[] = {
        {M, 23.0, 2, 0, true, false, 23000.0 / 170}, {M, 58.0, 2, 0, true, false, 58000.0 / 340},
        {M, 29.5, 2, 0, true, false, kRefused},       {M, 46.0, 0, 8, false, false, 46000.0 / 340},
        {A, 46.0, 0, 8, false, false, 46000.0 / 8},  {A, 46.0, 0, 0, false, false, 46000.0},
        {A, 46.0, 0, 8, true, false, 46000.0 / 340}, {A, 26.5625, 2, 0, false, true, 26562.5 / 170},
        {A, 30.0, 2, 0, true, false, kRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(row.model).name << " at " << row.rate);
        Subject s = Start(row.model);
        s.pending->lineRate = row.rate;
        s.pending->clockMode = static_cast<IBERT_CLOCKMODE>(row.clockMode);
        s.pending->divider = row.divider;
        s.pending->fmRjEnable = row.jitter;
        double out = -5.0;
        TableModel& table = dynamic_cast<TableModel&>(*s.device);
        // MapleEN is asked through the TableModel form and AlderXEN through the host form. The
        // rows with synthesizer true on AlderXEN get the table answer even in mode 0.
        const bool answered = row.model == M ? table.GetClockOut(out) : s->GetClockOut(out, row.synthesizer);
        EXPECT_EQ(answered, row.mhz != kRefused);
        // An answer leaves kStatusFailed and a refusal leaves kStatusOutOfRange. A refusal also
        // leaves the output at -5.
        EXPECT_EQ(s->GetErrorStatus(), row.mhz == kRefused ? kStatusOutOfRange : kStatusFailed);
        EXPECT_DOUBLE_EQ(out, row.mhz == kRefused ? -5.0 : row.mhz);
    }
    // The host's query reaches only AlderXEN's form; MapleEN's is the generic one.
    Subject maple = Start(M);
    double out = 0;
    EXPECT_FALSE(maple->GetClockOut(out, true));
    EXPECT_EQ(maple->GetErrorStatus(), kStatusNotSupported);
}

// SetTI on AlderXEN programs the table output for the pending rate, or ten times it, and pauses 1
// s. It leaves the status alone.
TEST_F(FamilyThreeLineRate, SetTIProgramsTheTableOrTenTimesIt) {
    for (bool timesTen : {false, true}) {
        Subject s = Start(ModelId::AlderXEN);
        s.pending->lineRate = 46.0;
        ztsim::SimLmx2582 lmx(Sim());
        EXPECT_TRUE(dynamic_cast<AlderXEN&>(*s.device).SetTI(timesTen));
        ASSERT_EQ(lmx.Programs().size(), 1u);
        // 46000 / 264 ≈ 174.24 MHz, or ≈ 1742.42 MHz tenfold, within 1e-3.
        EXPECT_NEAR(*lmx.Programs()[0].OutputMHz(156.25), 46000.0 / 264 * (timesTen ? 10 : 1), 1e-3);
        EXPECT_EQ(pacing_.Pauses(), Pauses{1s});
        EXPECT_EQ(s->GetErrorStatus(), kStatusFailed); // untouched
    }
    Subject s = Start(ModelId::AlderXEN);
    s.pending->lineRate = 46.0;
    // When the 0x110C write goes unanswered, SetTI returns false before its 1 s pause.
    NoReplyAt(0x110C, ztsim::BlockDirection::Write);
    EXPECT_FALSE(dynamic_cast<AlderXEN&>(*s.device).SetTI(false));
    EXPECT_TRUE(pacing_.Pauses().empty());
}

} // namespace two_synthesizer_models

// ---- Every model ------------------------------------------------------------------------------

namespace every_model {

using namespace zttest;

// Marks a row whose query must be refused.
constexpr double kNoAnswer = -1.0;
// A status no refusal here writes: finding it after a call shows the call left the status alone.
constexpr int32_t kLeft = kStatusInvalidCalibration;

// Runs one test body once per model in the model list.
class LineRateOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<const Model*> {};

// Pointers into Models(), so each parameter names a model entry without copying it.
std::vector<const Model*> AllModels() {
    std::vector<const Model*> models;
    for (const Model& model : Models()) models.push_back(&model);
    return models;
}

// A null rate pointer must be refused with kStatusFailed before any traffic, with both rates and
// the re-application record untouched.
TEST_P(LineRateOfEveryModel, NullRateIsRefusedWithoutTraffic) {
    Subject s = Make(*GetParam(), Words({}));
    s.pending->lineRate = s.active->lineRate = 10.3125;
    *s.errorStatus = kLeft;
    EXPECT_FALSE(s->SetLinerate(nullptr, true));
    EXPECT_EQ(*s.errorStatus, kStatusFailed);
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_EQ(s.pending->lineRate, 10.3125);
    EXPECT_EQ(s.active->lineRate, 10.3125);
    EXPECT_TRUE(s.reApplies->empty());
}

// RowName gives each instance a readable name from its parameter.
INSTANTIATE_TEST_SUITE_P(Models, LineRateOfEveryModel, ::testing::ValuesIn(AllModels()), RowName<const Model*>);

// A rate the model cannot clock: refused with 4 before any traffic, the active rate kept; family
// one keeps the rate asked for in the pending copy, the later models keep the old one.
struct OutsideRow {
    // One model with a rate outside all of its bands. pendingTakesIt is true only for family one.
    const Model* model;
    double rate;
    bool pendingTakesIt;
};

// Each named model gets one out-of-band rate. ModelNamed looks the model up by name, and the
// family decides pendingTakesIt.
std::vector<OutsideRow> OutsideRows() {
    const struct {
        const char* name;
        double rate;
    } rates[] = {{"AlderB", 29.88},   {"AlderD", 14.3},    {"AlderE", 29.5},   {"AlderEN", 58.1},
                 {"BirchB", 29.1},    {"MapleD", 15.0},    {"MapleE", 45.9},   {"BirchE", -26.5625},
                 {"Cedar", 0.0},      {"HazelEL", 36.1},   {"MapleELN", 36.5}, {"SpruceFX", 79.6875},
                 {"AlderXF", 35.0},   {"MapleEN", 41.25},  {"AlderXEN", 29.5}};
    std::vector<OutsideRow> rows;
    for (const auto& r : rates) {
        const Model& model = ModelNamed(r.name);
        rows.push_back({&model, r.rate, model.family == Family::One});
    }
    return rows;
}

class RateOutsideEveryBand : public ModeSetterTest, public ::testing::WithParamInterface<OutsideRow> {};

TEST_P(RateOutsideEveryBand, IsRefusedWithFourBeforeAnyTraffic) {
    const OutsideRow& row = GetParam();
    // Every row is also run with NaN, which no model can clock.
    for (double rate : {row.rate, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(::testing::Message() << "at " << rate);
        Subject s = Make(*row.model, Words({}));
        s.pending->lineRate = s.active->lineRate = 10.3125;
        s.pending->eyeMode = s.active->eyeMode = PAM4;
        *s.errorStatus = kLeft;
        double asked = rate;
        EXPECT_FALSE(s->SetLinerate(&asked, true));
        // Whatever the model, the refusal writes kStatusOutOfRange over the seeded kLeft.
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        EXPECT_EQ(Sim().LogSize(), 0u);
        EXPECT_TRUE(pacing_.Pauses().empty());
        EXPECT_TRUE(s.reApplies->empty());
        EXPECT_EQ(s.active->lineRate, 10.3125);
        if (!row.pendingTakesIt) {
            EXPECT_EQ(s.pending->lineRate, 10.3125);
        } else if (std::isnan(rate)) {
            EXPECT_TRUE(std::isnan(s.pending->lineRate));
        } else {
            EXPECT_EQ(s.pending->lineRate, rate);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, RateOutsideEveryBand, ::testing::ValuesIn(OutsideRows()), RowName<OutsideRow>);

// The host's clock-output query (the synthesizer's output for the pending rate): answered from
// the model's query table by MapleELN, SpruceFX, AlderXF and AlderXEN, refused as not supported by
// every other model; never any traffic.
struct ClockOutRow {
    // The expected host query for one model: the output in MHz or kNoAnswer, and the status left
    // afterwards.
    const Model* model;
    double rate;
    double mhz;     // kNoAnswer: refused
    int32_t status; // after the call
};

// Four models get an answering row at a rate their query table covers. Every other model gets a
// refused row at 25.78125.
std::vector<ClockOutRow> ClockOutRows() {
    std::vector<ClockOutRow> rows;
    for (const Model& model : Models()) {
        switch (model.id) {
        // 25781.25 / 136 ≈ 189.57 MHz.
        case ModelId::MapleELN: rows.push_back({&model, 25.78125, 25781.25 / 136, kStatusFailed}); break;
        case ModelId::SpruceFX: rows.push_back({&model, 26.5625, 156.25, kStatusFailed}); break;
        case ModelId::AlderXF: rows.push_back({&model, 35.0, 35000.0 / 340, kStatusFailed}); break;
        // 46000 / 340 ≈ 135.29 MHz.
        case ModelId::AlderXEN: rows.push_back({&model, 46.0, 46000.0 / 340, kStatusFailed}); break;
        default: rows.push_back({&model, 25.78125, kNoAnswer, kStatusNotSupported}); break;
        }
    }
    return rows;
}

class ClockOutOfEveryModel : public ModeSetterTest, public ::testing::WithParamInterface<ClockOutRow> {};

// The host query of every model with PAM4 and REFCLK pending. An answer fills the output, a
// refusal leaves it at -3, and neither sends anything.
TEST_P(ClockOutOfEveryModel, HostQueryOfTheSynthesizerOutput) {
    const ClockOutRow& row = GetParam();
    Subject s = Make(*row.model, Words({}));
    s.pending->lineRate = row.rate;
    s.pending->eyeMode = PAM4;
    // REFCLK keeps every model on its synthesizer table rather than the monitor-clock division.
    s.pending->clockMode = IBERT_CLOCKMODE::REFCLK;
    *s.errorStatus = kLeft;
    double mhz = -3.0;
    EXPECT_EQ(s->GetClockOut(mhz, true), row.mhz != kNoAnswer);
    EXPECT_EQ(*s.errorStatus, row.status);
    EXPECT_DOUBLE_EQ(mhz, row.mhz != kNoAnswer ? row.mhz : -3.0);
    EXPECT_EQ(Sim().LogSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, ClockOutOfEveryModel, ::testing::ValuesIn(ClockOutRows()), RowName<ClockOutRow>);

} // namespace every_model

} // namespace
