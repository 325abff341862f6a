// The Si5346 divider search and its numeric companions: worked examples, the inputs it must refuse,
// and an exact recomputation of what every accepted divider set produces.
#include "clock/SI5346.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ZTBERT::Decimal;
using ZTBERT::SI5346;
using ZTBERT::SiDividerSet;

// Sentinel preset into both output-control fields before a search, so a test can tell whether the
// search wrote them; a refused search is expected to leave it in place.
constexpr std::uint16_t kUntouched = 0xBEEF;

// Holds the search result, the dividers, and the four frequencies as the Decimal objects the
// search was handed by pointer, because the search rewrites outputs to what it achieves.
struct SearchRun {
    bool found = false;
    SiDividerSet d;
    Decimal refA, outA, refB, outB;
};

// Converts the four doubles to Decimal and passes the address of every SiDividerSet field. Only
// the output-control fields are preset here; the others keep SiDividerSet's starting values unless
// the search writes them.
SearchRun Search(SI5346& calculator, double refA, double outA, double refB, double outB) {
    SearchRun run;
    run.refA = Decimal(refA);
    run.outA = Decimal(outA);
    run.refB = Decimal(refB);
    run.outB = Decimal(outB);
    SiDividerSet& d = run.d;
    d.outputControlA = kUntouched;
    d.outputControlB = kUntouched;
    run.found = calculator.LoopAndGetDividers(&run.refA, &run.outA, &run.refB, &run.outB, &d.pA, &d.pB, &d.rCodeA,
                                              &d.rCodeA2, &d.rCodeB, &d.rCodeB2, &d.mNumA, &d.nNumA, &d.mDenA,
                                              &d.nDenA, &d.mNumB, &d.nNumB, &d.mDenB, &d.nDenB, &d.outputControlA,
                                              &d.outputControlB);
    return run;
}

// Uses a fresh calculator and gives both PLLs the same reference and output, so both sides are
// expected to find identical dividers.
SearchRun Search(double ref, double out) {
    SI5346 calculator;
    return Search(calculator, ref, out, ref, out);
}

// ---- worked examples ----

struct SearchCase {
    // Expected values for one output from a 156.25 reference, shared by both PLLs. rCode is
    // expected in both R code fields of a PLL. M is mNum / mDen and R is 2 × (rCode + 1).
    double out;
    std::uint64_t rCode, p, mNum, mDen, nNum;
    std::uint16_t outputControl;
};

class DividerSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(DividerSearch, FindsTheWorkedDividersOnBothPlls) {
    const SearchCase& c = GetParam();
    const SearchRun run = Search(156.25, c.out);
    ASSERT_TRUE(run.found);
    const SiDividerSet& d = run.d;

    EXPECT_EQ(d.rCodeA, c.rCode);
    EXPECT_EQ(d.rCodeA2, c.rCode);
    EXPECT_EQ(d.pA, c.p);
    EXPECT_EQ(d.mNumA, c.mNum);
    EXPECT_EQ(d.mDenA, c.mDen);
    EXPECT_EQ(d.nNumA, c.nNum);
    // The N denominator is expected to be this fixed value whatever the output.
    EXPECT_EQ(d.nDenA, 0xA0000000u);
    EXPECT_EQ(d.outputControlA, c.outputControl);

    EXPECT_EQ(d.rCodeB, c.rCode);
    EXPECT_EQ(d.rCodeB2, c.rCode);
    EXPECT_EQ(d.pB, c.p);
    EXPECT_EQ(d.mNumB, c.mNum);
    EXPECT_EQ(d.mDenB, c.mDen);
    EXPECT_EQ(d.nNumB, c.nNum);
    EXPECT_EQ(d.nDenB, 0xA0000000u);
    EXPECT_EQ(d.outputControlB, c.outputControl);

    // These outputs are met exactly; the references are left alone.
    EXPECT_EQ(run.outA.ToDouble(), c.out);
    EXPECT_EQ(run.outB.ToDouble(), c.out);
    EXPECT_EQ(run.refA.ToDouble(), 156.25);
    EXPECT_EQ(run.refB.ToDouble(), 156.25);
}

