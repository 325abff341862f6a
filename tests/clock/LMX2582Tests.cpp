// LMX2582 planner: worked plans, the register image, refused inputs, and an independent
// recomputation of the output frequency from the image words.
#include "clock/LMX2582.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Words = std::vector<int>;

// The reference frequency the worked plans and the image were built for. Its unit matches the
// other frequencies, which the refused-input notes give in MHz.
constexpr double kModelReference = 156.25;

// Any int is cast, including 21, which lies one past the 21 built-in entries 0 to 20 of the
// bandwidth table.
LMX2582::Bandwidth Index(int i) {
    return static_cast<LMX2582::Bandwidth>(i);
}

struct Plan {
    Words words;
    double output = 0;
};

// The output is passed by pointer and comes back as the frequency actually reached. The returned
// words form the register image, which is empty when the inputs are refused.
Plan Calculate(LMX2582& lmx, double reference, double output, int bandwidth = 4) {
    Plan plan;
    plan.output = output;
    plan.words = lmx.CalculateOutput(&reference, &plan.output, Index(bandwidth));
    return plan;
}

// ---- worked plans ------------------------------------------------------------------------

struct FieldExpect {
    const char* name;
    // A pointer to member, so one table can check any int64 field of a planned object. The FIELD
    // macro also turns the field name into the failure message.
    int64_t LMX2582::*field;
    int64_t value;
};
#define FIELD(name, value) FieldExpect{#name, &LMX2582::name, value}

struct PlanCase {
    const char* name;
    double reference;
    double requested;
    double reached;   // what the output argument must come back with
    double vco;
    double tolerance; // for reached and vco
    std::vector<FieldExpect> fields;
};

class WorkedPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(WorkedPlan, MatchesFieldsAndReachedFrequency) {
    const PlanCase& c = GetParam();
    LMX2582 lmx;
    const Plan plan = Calculate(lmx, c.reference, c.requested);
    ASSERT_EQ(plan.words.size(), LMX2582::kRegisterCount);
    EXPECT_NEAR(plan.output, c.reached, c.tolerance);
    EXPECT_NEAR(lmx.Fvco, c.vco, c.tolerance);
    for (const FieldExpect& f : c.fields) {
        EXPECT_EQ(lmx.*(f.field), f.value) << f.name;
    }
}

// The largest channel divider: the first segment's 3 times the segment codes 8 and 8 gives 3 × 8 ×
// 8 = 192. With the VCO at its floor of 3550, the output is 3550 / 192, about 18.49.
const std::vector<FieldExpect> kLowestOutputFields = {
    FIELD(CHDIV, 192),      FIELD(CHDIV_SEG1, 1),    FIELD(CHDIV_SEG2, 8),     FIELD(CHDIV_SEG3, 8),
    FIELD(CHDIV_SEG_SEL, 4), FIELD(CHDIV_SEG1_EN, 1), FIELD(CHDIV_SEG2_EN, 1), FIELD(CHDIV_SEG3_EN, 1),
    FIELD(OUTA_MUX, 0),     FIELD(OUTB_MUX, 0)};

