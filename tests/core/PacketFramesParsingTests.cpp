// Splitting 1024-byte BER packets: the no-data and error answers, both validation forms, the
// channel lists of both splitters, the frame copy and a header that points past the packet.
#include "core/FEC_SERPacketFramesParsing.h"
#include "core/PacketFramesParsing.h"
#include "tests/support/MeasurementPackets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::Bytes;
using zttest::Packet;
using zttest::PacketFields;
using Settings = IPacketFramesParsing::ParsingSettings;

// Settings are aggregate-initialised in declaration order. Going by the cases below, kChecksumAck
// asks for the checksum form with the acknowledge byte tested against 0x42, and kChecksumOnly for
// the checksum form with that test off. kMarker asks for the marker form, and its third value
// plays no part in any case here.
constexpr Settings kChecksumAck{true, true, 0x42};
constexpr Settings kChecksumOnly{true, false, 0x42};
constexpr Settings kMarker{false, false, 0};

enum class Splitter { Channels, Groups };

// Byte i is (seed + 7 × i) modulo 256, so seed 1 gives 1, 8, 15, 22. Because 7 is odd, any 256
// consecutive bytes all differ, and a frame copied from a shifted offset fails the comparison.
Bytes Pattern(size_t length, uint8_t seed) {
    Bytes out(length);
    for (size_t i = 0; i < length; ++i) {
        out[i] = static_cast<uint8_t>(seed + 7 * i);
    }
    return out;
}

// Two frames of 25-byte records for channels 0 and 3: 100 bytes of frame area.
PacketFields TwoChannelPacket() {
    // Mask 0x0009 has bits 0 and 3 set, so each frame holds 2 × 25 = 50 bytes. moreData 0x0100 is
    // expected back unchanged in PacketContent.moreData.
    PacketFields s;
    s.frameCount = 2;
    s.bytesPerChannel = 25;
    s.mask = 0x0009;
    s.moreData = 0x0100;
    s.frameArea = Pattern(100, 1);
    return s;
}

// Each row gives the splitter and group count fed in, a builder for the 1024-byte packet, and the
// expected status, channel list, frame count, frame length and moreData. Across the rows, a zero
// frame count or the error flag yields no channels. Checksum, acknowledge and range failures still
// list the channels from the mask but give no frames.
struct PacketCase {
    std::string name;
    Splitter splitter;
    int groups;
    Settings settings;
    std::function<Packet()> packet;
    int status;
    std::vector<int32_t> channels;
    int frames;
    int frameLength;
    int32_t moreData;
};

// gtest finds this overload by argument-dependent lookup, so failure messages show the case name
// rather than the struct's raw bytes.
void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