// Worked numbers for the first row: rCode 2 gives R = 6, and mNum / mDen = 1017907249152 / 2^31 =
// 474. So the output is 156.25 / 79 × 474 / 6 = 156.25 exactly, since 79 × 6 = 474.
INSTANTIATE_TEST_SUITE_P(
    Reference156MHz, DividerSearch,
    ::testing::Values(
        // R = 6, P = 79, M = 474 exactly
        SearchCase{156.25, 2, 79, 1017907249152ULL, 2147483648ULL, 40659023735ULL, 2},
        // R = 4, M9 = 429.76 = 42976/100 widened by 2^25
        SearchCase{212.5, 1, 79, 1442035269632ULL, 3355443200ULL, 44844511472ULL, 2},
        // P = 79 gives M = 537.2, whose double product is not whole: P = 80 and M = 544 win
        SearchCase{265.625, 1, 80, 544ULL << 31, 2147483648ULL, 35875609178ULL, 2},
        // R = 2, F = 1418, M = 716.9408 = 7169408/10^4 widened by 2^18
        SearchCase{709, 0, 79, 7169408ULL << 18, 2621440000ULL, 26881406736ULL, 2},
        // R = 710 gives exactly 710 and is refused: R = 712, M = 359.9872
        SearchCase{1, 355, 79, 3599872ULL << 18, 2621440000ULL, 53536284764ULL, 2}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return "Case" + std::to_string(info.index); });

// Both PLLs are expected to settle on P = 80 for 265.625, the same as the worked example, even
// though each PLL checks a candidate differently.
TEST(DividerSearchOrder, AcceptanceTestsDifferBetweenThePlls) {
    // 537.2 fails both tests; the PLLs still agree on the worked example.
    const SearchRun run = Search(156.25, 265.625);
    EXPECT_EQ(run.d.pA, 80u);
    EXPECT_EQ(run.d.pB, 80u);
}

// PLL B has its own 50 reference. rCode 2 gives R = 6 and a VCO of 6 × 156.25 = 937.5. P = 25
// gives Fpfd = 2, and the 50 reference is expected to come back unchanged.
TEST(DividerSearchOrder, EachPllUsesItsOwnReferenceAndOutput) {
    SI5346 calculator;
    const SearchRun run = Search(calculator, 156.25, 212.5, 50.0, 156.25);
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.d.rCodeA, 1u);
    EXPECT_EQ(run.d.pA, 79u);
    EXPECT_EQ(run.d.rCodeB, 2u);
    EXPECT_EQ(run.d.pB, 25u);  // smallest P with P >= 50 / 2
    EXPECT_EQ(run.refB.ToDouble(), 50.0);
}

// Passing one Decimal as both outputs means PLL B's write lands last in the shared object. The
// dividers are still expected to match a run with separate objects, so PLL A's search must have
// used the 100 it was given.
TEST(DividerSearchOrder, SameOutputForBothPllsEndsWithPllB) {
    // Output A handed in twice: it comes back as what PLL B reaches.
    SI5346 calculator;
    // Reference B = 7 makes M a repeating fraction, so PLL B lands just off 100.
    const SearchRun separate = Search(calculator, 156.25, 100.0, 7.0, 100.0);
    ASSERT_TRUE(separate.found);
    ASSERT_NE(separate.outA.ToDouble(), separate.outB.ToDouble());

    // References stay separate; only the output object is shared between the PLLs.
    Decimal refA(156.25), refB(7.0), out(100.0);
    SiDividerSet d;
    ASSERT_TRUE(calculator.LoopAndGetDividers(&refA, &out, &refB, &out, &d.pA, &d.pB, &d.rCodeA, &d.rCodeA2,
                                              &d.rCodeB, &d.rCodeB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA,
                                              &d.mNumB, &d.nNumB, &d.mDenB, &d.nDenB, &d.outputControlA,
                                              &d.outputControlB));
    EXPECT_EQ(out.ToDouble(), separate.outB.ToDouble());
    EXPECT_EQ(d.mNumA, separate.d.mNumA);
    EXPECT_EQ(d.mNumB, separate.d.mNumB);
}

