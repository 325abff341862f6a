// The decimal value type: its loose orderings, conversions, steps, text and word forms, and the
// process-wide flag word.
#include "clock/Decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace {

using ZTBERT::CSDecimal;
using ZTBERT::Decimal;

// Text that does not parse as a number gives NaN, and every NaN case below is built this way.
Decimal NaN() { return Decimal(std::string("x")); }

// Runs first in its process (ctest runs every case alone): nothing has touched the word yet.
TEST(DecimalFlags, StartWithZeroDivideAndOverflowOnly) { EXPECT_EQ(ZTBERT::flagBits_.load(), 0x0Cu); }

// Each check masks the current word with the bits expected so far. Bits already set must stay set,
// and new ones may only add to them.
TEST(DecimalFlags, AccumulateAndNeverDropABit) {
    const std::uint32_t before = ZTBERT::flagBits_.load();
    // One third has no exact decimal form, so the division sets 0x20, the bit the later overflow
    // checks pair with overflow as inexact. 0x0C is still expected from the start.
    const Decimal third = Decimal(1) / Decimal(3);  // inexact
    (void)third;
    const std::uint32_t afterInexact = ZTBERT::flagBits_.load();
    EXPECT_EQ(afterInexact & before, before);
    EXPECT_EQ(afterInexact & 0x2Cu, 0x2Cu);

    (void)NaN().ToInt32(true);  // invalid
    // Converting NaN to an integer adds 0x01. The mask keeps every bit seen after the division.
    EXPECT_EQ(ZTBERT::flagBits_.load() & (afterInexact | 0x01u), afterInexact | 0x01u);

    (void)(Decimal(2) + Decimal(2));  // exact: adds nothing, removes nothing
    EXPECT_EQ(ZTBERT::flagBits_.load() & (afterInexact | 0x01u), afterInexact | 0x01u);
}

// Holds one expected result for each of the six comparison operators on the pair (a, b), in the
// order the test checks them.
struct OrderCase {
    const char* name;
    Decimal a;
    Decimal b;
    bool less, greater, equal, notEqual, lessEqual, greaterEqual;
};

class DecimalOrder : public ::testing::TestWithParam<OrderCase> {};

// The loose < and > hold on equality and NaN; the other four are the ordinary comparisons.
TEST_P(DecimalOrder, MatchesTheLooseAndStrictRules) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.a > c.b, c.greater);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, c.notEqual);
    EXPECT_EQ(c.a <= c.b, c.lessEqual);
    EXPECT_EQ(c.a >= c.b, c.greaterEqual);
}

// Both NaN cases expect < and > to be true and ==, <= and >= to be false. Only != agrees with the
// ordinary NaN rules.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalOrder,
    ::testing::Values(OrderCase{"equal", Decimal(1), Decimal(1), true, true, true, false, true, true},
                      OrderCase{"equalDifferentScale", Decimal(std::string("710.00")), Decimal(710), true, true,
                                true, false, true, true},
                      OrderCase{"oneBelowTwo", Decimal(1), Decimal(2), true, false, false, true, true, false},
                      OrderCase{"twoAboveOne", Decimal(2), Decimal(1), false, true, false, true, false, true},
                      OrderCase{"nanLeft", NaN(), Decimal(1), true, true, false, true, false, false},
                      OrderCase{"nanRight", Decimal(1), NaN(), true, true, false, true, false, false}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// The flag to the ToInt and ToUInt calls chooses floor when true and ceiling when false. These
// fields hold both expected results at each width.
struct RoundCase {
    double x;
    std::int32_t floor32, ceil32;
    std::int64_t floor64, ceil64;
};

class DecimalToInteger : public ::testing::TestWithParam<RoundCase> {};

TEST_P(DecimalToInteger, FloorOrCeilingByTheFlag) {
    const RoundCase& c = GetParam();
    const Decimal d(c.x);
    EXPECT_EQ(d.ToInt32(true), c.floor32);
    EXPECT_EQ(d.ToInt32(false), c.ceil32);
    EXPECT_EQ(d.ToInt64(true), c.floor64);
    EXPECT_EQ(d.ToInt64(false), c.ceil64);
    // The unsigned forms are checked only for non-negative inputs, so -0.25 and -2.5 skip them.
    if (c.x >= 0) {
        EXPECT_EQ(d.ToUInt32(true), static_cast<std::uint32_t>(c.floor32));
        EXPECT_EQ(d.ToUInt32(false), static_cast<std::uint32_t>(c.ceil32));
        EXPECT_EQ(d.ToUInt64(true), static_cast<std::uint64_t>(c.floor64));
        EXPECT_EQ(d.ToUInt64(false), static_cast<std::uint64_t>(c.ceil64));
    }
}

// The -0.25 case shows the direction: floor gives -1 and ceiling gives 0. The halves show that no
// rounding to nearest takes place.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalToInteger,
                         ::testing::Values(RoundCase{2.5, 2, 3, 2, 3}, RoundCase{-2.5, -3, -2, -3, -2},
                                           RoundCase{7.0, 7, 7, 7, 7}, RoundCase{-0.25, -1, 0, -1, 0}));

