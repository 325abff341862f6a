// Block-stream and register frames: the library's encoders against fixed byte vectors, and the
// simulated instrument's independent decoder against the same vectors.
#include "link/Ethernet.h"
#include "link/LinuxTools.h"
#include "sim/SimProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using korvex::BlockInfo;

// A negative length is a refusal and becomes an empty vector, so it never equals a non-empty
// expected frame.
Bytes Encoded(const unsigned char* frame, int length) {
    return length < 0 ? Bytes{} : Bytes(frame, frame + length);
}

struct WriteCase {
    const char* name;
    unsigned char mode;
    std::vector<BlockInfo> blocks;
    Bytes data;
    unsigned char sequence;
    Bytes frame;
};

class WriteFrame : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFrame, EncodesAndDecodesByteExact) {
    const WriteCase& c = GetParam();
    unsigned char frame[korvex::kFrameSize];
    const int length = korvex::frames::BuildWriteFrame(c.mode, static_cast<int>(c.blocks.size()), c.blocks.data(),
                                                       c.data.data(), c.sequence, frame);
    EXPECT_EQ(Encoded(frame, length), c.frame);

    ztsim::Request request;
    // The decoder works from the expected bytes, not from the encoder's output, so both sides are
    // held to the same vector.
    const auto result = ztsim::DecodeStreamFrame(c.frame.data(), c.frame.size(), request);
    ASSERT_EQ(result.status, ztsim::DecodeStatus::Complete) << result.problem;
    // Consuming every byte means none is left over after the frame.
    EXPECT_EQ(result.consumed, c.frame.size());
    EXPECT_EQ(request.kind, ztsim::RequestKind::StreamWrite);
    EXPECT_EQ(request.sequence, c.sequence);
    ASSERT_EQ(request.blocks.size(), c.blocks.size());
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        EXPECT_EQ(request.blocks[i].address, static_cast<uint32_t>(c.blocks[i].address));
        EXPECT_EQ(request.blocks[i].length, c.blocks[i].length);
    }
}