TEST(DividerSearchOrder, ADerivedFractionRoutineIsUsed) {
    struct CountingCalculator : SI5346 {
        int calls = 0;
        double dec2frac(double x, double* denominator) override {
            ++calls;
            return SI5346::dec2frac(x, denominator);
        }
    } calculator;
    ASSERT_TRUE(Search(calculator, 156.25, 212.5, 156.25, 156.25).found);
    EXPECT_EQ(calculator.calls, 1);  // 474 is whole; 429.76 is not
}

// ---- inputs without a divider ----

struct Unreachable {
    const char* name;
    double ref;
    double out;
};

class UnreachableInput : public ::testing::TestWithParam<Unreachable> {};

// The bad pair goes on one PLL while the other gets a reachable 156.25, on one reused calculator.
// A refusal is expected to leave every divider at its starting value and every output unchanged.
TEST_P(UnreachableInput, FailsAndLeavesTheStartValues) {
    const Unreachable& c = GetParam();
    SI5346 calculator;
    for (const bool onPllA : {true, false}) {
        SCOPED_TRACE(onPllA ? "PLL A" : "PLL B");
        const SearchRun run = onPllA ? Search(calculator, c.ref, c.out, 156.25, 156.25)
                                     : Search(calculator, 156.25, 156.25, c.ref, c.out);
        EXPECT_FALSE(run.found);
        const SiDividerSet& d = run.d;
        EXPECT_EQ(d.pA, 1u);
        EXPECT_EQ(d.pB, 1u);
        // OR-ing the four codes is zero only when each of them is zero.
        EXPECT_EQ(d.rCodeA | d.rCodeA2 | d.rCodeB | d.rCodeB2, 0u);
        EXPECT_EQ(d.mNumA | d.nNumA | d.mNumB | d.nNumB, 0u);
        EXPECT_EQ(d.mDenA, 0x80000000u);
        EXPECT_EQ(d.mDenB, 0x80000000u);
        EXPECT_EQ(d.nDenA, 0xA0000000u);
        EXPECT_EQ(d.nDenB, 0xA0000000u);
        EXPECT_EQ(d.outputControlA, kUntouched);
        EXPECT_EQ(d.outputControlB, kUntouched);
        const double outBack = (onPllA ? run.outA : run.outB).ToDouble();
        // NaN never compares equal to itself, so a NaN request is checked with isnan instead.
        if (std::isnan(c.out)) {
            EXPECT_TRUE(std::isnan(outBack));
        } else {
            EXPECT_EQ(outBack, c.out);
        }
        // The PLL that was not given the bad pair is expected to keep its 156.25 output.
        EXPECT_EQ((onPllA ? run.outB : run.outA).ToDouble(), 156.25);
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// With the strict window 710 < R × out < 1420 and R even, 355 has no R (R = 2 gives 710, R = 4
// gives 1420). 800 has none because even R = 2 gives 1600. References of 1 or below leave no P >=
// 1 with ref / P > 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreachableInput,
    ::testing::Values(Unreachable{"referenceOne", 1.0, 156.25}, Unreachable{"referenceHalf", 0.5, 156.25},
                      Unreachable{"referenceTiny", 0.001, 156.25}, Unreachable{"referenceZero", 0.0, 156.25},
                      Unreachable{"referenceNegative", -156.25, 156.25},
                      Unreachable{"referenceNaN", kNaN, 156.25}, Unreachable{"referenceInfinite", kInf, 156.25},
                      Unreachable{"referenceHuge", 1e300, 156.25}, Unreachable{"outputZero", 156.25, 0.0},
                      Unreachable{"outputNegative", 156.25, -100.0}, Unreachable{"output355", 156.25, 355.0},
                      Unreachable{"output710", 156.25, 710.0}, Unreachable{"output800", 156.25, 800.0},
                      Unreachable{"outputNaN", 156.25, kNaN}, Unreachable{"outputInfinite", 156.25, kInf},
                      Unreachable{"outputTiny", 156.25, 1e-300},
                      // R = 2 and P = 2 give M = 1106.4, which fails the product test; P = 3 is
                      // too slow a phase detector and R = 4 overshoots.
                      Unreachable{"nothingAccepted", 2.5, 691.5}),
    [](const ::testing::TestParamInfo<Unreachable>& info) { return std::string(info.param.name); });

// ---- independent recomputation ----

using u128 = unsigned __int128;

// A finite positive double as an exact fraction with a power-of-two denominator.
struct Exact {
    u128 num;
    u128 den;
};

// frexp splits x into a mantissa in [0.5, 1) and an exponent; scaling by 2^53 makes the mantissa
// an integer. Twos are then cancelled while the denominator is above one. Example: 156.25 gives
// 625 × 2^43 with shift −45, which reduces to 625 / 4.
Exact ExactOf(double x) {
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent);
    u128 num = static_cast<u128>(std::ldexp(mantissa, 53));
    int shift = exponent - 53;
    u128 den = 1;
    while (shift < 0 && (num & 1) == 0) {
        num >>= 1;
        ++shift;
    }
    if (shift >= 0) {
        num <<= shift;
    } else {
        den <<= -shift;
    }
    return {num, den};
}