std::vector<PacketCase> PacketCases() {
    using zttest::BuildPacket;
    return {
        {"EmptyFrameCountIgnoresEverythingElse", Splitter::Channels, 2, kChecksumAck,
         [] {
             // A frame count of 0 is expected to yield status 0 with nothing listed. This holds
             // even though flag bit 0 is set and the acknowledge byte is 0x00 instead of 0x42.
             PacketFields s = TwoChannelPacket();
             s.frameCount = 0;
             s.flags = 1;
             Packet p = BuildPacket(s, true, 0x00);
             return p;
         },
         0, {}, 0, 0, 0},
        {"ChecksumFormMarkerAtByteOne", Splitter::Channels, 2, kChecksumAck,
         [] {
             Packet p = BuildPacket(TwoChannelPacket(), true, 0x42);
             // In the checksum form, BA DA at bytes 1-2 reads as the no-data answer. Byte 0 holds
             // 5, a nonzero count, so the empty answer can only come from the marker.
             p[0] = 5;
             p[1] = 0xBA;
             p[2] = 0xDA;
             return p;
         },
         0, {}, 0, 0, 0},
        {"MarkerFormMarkerAtByteZero", Splitter::Channels, 2, kMarker,
         [] {
             // The marker form looks for the same no-data pair one byte earlier, at bytes 0-1.
             Packet p = BuildPacket(TwoChannelPacket(), false, 0);
             p[0] = 0xBA;
             p[1] = 0xDA;
             return p;
         },
         0, {}, 0, 0, 0},
        {"ChecksumFormDoesNotLookAtByteZero", Splitter::Channels, 2, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             // A count of 0xBA puts 0xBA in byte 0. With two channels of one byte each, 186 frames
             // of 2 bytes fill 372 bytes, and the checksum form is expected to split all of them.
             s.frameCount = 0xBA;
             s.bytesPerChannel = 1;
             s.frameArea = Pattern(0xBA * 2, 3);
             Packet p = BuildPacket(s, true, 0x42);
             // Bytes 0-1 become BA DA (bytes 1-2 do not); the checksum at 10 + 372 follows.
             p[1] = 0xDA;
             p[382] = static_cast<unsigned char>(p[382] + 0xDA);
             return p;
         },
         0, {0, 3}, 0xBA, 2, 0x0100},
        {"InstrumentErrorFlag", Splitter::Channels, 2, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             // 0x81 sets bit 0, which is expected to give status 2 with no channel listed. In the
             // next case 0xFE sets every other bit and the packet splits normally, so only bit 0
             // counts.
             s.flags = 0x81;
             return BuildPacket(s, true, 0x42);
         },
         2, {}, 0, 0, 0},
        {"OtherFlagBitsAreNotErrors", Splitter::Channels, 2, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             s.flags = 0xFE;
             return BuildPacket(s, true, 0x42);
         },
         0, {0, 3}, 2, 50, 0x0100},
        {"TwoFramesChannelsZeroAndThree", Splitter::Channels, 2, kChecksumAck,
         [] { return BuildPacket(TwoChannelPacket(), true, 0x42); }, 0, {0, 3}, 2, 50, 0x0100},
        {"BadChecksum", Splitter::Channels, 2, kChecksumAck,
         [] {
             Packet p = BuildPacket(TwoChannelPacket(), true, 0x42);
             // Byte 110 = 10 + 100 is the checksum byte right after the frame area. Flipping it
             // gives status 1 with the channels still listed but no frames.
             p[110] ^= 0x01;
             return p;
         },
         1, {0, 3}, 0, 0, 0},
        {"DamagedFrameByte", Splitter::Channels, 2, kChecksumAck,
         [] {
             Packet p = BuildPacket(TwoChannelPacket(), true, 0x42);
             // Byte 57 lies in frame 0 (bytes 10-59); changing it breaks the checksum just as a
             // damaged checksum byte does.
             p[57] ^= 0x10;
             return p;
         },
         1, {0, 3}, 0, 0, 0},
        {"AcknowledgeMismatch", Splitter::Channels, 2, kChecksumAck,
         [] { return BuildPacket(TwoChannelPacket(), true, 0x41); }, 3, {0, 3}, 0, 0, 0},
        {"AcknowledgeTestedBeforeChecksum", Splitter::Channels, 2, kChecksumAck,
         [] {
             // This packet carries acknowledge 0x41 against 0x42 and also a damaged checksum byte.
             // Status 3 rather than 1 shows the acknowledge is compared first.
             Packet p = BuildPacket(TwoChannelPacket(), true, 0x41);
             p[110] ^= 0xFF;
             return p;
         },
         3, {0, 3}, 0, 0, 0},
        {"AcknowledgeIgnoredWithoutRequestAck", Splitter::Channels, 2, kChecksumOnly,
         [] { return BuildPacket(TwoChannelPacket(), true, 0x99); }, 0, {0, 3}, 2, 50, 0x0100},
        {"FrameAreaEndingAtLastByte", Splitter::Channels, 2, kChecksumAck,
         [] {
             // 10 + 13 x 78 = 1024: the checksum sits at 1022 over bytes 0-1021, the acknowledge at 1023.
             PacketFields s;
             // Mask 0x0101 sets bits 0 and 8, so each 78-byte frame is two 39-byte records.
             // moreData is left unset and expected back as 0.
             s.frameCount = 13;
             s.bytesPerChannel = 39;
             s.mask = 0x0101;
             s.frameArea = Pattern(1014, 9);
             return BuildPacket(s, true, 0x42);
         },
         0, {0, 8}, 13, 78, 0},
        {"HeaderOneBytePastThePacket", Splitter::Channels, 2, kChecksumAck,
         [] {
             // 10 + 5 x (7 x 29) = 1025.
             PacketFields s;
             // Mask 0x007F lists seven channels of 29 bytes, a 203-byte frame. The header is
             // refused with status 1, yet all seven channels are still expected in the list.
             s.frameCount = 5;
             s.bytesPerChannel = 29;
             s.mask = 0x007F;
             s.frameArea = Pattern(1014, 9);
             // The declared area length, 1015, is one byte more than the 1014 bytes that follow
             // the header.
             s.frameAreaLength = 1015;
             return BuildPacket(s, true, 0x42);
         },
         1, {0, 1, 2, 3, 4, 5, 6}, 0, 0, 0},
        {"HeaderFarPastThePacketMarkerForm", Splitter::Channels, 2, kMarker,
         [] {
             PacketFields s;
             // 255 frames of 16 × 255 bytes declare over a megabyte. The marker form is expected
             // to answer status 1 while listing all 16 channels.
             s.frameCount = 255;
             s.bytesPerChannel = 255;
             s.mask = 0xFFFF;
             return BuildPacket(s, false, 0);
         },
         1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0, 0, 0},
        {"MaskBitFifteenIsChannelFifteen", Splitter::Channels, 2, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             // 0x8001 has bits 0 and 15 set, so the top bit of the 16-bit mask names channel 15.
             // The frame stays 2 × 25 bytes.
             s.mask = 0x8001;
             return BuildPacket(s, true, 0x42);
         },
         0, {0, 15}, 2, 50, 0x0100},
        {"MarkerFormValid", Splitter::Channels, 2, kMarker,
         [] { return BuildPacket(TwoChannelPacket(), false, 0); }, 0, {0, 3}, 2, 50, 0x0100},
        {"MarkerFormDoubleMarkerInFrames", Splitter::Channels, 2, kMarker,
         [] {
             PacketFields s = TwoChannelPacket();
             // Frame bytes 40-43 (packet bytes 50-53) form BA DA BA DA, the doubled marker that
             // the marker scan reports as status 1.
             s.frameArea[40] = 0xBA;
             s.frameArea[41] = 0xDA;
             s.frameArea[42] = 0xBA;
             s.frameArea[43] = 0xDA;
             return BuildPacket(s, false, 0);
         },
         1, {0, 3}, 0, 0, 0},
        {"GroupsTwoMaskHighNibbleOfLowByte", Splitter::Groups, 2, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             // With 2 groups, the set high nibble of the low byte lists only group 1. One 50-byte
             // record makes each 50-byte frame.
             s.mask = 0x00F0;
             s.bytesPerChannel = 50;
             return BuildPacket(s, true, 0x42);
         },
         0, {1}, 2, 50, 0x0100},
        {"GroupsEightMaskHighNibbleOfLowByte", Splitter::Groups, 8, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             // With 8 groups, the same mask lists bits 4 to 7 one by one. Four 10-byte records
             // give the 40-byte frame, and two frames use all 80 bytes.
             s.mask = 0x00F0;
             s.bytesPerChannel = 10;
             s.frameArea = Pattern(80, 5);
             return BuildPacket(s, true, 0x42);
         },
         0, {4, 5, 6, 7}, 2, 40, 0x0100},
        {"GroupsEightIgnoreHighByte", Splitter::Groups, 8, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             // With 8 groups only the low byte is read, so 0xFF01 lists channel 0 alone.
             s.mask = 0xFF01;
             s.bytesPerChannel = 50;
             return BuildPacket(s, true, 0x42);
         },
         0, {0}, 2, 50, 0x0100},
        {"GroupsBeyondFourNibblesNeverListed", Splitter::Groups, 16, kChecksumAck,
         [] {
             PacketFields s = TwoChannelPacket();
             // With 16 groups, 0xF0F0 lists nibbles 1 and 3, and no index above 3 appears. Two
             // 25-byte records make each 50-byte frame.
             s.mask = 0xF0F0;
             s.bytesPerChannel = 25;
             return BuildPacket(s, true, 0x42);
         },
         0, {1, 3}, 2, 50, 0x0100},
        {"NoGroupsGiveEmptyFrames", Splitter::Groups, 0, kChecksumAck,
         [] {
             // With no groups nothing is listed and the frame area is empty. Two zero-length
             // frames are still expected, with moreData copied.
             PacketFields s = TwoChannelPacket();
             s.frameArea.clear();
             return BuildPacket(s, true, 0x42);
         },
         0, {}, 2, 0, 0x0100},
    };
}

