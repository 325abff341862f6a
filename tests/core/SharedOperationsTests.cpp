// The operations every model inherits: apply strobe, initialisation, FEC links, histograms,
// pattern codes and the optimisation taps.
#include "core/FWOptions.h"
#include "tests/support/ProbeBert.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::ProbeBert;

// The inputs are channel count, configured link count, FEC mode and eye mode; the last three
// fields are the expected FECLinkSettings.
struct LinkCase {
    int channels;
    int links;
    IBERT_FECMODE mode;
    IBERT_EYEMODE_POPLAR eye;
    int linkCount;
    int lanes;
    uint16_t mask;
};

TEST(FecLinks, LayoutOverTheChannels) {
    // KP2_TO_KP1 on 8 channels gives two one-lane links at lanes 0 and 4 (0x0011). FEC_200G_KP4 on
    // 16 channels gives two four-lane links at lanes 0-3 and 8-11 (0x0F0F). FEC_50G_KS drops from
    // four one-lane links in PAM4 to two two-lane links in NRZ. Too few channels, FEC_DISABLED or
    // an out-of-range mode give no links and an empty mask.
    const LinkCase cases[] = {
        {8, 2, FEC_100G_KP4_TO_KP4, PAM4, 2, 4, 0x00FF},
        {8, 8, FEC_200G_KP4_TO_KP2, PAM4, 4, 2, 0x00FF},
        {8, 2, FEC_100G_KP2_TO_KP1, PAM4, 2, 1, 0x0011},
        {4, 4, FEC_50G_KS, PAM4, 4, 1, 0x000F},
        {4, 4, FEC_50G_KS, NRZ, 2, 2, 0x000F},
        {8, 8, FEC_400G_KP, PAM4, 4, 2, 0x00FF},
        {2, 4, FEC_400G_KP8_TO_KP4, PAM4, 0, 4, 0x0000},
        {8, 8, FEC_DISABLED, PAM4, 0, 0, 0x0000},
        {8, 8, IBERT_FECMODE(15), PAM4, 0, 0, 0x0000},
        {8, 8, IBERT_FECMODE(52), PAM4, 0, 0, 0x0000},
        {16, 16, FEC_25G_KR4, PAM4, 16, 1, 0xFFFF},
        {16, 2, FEC_200G_KP4, PAM4, 2, 4, 0x0F0F},
        {0, 4, FEC_25G_KR4, PAM4, 0, 1, 0x0000},
    };
    for (const auto& c : cases) {
        ProbeBert bert;
        bert.numberOfChannels = c.channels;
        bert.numberOfFECLinks = c.links;
        const FECLinkSettings s = bert.GetFECModeLinksSettings(c.mode, c.eye);
        EXPECT_EQ(s.linkCount, c.linkCount) << "mode " << c.mode << " on " << c.channels;
        EXPECT_EQ(s.lanesPerLink, c.lanes) << "mode " << c.mode << " on " << c.channels;
        EXPECT_EQ(s.laneMask, c.mask) << "mode " << c.mode << " on " << c.channels;
    }
}

class Shared : public zttest::SimTest {
protected:
    // Every test in this fixture starts from FEC data format 2 and histogram channel capability
    // 0xF, the four low channels.
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.capabilityWords[FWOPT_FEC_DATA_FORMAT] = 2;
        profile.capabilityWords[FWOPT_HISTOGRAM_CHANNELS] = 0xF;
        return profile;
    }
    // This restarts the simulator with only the format word replaced. The loop below builds a
    // fresh ProbeBert on Connection() after each restart.
    void SetFormat(uint64_t format) {
        ztsim::Profile profile = InitialProfile();
        profile.capabilityWords[FWOPT_FEC_DATA_FORMAT] = format;
        Restart(profile);
    }
};