// Converts to long double only for the final tolerance comparisons; all the exact steps stay in
// 128-bit integers.
long double AsLong(u128 x) { return static_cast<long double>(x); }

// Rebuilds one PLL's output from its register values with exact integer arithmetic:
// out = ref / P * (M numerator / M denominator) / R, and checks it against the request.
void CheckPll(const char* pll, double ref, double requested, std::uint64_t p, std::uint64_t rCode,
              std::uint64_t mNum, std::uint64_t mDen, std::uint64_t nNum, std::uint64_t nDen, double achieved) {
    SCOPED_TRACE(std::string(pll) + " ref " + std::to_string(ref) + " out " + std::to_string(requested));
    // R code to divider: code 0 gives R = 2, code 355 gives R = 712.
    const std::uint64_t r = 2 * (rCode + 1);
    const Exact refX = ExactOf(ref);
    const Exact outX = ExactOf(requested);

    // Divider limits the chip needs.
    ASSERT_GE(p, 1u);
    ASSERT_GT(mDen, 0u);
    EXPECT_LE(mDen, 0xFFFFFFFFu);
    // Cross-multiplied so the check stays in integers: P >= num / den / 2 exactly when 2 × P × den
    // >= num.
    EXPECT_GE(2 * p * refX.den, refX.num);             // P >= ref / 2
    EXPECT_GT(refX.num, static_cast<u128>(p) * refX.den);  // Fpfd = ref / P > 1
    // The VCO window 710 < R × out < 1420, exclusive at both ends and cross-multiplied by out's
    // denominator.
    EXPECT_GT(static_cast<u128>(r) * outX.num, 710 * outX.den);
    EXPECT_LT(static_cast<u128>(r) * outX.num, 1420 * outX.den);

    // Output the dividers make, as the exact fraction achievedNum / achievedDen.
    const u128 achievedNum = refX.num * mNum;
    const u128 achievedDen = refX.den * p * mDen * r;
    // |achieved - requested| over the common denominator.
    const u128 left = achievedNum * outX.den;
    const u128 right = outX.num * achievedDen;
    const u128 diffNum = left > right ? left - right : right - left;
    const long double difference = AsLong(diffNum) / (AsLong(achievedDen) * AsLong(outX.den));
    // The feedback ratio keeps 9 decimals: the output is off by less than Fpfd * 1e-9 / R.
    const long double fpfd = AsLong(refX.num) / (AsLong(refX.den) * p);
    // The 1.000001 factor gives a little slack for long double rounding in the bound itself.
    EXPECT_LE(difference, fpfd * 1.000001e-9L / r);

    // The achieved output handed back is that fraction, to double precision.
    const long double exactAchieved = AsLong(achievedNum) / AsLong(achievedDen);
    // The Decimal handed back may differ from the exact fraction only by a few units of double
    // rounding, relative to its size.
    EXPECT_LE(std::fabs(achieved - exactAchieved), 4 * std::numeric_limits<double>::epsilon() * exactAchieved);

    // N = 14200 / (R x out) over the fixed denominator, truncated.
    const long double nExact = 14200.0L * AsLong(outX.den) / (AsLong(r) * AsLong(outX.num)) * nDen;
    EXPECT_LE(std::fabs(static_cast<long double>(nNum) - std::floor(nExact)), 1.0L);
}