// Mode 0x10 puts three header bytes before a block's data, so a 2-byte block carries 5 bytes. Mode
// 0x1D carries two bytes more, so a 1-byte block carries 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFrame,
    ::testing::Values(
        WriteCase{"OneBlockMode00", 0x00, {{0x1424, 2}}, {0x9A, 0xBC}, 0,
                  {0xF1, 0x0B, 0x00, 0x00, 0x02, 0x00, 0x14, 0x24, 0x9A, 0xBC, 0x00, 0x00, 0x00}},
        WriteCase{"OneBlockMode10WithHeader", 0x10, {{0x1424, 2}}, {0xAA, 0xBB, 0xCC, 0x9A, 0xBC}, 0,
                  {0xF1, 0x1B, 0x00, 0x00, 0x02, 0x00, 0x14, 0x24, 0xAA, 0xBB, 0xCC, 0x9A, 0xBC, 0x00, 0x00, 0x00}},
        WriteCase{"NoBlocks", 0x00, {}, {}, 9, {0xF1, 0x0C, 0x00, 0x00, 0x00, 0x09}},
        WriteCase{"TwoBlocks", 0x00, {{0x13000, 2}, {0x13004, 1}}, {0x00, 0x0F, 0x01}, 0x42,
                  {0xF1, 0x0C, 0x00, 0x00, 0x02, 0x01, 0x30, 0x00, 0x00, 0x0F, 0x00, 0x01, 0x01, 0x30, 0x04, 0x01,
                   0x00, 0x00, 0x42}},
        WriteCase{"EmptyBlock", 0x00, {{0x0010, 0}}, {}, 1,
                  {0xF1, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01}},
        WriteCase{"WideModeCarriesTwoMore", 0x1D, {{0x0100, 1}}, {0x11, 0x22, 0x33}, 3,
                  {0xF1, 0x1D, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x00, 0x00, 0x03}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFrame, TwoBlocksWithCallerSequence) {
    const BlockInfo blocks[] = {{0x13A00, 1024}, {0x8, 1}};
    const Bytes expected = {0xF1, 0x0C, 0x01, 0x04, 0x00, 0x01, 0x3A, 0x00, 0x00,
                            0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x07, 0x01};
    unsigned char frame[korvex::kFrameSize];
    // The caller-sequence flag is set. The 1024-byte and 1-byte blocks ask for 1025 data bytes in
    // all.
    EXPECT_EQ(Encoded(frame, korvex::frames::BuildReadFrame(0x00, 2, blocks, 7, true, frame)), expected);

    ztsim::Request request;
    ASSERT_EQ(ztsim::DecodeStreamFrame(expected.data(), expected.size(), request).status,
              ztsim::DecodeStatus::Complete);
    EXPECT_EQ(request.kind, ztsim::RequestKind::StreamRead);
    EXPECT_TRUE(request.callerSequence);
    EXPECT_EQ(request.sequence, 7);
    ASSERT_EQ(request.blocks.size(), 2u);
    EXPECT_EQ(request.blocks[0].address, 0x13A00u);
    EXPECT_EQ(request.blocks[0].length, 1024);
    EXPECT_EQ(request.DataBytes(), 1025u);
}

TEST(ReadFrame, NoBlocksIsSevenBytes) {
    unsigned char frame[korvex::kFrameSize];
    EXPECT_EQ(Encoded(frame, korvex::frames::BuildReadFrame(0x10, 0, nullptr, 3, false, frame)),
              (Bytes{0xF1, 0x1C, 0x01, 0x00, 0x00, 0x03, 0x00}));
}

TEST(RequestRefusal, NegativeOrOversizeRequestsAreRefused) {
    unsigned char frame[korvex::kFrameSize];
    unsigned char data[2048] = {};
    const BlockInfo negativeLength[] = {{0x10, -1}};
    const BlockInfo tooLong[] = {{0x10, 1019}};   // 6 + 5 + 1019 = 1030 bytes
    const BlockInfo justFits[] = {{0x10, 1013}};  // 6 + 5 + 1013 = 1024 bytes
    const BlockInfo wordTooWide[] = {{0x10, 0x10000}};
    // A negative block count is refused, and so is a negative block length.
    EXPECT_EQ(korvex::frames::BuildWriteFrame(0, -1, negativeLength, data, 0, frame), -1);
    EXPECT_EQ(korvex::frames::BuildWriteFrame(0, 1, negativeLength, data, 0, frame), -1);
    EXPECT_EQ(korvex::frames::BuildWriteFrame(0, 1, tooLong, data, 0, frame), -1);
    EXPECT_EQ(korvex::frames::BuildWriteFrame(0, 1, justFits, data, 0, frame), 1024);
    EXPECT_EQ(korvex::frames::BuildWriteFrame(0, 1, wordTooWide, data, 0, frame), -1);
    // A length that fits is still refused when there is no data pointer.
    EXPECT_EQ(korvex::frames::BuildWriteFrame(0, 1, justFits, nullptr, 0, frame), -1);
    // Mode 0x10 carries three header bytes per block on top of the length.
    const BlockInfo fitsOnlyWithoutHeader[] = {{0x10, 1012}};
    // In mode 0x10 this is 6 + 5 + 3 + 1012 = 1026 bytes, while in mode 0 the same block would
    // fit.
    EXPECT_EQ(korvex::frames::BuildWriteFrame(0x10, 1, fitsOnlyWithoutHeader, data, 0, frame), -1);

    std::vector<BlockInfo> manyReads(204, BlockInfo{0x10, 1}); // 7 + 5 * 204 = 1027 bytes
    EXPECT_EQ(korvex::frames::BuildReadFrame(0, static_cast<int>(manyReads.size()), manyReads.data(), 0, false, frame), -1);
    // 203 reads make 7 + 5 × 203 = 1022 bytes, under the limit.
    EXPECT_EQ(korvex::frames::BuildReadFrame(0, 203, manyReads.data(), 0, false, frame), 1022);
    EXPECT_EQ(korvex::frames::BuildReadFrame(0, -2, manyReads.data(), 0, false, frame), -1);
    EXPECT_EQ(korvex::frames::BuildReadFrame(0, 1, negativeLength, 0, false, frame), -1);
}

TEST(RegisterFrame, ReadAndWriteOfBoardIdRegister) {
    unsigned char frame[korvex::frames::kRegisterFrameSize];
    // A register frame is always 137 bytes, whether it reads or writes.
    ASSERT_EQ(korvex::frames::BuildRegisterFrame(korvex::REG_READ, 0x00140000, 0, frame), 137);
    EXPECT_EQ(Bytes(frame, frame + 8), (Bytes{0xF0, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00}));
    ASSERT_EQ(korvex::frames::BuildRegisterFrame(korvex::REG_WRITE, 0x00140000, 0x1234, frame), 137);
    // The write sets 0x80 in byte 5 and stores 0x1234 low byte first.
    EXPECT_EQ(Bytes(frame, frame + 8), (Bytes{0xF0, 0x00, 0x00, 0x00, 0x14, 0x80, 0x34, 0x12}));

    ztsim::Request request;
    // The decoder takes the whole 137 bytes as one register request at address 0x14.
    ASSERT_EQ(ztsim::DecodeStreamFrame(frame, 137, request).status, ztsim::DecodeStatus::Complete);
    EXPECT_EQ(request.kind, ztsim::RequestKind::Register);
    EXPECT_TRUE(request.write);
    EXPECT_EQ(request.registerAddress, 0x14);
    EXPECT_EQ(request.value, 0x1234);

    // The device select lands above the register address, cut to 16 bits.
    ASSERT_EQ(korvex::frames::BuildRegisterFrame(korvex::REG_READ, 0x00050003, 0, frame), 137);
    EXPECT_EQ(frame[4], 0x05);
    EXPECT_EQ(frame[5], 0x18); // 3 << 11 = 0x1800, bit 15 clear for a read
}

TEST(SimDecoder, RefusesWhatTheInstrumentWouldRefuse) {
    struct Case {
        const char* name;
        Bytes frame;
        ztsim::DecodeStatus status;
    };
    // Only the cut register frame is Incomplete, since the rest may still arrive; each faulty
    // stream frame is Malformed at once.
    const Case cases[] = {
        {"unknown start", {0xF2, 0x0B, 0x00, 0x00, 0x00, 0x00}, ztsim::DecodeStatus::Malformed},
        {"count mismatch", {0xF1, 0x0B, 0x00, 0x00, 0x00, 0x00}, ztsim::DecodeStatus::Malformed},
        {"bad trailer", {0xF1, 0x0C, 0x00, 0x01, 0x00, 0x00}, ztsim::DecodeStatus::Malformed},
        {"bad direction", {0xF1, 0x0C, 0x02, 0x00, 0x00, 0x00}, ztsim::DecodeStatus::Malformed},
        {"short register frame", {0xF0, 0x00, 0x00, 0x00, 0x14, 0x00}, ztsim::DecodeStatus::Incomplete},
        {"read flag not 0 or 1", {0xF1, 0x0C, 0x01, 0x00, 0x00, 0x05, 0x02}, ztsim::DecodeStatus::Malformed},
    };
    for (const auto& c : cases) {
        ztsim::Request request;
        EXPECT_EQ(ztsim::DecodeStreamFrame(c.frame.data(), c.frame.size(), request).status, c.status) << c.name;
    }
    // A stream frame of 1025 bytes exceeds the 1024-byte limit and is refused.
    Bytes oversize(1025, 0);
    oversize[0] = 0xF1;
    ztsim::Request request;
    EXPECT_EQ(ztsim::DecodeStreamFrame(oversize.data(), oversize.size(), request).status,
              ztsim::DecodeStatus::Malformed);
}

TEST(SimDecoder, ConfigurationHeaderAgainstAddress) {
    // Common form: byte address 0x1402 carries 0A cc 01; per-channel form: register N of channel c.
    EXPECT_TRUE(ztsim::ConfigurationHeaderMatches(0x1402, {0x0A, 0x00, 0x01}));
    EXPECT_TRUE(ztsim::ConfigurationHeaderMatches(0x441E, {0x02, 0x02, 0x0F}));
    EXPECT_TRUE(ztsim::ConfigurationHeaderMatches(0x5404, {0x02, 0x03, 0x02}));
    // A header whose channel or register disagrees with the address fails to match, and so does a
    // header shorter than three bytes.
    EXPECT_FALSE(ztsim::ConfigurationHeaderMatches(0x441E, {0x02, 0x01, 0x0F}));
    EXPECT_FALSE(ztsim::ConfigurationHeaderMatches(0x1402, {0x0A, 0x00, 0x02}));
    EXPECT_FALSE(ztsim::ConfigurationHeaderMatches(0x1402, {0x0A, 0x00}));
}

TEST(BridgeDecoder, RawAndCharacterRequests) {
    struct Case {
        Bytes bytes;
        ztsim::RequestKind kind;
        bool characterMode;
        uint16_t address;
        uint16_t value;
    };
    // The character form is the raw form written as lowercase hex, two characters per byte. For
    // example, "02bc0a0500" matches 02 BC 0A 05 00: a write of 5 to 0x0ABC, with the address low
    // byte first.
    const Case cases[] = {
        {{0x02, 0xBC, 0x0A, 0x05, 0x00}, ztsim::RequestKind::BridgeWrite, false, 0x0ABC, 5},
        {{0x03, 0x14, 0x00, 0x00, 0x00, 0x00}, ztsim::RequestKind::BridgeRead, false, 0x0014, 0},
        {Bytes{'0', '2', 'b', 'c', '0', 'a', '0', '5', '0', '0'}, ztsim::RequestKind::BridgeWrite, true, 0x0ABC, 5},
        {Bytes{'0', '3', '1', '4', '0', '0'}, ztsim::RequestKind::BridgeRead, true, 0x0014, 0},
        {Bytes{'0', '1'}, ztsim::RequestKind::BridgeDetect, true, 0, 0},
    };
    for (const auto& c : cases) {
        ztsim::Request request;
        const auto result = ztsim::DecodeBridgeRequest(c.bytes.data(), c.bytes.size(), request);
        ASSERT_EQ(result.status, ztsim::DecodeStatus::Complete);
        EXPECT_EQ(result.consumed, c.bytes.size());
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.characterMode, c.characterMode);
        EXPECT_EQ(request.registerAddress, c.address);
        EXPECT_EQ(request.value, c.value);
    }
    ztsim::Request request;
    // Uppercase hex digits are refused in the character form.
    const Bytes upperCase = {'0', '3', '1', 'A', '0', '0'};
    EXPECT_EQ(ztsim::DecodeBridgeRequest(upperCase.data(), upperCase.size(), request).status,
              ztsim::DecodeStatus::Malformed);
}

TEST(LinuxTools, FormatsByRadix) {
    // small holds four characters and the NUL.
    char small[5];
    char wide[8];
    EXPECT_GT(korvex::_itoa_s(0xAB, small, 16), 0);
    EXPECT_STREQ(small, "ab");
    EXPECT_GT(korvex::_itoa_s(8, small, 8), 0);
    EXPECT_STREQ(small, "10");
    EXPECT_GT(korvex::_itoa_s(-12, wide, 10), 0);
    EXPECT_STREQ(wide, "-12");
    // The buffer's size limits the text: no overrun.
    EXPECT_EQ(korvex::_itoa_s(123456, small, 10), 6);
    EXPECT_STREQ(small, "1234");
    EXPECT_EQ(korvex::_itoa_s(5, small, 2), 0);
    // In radix 7, 5 is the single digit "5", so 1 is returned.
    EXPECT_EQ(korvex::_itoa_s(5, small, 7), 1);
}

} // namespace