TEST_F(Shared, FecLinkOfAChannel) {
    struct Case {
        uint64_t format;
        IBERT_FECMODE mode;
        int channel;
        int link;
    };
    // In the format-2 rows, four-lane links put lane 3 for link 0 and lane 7 for link 1, and lane
    // 5 gives -1. In the format-1 FC rows, channel 2 maps to link 1 while channel 1 gives -1.
    const Case cases[] = {
        {1, FEC_100G_KP4_TO_KP4, 5, 5},  // modes up to 39 map channels to themselves
        {2, FEC_100G_KP4_TO_KP4, 3, 0},  // extended format: a link's last lane represents it
        {2, FEC_100G_KP4_TO_KP4, 7, 1},
        {2, FEC_100G_KP4_TO_KP4, 5, -1},
        {1, FEC_25G_FC, 0, 0},           // above 39: first lanes, stride P
        {1, FEC_100G_FC, 2, 1},
        {1, FEC_100G_FC, 1, -1},
    };
    for (const auto& c : cases) {
        SetFormat(c.format);
        ProbeBert bert(Connection());
        bert.numberOfChannels = 8;
        bert.numberOfFECLinks = 2;
        bert.activeConfig.fecMode = c.mode;
        EXPECT_EQ(bert.GetFECModeLink(c.channel), c.link) << "format " << c.format << " mode " << c.mode;
    }
}

TEST_F(Shared, ConfigureFecLinksWithoutApply) {
    ProbeBert bert(Connection());
    // With the second argument true, the mask is written to 0x13006 and recorded as active. The
    // apply strobe at 0x1500 is never written.
    EXPECT_TRUE(bert.ConfigureFECLinks(0x3, true, false));
    EXPECT_EQ(Sim().Word(0x13006), 0x0003);
    EXPECT_EQ(Sim().CountWrites(0x1500), 0);
    EXPECT_EQ(bert.activeConfig.fecLinkMask, 0x3);
}

TEST_F(Shared, ConfigureFecLinksWithApplyOnTheGenericObject) {
    SetFormat(1);
    ProbeBert bert(Connection());
    bert.numberOfChannels = 8;
    bert.numberOfFECLinks = 2;
    bert.activeConfig.fecMode = FEC_100G_KP2_TO_KP1;
    // With it false, the active mode's lane mask goes to 0x13006: 0x0011, as in the KP2_TO_KP1
    // layout row. The strobe is then written once and the generic object refuses to apply.
    EXPECT_FALSE(bert.ConfigureFECLinks(0x3, false, false));
    EXPECT_EQ(Sim().Word(0x13006), 0x0011); // the mode's lane mask, not the host's
    EXPECT_EQ(Sim().CountWrites(0x1500), 1);
    EXPECT_EQ(bert.GetErrorStatus(), kStatusNotSupported); // no re-application on the generic object
    // The host's mask waits in pendingConfig, while activeConfig keeps 0 since nothing was
    // applied.
    EXPECT_EQ(bert.pendingConfig.fecLinkMask, 0x3);
    EXPECT_EQ(bert.activeConfig.fecLinkMask, 0);
}

TEST_F(Shared, ApplyStrobesThenRefusesOnTheGenericObject) {
    ProbeBert bert(Connection());
    EXPECT_FALSE(bert.ApplyConfiguration());
    EXPECT_EQ(bert.GetErrorStatus(), kStatusNotSupported);
    // Exactly one transaction is expected: mode 0x10, with one block writing bytes 00 01 to
    // 0x1500. The refusal adds nothing to the log.
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].mode, 0x10);
    EXPECT_EQ(log[0].blocks[0].address, 0x1500u);
    EXPECT_EQ(log[0].blocks[0].data, (std::vector<uint8_t>{0x00, 0x01}));
}

TEST_F(Shared, InitializeInstanceReadsTheBoardAndBoundsTheName) {
    ProbeBert bert(Connection());
    InstanceParams params;
    std::memset(&params, 'x', sizeof(params)); // no terminator anywhere in the first text
    EXPECT_TRUE(bert.InitializeInstance(params));
    // 255 'x' characters come back, so the copy stops short of the unterminated source and ends in
    // a terminator.
    EXPECT_EQ(std::strlen(bert.instanceName), 255u);
    EXPECT_EQ(bert.GetBoardInformation().boardId, Sim().GetProfile().boardId);
    EXPECT_EQ(bert.GetErrorStatus(), kStatusFailed);
}