TEST(DecimalConversion, OutOfRangeAndNaNGiveTheInvalidResult) {
    EXPECT_EQ(NaN().ToInt32(true), std::numeric_limits<std::int32_t>::min());
    // 1e10 is beyond the int32 range. It gives the same minimum value as NaN.
    EXPECT_EQ(Decimal(1e10).ToInt32(true), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(NaN().ToInt64(false), std::numeric_limits<std::int64_t>::min());
}

TEST(DecimalConversion, FromEachSourceType) {
    EXPECT_TRUE(std::isnan(NaN().ToDouble()));
    EXPECT_EQ(Decimal(1.5f).ToFloat(), 1.5f);
    EXPECT_EQ(Decimal(156.25).ToDouble(), 156.25);
    // Positive results carry an explicit leading plus sign, even for unsigned sources.
    EXPECT_EQ(Decimal(4294967295U).ToString(), "+4294967295");
    EXPECT_EQ(Decimal(18446744073709551615ULL).ToString(), "+18446744073709551615");
    // The most negative int64 is written as an expression because its literal would not fit.
    EXPECT_EQ(Decimal(-9223372036854775807LL - 1).ToString(), "-9223372036854775808");
    EXPECT_EQ(Decimal(-42).ToString(), "-42");
    EXPECT_EQ(Decimal(std::string("123.45")).ToDouble(), 123.45);
    // A double converts exactly where 34 digits hold it.
    EXPECT_EQ(Decimal(0.1).ToString(), "+.1000000000000000055511151231257827");
}

TEST(DecimalConversion, DefaultIsZero) {
    const Decimal zero;
    EXPECT_EQ(zero.ToDouble(), 0.0);
    EXPECT_EQ(zero.ToString(), "+0");
    EXPECT_TRUE(zero == Decimal(0));
}

TEST(DecimalArithmetic, OperatorsAndCompoundForms) {
    const Decimal a(std::string("10.5"));
    const Decimal b(4);
    EXPECT_EQ((a + b).ToString(), "+14.5");
    EXPECT_EQ((a - b).ToString(), "+6.5");
    // 10.5 has one decimal place and 4 has none. The product keeps that place, so the result is
    // +42.0 rather than +42.
    EXPECT_EQ((a * b).ToString(), "+42.0");
    EXPECT_EQ((a / b).ToString(), "+2.625");
    // The remainder is the IEEE one: rounded quotient, so it can be negative.
    EXPECT_EQ((Decimal(7) % Decimal(3)).ToString(), "+1");
    // 8 / 3 = 2.67 rounds to 3, so the remainder is 8 - 9 = -1.
    EXPECT_EQ((Decimal(8) % Decimal(3)).ToString(), "-1");

    Decimal c(a);
    (c += b) *= Decimal(2);
    EXPECT_EQ(c.ToDouble(), 29.0);
    (c -= Decimal(1)) /= Decimal(4);
    EXPECT_EQ(c.ToDouble(), 7.0);
}

TEST(DecimalArithmetic, DivisionByZero) {
    EXPECT_EQ((Decimal(1) / Decimal(0)).ToString(), "+Inf");
    EXPECT_EQ((Decimal(-1) / Decimal(0)).ToString(), "-Inf");
    EXPECT_TRUE(std::isnan((Decimal(0) / Decimal(0)).ToDouble()));
    // At least one of 0x01 (invalid, from 0/0) and 0x04 (the zero-divide bit named by the first
    // test) must be set.
    EXPECT_NE(ZTBERT::flagBits_.load() & 0x05u, 0u);
}

TEST(DecimalArithmetic, IncrementAndDecrement) {
    Decimal d(1.5);
    // The prefix form returns the updated value, and the postfix form below returns the value
    // before the step. The step is 1.
    EXPECT_EQ((++d).ToDouble(), 2.5);
    EXPECT_EQ(d.ToDouble(), 2.5);
    const Decimal old = d++;
    EXPECT_EQ(old.ToDouble(), 2.5);
    EXPECT_EQ(d.ToDouble(), 3.5);
    EXPECT_EQ((--d).ToDouble(), 2.5);
    const Decimal before = d--;
    EXPECT_EQ(before.ToDouble(), 2.5);
    EXPECT_EQ(d.ToDouble(), 1.5);
}

// Builds a value from a coefficient that fits the low 32-bit word, with the middle and high words
// zero, at the given power-of-ten exponent.
Decimal Packed(std::uint32_t lo, int exponent, int sign = 1) {
    Decimal d;
    d.Pack(lo, 0, 0, exponent, sign);
    return d;
}

struct TextCase {
    const char* name;
    Decimal value;
    const char* text;
};

class DecimalText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecimalText, WritesSignDigitsAndPoint) {
    EXPECT_EQ(GetParam().value.ToString(), GetParam().text);
    std::ostringstream stream;
    using ZTDSO::operator<<;
    stream << GetParam().value;
    EXPECT_EQ(stream.str(), GetParam().text);
}

