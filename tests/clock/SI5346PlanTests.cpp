// The Si5346 register programs: which plan each board and mode gets, how long it is, the entries
// computed into it, and the inputs no plan can reach. Programs are read back through the
// simulated instrument's own decoder.
#include "clock/SI5346.h"
#include "sim/SimSi5346.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

using ZTBERT::Decimal;
using ZTBERT::SI5346;
using ZTBERT::Si5436Mode;
using ZTBERT::SiDividerSet;
using ZTBERT::SiPLLsToReset;
using ztsim::SimSi5346Program;
using Entries = std::vector<std::pair<uint16_t, uint8_t>>;

constexpr int kGeneric = 8117;  // a board without plans of its own
// A NaN stands for an input that must not be read, such as reference A of board 8116, and for an
// invalid output.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// All four frequencies default to 156.25 MHz.
struct Inputs {
    double referenceA = 156.25;
    double outputA = 156.25;
    double referenceB = 156.25;
    double outputB = 156.25;
};

struct Outcome {
    bool made = false;
    SimSi5346Program program;
    Inputs after;  // the four frequencies as the calculation leaves them
};

// The mode and variant are plain ints cast to the enums, so modes such as 13, 100, negative
// numbers or INT_MIN can be passed in. The PLLs-to-reset argument is always 1. Both vectors start
// with one stale entry, so a program that does not begin with the preamble, or a failed run that
// does not come back empty, shows that the vectors were not cleared.
Outcome Calculate(int board, Inputs in = {}, int mode = 0, int variant = -1, bool flag = false) {
    SI5346 calculator;
    std::vector<std::uint16_t> addresses = {0x1234};  // stale entries must go
    std::vector<std::uint16_t> values = {0x56};
    Outcome run;
    run.after = in;
    run.made = calculator.CalculateOutput(&run.after.referenceA, &run.after.outputA, &run.after.referenceB,
                                          &run.after.outputB, addresses, values, static_cast<Si5436Mode>(mode), flag,
                                          board, variant, static_cast<SiPLLsToReset>(1));
    EXPECT_EQ(addresses.size(), values.size());
    // The bound on both sizes keeps the loop inside the shorter vector even after the size check
    // fails. Values are narrowed to a byte for the decoder, only after the check that they fit.
    for (std::size_t i = 0; i < addresses.size() && i < values.size(); ++i) {
        EXPECT_LE(values[i], 0xFF) << "entry " << i;
        run.program.addresses.push_back(addresses[i]);
        run.program.values.push_back(static_cast<uint8_t>(values[i]));
    }
    return run;
}

// The whole program as register and value pairs, for comparing complete programs.
Entries AllOf(const SimSi5346Program& p) { return p.Slice(0, p.Length()); }

// The 72 divider writes that close a program, from the divider search or all zero.
Entries Remaining(const SiDividerSet& d, int mode) {
    // The closing writes are appended to empty vectors, so the result holds them alone. For the
    // generic plan 0 they fill 378 = 2 (preamble) + 290 (body) + 14 (tail) + 72.
    const SI5346 calculator;
    std::vector<std::uint16_t> addresses;
    std::vector<std::uint16_t> values;
    calculator.addRemainingRegisters(addresses, values, d, static_cast<SiPLLsToReset>(1),
                                     static_cast<Si5436Mode>(mode));
    Entries entries;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        entries.emplace_back(addresses[i], static_cast<uint8_t>(values[i]));
    }
    return entries;
}

// The two entries that EmptyPlan expects at the start of a program.
const Entries kPreamble = {{0x0B24, 0xD8}, {0x0B25, 0x00}};

// ---- Lengths -------------------------------------------------------------------------------------

struct LengthCase {
    int board;
    int mode;
    int variant;
    std::size_t length;
    SimSi5346Program::Header kind;
};

class ProgramLength : public ::testing::TestWithParam<LengthCase> {};

// Each row uses the default inputs, all 156.25. It checks the length, that the program starts with
// the preamble, that it ends with the closing writes, and which header kind the decoder reports.
TEST_P(ProgramLength, ByBoardModeAndVariant) {
    const LengthCase& c = GetParam();
    const Outcome run = Calculate(c.board, {}, c.mode, c.variant);
    ASSERT_TRUE(run.made);
    EXPECT_EQ(run.program.Length(), c.length);
    EXPECT_TRUE(run.program.HasPreamble());
    EXPECT_TRUE(run.program.HasClosingWrites());
    EXPECT_EQ(run.program.Kind(), c.kind);
}

using Kind = SimSi5346Program::Header;
// Short names for the three header kinds the decoder tells apart.
constexpr Kind kSearched = Kind::Searched;
constexpr Kind kOnePll = Kind::OnePllImage;
constexpr Kind kTwoPll = Kind::TwoPllImage;

// Mode 0 across the boards. Most one-PLL images give 478 entries. Boards 8112 and 8115, and 8113
// when its variant is not 268, give 480. The two-PLL image gives 482. Boards 8132 and 8133 give
// 478 + 72 = 550. Searched plans give 378, except 8123 with 385 and 8139 with 369, while 8131 with
// variant 14 gives the generic 378.
INSTANTIATE_TEST_SUITE_P(
    LibraryRoad, ProgramLength,
    ::testing::Values(
        LengthCase{8110, 0, -1, 478, kOnePll}, LengthCase{8111, 0, -1, 478, kOnePll},
        LengthCase{8114, 0, -1, 478, kOnePll}, LengthCase{8120, 0, -1, 478, kOnePll},
        LengthCase{8130, 0, -1, 478, kOnePll}, LengthCase{8134, 0, -1, 478, kOnePll},
        LengthCase{8135, 0, -1, 478, kOnePll}, LengthCase{8136, 0, -1, 478, kOnePll},
        LengthCase{8138, 0, -1, 478, kOnePll}, LengthCase{8140, 0, -1, 478, kOnePll},
        LengthCase{8141, 0, -1, 478, kOnePll}, LengthCase{8142, 0, -1, 478, kOnePll},
        LengthCase{8112, 0, -1, 480, kOnePll}, LengthCase{8113, 0, 14, 480, kOnePll},
        LengthCase{8115, 0, -1, 480, kOnePll}, LengthCase{8115, 0, 268, 480, kOnePll},
        LengthCase{8116, 0, -1, 482, kTwoPll}, LengthCase{8112, 0, 268, 482, kTwoPll},
        LengthCase{8113, 0, 268, 482, kTwoPll}, LengthCase{8132, 0, -1, 550, kOnePll},
        LengthCase{8133, 0, -1, 550, kOnePll}, LengthCase{8123, 0, -1, 385, kSearched},
        LengthCase{8139, 0, -1, 369, kSearched}, LengthCase{8137, 0, -1, 378, kSearched},
        LengthCase{8117, 0, -1, 378, kSearched}, LengthCase{8118, 0, -1, 378, kSearched},
        LengthCase{8119, 0, -1, 378, kSearched}, LengthCase{0, 0, -1, 378, kSearched},
        LengthCase{8131, 0, 14, 378, kSearched}));

