// The divider registers, fixed loads and postamble that close a searched Si5346 program.
#include "clock/SI5346.h"
#include "clock/SI5346Registers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using ZTBERT::Decimal;
using ZTBERT::SI5346;
using ZTBERT::Si5436Mode;
using ZTBERT::SiDividerSet;
using ZTBERT::SiPLLsToReset;

using ZTBERT::si5346::DividerField;
using ZTBERT::si5346::FitsField;

using Program = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// Runs addRemainingRegisters on empty vectors and pairs each address with its value, so a test can
// compare a whole program in one expression. The loop stops at the shorter vector, so a size
// mismatch is reported by the EXPECT_EQ above and never reads past either vector.
Program Remaining(const SiDividerSet& d, int mode, int pllsToReset = 1) {
    const SI5346 calculator;
    std::vector<std::uint16_t> addresses;
    std::vector<std::uint16_t> values;
    calculator.addRemainingRegisters(addresses, values, d, static_cast<SiPLLsToReset>(pllsToReset),
                                     static_cast<Si5436Mode>(mode));
    EXPECT_EQ(addresses.size(), values.size());
    Program program;
    for (std::size_t i = 0; i < addresses.size() && i < values.size(); ++i) {
        program.emplace_back(addresses[i], values[i]);
    }
    return program;
}

// What the search finds for 156.25 MHz from 156.25 MHz on both PLLs.
SiDividerSet Search156() {
    // A failed search is reported through EXPECT_TRUE, but the set is still returned, so later
    // comparisons show which registers differ.
    SI5346 calculator;
    Decimal refA(156.25), outA(156.25), refB(156.25), outB(156.25);
    SiDividerSet d;
    EXPECT_TRUE(calculator.LoopAndGetDividers(&refA, &outA, &refB, &outB, &d.pA, &d.pB, &d.rCodeA, &d.rCodeA2,
                                              &d.rCodeB, &d.rCodeB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA,
                                              &d.mNumB, &d.nNumB, &d.mDenB, &d.nDenB, &d.outputControlA,
                                              &d.outputControlB));
    return d;
}

// Seventy-two writes in a fixed order: 12 P bytes, 9 R-code bytes, 10 per N divider, 11 per M
// divider, 6 fixed loads and 3 postamble writes. The other tests index into this table, so the
// group offsets 12, 21, 31 and 63 depend on this layout.
const Program kProgram156 = {
    // P of PLL A and B: 79
    {0x0208, 0x4F}, {0x0209, 0x00}, {0x020A, 0x00}, {0x020B, 0x00}, {0x020C, 0x00}, {0x020D, 0x00},
    {0x021C, 0x4F}, {0x021D, 0x00}, {0x021E, 0x00}, {0x021F, 0x00}, {0x0220, 0x00}, {0x0221, 0x00},
    // R codes: 2
    {0x0250, 0x02}, {0x0251, 0x00}, {0x0252, 0x00},
    {0x025C, 0x02}, {0x025D, 0x00}, {0x025E, 0x00},
    {0x025F, 0x02}, {0x0260, 0x00}, {0x0261, 0x00},
    // N of PLL A: 40,659,023,735 = 0x9_7777_7777 over 0xA000_0000
    {0x0302, 0x77}, {0x0303, 0x77}, {0x0304, 0x77}, {0x0305, 0x77}, {0x0306, 0x09}, {0x0307, 0x00},
    {0x0308, 0x00}, {0x0309, 0x00}, {0x030A, 0x00}, {0x030B, 0xA0},
    // N of PLL B
    {0x030D, 0x77}, {0x030E, 0x77}, {0x030F, 0x77}, {0x0310, 0x77}, {0x0311, 0x09}, {0x0312, 0x00},
    {0x0313, 0x00}, {0x0314, 0x00}, {0x0315, 0x00}, {0x0316, 0xA0},
    // M of PLL A: 474 x 2^31 = 0xED_0000_0000 over 2^31
    {0x0415, 0x00}, {0x0416, 0x00}, {0x0417, 0x00}, {0x0418, 0x00}, {0x0419, 0xED}, {0x041A, 0x00}, {0x041B, 0x00},
    {0x041C, 0x00}, {0x041D, 0x00}, {0x041E, 0x00}, {0x041F, 0x80},
    // M of PLL B
    {0x0515, 0x00}, {0x0516, 0x00}, {0x0517, 0x00}, {0x0518, 0x00}, {0x0519, 0xED}, {0x051A, 0x00}, {0x051B, 0x00},
    {0x051C, 0x00}, {0x051D, 0x00}, {0x051E, 0x00}, {0x051F, 0x80},
    // fixed loads
    {0x0338, 0x01}, {0x0414, 0x01}, {0x0514, 0x01}, {0x0230, 0x0F}, {0x0420, 0x01}, {0x0520, 0x01},
    // postamble
    {0x001C, 0x01}, {0x0B24, 0xDB}, {0x0B25, 0x02},
};