class PacketSplitting : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketSplitting, SplitsAsTheHeaderSays) {
    const PacketCase& c = GetParam();
    // The row picks the splitter, and both are driven through the IPacketFramesParsing interface.
    std::unique_ptr<IPacketFramesParsing> splitter;
    if (c.splitter == Splitter::Channels) {
        splitter = std::make_unique<PacketFramesParsing>();
    } else {
        splitter = std::make_unique<FEC_SERPacketFramesParsing>();
    }
    Packet packet = c.packet();
    // The copy taken before parsing lets the last check prove the packet bytes were left as they
    // were.
    const Packet original = packet;

    const PacketContent content = splitter->ParsePacket(packet.data(), 1024, c.settings, c.groups);

    EXPECT_EQ(content.status, c.status);
    EXPECT_EQ(content.channels, c.channels);
    EXPECT_EQ(content.moreData, c.moreData);
    // ASSERT rather than EXPECT: a wrong frame count stops the test before frames[f] is indexed
    // past its end.
    ASSERT_EQ(content.frames.size(), static_cast<size_t>(c.frames));
    for (int f = 0; f < c.frames; ++f) {
        // Frames are expected back to back after the 10-byte header. Frame f starts at 10 + f ×
        // frameLength, for example byte 60 for frame 1 of a 50-byte layout.
        const auto begin = packet.begin() + 10 + f * c.frameLength;
        EXPECT_EQ(content.frames[f], Bytes(begin, begin + c.frameLength)) << "frame " << f;
    }
    EXPECT_EQ(packet, original) << "the splitter must not change the packet";
}