// The generic board in every mode. Modes 10, 13, −1 and INT_MIN give only 2 + 72 = 74 entries.
// Mode 9 gives 478 + 72 = 550, mode 11 gives 482 + 72 = 554, and mode 12 gives 480 + 72 = 552.
INSTANTIATE_TEST_SUITE_P(
    OtherModes, ProgramLength,
    ::testing::Values(
        LengthCase{kGeneric, 1, -1, 379, kSearched}, LengthCase{kGeneric, 2, -1, 382, kSearched},
        LengthCase{kGeneric, 3, -1, 382, kSearched}, LengthCase{kGeneric, 4, -1, 369, kSearched},
        LengthCase{kGeneric, 5, -1, 379, kSearched}, LengthCase{kGeneric, 6, -1, 385, kSearched},
        LengthCase{kGeneric, 7, -1, 379, kSearched}, LengthCase{kGeneric, 8, -1, 369, kSearched},
        LengthCase{kGeneric, 9, -1, 550, kOnePll}, LengthCase{kGeneric, 10, -1, 74, kSearched},
        LengthCase{kGeneric, 11, -1, 554, kTwoPll}, LengthCase{kGeneric, 12, -1, 552, kOnePll},
        LengthCase{kGeneric, 13, -1, 74, kSearched}, LengthCase{kGeneric, -1, -1, 74, kSearched},
        LengthCase{kGeneric, std::numeric_limits<int>::min(), -1, 74, kSearched},
        // Boards with an image keep it, alone, in every mode; 8132 and 8133 add the zero dividers.
        LengthCase{8130, 11, -1, 478, kOnePll}, LengthCase{8116, 9, -1, 482, kTwoPll},
        LengthCase{8115, 10, -1, 480, kOnePll}, LengthCase{8132, 5, -1, 550, kOnePll},
        LengthCase{8133, -1, -1, 550, kOnePll}, LengthCase{8137, 13, -1, 378, kSearched},
        // 8139 has its own plan in mode 0 only; 8123 in modes 0, 2, 3 and 6.
        LengthCase{8139, 1, -1, 379, kSearched}, LengthCase{8123, 2, -1, 385, kSearched},
        LengthCase{8123, 3, -1, 385, kSearched}, LengthCase{8123, 1, -1, 379, kSearched},
        LengthCase{8131, 1, 14, 379, kSearched}, LengthCase{8131, 2, 14, 369, kSearched}));

// Mode 10, modes above 12 and negative modes: the preamble and the divider writes with every
// divider zero and the caller's mode.
TEST(EmptyPlan, PreambleThenZeroDividers) {
    // Each mode is checked with an out-of-range or unplanned value. The whole program must equal
    // the preamble followed by the zero-divider writes built for that same mode, 74 entries.
    for (const int mode : {10, 13, 100, -1, -7}) {
        Entries expected = kPreamble;
        const Entries zero = Remaining(SiDividerSet{}, mode);
        expected.insert(expected.end(), zero.begin(), zero.end());
        EXPECT_EQ(AllOf(Calculate(kGeneric, {}, mode).program), expected) << "mode " << mode;
    }
}

// ---- Image plans -----------------------------------------------------------------------------------

struct OnePllCase {
    int board;
    double outputA;
    uint8_t codes[4];     // R code of outputs 0 to 3
    uint8_t controls[4];  // 0x0112, 0x0117, 0x0126, 0x012B
};

class OnePllImage : public ::testing::TestWithParam<OnePllCase> {};

// Only output A varies; both references and output B stay at 156.25.
TEST_P(OnePllImage, OutputDividersAndControls) {
    const OnePllCase& c = GetParam();
    const Outcome run = Calculate(c.board, {156.25, c.outputA, 156.25, 156.25});
    ASSERT_TRUE(run.made);
    const SimSi5346Program& p = run.program;
    // Each R code is read as a 3-byte field at its register, and the control as the last value
    // written there.
    const uint16_t codeRegisters[4] = {0x0250, 0x0253, 0x025C, 0x025F};
    const uint16_t controlRegisters[4] = {0x0112, 0x0117, 0x0126, 0x012B};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.Field(codeRegisters[k], 3), c.codes[k]) << "output " << k;
        EXPECT_EQ(p.Final(controlRegisters[k]), c.controls[k]) << "output " << k;
    }
    // The PLL reaches the output: reference / 105 x M / R, M and N at PLL B's registers.
    const double r = static_cast<double>(p.OutputDivider(0));
    EXPECT_NEAR(p.OutputMHz(156.25, 0x0515, 0), c.outputA, c.outputA * 1e-12);
    // N is the numerator at 0x030D over the denominator at 0x0313, and N × R × out equals 14200 on
    // every row. For 156.25 MHz, R = 6 and N = 1136 / 75, so 1136 / 75 × 937.5 = 14200.
    const double n = static_cast<double>(p.Field(0x030D, 6)) / static_cast<double>(p.Field(0x0313, 4));
    EXPECT_NEAR(n * r * c.outputA, 14200.0, 1e-6);
    EXPECT_EQ(run.after.outputA, c.outputA);  // no search: the output stays as asked
}