TEST(DividerRegisters, ExactBytesFor156MHz) {
    // Checks the size of the table itself first, so a mistyped table fails here rather than as a
    // confusing mismatch.
    ASSERT_EQ(kProgram156.size(), 72u);
    EXPECT_EQ(Remaining(Search156(), 0), kProgram156);
}

// Runs with the raw integers passed to Remaining, which casts each one to Si5436Mode.
class DividerRegistersByMode : public ::testing::TestWithParam<int> {};

// Modes 2 and 3 leave out the twelve input-divider writes; every other mode writes all 72.
TEST_P(DividerRegistersByMode, InputDividersOnlyOutsideModesTwoAndThree) {
    const int mode = GetParam();
    const Program program = Remaining(Search156(), mode);
    if (mode == 2 || mode == 3) {
        EXPECT_EQ(program, Program(kProgram156.begin() + 12, kProgram156.end()));
    } else {
        EXPECT_EQ(program, kProgram156);
    }
}

// Besides modes 0 to 4, it also tries 9, 10, 12, 13 and -1, and each of these must write the full
// program just like mode 0.
INSTANTIATE_TEST_SUITE_P(Modes, DividerRegistersByMode, ::testing::Values(0, 1, 2, 3, 4, 9, 10, 12, 13, -1));

// Every field is filled with all ones, so each byte that is written unmasked must read 0xFF. Only
// the N numerators have a partial top register, so only they show masking.
TEST(DividerRegisters, FieldsDropTheBitsAboveTheirWidth) {
    SiDividerSet d;
    // rCodeA2 is left at its default here; the expected 0xFF in all three R groups shows that
    // rCodeA, rCodeB and rCodeB2 are the values written.
    d.pA = d.pB = d.rCodeA = d.rCodeB = d.rCodeB2 = ~0ULL;
    d.mNumA = d.mNumB = d.mDenA = d.mDenB = d.nDenA = d.nDenB = ~0ULL;
    d.nNumA = 0xFFFFF123456789ABULL;  // bits 40-43 hold 1
    d.nNumB = ~0ULL;
    const Program program = Remaining(d, 0);
    ASSERT_EQ(program.size(), 72u);

    Program expected = kProgram156;
    for (auto& entry : expected) {
        entry.second = 0xFF;
    }
    // N numerators: five bytes, then the low nibble of the sixth.
    const Program nA = {{0x0302, 0xAB}, {0x0303, 0x89}, {0x0304, 0x67}, {0x0305, 0x45}, {0x0306, 0x23}, {0x0307, 0x01}};
    // Entries 21 to 26 are the six N numerator bytes of PLL A. 0xFFFFF123456789AB is written low
    // byte first, and its sixth byte, 0xF1, is cut to its low nibble, 0x01.
    for (std::size_t i = 0; i < nA.size(); ++i) {
        expected[21 + i] = nA[i];
    }
    // Index 36 is the sixth N numerator register of PLL B, where all ones become 0x0F once the
    // bits above 44 are dropped.
    expected[31 + 5].second = 0x0F;  // 0x0312
    // The fixed writes keep their own values.
    for (std::size_t i = 63; i < 72; ++i) {
        expected[i] = kProgram156[i];
    }
    EXPECT_EQ(program, expected);
}

// rCodeA2, both output controls and the PLLs-to-reset argument (7 against 1) are changed together;
// the program must not change.
TEST(DividerRegisters, IgnoredArgumentsLeaveNoTrace) {
    SiDividerSet d = Search156();
    const Program reference = Remaining(d, 0, 1);
    d.rCodeA2 = 0x123456;
    d.outputControlA = 0x06;
    d.outputControlB = 0xFF;
    EXPECT_EQ(Remaining(d, 0, 7), reference);
}

TEST(DividerRegisters, AppendsAfterWhatIsThere) {
    const SI5346 calculator;
    // The vectors already hold two entries. These must stay unchanged at the front, and the 72 new
    // writes go after them, giving 74 in all.
    std::vector<std::uint16_t> addresses = {0x0B24, 0x0B25};
    std::vector<std::uint16_t> values = {0xD8, 0x00};
    // Mode 10 writes the input dividers, so all 72 entries are appended.
    calculator.addRemainingRegisters(addresses, values, SiDividerSet{}, static_cast<SiPLLsToReset>(1),
                                     static_cast<Si5436Mode>(10));
    ASSERT_EQ(addresses.size(), 74u);
    ASSERT_EQ(values.size(), 74u);
    EXPECT_EQ(addresses[0], 0x0B24);
    EXPECT_EQ(values[0], 0xD8);
    EXPECT_EQ(addresses[1], 0x0B25);
    EXPECT_EQ(values[1], 0x00);
    // An all-zero divider set writes zero into every divider register.
    for (std::size_t i = 2; i < 2 + 63; ++i) {
        EXPECT_EQ(values[i], 0u) << "entry " << i;
    }
    // The appended postamble ends with 0x0B25 = 0x02, while the 0x00 written earlier to the same
    // address stays at index 1.
    EXPECT_EQ(addresses.back(), 0x0B25);
    EXPECT_EQ(values.back(), 0x02);
}