// 25 fixed outputs plus a sweep from 0.37 in 6.71 steps, which adds 106 more, give 131 outputs.
// Against 5 references that is 655 requests, all expected to be found.
TEST(DividerSearchExact, EveryAcceptedSetMakesTheRequestedOutput) {
    std::vector<double> outputs = {1.0,      10.3125,  25.78125, 53.125,  100.0,   100.1,   106.25,
                                   156.25,   161.1328125, 175.0,   200.0,   212.5,   250.0,   265.625,
                                   300.0,    322.265625, 354.9,   355.1,   400.0,   500.0,   600.0,
                                   644.53125, 700.0,  709.0,    709.99};
    for (double out = 0.37; out < 710.0; out += 6.71) {
        outputs.push_back(out);
    }
    SI5346 calculator;
    int checked = 0;
    // Reference 7 is included because it makes M a repeating fraction, exercising the 9-decimal
    // bound.
    for (const double ref : {156.25, 50.0, 20.0, 100.0, 7.0}) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // PLL B takes the list backwards, so the two PLLs see different pairs.
            const double outA = outputs[i];
            // Reversing the list pairs each low output on A with a high one on B, so the PLLs are
            // not always asked the same thing.
            const double outB = outputs[outputs.size() - 1 - i];
            const SearchRun run = Search(calculator, ref, outA, ref, outB);
            ASSERT_TRUE(run.found) << "ref " << ref << " outputs " << outA << ", " << outB;
            const SiDividerSet& d = run.d;
            CheckPll("A", ref, outA, d.pA, d.rCodeA, d.mNumA, d.mDenA, d.nNumA, d.nDenA, run.outA.ToDouble());
            CheckPll("B", ref, outB, d.pB, d.rCodeB, d.mNumB, d.mDenB, d.nNumB, d.nDenB, run.outB.ToDouble());
            // Each PLL's two R code fields are expected to carry the same code.
            EXPECT_EQ(d.rCodeA2, d.rCodeA);
            EXPECT_EQ(d.rCodeB2, d.rCodeB);
            ++checked;
        }
    }
    EXPECT_GT(checked, 500);
}

// ---- numeric companions ----

struct TextCase {
    double x;
    const char* text;
};

class FixedPointText : public ::testing::TestWithParam<TextCase> {};