// Under the rule of SmallOutputsGetTheFirstDividerAbove800, 212.5 MHz takes R = 4, 100 takes R = 8
// and 600 takes R = 2. An output a board does not use gets code 0 and control 1. A used output has
// control 6 when its code is 0, and 2 otherwise.
INSTANTIATE_TEST_SUITE_P(
    Boards, OnePllImage,
    ::testing::Values(OnePllCase{8130, 212.5, {1, 1, 1, 1}, {2, 2, 2, 2}},
                      OnePllCase{8130, 600.0, {0, 0, 0, 0}, {6, 6, 6, 6}},
                      OnePllCase{8130, 100.0, {3, 3, 3, 3}, {2, 2, 2, 2}},
                      OnePllCase{8110, 212.5, {1, 0, 0, 1}, {2, 1, 1, 2}},
                      OnePllCase{8120, 600.0, {0, 0, 0, 0}, {6, 1, 1, 6}},
                      OnePllCase{8111, 212.5, {1, 1, 0, 0}, {2, 2, 1, 1}},
                      OnePllCase{8114, 1000.0, {0, 0, 0, 0}, {6, 6, 1, 1}},
                      OnePllCase{8115, 212.5, {1, 1, 0, 0}, {2, 2, 1, 1}},
                      OnePllCase{8112, 156.25, {2, 2, 0, 0}, {2, 2, 1, 1}}));

// Board 8130 drives all four outputs and is the baseline. Every other board must equal it apart
// from the values at its unused outputs' control and code registers.
TEST(OnePllImage, OutputSetsChangeOnlyTheirRegisters) {
    const Inputs in{156.25, 212.5, 156.25, 156.25};
    const SimSi5346Program all = Calculate(8130, in).program;
    ASSERT_EQ(all.Length(), 478u);
    // The last three entries of a one-PLL program, after its body.
    EXPECT_EQ(all.Slice(all.Length() - 3, 3), Entries({{0x001C, 0x01}, {0x0B24, 0xDB}, {0x0B25, 0x02}}));

    // Copies the baseline and replaces values at the listed addresses only. Since the addresses
    // are untouched, equality also proves that the boards write the same registers in the same
    // order.
    auto with = [&all](std::map<uint16_t, uint8_t> changes) {
        Entries entries = AllOf(all);
        for (auto& e : entries) {
            auto change = changes.find(e.first);
            if (change != changes.end()) {
                e.second = change->second;
            }
        }
        return entries;
    };
    // Board 8110 uses outputs 0 and 3, so outputs 1 and 2 get control 1 and a zero code in all
    // three bytes at 0x0253 and 0x025C.
    EXPECT_EQ(AllOf(Calculate(8110, in).program),
              with({{0x0117, 1}, {0x0126, 1}, {0x0253, 0}, {0x0254, 0}, {0x0255, 0}, {0x025C, 0}, {0x025D, 0},
                    {0x025E, 0}}));
    const Entries outputs01 = with({{0x0126, 1}, {0x012B, 1}, {0x025C, 0}, {0x025D, 0}, {0x025E, 0}, {0x025F, 0},
                                    {0x0260, 0}, {0x0261, 0}});
    EXPECT_EQ(AllOf(Calculate(8111, in).program), outputs01);
    // Boards 8132 and 8133 add 72 writes that load zero into every divider.
    for (const int board : {8132, 8133}) {
        Entries expected = outputs01;
        // The zero-divider writes are built for mode 9, the mode in which the generic board gets
        // the 550-entry one-PLL program.
        const Entries zero = Remaining(SiDividerSet{}, 9);
        expected.insert(expected.end(), zero.begin(), zero.end());
        EXPECT_EQ(AllOf(Calculate(board, in).program), expected) << board;
    }
}

TEST(OnePllImage, WholeFeedbackRatioSelectsItsOwnSettings) {
    // 156.25 MHz: R = 6, R x out = 937.5 = 630 x 156.25 / 105, so M = 630 / 1.
    const SimSi5346Program whole = Calculate(8130, {156.25, 156.25, 156.25, 156.25}).program;
    EXPECT_EQ(whole.Field(0x0515, 7), 630u);
    EXPECT_EQ(whole.Field(0x051C, 4), 1u);
    // The whole ratio and the fractional one differ in the values at 0x0521 and 0x0B44: 0x2B and
    // 0xFE against 0x31 and 0xDE.
    EXPECT_EQ(whole.Final(0x0521), 0x2B);
    EXPECT_EQ(whole.Final(0x0B44), 0xFE);
    EXPECT_EQ(whole.Field(0x030D, 6), 1136u);  // N = 14200 / 937.5 = 1136 / 75
    EXPECT_EQ(whole.Field(0x0313, 4), 75u);
    // 212.5 MHz: M = 850 x 105 / 156.25 = 571.2 = 2856 / 5.
    const SimSi5346Program fraction = Calculate(8130, {156.25, 212.5, 156.25, 156.25}).program;
    EXPECT_EQ(fraction.Field(0x0515, 7), 2856u);
    EXPECT_EQ(fraction.Field(0x051C, 4), 5u);
    EXPECT_EQ(fraction.Final(0x0521), 0x31);
    EXPECT_EQ(fraction.Final(0x0B44), 0xDE);
}

// Board 8115 replaces the reference A it was given with 156.25 and writes that back, while
// reference B comes back as passed. The program equals the one made from 156.25 inputs.
TEST(OnePllImage, PlanTwelveWorksFromItsOwnReference) {
    const Outcome run = Calculate(8115, {100.0, 212.5, 77.0, 88.0});
    ASSERT_TRUE(run.made);
    EXPECT_EQ(run.after.referenceA, 156.25);
    EXPECT_EQ(run.after.referenceB, 77.0);
    EXPECT_EQ(AllOf(run.program), AllOf(Calculate(8115, {156.25, 212.5, 156.25, 156.25}).program));
    // The last four of its 480 entries: 0x0514, then the same three closing entries as the
    // 478-entry programs.
    EXPECT_EQ(run.program.Slice(476, 4),
              Entries({{0x0514, 0x01}, {0x001C, 0x01}, {0x0B24, 0xDB}, {0x0B25, 0x02}}));
}