// ---- What a field can hold ---------------------------------------------------------------------

struct FieldCase {
    // The field kind selects the width rule that FitsField applies, and registers is the number of
    // byte registers the value must fit in.
    DividerField field;
    unsigned registers;
    // Largest value that fits: all ones in the usable bits. For an N numerator that is 44 bits,
    // five full bytes plus a nibble, so 0xFFFFFFFFFFF.
    std::uint64_t largest;
};

TEST(DividerFields, LargestValueFitsAndOneMoreDoesNot) {
    const FieldCase cases[] = {
        {DividerField::InputDivider, 6, 0xFFFFFFFFFFFFULL},
        {DividerField::OutputDividerCode, 3, 0xFFFFFFULL},
        {DividerField::NNumerator, 6, 0xFFFFFFFFFFFULL},  // 44 bits in six registers
        {DividerField::MNumerator, 7, 0xFFFFFFFFFFFFFFULL},
        {DividerField::MNumerator, 6, 0xFFFFFFFFFFFFULL},  // a plan holding the seventh register at 0
        {DividerField::Denominator, 4, 0xFFFFFFFFULL},
    };
    for (const FieldCase& c : cases) {
        // These two traces label any failure with the field kind and the register count, because
        // the cases share one loop.
        SCOPED_TRACE(static_cast<int>(c.field));
        SCOPED_TRACE(c.registers);
        EXPECT_TRUE(FitsField(c.field, c.largest, c.registers));
        EXPECT_TRUE(FitsField(c.field, 1, c.registers));
        // largest + 1 carries into the first bit beyond the field, for example 2^44 for an N
        // numerator, so it must be rejected.
        EXPECT_FALSE(FitsField(c.field, c.largest + 1, c.registers));
        EXPECT_FALSE(FitsField(c.field, ~0ULL, c.registers));
        // Only an output divider code of 0 is a divider (R = 2); any other 0 is a lost value.
        EXPECT_EQ(FitsField(c.field, 0, c.registers), c.field == DividerField::OutputDividerCode);
    }
}

// For each case, one member of a valid set is replaced, and the test checks that DividersFit
// rejects the set in mode 0.
TEST(DividerFields, EveryWrittenDividerOfASetIsChecked) {
    const SiDividerSet fits = Search156();
    EXPECT_TRUE(ZTBERT::DividersFit(fits, static_cast<Si5436Mode>(0)));

    struct Case {
        // A pointer to a data member, so one loop can overwrite any divider field of a copy of the
        // set.
        std::uint64_t SiDividerSet::*member;
        std::uint64_t value;
        // Only the pA and pB cases fit in mode 2. Those are input dividers, which modes 2 and 3 do
        // not write, so their values are not checked there.
        bool fitsInMode2;  // modes 2 and 3 do not write the input dividers
    };
    const Case cases[] = {
        {&SiDividerSet::pA, 1ULL << 48, true},        {&SiDividerSet::pB, 0, true},
        {&SiDividerSet::rCodeA, 1ULL << 24, false},   {&SiDividerSet::rCodeB, 1ULL << 24, false},
        {&SiDividerSet::rCodeB2, 1ULL << 24, false},  {&SiDividerSet::nNumA, 1ULL << 44, false},
        {&SiDividerSet::nNumB, 0, false},             {&SiDividerSet::mNumA, 1ULL << 56, false},
        {&SiDividerSet::mNumB, 0, false},             {&SiDividerSet::mDenA, 1ULL << 32, false},
        {&SiDividerSet::nDenA, 0, false},             {&SiDividerSet::mDenB, 0, false},
        {&SiDividerSet::nDenB, 1ULL << 32, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        SiDividerSet d = fits;
        d.*cases[i].member = cases[i].value;
        EXPECT_FALSE(ZTBERT::DividersFit(d, static_cast<Si5436Mode>(0)));
        // The same altered set is checked again in mode 2, where only the input-divider cases may
        // pass.
        EXPECT_EQ(ZTBERT::DividersFit(d, static_cast<Si5436Mode>(2)), cases[i].fitsInMode2);
    }
    // The second R code of PLL A is never written.
    SiDividerSet d = fits;
    // rCodeA2 is never written, so even all ones must pass.
    d.rCodeA2 = ~0ULL;
    EXPECT_TRUE(ZTBERT::DividersFit(d, static_cast<Si5436Mode>(0)));
}

}  // namespace