// In channel_divider_2, OSC_2X doubles 156.25 to 312.5, and PLL_R_PRE 3 gives Fpd = 104.1667. With
// prescaler 2, the VCO is (24 + 3/4) × 2 × 104.1667 = 5156.25, and CHDIV 2 halves it to 2578.125.
// In reference_10, 5156.25 / (2 × (128 + 29/32)) gives Fpd = 20.
INSTANTIATE_TEST_SUITE_P(LMX2582, WorkedPlan, ::testing::Values(
    PlanCase{"channel_divider_2", kModelReference, 2578.125, 2578.125, 5156.25, 0,
             {FIELD(OSC_2X, 1), FIELD(MULT, 1), FIELD(PLL_R, 1), FIELD(PLL_R_PRE, 3), FIELD(CHDIV, 2),
              FIELD(CHDIV_SEG1, 0), FIELD(CHDIV_SEG_SEL, 1), FIELD(PLL_N_PRE, 0), FIELD(PLL_N, 24),
              FIELD(PLL_NUM, 3), FIELD(PLL_DEN, 4), FIELD(CP_IUP, 11), FIELD(CP_IDN, 11), FIELD(CP_ICOARSE, 0),
              FIELD(MASH_ORDER, 3), FIELD(PFD_DLY, 2), FIELD(FCAL_HPFD_ADJ, 1), FIELD(FCAL_LPFD_ADJ, 0),
              FIELD(OUTA_MUX, 0), FIELD(OUTB_MUX, 0), FIELD(CHDIV_DISTA_EN, 1), FIELD(CHDIV_DISTB_EN, 1)}},
    PlanCase{"vco_direct", kModelReference, 5000, 5000, 5000, 0,
             {FIELD(OUTA_MUX, 1), FIELD(OUTB_MUX, 1), FIELD(VCO_DISTA_PD, 0), FIELD(VCO_DISTB_PD, 0),
              FIELD(CHDIV_DISTA_EN, 0), FIELD(CHDIV_DISTB_EN, 0), FIELD(CP_IUP, 18), FIELD(PLL_N, 24),
              FIELD(PLL_NUM, 0), FIELD(PLL_DEN, 1)}},
    PlanCase{"channel_divider_4", kModelReference, 1000, 1000, 4000, 1e-9,
             {FIELD(CHDIV, 4), FIELD(CHDIV_SEG1, 0), FIELD(CHDIV_SEG2, 1), FIELD(CHDIV_SEG_SEL, 2),
              FIELD(OUTA_MUX, 0)}},
    PlanCase{"below_lowest", kModelReference, 14.0625, 3550.0 / 192, 3550, 1e-12, kLowestOutputFields},
    PlanCase{"zero_output", kModelReference, 0, 3550.0 / 192, 3550, 1e-12, kLowestOutputFields},
    PlanCase{"negative_output", kModelReference, -25, 3550.0 / 192, 3550, 1e-12, kLowestOutputFields},
    PlanCase{"above_vco_limit", kModelReference, 6000, 5500, 5500, 1e-9,
             {FIELD(OUTA_MUX, 1), FIELD(OUTB_MUX, 1), FIELD(VCO_DISTA_PD, 0), FIELD(CHDIV_DISTA_EN, 0)}},
    // Just above the direct threshold: the VCO runs below its lowest core, reached value
    // recomputed from the fraction.
    PlanCase{"just_above_threshold", kModelReference, 3549.95, 3549.95, 3549.95, 1e-6,
             {FIELD(OUTA_MUX, 1), FIELD(OUTB_MUX, 1)}},
    PlanCase{"at_threshold", kModelReference, 3549.9, 3549.9, 7099.8, 1e-6,
             {FIELD(CHDIV, 2), FIELD(OUTA_MUX, 0), FIELD(OUTB_MUX, 0)}},
    PlanCase{"reference_10", 10, 2578.125, 2578.125, 5156.25, 1e-9,
             {FIELD(PLL_N, 128), FIELD(PLL_NUM, 29), FIELD(PLL_DEN, 32), FIELD(CP_IUP, 31)}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(LMX2582, ReachedValueJustAboveThresholdComesFromTheFraction) {
    LMX2582 lmx;
    const Plan plan = Calculate(lmx, kModelReference, 3549.95);
    const double fraction = static_cast<double>(lmx.PLL_NUM) / static_cast<double>(lmx.PLL_DEN);
    const double vco = (static_cast<double>(lmx.PLL_N) + fraction) * 2 * lmx.Fpd;
    // With PLL_N_PRE at 0 the prescaler is 2, so the VCO is (N + NUM/DEN) × 2 × Fpd. No divider
    // follows, because OUTA_MUX selects the VCO directly.
    EXPECT_DOUBLE_EQ(plan.output, vco);
}

struct BandwidthCase {
    int index;
    int64_t step;
};

class BandwidthSearch : public ::testing::TestWithParam<BandwidthCase> {};

// The index picks the charge pump step for a 2578.125 output. CP_ICOARSE stays 0 in every case,
// including the index 21 that has no table entry.
TEST_P(BandwidthSearch, PicksStepAndDropsMultiplier) {
    LMX2582 lmx;
    const Plan plan = Calculate(lmx, kModelReference, 2578.125, GetParam().index);
    ASSERT_EQ(plan.words.size(), LMX2582::kRegisterCount);
    EXPECT_EQ(lmx.CP_IUP, GetParam().step);
    EXPECT_EQ(lmx.CP_ICOARSE, 0);
}

INSTANTIATE_TEST_SUITE_P(LMX2582, BandwidthSearch,
                         ::testing::Values(BandwidthCase{0, 1}, BandwidthCase{4, 11}, BandwidthCase{10, 28},
                                           BandwidthCase{20, 2}, BandwidthCase{21, 1}));

// Looking up a missing index grows the table from 21 to 22 entries, and the new entry is 0.0. The
// plan still completes, and its step is the 1 expected above.
TEST(LMX2582, UnknownBandwidthIndexGetsAZeroTarget) {
    LMX2582 lmx;
    EXPECT_EQ(lmx.bandwidthTable.size(), 21u);
    EXPECT_DOUBLE_EQ(lmx.bandwidthTable.at(Index(4)), 4.149);
    Calculate(lmx, kModelReference, 2578.125, 21);
    ASSERT_EQ(lmx.bandwidthTable.size(), 22u);
    EXPECT_EQ(lmx.bandwidthTable.at(Index(21)), 0.0);
}

struct SearchCase {
    bool withMultiplier; // Fpd_Near, else Fpd_Near2
    double reference;
    int64_t osc2x;
    int64_t mult;
    int64_t postDivider;
    int64_t preDivider;
};

class ReferencePathSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ReferencePathSearch, FindsClosestFirstCandidate) {
    const SearchCase& c = GetParam();
    LMX2582 lmx;
    lmx.Fosc = c.reference;
    // Fosc_FREQ_Update must follow the assignment to Fosc before either search uses it. The target
    // for both searches is 100.
    lmx.Fosc_FREQ_Update();
    if (c.withMultiplier) {
        lmx.Fpd_Near(100);
    } else {
        lmx.Fpd_Near2(100);
    }
    EXPECT_EQ(lmx.OSC_2X, c.osc2x);
    EXPECT_EQ(lmx.MULT, c.mult);
    EXPECT_EQ(lmx.PLL_R, c.postDivider);
    EXPECT_EQ(lmx.PLL_R_PRE, c.preDivider);
}

// For 50 with multiplier 4, 200 / 2 = 100. For 156.25, 781.25 / 8 = 97.66. Fpd_Near2 leaves MULT
// at 1: 50 × 2 = 100, 156.25 × 2 / 3 = 104.17, and 300 / 3 = 100.
INSTANTIATE_TEST_SUITE_P(LMX2582, ReferencePathSearch, ::testing::Values(
    // Multiplier 2 would hit 100 exactly but is never chosen.
    SearchCase{true, 50, 0, 4, 1, 2},
    // 781.25 / 8; the equal 781.25 / 2 / 4 comes later and loses the tie.
    SearchCase{true, 156.25, 0, 5, 1, 8},
    SearchCase{false, 50, 1, 1, 1, 1},
    SearchCase{false, 156.25, 1, 1, 1, 3},
    SearchCase{false, 300, 0, 1, 1, 3}));

// The input is scaled to a denominator of 10^9 and reduced by the gcd. For example, 0.28 becomes
// 280000000 / 10^9, which reduces to 7 / 25. gcd(0, x) is x, so 0 reduces to 0 / 1.
TEST(LMX2582, Dec2RatReducesOverOneBillion) {
    const struct {
        double x;
        int64_t num;
        int64_t den;
    } cases[] = {{0.75, 3, 4}, {0.0, 0, 1}, {0.5, 1, 2}, {0.123456789, 123456789, 1000000000}, {0.28, 7, 25}};
    for (const auto& c : cases) {
        const auto r = LMX2582::dec2rat(c.x);
        EXPECT_EQ(r.first, c.num) << c.x;
        EXPECT_EQ(r.second, c.den) << c.x;
    }
    // The accepted range is 0 up to but excluding 1. The value 1 itself, negatives, values above 1
    // and NaN all throw out_of_range with the same message.
    for (double bad : {1.0, -0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        try {
            LMX2582::dec2rat(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Decimal number should be between 0.0000 and 0.9999");
        }
    }
    EXPECT_EQ(LMX2582::gcd(12, 18), 6);
    EXPECT_EQ(LMX2582::gcd(0, 1000000000), 1000000000);
    EXPECT_EQ(LMX2582::gcd(7, 0), 7);
}

// Values below 9, including negatives, become 9. The table expects 9 and 4059 to be kept and 4060
// to become 4095.
TEST(LMX2582, NDividerClamp) {
    const struct {
        int64_t set;
        int64_t kept;
    } cases[] = {{8, 9}, {-3, 9}, {9, 9}, {4059, 4059}, {4060, 4095}};
    for (const auto& c : cases) {
        LMX2582 lmx;
        lmx.PLL_N = c.set;
        lmx.PLL_N_Update();
        EXPECT_EQ(lmx.PLL_N, c.kept) << c.set;
    }
}

// ---- register image ----------------------------------------------------------------------

const std::vector<int> kRegisterOrder = {0,  1,  2,  4,  7,  8,  9,  10, 11, 12, 13, 14, 19, 20, 22, 23,
                                         24, 25, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                         42, 43, 44, 45, 46, 47, 48, 59, 61, 62, 64, 68, 69, 70};

// The 2578.125 plan's words in the order of kRegisterOrder. The other image tests compare against
// this list.
const Words kImage2578 = {
    0x229C, 0x0808, 0x0500, 0x1943, 0x28B2, 0x1084, 0x0B02, 0x10D8, 0x0018, 0x7003, 0x4000, 0x05AC,
    0x0965, 0x012C, 0x2300, 0x8842, 0x0509, 0x0000, 0x2924, 0x0084, 0x0034, 0x0601, 0x210A, 0x2A0A,
    0xC3EA, 0x021B, 0x0C11, 0x4000, 0x0030, 0x8204, 0x0000, 0x0004, 0x0000, 0x0000, 0x0000, 0x0003,
    0x0F23, 0x00CF, 0x03FC, 0x0000, 0x0001, 0x0000, 0x0077, 0x0089, 0x0000, 0x0000};

// The position of a register in the image order. A register outside the list gives one past the
// end, so at() in WordOf throws.
std::size_t Slot(int reg) {
    const auto it = std::find(kRegisterOrder.begin(), kRegisterOrder.end(), reg);
    return static_cast<std::size_t>(it - kRegisterOrder.begin());
}

int WordOf(const Words& words, int reg) {
    return words.at(Slot(reg));
}

TEST(LMX2582Image, FullImageFor2578) {
    LMX2582 lmx;
    const Plan plan = Calculate(lmx, kModelReference, 2578.125);
    EXPECT_EQ(plan.words, kImage2578);
    EXPECT_DOUBLE_EQ(plan.output, 2578.125);

    const std::vector<int> numbers(lmx.registerNumbers.begin(), lmx.registerNumbers.end());
    const std::vector<int> values(lmx.registerValues.begin(), lmx.registerValues.end());
    const std::vector<int> image(lmx.image.begin(), lmx.image.end());
    // RegisterNumbers is static, so it gives the same order without a planned object.
    const std::vector<int> order(LMX2582::RegisterNumbers().begin(), LMX2582::RegisterNumbers().end());
    EXPECT_EQ(numbers, kRegisterOrder);
    EXPECT_EQ(order, kRegisterOrder);
    EXPECT_EQ(values, kImage2578);
    EXPECT_EQ(image, kImage2578);
}

// Moving to 5000 with the VCO direct touches only these eight registers. They hold the output
// muxes, the distribution enables and powers, the divider segments, the charge pump, and the
// numerator and denominator.
TEST(LMX2582Image, VcoDirectDiffersOnlyInItsWords) {
    Words expected = kImage2578;
    const struct {
        int reg;
        int word;
    } changes[] = {{14, 0x0948}, {31, 0x0001}, {35, 0x021F}, {36, 0x0011},
                   {41, 0x0001}, {45, 0x0000}, {47, 0x08CF}, {48, 0x03FD}};
    for (const auto& c : changes) {
        expected[Slot(c.reg)] = c.word;
    }
    LMX2582 lmx;
    EXPECT_EQ(Calculate(lmx, kModelReference, 5000).words, expected);
    // The object starts afresh on every plan.
    EXPECT_EQ(Calculate(lmx, kModelReference, 2578.125).words, kImage2578);
}

TEST(LMX2582Image, SplitsWideFieldsAndRefillsLists) {
    LMX2582 lmx;
    lmx.PLL_DEN = 1000000000;
    lmx.PLL_NUM = 0x12345678;
    lmx.Update_Registers();
    // A second Update_Registers must not append to the number and value lists, so their sizes stay
    // kRegisterCount.
    const Words words = lmx.Update_Registers();
    ASSERT_EQ(words.size(), LMX2582::kRegisterCount);
    EXPECT_EQ(lmx.registerNumbers.size(), LMX2582::kRegisterCount);
    EXPECT_EQ(lmx.registerValues.size(), LMX2582::kRegisterCount);
    // The denominator 10^9 is 0x3B9ACA00: its high half goes to R40 and its low half to R41. The
    // numerator splits the same way across R44 and R45.
    EXPECT_EQ(WordOf(words, 40), 0x3B9A);
    EXPECT_EQ(WordOf(words, 41), 0xCA00);
    EXPECT_EQ(WordOf(words, 44), 0x1234);
    EXPECT_EQ(WordOf(words, 45), 0x5678);
}

TEST(LMX2582Image, FieldsAreMaskedToTheirBits) {
    LMX2582 lmx;
    lmx.CP_IUP = 0x3F;     // one bit too wide for its five-bit fields
    lmx.CP_ICOARSE = 0x7;  // one bit too wide for bits 1-0
    lmx.OUTB_MUX = 0x101;  // only the low byte is ORed in
    const Words words = lmx.Update_Registers();
    // R14 and R48 must equal the 2578.125 image's 0x0C11 and 0x03FC with the fields' low bits set:
    // CP_IUP's low five bits fill 0x3E0 and 0x1F, CP_ICOARSE's low two bits fill bits 1-0, and
    // OUTB_MUX's 0x101 adds only 0x01. If the extra bits leaked they would reach R14's bit 11 and
    // bit 2 and R48's bit 8; the expected words leave all three clear.
    EXPECT_EQ(WordOf(words, 14), 0x0FFF);
    EXPECT_EQ(WordOf(words, 48), 0x03FD);
}

// ---- refused inputs ----------------------------------------------------------------------

static_assert(noexcept(std::declval<LMX2582&>().CalculateOutput(nullptr, nullptr, LMX2582::Bandwidth{})),
              "the planner must not throw toward its callers");

// A refused plan returns an empty image and leaves the output argument unchanged, NaN included. A
// null pointer for either frequency is refused the same way.
TEST(LMX2582, RefusesUnusableInputs) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double reference;
        double output;
    } cases[] = {{kNaN, 2578.125}, {kInf, 2578.125}, {-kInf, 2578.125}, {0, 2578.125},  {-156.25, 2578.125},
                 {156.25, kNaN},   {156.25, kInf},   {156.25, -kInf},
                 // A phase detector below 1e-7 MHz: N would be worked out for 1 MHz instead.
                 {1e-9, 2578.125}, {1e-8, 2578.125}};
    for (const auto& c : cases) {
        LMX2582 lmx;
        double reference = c.reference;
        double output = c.output;
        EXPECT_TRUE(lmx.CalculateOutput(&reference, &output, Index(4)).empty()) << c.reference << " " << c.output;
        EXPECT_TRUE(output == c.output || (std::isnan(output) && std::isnan(c.output)));
    }

    LMX2582 lmx;
    double reference = kModelReference;
    double output = 2578.125;
    EXPECT_TRUE(lmx.CalculateOutput(nullptr, &output, Index(4)).empty());
    EXPECT_TRUE(lmx.CalculateOutput(&reference, nullptr, Index(4)).empty());
    EXPECT_EQ(output, 2578.125);
}

// Fpd exactly 1e-7 is kept. Anything smaller, including zero, is replaced by 1.0, and fpdReplaced
// marks the replacement.
TEST(LMX2582, PhaseDetectorBelowItsFloorIsNoted) {
    const struct {
        double fpd;
        bool replaced;
    } cases[] = {{1e-7, false}, {std::nextafter(1e-7, 0.0), true}, {0.0, true}};
    for (const auto& c : cases) {
        LMX2582 lmx;
        lmx.Fpd = c.fpd;
        lmx.Fvco = 5000;
        lmx.UpdateNDivider();
        EXPECT_EQ(lmx.fpdReplaced, c.replaced) << c.fpd;
        EXPECT_EQ(lmx.Fpd, c.replaced ? 1.0 : c.fpd) << c.fpd;
        // A fresh plan starts without the mark.
        lmx.InitializeVariables();
        EXPECT_FALSE(lmx.fpdReplaced);
    }
}

TEST(LMX2582, ExtremeReferencesStillEnd) {
    // A huge reference used to push the pre-divider search far beyond its limit of 128.
    for (double reference : {1e300, 1.7e308, 1e20, 1e-300}) {
        LMX2582 lmx;
        double output = 2578.125;
        const Words words = lmx.CalculateOutput(&reference, &output, Index(4));
        // An empty image is allowed for these references. When a plan is made, it must be
        // complete, with a finite output and PLL_R_PRE within 128.
        if (!words.empty()) {
            EXPECT_EQ(words.size(), LMX2582::kRegisterCount);
            EXPECT_TRUE(std::isfinite(output)) << reference;
            EXPECT_LE(lmx.PLL_R_PRE, 128) << reference;
        }
    }
}

// ---- independent recomputation -----------------------------------------------------------

// Output A frequency rebuilt from the image words alone, with the chip's own divider codes.
struct Recomputed {
    double output;
    double step; // output change for one step of the fraction's 10^9 resolution
};

// Decodes Output A from the image by its bit fields alone. The fields are the doubler, multiplier,
// the post and pre dividers, prescaler, N, numerator and denominator, and the divider segments.
// Fpd = reference × (doubler + 1) × MULT / (pre × post), and the VCO is (N + NUM/DEN) × prescaler
// × Fpd.
Recomputed FromImage(const Words& w, double reference) {
    const int osc2x = (WordOf(w, 9) >> 11) & 0x1;
    const int mult = (WordOf(w, 10) >> 7) & 0x1F;
    const int postDivider = (WordOf(w, 11) >> 4) & 0xFF;
    const int preDivider = WordOf(w, 12) & 0xFFF;
    const int prescaler = ((WordOf(w, 37) >> 12) & 0x1) != 0 ? 4 : 2;
    const int n = (WordOf(w, 38) >> 1) & 0xFFF;
    const int64_t den = (int64_t{WordOf(w, 40)} << 16) | WordOf(w, 41);
    const int64_t num = (int64_t{WordOf(w, 44)} << 16) | WordOf(w, 45);
    const int seg1 = (WordOf(w, 35) >> 2) & 0x1;
    const int seg2 = (WordOf(w, 35) >> 9) & 0xF;
    const int seg3 = WordOf(w, 36) & 0xF;
    const int segments = (WordOf(w, 36) >> 4) & 0x7;
    const int outaMux = (WordOf(w, 47) >> 11) & 0x3;

    // Maps a segment code to its division ratio: 1→2, 2→4, 4→6, 8→8. Any other code, such as 0,
    // counts as 1.
    const auto later = [](int code) {
        switch (code) {
        case 1: return 2;
        case 2: return 4;
        case 4: return 6;
        case 8: return 8;
        default: return 1;
        }
    };
    // Segment 1 divides by 2 or 3. Segment 2 joins when the segment count is at least 2, and
    // segment 3 only at 4. For example, 3 × 8 × 8 gives 192.
    int ratio = seg1 == 0 ? 2 : 3;
    if (segments >= 2) {
        ratio *= later(seg2);
    }
    if (segments == 4) {
        ratio *= later(seg3);
    }
    const double fpd = reference * (osc2x + 1) * mult / (preDivider * postDivider);
    const double vco = (n + static_cast<double>(num) / static_cast<double>(den)) * prescaler * fpd;
    // Mux value 1 takes the VCO straight through, and any other value takes the channel divider.
    const double divide = outaMux == 1 ? 1.0 : ratio;
    // The step is the output change when NUM moves by one part in 10^9 of the fraction.
    return {vco / divide, 1e-9 * prescaler * fpd / divide};
}

TEST(LMX2582, ImageReproducesRequestedOutputs) {
    for (double reference : {kModelReference, 100.0, 10.0}) {
        std::vector<double> requests = {18.5, 18.6, 3550.0 / 3, 3550.0 / 2, 2578.125, 3549.9, 3549.95, 5499.9, 5500};
        // The sweep adds several hundred points from 18.7 up to just under 5500, stepped by 13.37.
        for (double f = 18.7; f < 5500; f += 13.37) {
            requests.push_back(f);
        }
        for (double requested : requests) {
            LMX2582 lmx;
            const Plan plan = Calculate(lmx, reference, requested);
            ASSERT_EQ(plan.words.size(), LMX2582::kRegisterCount) << reference << " " << requested;
            const Recomputed r = FromImage(plan.words, reference);
            // Half a step of the fraction, plus rounding of the arithmetic.
            EXPECT_NEAR(r.output, requested, 0.5 * r.step + 1e-12 * requested) << reference << " " << requested;
            EXPECT_NEAR(plan.output, r.output, 1e-12 * requested) << reference << " " << requested;
            // Both outputs take the same source.
            EXPECT_EQ(WordOf(plan.words, 48) & 0x3, (WordOf(plan.words, 47) >> 11) & 0x3);
            // Fields the plan never changes leave their words alone.
            for (int reg : {2, 4, 7, 8, 13, 19, 20, 22, 23, 24, 25, 28, 29, 30, 32, 33, 34, 42, 43, 59, 61, 62, 64, 68,
                            69, 70}) {
                EXPECT_EQ(WordOf(plan.words, reg), WordOf(kImage2578, reg)) << "R" << reg;
            }
        }
    }
}

// Requests above the range reach the 5500 ceiling, and requests below it reach 3550 / 192. The
// reported value must agree with the value rebuilt from the image.
TEST(LMX2582, OutOfRangeRequestsReportWhatIsReached) {
    const struct {
        double requested;
        double reached;
    } cases[] = {{6000, 5500}, {1e308, 5500}, {10, 3550.0 / 192}, {-1e308, 3550.0 / 192}};
    for (const auto& c : cases) {
        LMX2582 lmx;
        const Plan plan = Calculate(lmx, kModelReference, c.requested);
        ASSERT_EQ(plan.words.size(), LMX2582::kRegisterCount);
        EXPECT_NEAR(plan.output, c.reached, 1e-9) << c.requested;
        EXPECT_NEAR(FromImage(plan.words, kModelReference).output, c.reached, 1e-6) << c.requested;
    }
}

} // namespace