// p is the input divider. codeA is the R code of outputs 0 and 1, and codeB that of output 2.
struct TwoPllCase {
    double referenceB;
    double outputA;
    double outputB;
    uint64_t p;
    uint32_t codeA;
    uint32_t codeB;
    uint8_t controlA;  // 0x0112
    uint8_t controlB;  // 0x0117 and 0x0126
};

class TwoPllImage : public ::testing::TestWithParam<TwoPllCase> {};

TEST_P(TwoPllImage, InputDividerOutputsAndBothPlls) {
    const TwoPllCase& c = GetParam();
    // Reference A is not read.
    const Outcome run = Calculate(8116, {kNaN, c.outputA, c.referenceB, c.outputB});
    ASSERT_TRUE(run.made);
    const SimSi5346Program& p = run.program;
    EXPECT_EQ(p.Length(), 482u);
    // P is whole: its denominator at 0x020E is 1. For example, reference B 156.25 gives P = 79 and
    // a phase-detector frequency of 156.25 / 79.
    EXPECT_EQ(p.Field(0x0208, 6), c.p);
    EXPECT_EQ(p.Field(0x020E, 4), 1u);
    EXPECT_EQ(p.Field(0x0250, 3), c.codeA);
    EXPECT_EQ(p.Field(0x0253, 3), c.codeA);
    EXPECT_EQ(p.Field(0x025C, 3), c.codeB);
    EXPECT_EQ(p.Field(0x025F, 3), 0u);
    EXPECT_EQ(p.Final(0x0112), c.controlA);
    EXPECT_EQ(p.Final(0x0117), c.controlB);
    EXPECT_EQ(p.Final(0x0126), c.controlB);
    EXPECT_EQ(p.Final(0x012B), 0x01);
    EXPECT_EQ(p.Final(0x0B44), 0xCC);
    // The second input divider makes 156.25 from the phase-detector frequency.
    const double fpfd = c.referenceB / static_cast<double>(c.p);
    const double ratio = static_cast<double>(p.Field(0x0212, 6)) / static_cast<double>(p.Field(0x0218, 4));
    EXPECT_NEAR(ratio * fpfd, 156.25, 1e-9);
    // 0x0232 is 0x01 when that divider is whole and 0x11 when it is fractional.
    EXPECT_EQ(p.Final(0x0232), p.Field(0x0218, 4) == 1 ? 0x01 : 0x11);
    // PLL A feeds outputs 0 and 1, PLL B output 2.
    EXPECT_NEAR(p.OutputMHz(c.referenceB, 0x0415, 0), c.outputA, c.outputA * 1e-12);
    EXPECT_NEAR(p.OutputMHz(c.referenceB, 0x0515, 2), c.outputB, c.outputB * 1e-12);
    // The same rule as in the one-PLL image: 0x2B for a whole M, 0x31 for a fractional one, here
    // for both PLLs.
    EXPECT_EQ(p.Final(0x0421), p.Field(0x041C, 4) == 1 ? 0x2B : 0x31);
    EXPECT_EQ(p.Final(0x0521), p.Field(0x051C, 4) == 1 ? 0x2B : 0x31);
}

// An output B of 0.5 MHz needs R × 0.5 ≥ 800, which gives the large code 799. An output of 600 or
// 1000 gets code 0 and control 6.
INSTANTIATE_TEST_SUITE_P(
    Board8116, TwoPllImage,
    ::testing::Values(TwoPllCase{156.25, 212.5, 156.25, 79, 1, 2, 2, 2},
                      TwoPllCase{100.0, 212.5, 156.25, 75, 1, 2, 2, 2},
                      TwoPllCase{25.0, 212.5, 156.25, 24, 1, 2, 2, 2},
                      TwoPllCase{300.5, 212.5, 156.25, 151, 1, 2, 2, 2},
                      TwoPllCase{156.25, 212.5, 600.0, 79, 1, 0, 2, 6},
                      TwoPllCase{156.25, 600.0, 156.25, 79, 0, 2, 6, 2},
                      TwoPllCase{5.5, 1000.0, 0.5, 5, 0, 799, 6, 2},
                      TwoPllCase{150.0, 100.0, 100.0, 75, 3, 3, 2, 2},
                      TwoPllCase{1e6, 212.5, 156.25, 500000, 1, 2, 2, 2}));

// Only variant 268 switches boards 8112 and 8113 to the two-PLL program of 8116. The neighbours
// 267 and 269, as well as −1, 0 and 14, all give the one-PLL program of 8115.
TEST(TwoPllImage, VariantCodeSelectsItForBoards8112And8113) {
    const Inputs in{156.25, 212.5, 156.25, 156.25};
    for (const int board : {8112, 8113}) {
        EXPECT_EQ(AllOf(Calculate(board, in, 0, 268).program), AllOf(Calculate(8116, in).program)) << board;
        for (const int variant : {-1, 0, 14, 267, 269}) {
            EXPECT_EQ(AllOf(Calculate(board, in, 0, variant).program), AllOf(Calculate(8115, in).program)) << board;
        }
    }
}

// ---- Search plans ----------------------------------------------------------------------------------

