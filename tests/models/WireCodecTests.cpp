// The wire forms the models share: doubles, pattern words and signed settings as the instrument
// holds them.

#include "models/WireCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

// Flattens words into bytes in wire order, each word high byte first, so the word 0x3FF0 becomes
// 0x3F, 0xF0.
std::vector<uint8_t> WireBytes(const Words4& words) {
    std::vector<uint8_t> bytes;
    for (unsigned short w : words) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

// Each row is checked three ways: the value encoded to words, the raw bytes decoded back, and a
// round trip through words. Words go least significant first, so the top word of each value's bit
// pattern sits at the end of its row.
TEST(WireCodec, DoublesTravelLeastSignificantWordFirst) {
    struct Row {
        double value;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF0}},
        {26.5625, {0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x3A}},
        {53.125, {0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x4A}},
        {-2.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00}},
        {0.1, {0x99, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x3F, 0xB9}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WireBytes(DoubleToWords(row.value)), row.bytes) << row.value;
        EXPECT_EQ(DoubleFromBytes(row.bytes.data()), row.value) << row.value;
        EXPECT_EQ(WordsToDouble(DoubleToWords(row.value)), row.value) << row.value;
    }
}

// Pattern words run the other way, most significant word first, so 0x0123456789ABCDEF goes out as
// 01 23 45 67 89 AB CD EF. The not-set pattern must also survive the trip.
TEST(WireCodec, PatternWordsTravelMostSignificantWordFirst) {
    const uint64_t pattern = 0x0123456789ABCDEFull;
    const std::vector<uint8_t> bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(WireBytes(PatternToWords(pattern)), bytes);
    EXPECT_EQ(PatternFromBytes(bytes.data()), pattern);
    EXPECT_EQ(PatternFromBytes(WireBytes(PatternToWords(kNotSetPattern)).data()), kNotSetPattern);
}

// Only the low 16 bits are kept, and they are read back sign-extended. -1000 becomes 0xFC18 and
// returns as -1000, while 70000 (0x11170) becomes 0x1170 and returns as 4464, since its top bit is
// clear.
TEST(WireCodec, SignedSettingsKeepTheirLow16Bits) {
    struct Row {
        int32_t value;
        unsigned short word;
        int32_t readBack;
    };
    const Row rows[] = {{0, 0, 0},          {-1, 0xFFFF, -1},         {1000, 0x03E8, 1000},
                        {-1000, 0xFC18, -1000}, {-32768, 0x8000, -32768}, {70000, 0x1170, 0x1170}};
    for (const Row& row : rows) {
        EXPECT_EQ(SignedToWord(row.value), row.word) << row.value;
        EXPECT_EQ(WordToSigned(row.word), row.readBack) << row.value;
    }
    // 0xFFFF, the word that -1 encodes to, counts as not set, while 0x7FFF does not.
    EXPECT_TRUE(IsNotSet(0xFFFF));
    EXPECT_FALSE(IsNotSet(0x7FFF));
}

} // namespace