// A negative exponent sets the number of places after the point. Leading zeros are padded in, as
// 123 at -5 gives .00123. A positive exponent appends zeros, as 12 at 3 gives 12000, but a zero
// coefficient prints plain +0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalText,
    ::testing::Values(TextCase{"fromText", Decimal(std::string("123.45")), "+123.45"},
                      TextCase{"fromInt", Decimal(42), "+42"},
                      TextCase{"allFraction", Packed(12345, -5), "+.12345"},
                      TextCase{"negative", Packed(12345, -2, -1), "-123.45"},
                      TextCase{"morePlacesThanDigits", Packed(123, -5), "+.00123"},
                      TextCase{"zeroWithPlaces", Packed(0, -2), "+.00"},
                      TextCase{"positiveExponent", Packed(12, 3), "+12000"},
                      TextCase{"zeroWithPositiveExponent", Packed(0, 4), "+0"},
                      TextCase{"minusInfinity", Decimal(-1) / Decimal(0), "-Inf"},
                      TextCase{"nan", NaN(), "+NaN"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(DecimalWords, CSDecimalRoundTrip) {
    CSDecimal bits;
    bits.setcoeff(12345, 0, 0);
    bits.setscale(2);
    bits.setsign(-1);
    // The sign takes the top bit and the scale sits from bit 16 up, so sign -1 with scale 2 gives
    // 0x80020000.
    EXPECT_EQ(bits.flags(), 0x80020000u);
    EXPECT_EQ(bits.sign(), -1);
    EXPECT_EQ(bits.scale(), 2u);

    // The coefficient 12345 at scale 2 with a negative sign reads as -123.45. ToBits must give
    // back the same flags and words.
    const Decimal d(bits);
    EXPECT_EQ(d.ToDouble(), -123.45);
    const CSDecimal back = d.ToBits();
    EXPECT_EQ(back.flags(), bits.flags());
    EXPECT_EQ(back.hi(), 0u);
    EXPECT_EQ(back.mid(), 0u);
    EXPECT_EQ(back.lo(), 12345u);

    bits.setsign(1);
    EXPECT_EQ(bits.flags(), 0x00020000u);
    EXPECT_EQ(bits.sign(), 1);
}

// The setter stores the low byte of its argument, 0xFF, but scale() masks to five bits, so it
// reads 0x1F.
TEST(DecimalWords, ScaleStoresAByteAndReadsFiveBits) {
    CSDecimal bits;
    bits.setscale(0x1FF);
    EXPECT_EQ(bits.flags(), 0x00FF0000u);
    EXPECT_EQ(bits.scale(), 0x1Fu);
}

// The coefficient spans three 32-bit words, and each one must come back unchanged.
TEST(DecimalWords, PackAndUnPackCarryNinetySixBits) {
    Decimal d;
    d.Pack(0x89ABCDEFu, 0x01234567u, 0xFEDCBA98u, -7, -1);
    std::uint32_t lo = 0, mid = 0, hi = 0;
    int exponent = 0, sign = 0;
    d.UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(lo, 0x89ABCDEFu);
    EXPECT_EQ(mid, 0x01234567u);
    EXPECT_EQ(hi, 0xFEDCBA98u);
    EXPECT_EQ(exponent, -7);
    EXPECT_EQ(sign, -1);

    const CSDecimal bits = d.ToBits();
    // Exponent -7 becomes scale 7 beside the sign bit.
    EXPECT_EQ(bits.flags(), 0x80070000u);
    EXPECT_EQ(bits.hi(), 0xFEDCBA98u);
    EXPECT_EQ(Decimal(bits) == d, true);

    // A positive exponent has no scale.
    EXPECT_EQ(Packed(5, 3).ToBits().flags(), 0u);
}

// The outputs start nonzero so the test can show UnPack overwrites them. Infinity and NaN both
// unpack to zero words at the lowest exponent, -6176. The sign of -Inf is kept, while NaN reports
// +1.
TEST(DecimalWords, UnPackSpecialValues) {
    std::uint32_t lo = 1, mid = 1, hi = 1;
    int exponent = 0, sign = 0;
    (Decimal(-1) / Decimal(0)).UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(exponent, -6176);
    EXPECT_EQ(sign, -1);
    EXPECT_EQ(lo | mid | hi, 0u);

    NaN().UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(exponent, -6176);
    EXPECT_EQ(sign, 1);
}

TEST(DecimalWords, PackOutsideTheExponentRange) {
    std::uint32_t lo = 0, mid = 0, hi = 0;
    int exponent = 0, sign = 0;

    // One step above the range: the coefficient takes the extra ten.
    Packed(1, 6112).UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(lo, 10u);
    EXPECT_EQ(exponent, 6111);

    // Far above: overflow to infinity, with overflow and inexact raised.
    EXPECT_EQ(Packed(1, 7000).ToString(), "+Inf");
    EXPECT_EQ(ZTBERT::flagBits_.load() & 0x28u, 0x28u);

    // Zero far above stays zero, at the largest exponent.
    Packed(0, 7000).UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(exponent, 6111);

    // Below the range: rounded by the mode (ties to even), underflow raised.
    Packed(15, -6177).UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(lo, 2u);
    EXPECT_EQ(exponent, -6176);
    EXPECT_EQ(ZTBERT::flagBits_.load() & 0x30u, 0x30u);
    Packed(5, -6177).UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(lo, 0u);
}

}  // namespace