TEST(SearchPlans, SpecialBoardsMatchTheGenericPlanTheyStandFor) {
    // All four frequencies differ, so a plan that mixed them up would not match.
    const Inputs in{156.25, 212.5, 100.0, 265.625};
    auto program = [&in](int board, int mode, int variant) {
        return AllOf(Calculate(board, in, mode, variant).program);
    };
    // Board 8123 in modes 0, 2, 3 and 6 writes the generic mode-6 program, and in mode 1 the
    // generic mode-1 program.
    for (const int mode : {0, 2, 3, 6}) {
        EXPECT_EQ(program(8123, mode, -1), program(kGeneric, 6, -1)) << "8123 mode " << mode;
    }
    EXPECT_EQ(program(8123, 1, -1), program(kGeneric, 1, -1));
    EXPECT_EQ(program(8131, 1, 14), program(kGeneric, 7, -1));
    EXPECT_EQ(program(8131, 2, 14), program(kGeneric, 8, -1));
    EXPECT_EQ(program(8131, 3, 14), program(kGeneric, 8, -1));
    // Board 8131 is remapped only with variant 14 in modes 1, 2 and 3. Other pairs of mode and
    // variant give the generic program unchanged.
    const std::vector<std::pair<int, int>> generic = {{0, 14}, {4, 14}, {1, -1}, {2, 268}};
    for (const auto& [mode, variant] : generic) {
        EXPECT_EQ(program(8131, mode, variant), program(kGeneric, mode, variant)) << mode << " " << variant;
    }
}

TEST(SearchPlans, ModesTwoAndThreeHandTheirInputDividersOnOnlyOnBoard8123) {
    const SimSi5346Program generic = Calculate(kGeneric, {}, 2).program;
    const SimSi5346Program board = Calculate(8123, {}, 2).program;
    ASSERT_EQ(generic.Length(), 382u);
    ASSERT_EQ(board.Length(), 385u);
    // The closing divider writes start with P of PLL A on 8123 (mode number 6), with R on generic.
    EXPECT_EQ(board.addresses[385 - 72], 0x0208);
    EXPECT_EQ(generic.addresses[382 - 60], 0x0250);
}

// The search's results, recomputed on their own, land where the plan names them.
TEST(SearchPlans, DividerSetFillsTheOutputRegistersAndClosingWrites) {
    // Reference A is 50 here because plan 0 fixes reference A at 50, as the write-back cases show,
    // so this search sees what the plan searches with.
    SI5346 calculator;
    Decimal refA(50), outA(212.5), refB(156.25), outB(265.625);
    SiDividerSet d;
    ASSERT_TRUE(calculator.LoopAndGetDividers(&refA, &outA, &refB, &outB, &d.pA, &d.pB, &d.rCodeA, &d.rCodeA2,
                                              &d.rCodeB, &d.rCodeB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA, &d.mNumB,
                                              &d.nNumB, &d.mDenB, &d.nDenB, &d.outputControlA, &d.outputControlB));
    const Outcome run = Calculate(kGeneric, {156.25, 212.5, 156.25, 265.625});
    ASSERT_TRUE(run.made);
    const SimSi5346Program& p = run.program;
    // The closing writes are the 72 entries from 306 = 2 + 290 + 14 up to the end at 378.
    EXPECT_EQ(p.Slice(306, 72), Remaining(d, 0));
    EXPECT_EQ(p.Final(0x0112), d.outputControlA);
    EXPECT_EQ(p.Final(0x0126), d.outputControlB);
    EXPECT_EQ(p.Final(0x012B), d.outputControlB);
    // The outputs come back as the search changed them, not as they were asked for.
    EXPECT_EQ(run.after.outputA, outA.ToDouble());
    EXPECT_EQ(run.after.outputB, outB.ToDouble());
}

struct FlagCase {
    bool flag;
    Entries tail;
};

class PlanZeroTail : public ::testing::TestWithParam<FlagCase> {};

// Reference A fixed at 50 and output A 156.25: P = 25, R = 6 (c = 2), output control 2.
TEST_P(PlanZeroTail, ByTheFlag) {
    const FlagCase& c = GetParam();
    // The generic board and board 8137 share the plan-0 tail.
    for (const int board : {kGeneric, 8137}) {
        const SimSi5346Program p = Calculate(board, {}, 0, -1, c.flag).program;
        ASSERT_EQ(p.Length(), 378u);
        // The 14 tail entries start at 292, right after the 2-entry preamble and the 290-entry
        // body.
        EXPECT_EQ(p.Slice(292, 14), c.tail) << board;
    }
}

// Without the flag, 0x0253 gets the code c = 2. With it, 0x0253 gets 2c + 1 = 5, 0x0212 gets 0x19
// = 25 = P, and 0x0218 gets 1.
INSTANTIATE_TEST_SUITE_P(
    Flag, PlanZeroTail,
    ::testing::Values(
        FlagCase{false,
                 {{0x0040, 0x04}, {0x0117, 0x01}, {0x0212, 0}, {0x0213, 0}, {0x0214, 0}, {0x0215, 0}, {0x0216, 0},
                  {0x0217, 0}, {0x0218, 0}, {0x0253, 0x02}, {0x0254, 0}, {0x0255, 0}, {0x052A, 0x05}, {0x0538, 0x00}}},
        FlagCase{true,
                 {{0x0040, 0x00}, {0x0117, 0x02}, {0x0212, 0x19}, {0x0213, 0}, {0x0214, 0}, {0x0215, 0}, {0x0216, 0},
                  {0x0217, 0}, {0x0218, 0x01}, {0x0253, 0x05}, {0x0254, 0}, {0x0255, 0}, {0x052A, 0x01},
                  {0x0538, 0x01}}}));