TEST_F(Shared, HistogramSnapshotAndRead) {
    ProbeBert bert(Connection());
    unsigned long words[65];
    // The option words are read first, and they hold the histogram channel word the snapshot
    // requests are checked against.
    ASSERT_TRUE(bert.ReadFWOptions(words, false));
    unsigned short captured = 0;
    EXPECT_TRUE(bert.CaptureHistogramSnapshot(0, captured));
    // A request of 0 captures every channel the capability reports, 0x000F here, and writes that
    // mask to 0xB0.
    EXPECT_EQ(captured, 0x000F);
    EXPECT_EQ(Sim().Word(0xB0), 0x000F);
    EXPECT_TRUE(bert.CaptureHistogramSnapshot(0x0032, captured));
    // 0x0032 & 0x000F = 0x0002: requested bits outside the instrument's four channels are dropped.
    EXPECT_EQ(captured, 0x0002); // only the instrument's channels

    std::vector<uint8_t> histogram(640);
    for (int i = 0; i < 160; ++i) {
        histogram[4 * i] = static_cast<uint8_t>(i);
        histogram[4 * i + 3] = 0x7F;
    }
    // Channel 2's 160 bins of 4 bytes start at 0x140D0 + 2 × 640. Byte 0 of each bin holds its
    // index and byte 3 holds 0x7F.
    Sim().WriteMemory(0x140D0 + 640 * 2, histogram);
    std::vector<unsigned int> bins(160, 0);
    ASSERT_TRUE(bert.ReadHistogramData(2, bins.data()));
    EXPECT_EQ(bins[0], 0x0000007Fu);
    // The first byte is the most significant, so bin 159, stored as 9F 00 00 7F, reads as
    // 0x9F00007F.
    EXPECT_EQ(bins[159], 0x9F00007Fu);

    // Channels outside the 16 addresses: refused with status 4, nothing read.
    const size_t before = Sim().LogSize();
    // Only channels 0-15 have addresses. 16 and -1 fail with kStatusOutOfRange before any
    // transaction, as the unchanged log size shows.
    EXPECT_FALSE(bert.ReadHistogramData(16, bins.data()));
    EXPECT_EQ(bert.GetErrorStatus(), kStatusOutOfRange);
    EXPECT_FALSE(bert.ReadHistogramData(-1, bins.data()));
    EXPECT_EQ(Sim().LogSize(), before);
}