// Each instance is named after its row, so row names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Packets, PacketSplitting, ::testing::ValuesIn(PacketCases()),
                         [](const auto& info) { return info.param.name; });

// The marker scan over a tested area of n bytes with BA DA pairs placed at given positions.
struct MarkerCase {
    std::string name;
    int length;
    std::vector<int> pairs;
    int status;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class MarkerScan : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerScan, FindsWhatTheInstrumentMarked) {
    const MarkerCase& c = GetParam();
    Packet packet{};
    // The filler 0x11 ensures the only BA DA bytes in the packet are the pairs placed below.
    packet.fill(0x11);
    for (int at : c.pairs) {
        packet[at] = 0xBA;
        // A pair at 1023 writes only the 0xBA, keeping the write inside the 1024-byte array.
        if (at + 1 < 1024) {
            packet[at + 1] = 0xDA;
        }
    }
    // ValidateData is called on the interface class itself, so the scan under test is the base
    // class's own.
    IPacketFramesParsing validator;
    EXPECT_EQ(validator.ValidateData(packet.data(), c.length, kMarker), c.status);
}

// In a 110-byte area, a pair followed at once by another gives 1 and a lone pair gives 0. The scan
// steps past a lone pair, so a double starting right after it (43 and 45 behind 40) is not
// reported. A lone pair starting at 107 or 109 gives 1, while one at 106 gives 0. A length over
// 1024 is held to the packet, and a negative length gives 0.
INSTANTIATE_TEST_SUITE_P(
    Packets, MarkerScan,
    ::testing::ValuesIn(std::vector<MarkerCase>{
        {"NoMarker", 110, {}, 0},
        {"DoubleMarker", 110, {40, 42}, 1},
        {"SingleMarkerSteppedOver", 110, {40}, 0},
        {"SingleMarkerEndingTheArea", 110, {106}, 0},
        {"SingleMarkerThreeFromTheEnd", 110, {107}, 1},
        {"SingleMarkerAtTheLastByte", 110, {109}, 1},
        {"MarkerJustAfterTheArea", 110, {110}, 0},
        {"DoubleMarkerHiddenBehindASingleOne", 110, {40, 43, 45}, 0},
        {"DoubleMarkerEndingTheArea", 110, {106, 108}, 1},
        {"PairNeverReachesPastThePacket", 1024, {1023}, 0},
        {"LengthBeyondThePacketIsHeldToIt", 5000, {}, 0},
        {"NegativeLength", -4, {}, 0},
    }),
    [](const auto& info) { return info.param.name; });

TEST(PacketChecksum, LengthBeyondTheLastChecksumPositionUsesByte1022) {
    PacketFields s;
    s.frameArea = Pattern(1014, 3);
    // The declared area is longer than the packet, and ValidateData is given 1100. The checksum is
    // still expected at byte 1022 and to cover byte 1021, as the flip below shows by turning
    // status 0 into 1.
    s.frameAreaLength = 1090;
    Packet packet = zttest::BuildPacket(s, true, 0x42);
    IPacketFramesParsing validator;
    EXPECT_EQ(validator.ValidateData(packet.data(), 1100, kChecksumAck), 0);
    packet[1021] ^= 1;
    EXPECT_EQ(validator.ValidateData(packet.data(), 1100, kChecksumAck), 1);
}

TEST(PacketChecksum, SequenceOutsideAByteNeverMatches) {
    Packet packet = zttest::BuildPacket(TwoChannelPacket(), true, 0xFF);
    IPacketFramesParsing validator;
    // BuildPacket wrote acknowledge 0xFF. An expected value of 0xFF matches but -1 does not, so
    // the comparison uses the full int, not its low byte.
    EXPECT_EQ(validator.ValidateData(packet.data(), 110, Settings{true, true, 0xFF}), 0);
    EXPECT_EQ(validator.ValidateData(packet.data(), 110, Settings{true, true, -1}), 3);
}

TEST(PacketSplitterBase, SplitsNothing) {
    Packet packet = zttest::BuildPacket(TwoChannelPacket(), true, 0x42);
    IPacketFramesParsing base;
    // The interface class's own ParsePacket is expected to answer status 1 with no channels and no
    // frames for a packet the splitters accept.
    const PacketContent content = base.ParsePacket(packet.data(), 1024, kChecksumAck, 2);
    EXPECT_EQ(content.status, 1);
    EXPECT_TRUE(content.channels.empty());
    EXPECT_TRUE(content.frames.empty());
}

} // namespace
