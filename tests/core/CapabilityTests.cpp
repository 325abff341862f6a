// Capability words and board information: the block layout, the width and replacement rules,
// and the two caches.
#include "core/CapabilityBlock.h"
#include "core/FWOptions.h"
#include "tests/support/ProbeBert.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::ProbeBert;

// A model that sends a one-byte FEC data-format word and has its own PAM4 default.
class OneByteFecModel : public ProbeBert {
public:
    using ProbeBert::ProbeBert;
    // Reports a one-byte FEC data-format word and a PAM4 default of 2; ModelWidthAndDefault checks
    // that both reach the decoded words.
    int32_t GetFECTypeBytes() override { return 1; }
    uint64_t GetDefaultPAM4Availability() override { return 2; }
};

// Byte i holds the value i, so each expected word shows the bytes it came from, most significant
// first: word 19 is 0x2627, bytes 38 and 39.
TEST(CapabilityBlock, WordPositionsAndWidths) {
    std::vector<unsigned char> block(190);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i);
    FWOptionWords words{};
    words[50] = 0xDEAD; // not carried by the block: left alone
    // Arguments 2 and 3 are the FEC word width and the value that replaces an all-ones PAM4 word,
    // as the next test shows.
    DecodeCapabilityBlock(block.data(), 2, 3, words);
    EXPECT_EQ(words[0], 0x0001u);
    EXPECT_EQ(words[19], 0x2627u);
    EXPECT_EQ(words[20], 0x28292A2B2C2D2E2Fu); // byte 40 most significant, byte 47 least
    EXPECT_EQ(words[21], 0x3031323334353637u);
    EXPECT_EQ(words[22], 0x3839u);
    EXPECT_EQ(words[23], 0x3A3Bu);
    EXPECT_EQ(words[27], 0x4243u);
    EXPECT_EQ(words[28], 0x4445464748494A4Bu);
    EXPECT_EQ(words[30], 0x4E4Fu);
    EXPECT_EQ(words[36], 0x78797A7B7C7D7E7Fu);
    EXPECT_EQ(words[37], 0x8081u);
    EXPECT_EQ(words[47], 0x9495u);
    EXPECT_EQ(words[50], 0xDEADu);
    EXPECT_EQ(words[53], 0xA0A1u);
    EXPECT_EQ(words[55], 0xA4A5u);
    EXPECT_EQ(words[56], 0xAAABACADu); // bytes 170-173; 166-169 carry no word
    EXPECT_EQ(words[57], 0xAEAFu);
    EXPECT_EQ(words[64], 0xBCBDu);

    // Bytes 166 to 169 change nothing.
    FWOptionWords again = words;
    // Setting the gap bytes to 0xFF and decoding into a copy must leave every word equal.
    for (int i = 166; i <= 169; ++i) block[i] = 0xFF;
    DecodeCapabilityBlock(block.data(), 2, 3, again);
    EXPECT_EQ(again, words);
}

// Bytes 58-59 carry the FEC data-format word and 134-135 the PAM4 word; an all-ones PAM4 word
// takes the third argument. With width 1 only byte 58 is read, giving 0x01, and the default 2
// replaces 0xFFFF.
TEST(CapabilityBlock, FecWordWidthAndPam4Replacement) {
    std::vector<unsigned char> block(190, 0);
    block[58] = 0x01;
    block[59] = 0x02;
    block[134] = 0xFF;
    block[135] = 0xFF;
    FWOptionWords words{};
    DecodeCapabilityBlock(block.data(), 2, 3, words);
    EXPECT_EQ(words[FWOPT_FEC_DATA_FORMAT], 0x0102u);
    EXPECT_EQ(words[FWOPT_PAM4_AVAILABILITY], 3u);
    DecodeCapabilityBlock(block.data(), 1, 2, words);
    EXPECT_EQ(words[FWOPT_FEC_DATA_FORMAT], 0x01u);
    EXPECT_EQ(words[FWOPT_PAM4_AVAILABILITY], 2u);
}

class Capabilities : public zttest::SimTest {
protected:
    // Word k holds 0x100 + k so a misplaced word shows, with word 20 a full 64-bit value, word 23
    // the FEC format, word 40 the all-ones PAM4 value and word 56 a 32-bit value.
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        for (int k = 0; k < 65; ++k) profile.capabilityWords[k] = 0x100 + k;
        profile.capabilityWords[20] = 0x0123456789ABCDEFull;
        profile.capabilityWords[23] = 2;
        profile.capabilityWords[40] = 0xFFFF;
        profile.capabilityWords[56] = 0x12345678;
        return profile;
    }
};