TEST_F(Shared, HistogramSnapshotRefusedWithoutTheCapability) {
    ztsim::Profile profile = InitialProfile();
    profile.capabilityWords[FWOPT_HISTOGRAM_CHANNELS] = 0x7;
    Restart(profile);
    ProbeBert bert(Connection());
    unsigned long words[65];
    ASSERT_TRUE(bert.ReadFWOptions(words, false));
    Sim().ClearLog();
    unsigned short captured = 0;
    // A request of 0 still yields 0x000F, more than the reported 0x7. The call is refused with
    // nothing logged, since the log was cleared after the option read.
    EXPECT_FALSE(bert.CaptureHistogramSnapshot(0, captured));
    EXPECT_EQ(captured, 0x000F); // set even when refused
    EXPECT_EQ(bert.GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(Sim().LogSize(), 0u);
}

TEST(PatternCodes, BothDirectionsBothTables) {
    ProbeBert bert;
    struct Row {
        IBERT_PATTERNTYPE type;
        unsigned short generator;
        unsigned short checker;
    };
    // 0xFFFF marks a direction the type has no code for. Every code that exists is also read back
    // to its type.
    const Row rows[] = {
        {PRBS7, 0, 0},    {PRBS9_4, 10, 10},   {PRBS9_5, 1, 1},     {PRBS11, 2, 2},      {PRBS13, 9, 9},
        {PRBS15, 3, 3},   {PRBS16, 16, 16},    {PRBS23, 4, 4},      {PRBS31, 5, 5},      {PRBS58, 11, 11},
        {USERDEFINED, 8, 0xFFFF}, {JP083B, 12, 0xFFFF}, {LIN, 13, 0xFFFF}, {CJT, 14, 0xFFFF},
        {SSPRQ, 15, 15},  {SQ16, 6, 0xFFFF},   {SQ32, 7, 0xFFFF},   {IEEE8023BS_2, 0xFFFF, 0xFFFF},
        {IEEE8023BS_4, 0xFFFF, 0xFFFF},        {OIFCEI31, 0xFFFF, 0xFFFF},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(bert.GetPatternData(row.type, true), row.generator) << row.type;
        EXPECT_EQ(bert.GetPatternData(row.type, false), row.checker) << row.type;
        if (row.generator != 0xFFFF) {
            EXPECT_EQ(bert.GetPatternType(row.generator, true), row.type);
        }
        // SSPRQ's checker code 15 does not read back as SSPRQ, so the reverse check skips it.
        if (row.checker != 0xFFFF && row.type != SSPRQ) {
            EXPECT_EQ(bert.GetPatternType(row.checker, false), row.type);
        }
    }
    // Type values -1 and 20 give 0xFFFF. Codes with no entry in the chosen table read back as
    // PRBS7.
    EXPECT_EQ(bert.GetPatternData(IBERT_PATTERNTYPE(-1), true), 0xFFFF);
    EXPECT_EQ(bert.GetPatternData(IBERT_PATTERNTYPE(20), true), 0xFFFF);
    EXPECT_EQ(bert.GetPatternType(15, false), PRBS7); // SSPRQ is written, never read back
    EXPECT_EQ(bert.GetPatternType(15, true), SSPRQ);
    EXPECT_EQ(bert.GetPatternType(6, true), SQ16);
    EXPECT_EQ(bert.GetPatternType(6, false), PRBS7);
    EXPECT_EQ(bert.GetPatternType(17, true), PRBS7);
    EXPECT_EQ(bert.GetPatternType(0xFFFF, false), PRBS7);
}

TEST(TxOptimization, NormalisesTheHeaviestWindow) {
    ProbeBert bert;
    struct Case {
        std::vector<short> taps;
        std::vector<short> first7;
    };
    // The heaviest run of seven taps by absolute sum moves to the front and is scaled so its
    // absolute values add to 1000, rounding halves away from zero. So 1, 2 become 333.3 and 666.7,
    // that is 333 and 667. In the first row, the first window holding 500 is taps 3-9: 1000 lands
    // in position 6 and the 100 is dropped.
    const Case cases[] = {
        {{100, 0, 0, 0, 0, 0, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1000}},
        {{-100, 300, -100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-200, 600, -200, 0, 0, 0, 0}},
        {{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {333, 333, 333, 0, 0, 0, 0}},
        {{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {333, 667, 0, 0, 0, 0, 0}},      // half away from zero
        {{-1, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-333, -667, 0, 0, 0, 0, 0}},
        {{-32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-1000, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<short> taps = c.taps;
        // The status is preset to kStatusOutOfRange and expected unchanged. Each call returns
        // false even though the taps are rewritten in place.
        bert.errorStatus = kStatusOutOfRange;
        EXPECT_FALSE(bert.SetTXOptimization(taps.data()));
        EXPECT_EQ(bert.GetErrorStatus(), kStatusOutOfRange);
        EXPECT_EQ(std::vector<short>(taps.begin(), taps.begin() + 7), c.first7);
    }
    // No weight at all: nothing to normalise, nothing changes.
    std::vector<short> zeros(16, 0);
    EXPECT_FALSE(bert.SetTXOptimization(zeros.data()));
    EXPECT_EQ(zeros, std::vector<short>(16, 0));
    // A null tap array is refused, and a false return from SetInputFrequency leaves the frequency
    // at 1.0.
    EXPECT_FALSE(bert.SetTXOptimization(nullptr));
    double frequency = 1.0;
    EXPECT_FALSE(SetInputFrequency(&frequency, 2.0, true));
    EXPECT_EQ(frequency, 1.0);
}

} // namespace
