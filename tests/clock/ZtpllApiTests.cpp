// The exported calculator functions: what ztpll_Calculate hands back, and the calls it refuses.
#include "BertAcquisitionManagerLib.h"
#include "clock/SI5346.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using ZTBERT::Decimal;
using ZTBERT::SI5346;

// Sentinel that marks an untouched buffer entry.
constexpr uint16_t kUntouched = 0xBEEF;
constexpr std::size_t kSlack = 16;  // entries past the documented size that must stay untouched

// Both buffers are preset to the sentinel and are kSlack entries longer than the documented
// maximum, so a write past that size shows up in Touched. count starts at −7 so a test can see
// whether it was written.
struct Buffers {
    std::vector<uint16_t> addresses = std::vector<uint16_t>(ZTPLL_MAX_PROGRAM_ENTRIES + kSlack, kUntouched);
    std::vector<uint16_t> values = std::vector<uint16_t>(ZTPLL_MAX_PROGRAM_ENTRIES + kSlack, kUntouched);
    int32_t count = -7;

    // Counts entries in either array that no longer hold the sentinel, across the slack too.
    std::size_t Touched() const {
        std::size_t touched = 0;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            touched += addresses[i] != kUntouched || values[i] != kUntouched ? 1 : 0;
        }
        return touched;
    }
};

// Each test gets its own instance from the exported factory, released through the exported destroy
// call in TearDown.
class Ztpll : public ::testing::Test {
protected:
    void TearDown() override { ztpll_DestroyInstance(calculator_); }
    SI5346* calculator_ = ztpll_CreateInstance();
};

// Depending on the board, ztpll_Calculate rewrites reference A, and for 8139 reference B too: 8115
// sets 156.25, 8117 sets 50, 8139 sets 20. Each board also yields its own program length.
TEST_F(Ztpll, HandsBackTheProgramAndTheFrequenciesTheCalculationLeaves) {
    ASSERT_NE(calculator_, nullptr);
    struct Case {
        int32_t board;
        int32_t variant;
        double in[4];
        double out[4];
        int32_t count;
    };
    const Case cases[] = {
        {8130, -1, {100, 212.5, 90, 80}, {100, 212.5, 90, 80}, 478},
        {8115, -1, {100, 212.5, 90, 80}, {156.25, 212.5, 90, 80}, 480},
        {8113, 268, {100, 212.5, 90, 80}, {100, 212.5, 90, 80}, 482},
        {8117, -1, {100, 212.5, 156.25, 265.625}, {50, 212.5, 156.25, 265.625}, 378},
        {8139, -1, {100, 212.5, 156.25, 265.625}, {20, 212.5, 20, 265.625}, 369},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        Buffers b;
        double f[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ztpll_Calculate(calculator_, &f[0], &f[1], &f[2], &f[3], b.addresses.data(), b.values.data(), &b.count,
                        c.board, c.variant);
        ASSERT_EQ(b.count, c.count);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(f[k], c.out[k]) << "frequency " << k;
        }
        // Nothing beyond the reported count is written, not even into the slack.
        EXPECT_EQ(b.Touched(), static_cast<std::size_t>(c.count));

        // The same program as the class gives for mode 0, flag clear.
        SI5346 direct;
        std::vector<uint16_t> addresses;
        std::vector<uint16_t> values;
        double g[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ASSERT_TRUE(direct.CalculateOutput(&g[0], &g[1], &g[2], &g[3], addresses, values,
                                           static_cast<ZTBERT::Si5436Mode>(0), false, c.board, c.variant,
                                           static_cast<ZTBERT::SiPLLsToReset>(1)));
        // Only the first count entries form the program; the rest of each buffer is ignored in
        // this comparison.
        EXPECT_EQ(std::vector<uint16_t>(b.addresses.begin(), b.addresses.begin() + b.count), addresses);
        EXPECT_EQ(std::vector<uint16_t>(b.values.begin(), b.values.begin() + b.count), values);
    }
}

// The search's achieved frequency replaces the one asked for.
TEST_F(Ztpll, OutputsComeBackAsAchieved) {
    Buffers b;
    double refA = 156.25, outA = 100.0000001, refB = 156.25, outB = 123.4567891;
    ztpll_Calculate(calculator_, &refA, &outA, &refB, &outB, b.addresses.data(), b.values.data(), &b.count, 8117,
                    -1);
    ASSERT_GT(b.count, 0);
    // Board 8117 sets reference A to 50 (see the first table), so the independent search starts
    // from 50, not the 156.25 passed above.
    Decimal rA(50), oA(100.0000001), rB(156.25), oB(123.4567891);
    ZTBERT::SiDividerSet d;
    SI5346 search;
    ASSERT_TRUE(search.LoopAndGetDividers(&rA, &oA, &rB, &oB, &d.pA, &d.pB, &d.rCodeA, &d.rCodeA2, &d.rCodeB,
                                          &d.rCodeB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA, &d.mNumB, &d.nNumB,
                                          &d.mDenB, &d.nDenB, &d.outputControlA, &d.outputControlB));
    // Neither request is met exactly, so these compare the outputs ztpll_Calculate returns with
    // what the search itself achieves.
    EXPECT_EQ(outA, oA.ToDouble());
    EXPECT_EQ(outB, oB.ToDouble());
    EXPECT_EQ(refA, 50.0);
}

TEST_F(Ztpll, UnreachableFrequencyGivesNoProgram) {
    Buffers b;
    // 1500 is unreachable since even R = 2 puts R × out at 3000, far above 1420.
    double refA = 156.25, outA = 1500.0, refB = 156.25, outB = 156.25;
    ztpll_Calculate(calculator_, &refA, &outA, &refB, &outB, b.addresses.data(), b.values.data(), &b.count, 8130,
                    -1);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.Touched(), 0u);
}