// Each case is calculated with the flag off and on. Equal lengths and equal address lists show
// that the flag changes values only; `changes` says whether any value differs.
TEST(SearchPlans, FlagChangesOnlyPlansZeroOneTwoAndSeven) {
    const Inputs in{156.25, 212.5, 100.0, 156.25};
    struct Case {
        int board;
        int mode;
        bool changes;
    };
    const Case cases[] = {{kGeneric, 0, true},  {kGeneric, 1, true},  {kGeneric, 2, true}, {kGeneric, 3, true},
                          {kGeneric, 7, true},  {kGeneric, 4, false}, {kGeneric, 5, false}, {kGeneric, 6, false},
                          {kGeneric, 8, false}, {kGeneric, 9, false}, {kGeneric, 10, false}, {kGeneric, 11, false},
                          {kGeneric, 12, false}, {8130, 0, false},     {8116, 0, false},     {8115, 0, false},
                          {8137, 0, true},      {8139, 0, false}};
    for (const Case& c : cases) {
        const SimSi5346Program off = Calculate(c.board, in, c.mode, -1, false).program;
        const SimSi5346Program on = Calculate(c.board, in, c.mode, -1, true).program;
        ASSERT_EQ(off.Length(), on.Length());
        EXPECT_EQ(AllOf(off) != AllOf(on), c.changes) << c.board << " mode " << c.mode;
        // The tails differ in values only.
        EXPECT_EQ(off.addresses, on.addresses) << c.board << " mode " << c.mode;
    }
}

// ---- Fixed rows -------------------------------------------------------------------------------------

struct BodyCase {
    int board;
    int mode;
    std::size_t first;   // where the body starts in the program
    std::size_t length;
    Entries rows;        // known values inside the body
};

class PlanBody : public ::testing::TestWithParam<BodyCase> {};

// Every body starts with 0x000B = 0x6C, and its addresses rise strictly, so each register appears
// at most once in a body. The known rows are then looked up by address.
TEST_P(PlanBody, AscendingAddressesAndKnownRows) {
    const BodyCase& c = GetParam();
    const SimSi5346Program p = Calculate(c.board, {}, c.mode).program;
    const Entries body = p.Slice(c.first, c.length);
    ASSERT_EQ(body.size(), c.length);
    EXPECT_EQ(body.front(), std::make_pair(uint16_t{0x000B}, uint8_t{0x6C}));
    std::map<uint16_t, uint8_t> values;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(body[i - 1].first, body[i].first) << "entry " << i;
        }
        values[body[i].first] = body[i].second;
    }
    for (const auto& [address, value] : c.rows) {
        ASSERT_TRUE(values.count(address)) << std::hex << address;
        EXPECT_EQ(values[address], value) << std::hex << address;
    }
}

// The one-PLL images write 0x69 = 105 into 0x020B and 0x0212: this is the divide by 105 in
// reference / 105 × M / R.
const Entries kInputDividers105 = {{0x0208, 0}, {0x0209, 0}, {0x020A, 0}, {0x020B, 0x69}, {0x020C, 0}, {0x020D, 0},
                                   {0x020E, 0}, {0x020F, 0}, {0x0210, 0}, {0x0211, 0x01}, {0x0212, 0x69}, {0x0213, 0},
                                   {0x0214, 0}, {0x0215, 0},    {0x0216, 0}, {0x0217, 0}, {0x0218, 0x01}, {0x0219, 0},
                                   {0x021A, 0}, {0x021B, 0},    {0x051B, 0}};

// The generic bodies start at index 2, right after the preamble. The bodies of 8130 and 8115 start
// at 5 and that of 8116 at 3, so those programs have entries between the preamble and the body.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanBody,
    ::testing::Values(BodyCase{kGeneric, 0, 2, 290, {{0x0B44, 0x3F}}},
                      BodyCase{kGeneric, 1, 2, 291, {{0x0B44, 0x1F}, {0x020E, 0}}},
                      BodyCase{kGeneric, 2, 2, 309,
                               {{0x0B44, 0x1F}, {0x0112, 0x02}, {0x0117, 0x01}, {0x0126, 0x02}, {0x012B, 0x02}}},
                      BodyCase{kGeneric, 4, 2, 295, {{0x0B44, 0x1F}, {0x0040, 0x02}, {0x052A, 0x02}, {0x0538, 0x01}}},
                      BodyCase{kGeneric, 5, 2, 291, {{0x0B44, 0x3F}}},
                      BodyCase{kGeneric, 6, 2, 294, {{0x0B44, 0x1F}, {0x0040, 0x02}, {0x052A, 0x05}, {0x0538, 0x00}}},
                      BodyCase{kGeneric, 7, 2, 291, {{0x0B44, 0x2F}}},
                      BodyCase{kGeneric, 8, 2, 295,
                               {{0x0B44, 0x2F}, {0x0040, 0x03}, {0x052A, 0x01}, {0x0538, 0x00}, {0x0112, 0x02},
                                {0x0117, 0x01}, {0x0126, 0x01}, {0x012B, 0x01}}},
                      BodyCase{8130, 0, 5, 469, kInputDividers105},
                      BodyCase{8115, 0, 5, 471, kInputDividers105},
                      BodyCase{8116, 0, 3, 474, {{0x020E, 0x01}, {0x020F, 0}, {0x0210, 0}, {0x0211, 0}, {0x012B, 0x01},
                                                 {0x0B44, 0xCC}, {0x0435, 0}, {0x0445, 0}}}));