TEST_F(Capabilities, ReadOnceAndCopied) {
    ProbeBert bert(Connection());
    unsigned long words[65] = {};
    ASSERT_TRUE(bert.ReadFWOptions(words, false));
    EXPECT_EQ(words[0], 0x100u);
    EXPECT_EQ(words[20], 0x0123456789ABCDEFull);
    EXPECT_EQ(words[23], 2u);
    EXPECT_EQ(words[40], 3u); // 0xFFFF from the instrument: the generic default
    EXPECT_EQ(words[56], 0x12345678u);
    EXPECT_EQ(words[64], 0x100u + 64);
    EXPECT_EQ(words[49], 0u); // not carried

    unsigned long again[65] = {};
    ASSERT_TRUE(bert.ReadFWOptions(again, false));
    EXPECT_EQ(Sim().LogSize(), 1u); // the second call is served from the cache
    EXPECT_EQ(again[20], words[20]);
    const auto log = Sim().Log();
    ASSERT_EQ(log[0].blocks.size(), 1u);
    // The one instrument access is a single 190-byte block read at 0x1200.
    EXPECT_EQ(log[0].blocks[0].address, 0x1200u);
    EXPECT_EQ(log[0].blocks[0].length, 190);
}

// A model reporting a one-byte FEC word, against a profile that sends it in one byte, still
// decodes word 23 as 0x01 and word 24 as its own value, and its PAM4 default 2 replaces 0xFFFF.
TEST_F(Capabilities, ModelWidthAndDefault) {
    ztsim::Profile profile = InitialProfile();
    profile.capabilityWords[23] = 0x01;
    profile.fecFormatOneByte = true;
    Restart(profile);
    OneByteFecModel bert(Connection());
    unsigned long words[65] = {};
    ASSERT_TRUE(bert.ReadFWOptions(words, true));
    EXPECT_EQ(words[23], 0x01u);
    EXPECT_EQ(words[24], 0x100u + 24);
    EXPECT_EQ(words[40], 2u);
}

// A forced read that fails reports kStatusFailed, leaves the caller's array untouched and clears
// fwOptionsValid while keeping the cached words.
TEST_F(Capabilities, FailedForcedReadInvalidatesTheCache) {
    ProbeBert bert(Connection());
    unsigned long words[65] = {};
    ASSERT_TRUE(bert.ReadFWOptions(words, false));
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    unsigned long untouched[65];
    // 0xAA in every slot shows whether the failed call wrote any.
    for (auto& w : untouched) w = 0xAA;
    EXPECT_FALSE(bert.ReadFWOptions(untouched, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(bert.GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(untouched[0], 0xAAu);
    EXPECT_FALSE(bert.fwOptionsValid);
    EXPECT_EQ(bert.fwOptionWords[20], 0x0123456789ABCDEFull); // the words stay, unvouched

    // The next call without force reads again.
    const size_t before = Sim().LogSize();
    EXPECT_TRUE(bert.ReadFWOptions(words, false));
    EXPECT_EQ(Sim().LogSize(), before + 1);
}

// The first call meets the fault and returns a zeroed record, leaving initialization false and the
// error status as it was set; the next call reads the board, and later calls read nothing more.
TEST_F(Capabilities, BoardInformationIsReadUntilOneReadSucceeds) {
    ProbeBert bert(Connection());
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    bert.errorStatus = kStatusOutOfRange;
    BoardInfo info = bert.GetBoardInformation();
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_FALSE(bert.GetInitializationStatus());
    EXPECT_EQ(info.boardId, 0);
    EXPECT_EQ(bert.GetErrorStatus(), kStatusOutOfRange); // not touched

    info = bert.GetBoardInformation();
    EXPECT_TRUE(bert.GetInitializationStatus());
    EXPECT_EQ(info.boardId, Sim().GetProfile().boardId);
    const size_t reads = Sim().LogSize();
    bert.GetBoardInformation();
    EXPECT_EQ(Sim().LogSize(), reads); // cached for the life of the object
}

} // namespace