// Nine decimals are printed. The cases expect a lone trailing zero to stay ("0.123456780") while
// longer zero runs go, and whole values keep the point ("632.").
TEST_P(FixedPointText, NineDigitsWithTrailingZeroRunsRemoved) {
    EXPECT_EQ(ZTBERT::prd(GetParam().x, 9), GetParam().text);
    // The Decimal overload is expected to print exactly what the double overload prints.
    EXPECT_EQ(ZTBERT::prd(Decimal(GetParam().x), 9), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedPointText,
                         ::testing::Values(TextCase{429.76, "429.76"}, TextCase{632.0, "632."},
                                           TextCase{100.0, "100."}, TextCase{0.12345678, "0.123456780"},
                                           TextCase{1.0, "1."}, TextCase{488.8125, "488.8125"},
                                           TextCase{10.5, "10.5"}, TextCase{1000.05, "1000.05"},
                                           TextCase{0.0, "0."}, TextCase{0.1234567, "0.1234567"}));

// Installs a global locale with a comma decimal point and dot grouping; prd and dec2frac are
// expected to keep '.' and no grouping regardless. std::locale takes ownership of the new facet.
TEST(FixedPointText, IgnoresTheHostLocale) {
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
        char do_thousands_sep() const override { return '.'; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string text = ZTBERT::prd(1234.5, 9);
    SI5346 calculator;
    double den = 0;
    const double num = calculator.dec2frac(429.76, &den);
    // The previous global locale is restored before the expectations, so every later test runs
    // under it whatever these checks find.
    std::locale::global(previous);

    EXPECT_EQ(text, "1234.5");
    EXPECT_EQ(num, 42976.0);
    EXPECT_EQ(den, 100.0);
}

struct FractionCase {
    double x;
    double num;
    double den;
};

class DecimalFraction : public ::testing::TestWithParam<FractionCase> {};

// den is preset to −1 so the test shows dec2frac wrote it. The cases mirror the prd text:
// 0.12345678 prints as 0.123456780 and becomes 123456780 over 10^9.
TEST_P(DecimalFraction, NumeratorOverAPowerOfTen) {
    SI5346 calculator;
    double den = -1;
    EXPECT_EQ(calculator.dec2frac(GetParam().x, &den), GetParam().num);
    EXPECT_EQ(den, GetParam().den);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimalFraction,
                         ::testing::Values(FractionCase{429.76, 42976, 100}, FractionCase{488.8125, 4888125, 10000},
                                           FractionCase{0.12345678, 123456780, 1e9}, FractionCase{632, 632, 1},
                                           FractionCase{359.9872, 3599872, 1e4},
                                           FractionCase{716.9408, 7169408, 1e4}, FractionCase{5.5, 55, 10},
                                           FractionCase{0.0, 0, 1},
                                           // beyond a 32-bit whole part and below zero
                                           FractionCase{3000000000.25, 300000000025.0, 100},
                                           FractionCase{-1.5, -15, 10}));

struct RationalCase {
    const char* name;
    long double x;
    // Bit widths that bound the numerator and denominator dec2rat2 may return.
    std::uint16_t numeratorBits;
    std::uint16_t denominatorBits;
    long double tolerance;
    std::int64_t num;
    std::int64_t den;
};

class ContinuedFraction : public ::testing::TestWithParam<RationalCase> {};

TEST_P(ContinuedFraction, ApproximatesWithinTheBitLimits) {
    const RationalCase& c = GetParam();
    // dec2rat2 is callable on a const calculator.
    const SI5346 calculator;
    const auto result = calculator.dec2rat2(c.x, c.numeratorBits, c.denominatorBits, c.tolerance);
    EXPECT_EQ(result.first, c.num);
    EXPECT_EQ(result.second, c.den);
}

// Negative, NaN and infinite inputs are expected to give 0/1. Bit limits cut the continued
// fraction at the last convergent that fits, e.g. 355/113 for pi within 9 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContinuedFraction,
    ::testing::Values(
        RationalCase{"threeQuarters", 0.75L, 24, 32, SI5346::DEFTOLERANCE, 3, 4},
        RationalCase{"whole", 5.0L, 24, 32, SI5346::DEFTOLERANCE, 5, 1},
        RationalCase{"negative", -2.0L, 24, 32, SI5346::DEFTOLERANCE, 0, 1},
        RationalCase{"zero", 0.0L, 24, 32, SI5346::DEFTOLERANCE, 0, 1},
        RationalCase{"third", 1.0L / 3.0L, 24, 32, SI5346::DEFTOLERANCE, 1, 3},
        // A tolerance of 1 swallows every fraction: the whole part comes back.
        RationalCase{"coarseTolerance", 2.5L, 24, 32, 1.0L, 2, 1},
        RationalCase{"nearWholeWithinLimits", 7.0L + 1e-9L, 24, 32, SI5346::DEFTOLERANCE, 7, 1},
        // 355/113 is the last convergent of pi whose numerator fits 9 bits
        RationalCase{"piNineBits", 3.14159265358979323846L, 9, 32, SI5346::DEFTOLERANCE, 355, 113},
        // The numerator limit is 2^56 - 1 taken in double, which rounds to 2^56: 2^56 itself fits.
        RationalCase{"doubleNumeratorLimit", std::ldexp(1.0L, 56) / 3.0L, 56, 32, SI5346::DEFTOLERANCE,
                     72057594037927936LL, 3},
        // No fraction fits beyond the whole part: the whole part, not 1/1.
        RationalCase{"wholePartWhenNothingFits", 16777215.5L, 24, 32, SI5346::DEFTOLERANCE, 16777215, 1},
        RationalCase{"nan", std::numeric_limits<long double>::quiet_NaN(), 24, 32, SI5346::DEFTOLERANCE, 0, 1},
        RationalCase{"infinite", std::numeric_limits<long double>::infinity(), 24, 32, SI5346::DEFTOLERANCE, 0,
                     1}),
    [](const ::testing::TestParamInfo<RationalCase>& info) { return std::string(info.param.name); });

}  // namespace