// The body address sets, compared pairwise: what each has that the other lacks.
TEST(PlanBody, AddressSetsDifferAsDescribed) {
    struct Body {
        int board;
        int mode;
        std::size_t first;
        std::size_t length;
    };
    using Ranges = std::vector<std::pair<uint16_t, uint16_t>>;
    // Returns the body's addresses, already in ascending order, which std::set_difference
    // requires.
    auto addresses = [](const Body& b) {
        std::vector<uint16_t> set;
        for (const auto& e : Calculate(b.board, {}, b.mode).program.Slice(b.first, b.length)) {
            set.push_back(e.first);
        }
        return set;
    };
    // Expands inclusive ranges into address lists. The unsigned counter keeps a range ending at
    // 0xFFFF from wrapping.
    auto expand = [](const Ranges& ranges) {
        std::vector<uint16_t> set;
        for (const auto& [first, last] : ranges) {
            for (unsigned a = first; a <= last; ++a) {
                set.push_back(static_cast<uint16_t>(a));
            }
        }
        return set;
    };
    auto minus = [](const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
        std::vector<uint16_t> out;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        return out;
    };
    // plan0 is the generic mode-0 body, and plan9 the body of the 8130 one-PLL image.
    const Body plan0{kGeneric, 0, 2, 290}, plan9{8130, 0, 5, 469};
    struct Case {
        Body body;
        Body against;
        Ranges extra;    // in body, not in against
        Ranges missing;  // in against, not in body
    };
    const Case cases[] = {
        {{kGeneric, 1, 2, 291}, plan0, {{0x020E, 0x0211}}, {{0x0112, 0x0112}, {0x0126, 0x0126}, {0x012B, 0x012B}}},
        {{kGeneric, 7, 2, 291}, plan0, {{0x020E, 0x0211}}, {{0x0112, 0x0112}, {0x0126, 0x0126}, {0x012B, 0x012B}}},
        {{kGeneric, 2, 2, 309}, plan0,
         {{0x0117, 0x0117}, {0x0208, 0x0218}, {0x021C, 0x0221}, {0x0538, 0x0538}}, {{0x0226, 0x022B}}},
        {{kGeneric, 4, 2, 295}, plan0,
         {{0x0040, 0x0040}, {0x0117, 0x0117}, {0x0218, 0x0218}, {0x052A, 0x052A}, {0x0538, 0x0538}}, {}},
        {{kGeneric, 8, 2, 295}, plan0,
         {{0x0040, 0x0040}, {0x0117, 0x0117}, {0x0218, 0x0218}, {0x052A, 0x052A}, {0x0538, 0x0538}}, {}},
        {{kGeneric, 5, 2, 291}, plan0, {{0x0117, 0x0117}}, {}},
        {{kGeneric, 6, 2, 294}, plan0, {{0x0040, 0x0040}, {0x0117, 0x0117}, {0x052A, 0x052A}, {0x0538, 0x0538}}, {}},
        {{8115, 0, 5, 471}, plan9, {{0x0B57, 0x0B58}}, {}},
        {{8116, 0, 3, 474}, plan9, {{0x0435, 0x0435}, {0x0442, 0x0445}}, {}},
        {plan9, plan0,
         {{0x0020, 0x0020}, {0x0040, 0x0040}, {0x0050, 0x0050}, {0x0117, 0x0117}, {0x0208, 0x0218},
          {0x021C, 0x0221}, {0x0250, 0x0255}, {0x025C, 0x0261}, {0x0302, 0x0317}, {0x0322, 0x0322},
          {0x032D, 0x032D}, {0x0338, 0x0338}, {0x0415, 0x041F}, {0x0515, 0x051F}, {0x052A, 0x052A},
          {0x0535, 0x0535}, {0x0538, 0x0538}, {0x0542, 0x0545}, {0x0802, 0x0861}},
         {{0x0240, 0x0246}, {0x0339, 0x0339}, {0x0402, 0x0402}, {0x0502, 0x0502}}},
    };
    for (const Case& c : cases) {
        const auto body = addresses(c.body);
        const auto against = addresses(c.against);
        EXPECT_EQ(minus(body, against), expand(c.extra)) << c.body.board << " mode " << c.body.mode;
        EXPECT_EQ(minus(against, body), expand(c.missing)) << c.body.board << " mode " << c.body.mode;
    }
}

// Modes 1 and 7 never write 0x0112 or 0x0126, and write 0x0117 exactly once in the whole program.
TEST(PlanBody, PlansWithoutOutputControlsInTheirBodyWriteThemInTheTail) {
    for (const int mode : {1, 7}) {
        const SimSi5346Program p = Calculate(kGeneric, {}, mode).program;
        EXPECT_EQ(p.Writes(0x0112), 0) << mode;
        EXPECT_EQ(p.Writes(0x0126), 0) << mode;
        EXPECT_EQ(p.Writes(0x0117), 1) << mode;
    }
    // Plan 6 writes 0x0117, 0x052A and 0x0538 in its body and again in its tail, the tail last.
    const SimSi5346Program plan6 = Calculate(kGeneric, {}, 6).program;
    EXPECT_EQ(plan6.Writes(0x0117), 2);
    EXPECT_EQ(plan6.Writes(0x052A), 2);
    // Final reads the last write, so the tail's value wins over the body's.
    EXPECT_EQ(plan6.Final(0x052A), 0x05);
}

// ---- References written back ---------------------------------------------------------------------

struct WriteBackCase {
    int board;
    int mode;
    Inputs in;
    Inputs expected;
};

class ReferenceWriteBack : public ::testing::TestWithParam<WriteBackCase> {};

// Every frequency the caller gets back is compared exactly.
TEST_P(ReferenceWriteBack, FixedReferencesReachTheCaller) {
    const WriteBackCase& c = GetParam();
    const Outcome run = Calculate(c.board, c.in, c.mode);
    ASSERT_TRUE(run.made);
    EXPECT_EQ(run.after.referenceA, c.expected.referenceA);
    EXPECT_EQ(run.after.outputA, c.expected.outputA);
    EXPECT_EQ(run.after.referenceB, c.expected.referenceB);
    EXPECT_EQ(run.after.outputB, c.expected.outputB);
}

// Plan 0 fixes reference A at 50. Board 8139 and mode 4 fix both references at 20. Mode 5 fixes
// both at 156.25. Mode 12 and board 8112 fix only reference A at 156.25. Board 8130 returns all
// four frequencies as passed.
INSTANTIATE_TEST_SUITE_P(
    Plans, ReferenceWriteBack,
    ::testing::Values(
        WriteBackCase{kGeneric, 0, {100, 212.5, 100, 156.25}, {50, 212.5, 100, 156.25}},
        // The search gets output A for both PLLs; output A ends with what PLL B reaches.
        WriteBackCase{8137, 0, {100, 212.5, 100, 77}, {50, 212.5, 156.25, 77}},
        WriteBackCase{8139, 0, {100, 212.5, 100, 77}, {20, 212.5, 20, 77}},
        WriteBackCase{kGeneric, 4, {100, 212.5, 100, 156.25}, {20, 212.5, 20, 156.25}},
        WriteBackCase{kGeneric, 5, {100, 212.5, 100, 156.25}, {156.25, 212.5, 156.25, 156.25}},
        WriteBackCase{kGeneric, 12, {100, 212.5, 100, 156.25}, {156.25, 212.5, 100, 156.25}},
        WriteBackCase{8112, 0, {100, 212.5, 100, 156.25}, {156.25, 212.5, 100, 156.25}},
        WriteBackCase{8130, 0, {100, 212.5, 90, 80}, {100, 212.5, 90, 80}}));