// Bytes of the field at `reg` as the program leaves them, least significant first.
uint64_t FieldOf(const Buffers& b, uint16_t reg, int bytes) {
    uint64_t field = 0;
    for (int k = 0; k < bytes; ++k) {
        for (int32_t i = b.count - 1; i >= 0; --i) {
            if (b.addresses[static_cast<std::size_t>(i)] == reg + k) {
                field |= static_cast<uint64_t>(b.values[static_cast<std::size_t>(i)] & 0xFF) << (8 * k);
                break;
            }
        }
    }
    return field;
}

constexpr double kTwoTo48 = 281474976710656.0;
constexpr double kTwoTo25 = 33554432.0;

// A divider its register field cannot hold gives no program; the largest one it can hold still
// does, and arrives whole.
TEST_F(Ztpll, DividersMustFitTheirRegisterFields) {
    struct Case {
        const char* name;
        int32_t board;
        double in[4];
        int32_t count;      // 0: refused
        uint16_t reg;       // field read back when accepted
        int bytes;
        uint64_t expected;
    };
    // The P rows follow from P >= ref / 2: a reference B of 2 × (2^48 − 1) asks for P = 2^48 − 1,
    // which fills six bytes. 2 × 2^48 needs 2^48, one bit too many. Code 0xFFFFFF gives R = 2^25,
    // and 710 / (2^25 − 1) puts R × out just above 710.
    const Case cases[] = {
        {"searched R code 17,749,999 beyond 24 bits", 8123, {156.25, 2e-5, 156.25, 156.25}, 0, 0, 0, 0},
        {"searched R code 0xFFFFFF", 8123, {156.25, 710.0 / (kTwoTo25 - 1), 156.25, 156.25}, 385, 0x0250, 3,
         0xFFFFFF},
        {"searched P of 5e14 beyond 48 bits", 8117, {156.25, 156.25, 1e15, 156.25}, 0, 0, 0, 0},
        {"searched P of 5e14 on both PLLs", 8123, {156.25, 156.25, 1e15, 156.25}, 0, 0, 0, 0},
        {"searched P of 2^48", 8117, {156.25, 156.25, 2 * kTwoTo48, 156.25}, 0, 0, 0, 0},
        {"searched P of 2^48 - 1", 8117, {156.25, 156.25, 2 * (kTwoTo48 - 1), 156.25}, 378, 0x021C, 6,
         0xFFFFFFFFFFFF},
        {"image M numerator capped", 8130, {1e-300, 156.25, 156.25, 156.25}, 0, 0, 0, 0},
        {"image M numerator rounded to 0", 8130, {1e308, 156.25, 156.25, 156.25}, 0, 0, 0, 0},
        {"image M numerator beyond the six registers of its plan", 8130, {1e-10, 156.25, 156.25, 156.25}, 0, 0, 0,
         0},
        {"image R code 2^24", 8130, {156.25, 800.0 / (kTwoTo25 + 2), 156.25, 156.25}, 0, 0, 0, 0},
        {"image R code 0xFFFFFF", 8130, {156.25, 800.0 / kTwoTo25, 156.25, 156.25}, 478, 0x0250, 3, 0xFFFFFF},
        {"two-PLL image P of 2^48", 8116, {156.25, 156.25, 2 * kTwoTo48, 156.25}, 0, 0, 0, 0},
        {"two-PLL image P of 2^48 - 1", 8116, {156.25, 156.25, 2 * (kTwoTo48 - 1), 156.25}, 482, 0x0208, 6,
         0xFFFFFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffers b;
        double f[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ztpll_Calculate(calculator_, &f[0], &f[1], &f[2], &f[3], b.addresses.data(), b.values.data(), &b.count,
                        c.board, -1);
        EXPECT_EQ(b.count, c.count);
        EXPECT_EQ(b.Touched(), static_cast<std::size_t>(c.count));
        if (c.count > 0) {
            EXPECT_EQ(FieldOf(b, c.reg, c.bytes), c.expected);
        }
    }
}

// A null handle, or any one null frequency or buffer pointer, is expected to yield count 0 and no
// writes. f is shared across the cases, so f[0] staying 156.25 shows no case rewrote reference A,
// which board 8117 would set to 50.
TEST_F(Ztpll, NullHandleOrPointersDoNothing) {
    double f[4] = {156.25, 156.25, 156.25, 156.25};
    struct Case {
        const char* name;
        SI5346* calculator;
        // Index of the pointer to pass as null: 0–3 are the frequencies, 4 the addresses, 5 the
        // values, −1 none.
        int missing;  // which pointer is null: 0-3 frequencies, 4 addresses, 5 values, -1 none
    };
    const Case cases[] = {{"handle", nullptr, -1}, {"reference A", calculator_, 0}, {"output A", calculator_, 1},
                          {"reference B", calculator_, 2}, {"output B", calculator_, 3},
                          {"addresses", calculator_, 4}, {"values", calculator_, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffers b;
        double* p[4] = {&f[0], &f[1], &f[2], &f[3]};
        if (c.missing >= 0 && c.missing < 4) {
            p[c.missing] = nullptr;
        }
        ztpll_Calculate(c.calculator, p[0], p[1], p[2], p[3], c.missing == 4 ? nullptr : b.addresses.data(),
                        c.missing == 5 ? nullptr : b.values.data(), &b.count, 8117, -1);
        EXPECT_EQ(b.count, 0);
        EXPECT_EQ(b.Touched(), 0u);
        EXPECT_EQ(f[0], 156.25);  // reference A would have been fixed at 50
    }
    Buffers b;
    // With no count pointer, the buffers are expected to stay untouched.
    ztpll_Calculate(calculator_, &f[0], &f[1], &f[2], &f[3], b.addresses.data(), b.values.data(), nullptr, 8117, -1);
    EXPECT_EQ(b.Touched(), 0u);
    // Destroying a null handle is expected to return without effect.
    ztpll_DestroyInstance(nullptr);
}

// A calculator the host derives: its CalculateOutput is the one called, and neither an overlong
// program nor an exception gets past the boundary.
class RogueCalculator : public SI5346 {
public:
    // entries sets the length of the program CalculateOutput hands back; throws makes it throw
    // instead.
    explicit RogueCalculator(std::size_t entries, bool throws) : entries_(entries), throws_(throws) {}
    // Overrides the virtual CalculateOutput, ignoring every input, so the test controls the
    // program length or makes it throw.
    bool CalculateOutput(double*, double*, double*, double*, std::vector<std::uint16_t>& addresses,
                         std::vector<std::uint16_t>& values, ZTBERT::Si5436Mode, bool, std::int32_t, std::int32_t,
                         ZTBERT::SiPLLsToReset) override {
        ++calls;
        if (throws_) {
            throw std::runtime_error("rogue");
        }
        // Fills both vectors with entries copies of one fixed address and value.
        addresses.assign(entries_, 0x0B24);
        values.assign(entries_, 0xD8);
        return true;
    }
    int calls = 0;

private:
    std::size_t entries_;
    bool throws_;
};

// ztpll_Calculate is expected to call the derived CalculateOutput once per case. A program of
// exactly the documented size passes through; one entry more gives count 0 and no writes, as does
// an exception.
TEST(ZtpllBoundary, ProgramsBeyondTheDocumentedSizeAndExceptionsStayInside) {
    struct Case {
        std::size_t entries;
        bool throws;
        int32_t count;
    };
    const Case cases[] = {{ZTPLL_MAX_PROGRAM_ENTRIES, false, ZTPLL_MAX_PROGRAM_ENTRIES},
                          {ZTPLL_MAX_PROGRAM_ENTRIES + 1, false, 0},
                          {10, true, 0}};
    for (const Case& c : cases) {
        RogueCalculator rogue(c.entries, c.throws);
        Buffers b;
        double f[4] = {156.25, 156.25, 156.25, 156.25};
        ztpll_Calculate(&rogue, &f[0], &f[1], &f[2], &f[3], b.addresses.data(), b.values.data(), &b.count, 8117, -1);
        EXPECT_EQ(rogue.calls, 1);
        EXPECT_EQ(b.count, c.count) << c.entries;
        EXPECT_EQ(b.Touched(), static_cast<std::size_t>(c.count)) << c.entries;
    }
}

// The documented size is the longest program of any board in any mode.
TEST(ZtpllBoundary, LongestProgramFitsTheDocumentedSize) {
    SI5346 calculator;
    std::size_t longest = 0;
    for (const int32_t board : {8117, 8130, 8132, 8116, 8115, 8123}) {
        for (int mode = -1; mode <= 13; ++mode) {
            std::vector<uint16_t> addresses;
            std::vector<uint16_t> values;
            double f[4] = {156.25, 156.25, 156.25, 156.25};
            calculator.CalculateOutput(&f[0], &f[1], &f[2], &f[3], addresses, values,
                                       static_cast<ZTBERT::Si5436Mode>(mode), false, board, 268,
                                       static_cast<ZTBERT::SiPLLsToReset>(1));
            longest = std::max(longest, addresses.size());
        }
    }
    EXPECT_EQ(longest, static_cast<std::size_t>(ZTPLL_MAX_PROGRAM_ENTRIES));
}

} // namespace