// ---- Inputs no plan can reach ----------------------------------------------------------------------

struct UnreachableCase {
    int board;
    int mode;
    Inputs in;
};

class Unreachable : public ::testing::TestWithParam<UnreachableCase> {};

// A failed calculation must also leave the vectors empty, so the stale entry is cleared even on
// failure.
TEST_P(Unreachable, NoProgramAtAll) {
    const UnreachableCase& c = GetParam();
    const Outcome run = Calculate(c.board, c.in, c.mode);
    EXPECT_FALSE(run.made);
    EXPECT_EQ(run.program.Length(), 0u);
}

// Invalid values are covered as well: zero, negative, NaN and infinite frequencies, outputs just
// over 1000, and references at or below 5 or as large as 1e300 for the two-PLL image.
INSTANTIATE_TEST_SUITE_P(
    Limits, Unreachable,
    ::testing::Values(
        // Search plans: the divider search finds nothing.
        UnreachableCase{kGeneric, 0, {156.25, 355, 156.25, 156.25}},
        UnreachableCase{kGeneric, 1, {156.25, 156.25, 156.25, 710}},
        UnreachableCase{kGeneric, 6, {156.25, 156.25, 1.0, 156.25}},
        UnreachableCase{8137, 0, {156.25, 0, 156.25, 156.25}},
        UnreachableCase{8139, 0, {156.25, 800, 156.25, 156.25}},
        // One-PLL images: output A above 0 and at most 1000, a usable reference A.
        UnreachableCase{8130, 0, {156.25, 0, 156.25, 156.25}},
        UnreachableCase{8130, 0, {156.25, -5, 156.25, 156.25}},
        UnreachableCase{8110, 0, {156.25, 1000.5, 156.25, 156.25}},
        UnreachableCase{8111, 0, {156.25, kNaN, 156.25, 156.25}},
        UnreachableCase{8111, 0, {156.25, std::numeric_limits<double>::infinity(), 156.25, 156.25}},
        UnreachableCase{8120, 0, {156.25, 1e-6, 156.25, 156.25}},
        UnreachableCase{8120, 0, {0, 156.25, 156.25, 156.25}},
        UnreachableCase{8141, 0, {std::numeric_limits<double>::infinity(), 156.25, 156.25, 156.25}},
        UnreachableCase{kGeneric, 9, {kNaN, 156.25, 156.25, 156.25}},
        UnreachableCase{8115, 0, {156.25, 2000, 156.25, 156.25}},
        UnreachableCase{8132, 0, {156.25, 0, 156.25, 156.25}},
        // Two-PLL image: both outputs in the same range, reference B above 5.
        UnreachableCase{8116, 0, {156.25, 156.25, 5.0, 156.25}},
        UnreachableCase{8116, 0, {156.25, 156.25, 0, 156.25}},
        UnreachableCase{8116, 0, {156.25, 156.25, kNaN, 156.25}},
        UnreachableCase{8116, 0, {156.25, 156.25, 1e300, 156.25}},
        UnreachableCase{8116, 0, {156.25, 1001, 156.25, 156.25}},
        UnreachableCase{8116, 0, {156.25, 156.25, 156.25, 0}},
        UnreachableCase{kGeneric, 11, {156.25, 156.25, 156.25, -1}}));

// With the flag, plans 0, 1, 2 and 7 write 2c + 1 into a 24-bit R field, which holds half the
// codes c does.
TEST(SearchPlans, FlagTailOddCodeMustFitItsField) {
    constexpr double kTwoTo24 = 16777216.0;
    const struct {
        double outputA;
        std::uint64_t rCode;
        bool madeWithFlag;
    } cases[] = {{710.0 / (kTwoTo24 - 1), 0x7FFFFF, true}, {710.0 / (kTwoTo24 + 1), 0x800000, false}};
    for (const auto& c : cases) {
        for (const int mode : {0, 1, 2}) {  // mode 7 searches from PLL B alone
            SCOPED_TRACE(mode);
            const Inputs in{156.25, c.outputA, 156.25, 156.25};
            const Outcome plain = Calculate(kGeneric, in, mode, -1, false);
            // Without the flag, both cases are made, so only the odd code is what fails.
            ASSERT_TRUE(plain.made);
            EXPECT_EQ(plain.program.Field(0x0250, 3), c.rCode);
            const Outcome flagged = Calculate(kGeneric, in, mode, -1, true);
            EXPECT_EQ(flagged.made, c.madeWithFlag);
            if (c.madeWithFlag) {
                EXPECT_EQ(flagged.program.Field(0x0253, 3), 2 * c.rCode + 1);
            } else {
                EXPECT_EQ(flagged.program.Length(), 0u);
            }
        }
    }
}

// Small outputs walk R a long way; the walk ends at the same R at once.
TEST(OnePllImage, SmallOutputsGetTheFirstDividerAbove800) {
    // Each R must be even, reach 800 with R × out, and be the first even value that does. For
    // 199.9, R = 4 gives 799.6, so R = 6. For 0.001, R = 800000.
    for (const double out : {0.001, 0.3, 1.0, 3.7, 199.9}) {
        const Outcome run = Calculate(8130, {156.25, out, 156.25, 156.25});
        ASSERT_TRUE(run.made) << out;
        const uint64_t r = run.program.OutputDivider(0);
        EXPECT_GE(static_cast<double>(r) * out, 800.0) << out;
        EXPECT_LT(static_cast<double>(r - 2) * out, 800.0) << out;
        EXPECT_EQ(r % 2, 0u);
    }
}

}  // namespace
