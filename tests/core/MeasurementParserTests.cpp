// Record parsers: each record format at its offsets, the record stride, the FEC/SER count base,
// the extended FEC link numbering, the choice of parser, and frames that do not fit the format.
#include "core/BERMeasurementParser.h"
#include "core/ExtendedFEC_MeasurementParser.h"
#include "core/FEC_SERPacketFramesParsing.h"
#include "core/FEC_SER_MeasurementParser.h"
#include "core/PacketFramesParsing.h"
#include "core/Talon_FEC_SER_MeasurementParser.h"
#include "tests/support/MeasurementPackets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::MeasurementsData; // not the host's record of that name
using zttest::Bytes;
using zttest::Concat;

// Filling the storage with 0xA5 before the placement new means each check below passes only if
// constructing MeasurementsData itself sets that field; a field left uninitialised would keep the
// fill pattern and fail.
TEST(MeasurementSnapshot, IsAPlainValueThatStartsZeroed) {
    static_assert(std::is_trivially_copyable_v<MeasurementsData>);
    static_assert(std::is_trivially_copyable_v<ParsedMeasurement>);
    alignas(MeasurementsData) unsigned char storage[sizeof(MeasurementsData)];
    std::memset(storage, 0xA5, sizeof storage);
    auto* data = new (storage) MeasurementsData;
    EXPECT_FALSE(data->berSection.berValid);
    EXPECT_FALSE(data->fecSymbolSection.fecValid);
    EXPECT_FALSE(data->extendedFecSection.extendedFecValid);
    EXPECT_FALSE(data->talonFecSection.talonFecValid);
    for (const NimbusView& view : data->nimbusSection) {
        EXPECT_FALSE(view.valid);
        for (bool channel : view.channels) {
            EXPECT_FALSE(channel);
        }
    }
    for (int e = 0; e < kMeasurementEntries; ++e) {
        EXPECT_FALSE(data->berSection.present[e]);
        EXPECT_EQ(data->berSection.cumBer[e], 0.0);
        EXPECT_EQ(data->fecSymbolSection.cumCodewordRatio[e], 0.0);
        // The snapshot starts every link channel at 0; the extended parser is what writes -1 into
        // link slots it does not use, as the extended FEC tests below show.
        EXPECT_EQ(data->extendedFecSection.linkChannel[e], 0);
        EXPECT_EQ(data->talonFecSection.histogram[e].binCount, 0);
        EXPECT_EQ(data->talonFecSection.histogram[e].cumBins[30], 0u);
    }
    // The object was built with placement new in a stack buffer, so its destructor is called by
    // hand and nothing is deleted.
    data->~MeasurementsData();
}

// Which validity flags each parser raises.
struct SectionCase {
    // Used only in the SCOPED_TRACE so a failure names the parser it came from.
    std::string name;
    std::shared_ptr<IBERMeasurementParser> parser;
    // The validity flags the parser is expected to raise: BER, FEC symbol, extended FEC and Talon,
    // in that order.
    bool ber, fec, extended, talon;
};

// Each parser raises its validity flags from its type alone: the frame is all zeros, yet every
// case reports ok. The extended parser raises both the BER and the extended flags, and no parser
// touches the two nimbus views.
TEST(MeasurementParsers, EachRaisesItsOwnSections) {
    const std::vector<SectionCase> cases = {
        {"Ber", std::make_shared<BERMeasurementParser>(), true, false, false, false},
        {"Extended", std::make_shared<ExtendedFEC_MeasurementParser>(), true, false, true, false},
        {"FecSer", std::make_shared<FEC_SER_MeasurementParser>(8100, FEC_100G_KP2_TO_KP1), false, true, false, false},
        {"Talon", std::make_shared<Talon_FEC_SER_MeasurementParser>(), false, false, false, true},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMeasurement parsed = c.parser->parse(Bytes(200, 0), {0});
        EXPECT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.data.berSection.berValid, c.ber);
        EXPECT_EQ(parsed.data.fecSymbolSection.fecValid, c.fec);
        EXPECT_EQ(parsed.data.extendedFecSection.extendedFecValid, c.extended);
        EXPECT_EQ(parsed.data.talonFecSection.talonFecValid, c.talon);
        EXPECT_FALSE(parsed.data.nimbusSection[0].valid);
        EXPECT_FALSE(parsed.data.nimbusSection[1].valid);
    }
}

TEST(MeasurementParsers, GenericParserFails) {
    // The base class can be instantiated and parsed directly; it reports failure and leaves even
    // the BER section unmarked.
    IBERMeasurementParser parser;
    const ParsedMeasurement parsed = parser.parse(zttest::BerRecord(1, 1, 1, 1, 1), {0});
    EXPECT_FALSE(parsed.ok);
    EXPECT_FALSE(parsed.data.berSection.berValid);
    EXPECT_FALSE(parsed.data.berSection.present[0]);
}

TEST(BerRecords, DecodeEveryFieldBigEndian) {
    // Three 25-byte records (lock byte, counterB, counterA, bits, errors) give a 75-byte frame and
    // a stride of 75 / 3 = 25. Record k lands at snapshot index list[k], so the records go to 0, 5
    // and 9.
    const Bytes frame = Concat({zttest::BerRecord(1, 0x01020304, 0x0A0B0C0D, 0x0102030405060708ull, 0x1122334455667788ull),
                                zttest::BerRecord(2, 5, 6, 7, 8), zttest::BerRecord(0, 9, 10, 11, 12)});
    const ParsedMeasurement parsed = BERMeasurementParser().parse(frame, {0, 5, 9});
    const BerSection& ber = parsed.data.berSection;

    EXPECT_TRUE(ber.present[0]);
    EXPECT_TRUE(ber.locked[0]);
    // The byte values 01 02 03 04 come back in that order as 0x01020304, which shows the field is
    // read big-endian.
    EXPECT_EQ(ber.counterB[0], 0x01020304u);
    EXPECT_EQ(ber.counterA[0], 0x0A0B0C0Du);
    EXPECT_EQ(ber.bits[0], 0x0102030405060708ull);
    EXPECT_EQ(ber.errors[0], 0x1122334455667788ull);
    // Only a lock byte of exactly 1 means locked.
    EXPECT_TRUE(ber.present[5]);
    // Entry 5 came from a record with lock byte 2, and entry 9 from one with lock byte 0.
    EXPECT_FALSE(ber.locked[5]);
    EXPECT_EQ(ber.counterB[5], 5u);
    EXPECT_EQ(ber.errors[5], 8u);
    EXPECT_TRUE(ber.present[9]);
    EXPECT_FALSE(ber.locked[9]);
    EXPECT_EQ(ber.bits[9], 11u);
    // Indices not named in the entry list stay absent, including the last index 15.
    for (int e : {1, 2, 3, 4, 6, 7, 8, 10, 15}) {
        EXPECT_FALSE(ber.present[e]) << e;
    }
}

TEST(BerRecords, StrideIsFrameLengthOverEntriesTruncated) {
    // 80 bytes for three entries: records at 0, 26 and 52, each followed by one spare byte.
    Bytes frame;
    // Each record carries its own bits value, 1000 + i, so the checks below show which byte offset
    // each entry was read from.
    for (uint8_t i = 0; i < 3; ++i) {
        Bytes record = zttest::BerRecord(1, i, i, 1000 + i, i);
        // The spare byte makes each slot 26 bytes long. The two bytes added after the loop bring
        // the frame to 80, and 80 / 3 truncates to the same 26.
        record.push_back(0xFF);
        frame.insert(frame.end(), record.begin(), record.end());
    }
    frame.insert(frame.end(), {0xFF, 0xFF});
    ASSERT_EQ(frame.size(), 80u);
    const BerSection ber = BERMeasurementParser().parse(frame, {2, 4, 6}).data.berSection;
    EXPECT_EQ(ber.bits[2], 1000u);
    EXPECT_EQ(ber.bits[4], 1001u);
    EXPECT_EQ(ber.bits[6], 1002u);
}

// A list entry whose record would not fit, or whose value is not a snapshot index, is left out.
TEST(BerRecords, EntriesThatDoNotFitAreSkipped) {
    const Bytes twoRecords = Concat({zttest::BerRecord(1, 1, 1, 100, 1), zttest::BerRecord(1, 2, 2, 200, 2)});

    // With an empty list, nothing is read, but the parse still succeeds and the section is still
    // marked valid.
    const ParsedMeasurement empty = BERMeasurementParser().parse(twoRecords, {});
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.data.berSection.berValid);
    for (bool present : empty.data.berSection.present) {
        EXPECT_FALSE(present);
    }

    // 50 bytes over three entries: a 16-byte stride holds no 25-byte record.
    const ParsedMeasurement shortStride = BERMeasurementParser().parse(twoRecords, {0, 1, 2});
    EXPECT_TRUE(shortStride.ok);
    for (bool present : shortStride.data.berSection.present) {
        EXPECT_FALSE(present);
    }

    // The stride is 50 / 2 = 25. Entry 16 takes the first record and is dropped, while entry 3
    // takes the second record, so bits[3] is 200.
    const ParsedMeasurement outside = BERMeasurementParser().parse(twoRecords, {16, 3});
    EXPECT_TRUE(outside.ok);
    EXPECT_TRUE(outside.data.berSection.present[3]);
    EXPECT_EQ(outside.data.berSection.bits[3], 200u);
    // The -1 entry drops the first record without moving the second one off its slot, so the
    // second record (bits 200) still goes to 7.
    const ParsedMeasurement negative = BERMeasurementParser().parse(twoRecords, {-1, 7});
    EXPECT_TRUE(negative.data.berSection.present[7]);
    // Index -1 is not wrapped round to the last snapshot index.
    EXPECT_EQ(negative.data.berSection.present[15], false);
}

TEST(ExtendedFecRecords, LinksAreNumberedInFrameOrder) {
    zttest::ExtendedRecordFields plain;
    plain.bits = 1000;
    // The block is present but its link words mark it as unused, so this record adds no link slot.
    plain.withLink = true; // link block present, but the link words say it is not in use
    plain.linkWord1 = 3;
    plain.linkWord2 = 0;
    zttest::ExtendedRecordFields second;
    // For the extended format the lock is bit 0 of the flags; entry 1 uses the helper's default
    // flags and reads as locked.
    second.flags = 0xFE; // bit 0 clear: not locked
    second.linkWord1 = 1;
    second.linkWord2 = 2;
    second.counterB = 11;
    second.counterA = 12;
    second.bits = 2000;
    second.errors = 13;
    second.withLink = true;
    second.linkA = 21;
    second.linkB = 22;
    second.linkC = 23;
    second.firstBin = 100;
    // A copy of the second record that differs in its lock bit, linkA and first bin, so the second
    // link slot can be told apart from the first.
    zttest::ExtendedRecordFields fourth = second;
    fourth.flags = 0x01;
    fourth.linkA = 41;
    fourth.firstBin = 400;

    const Bytes frame = Concat({zttest::ExtendedRecord(plain), zttest::ExtendedRecord(second),
                                zttest::ExtendedRecord(plain), zttest::ExtendedRecord(fourth)});
    // The four records map to entries 1, 3, 4 and 6. Only the second and fourth records carry a
    // link in use, so link slots 0 and 1 are filled in frame order with those records' snapshot
    // indices, 3 and 6.
    const ParsedMeasurement parsed = ExtendedFEC_MeasurementParser().parse(frame, {1, 3, 4, 6});
    const BerSection& ber = parsed.data.berSection;
    const ExtendedFecSection& links = parsed.data.extendedFecSection;

    for (int e : {1, 3, 4, 6}) {
        EXPECT_TRUE(ber.present[e]) << e;
    }
    EXPECT_TRUE(ber.locked[1]);
    EXPECT_FALSE(ber.locked[3]);
    EXPECT_EQ(ber.counterB[3], 11u);
    EXPECT_EQ(ber.counterA[3], 12u);
    EXPECT_EQ(ber.bits[3], 2000u);
    EXPECT_EQ(ber.errors[3], 13u);

    // The link channel holds the snapshot index of the record that carried the link, not the
    // record's position in the frame.
    EXPECT_EQ(links.linkChannel[0], 3);
    EXPECT_FALSE(links.locked[0]);
    EXPECT_EQ(links.linkCountA[0], 21u);
    EXPECT_EQ(links.linkCountB[0], 22u);
    EXPECT_EQ(links.linkCountC[0], 23u);
    // Fifteen bins count up from firstBin, so bins[14] is 100 + 14 = 114 and bins[15] is never
    // written.
    EXPECT_EQ(links.histogram[0].binCount, 15);
    EXPECT_EQ(links.histogram[0].bins[0], 100u);
    EXPECT_EQ(links.histogram[0].bins[14], 114u);
    EXPECT_EQ(links.histogram[0].bins[15], 0u);
    EXPECT_EQ(links.linkChannel[1], 6);
    EXPECT_TRUE(links.locked[1]);
    EXPECT_EQ(links.linkCountA[1], 41u);
    EXPECT_EQ(links.histogram[1].bins[3], 403u);
    // Every link slot past the last link in use is set to -1.
    for (int l = 2; l < kMeasurementEntries; ++l) {
        EXPECT_EQ(links.linkChannel[l], -1) << l;
    }
}

TEST(ExtendedFecRecords, LinkBlockBeyondTheStrideIsNotRead) {
    zttest::ExtendedRecordFields fields;
    fields.linkWord1 = 1;
    fields.linkWord2 = 1;
    fields.bits = 77;
    // 29-byte records whose link words claim a link block the frame does not carry.
    const Bytes frame = Concat({zttest::ExtendedRecord(fields), zttest::ExtendedRecord(fields)});
    const ParsedMeasurement parsed = ExtendedFEC_MeasurementParser().parse(frame, {0, 1});
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.data.berSection.present[1]);
    EXPECT_EQ(parsed.data.berSection.bits[1], 77u);
    // All slots read -1 rather than the snapshot's starting 0, so the parser resets the link table
    // even when it finds no link.
    for (int32_t channel : parsed.data.extendedFecSection.linkChannel) {
        EXPECT_EQ(channel, -1);
    }
}

// The count base by board and FEC mode, seen through the decoded counts.
struct CountBaseCase {
    unsigned short board;
    IBERT_FECMODE mode;
    int base;
};

class FecSerCountBase : public ::testing::TestWithParam<CountBaseCase> {};

TEST_P(FecSerCountBase, CountsStartAtTheBoardsBase) {
    const CountBaseCase& c = GetParam();
    zttest::FecSerRecordFields fields;
    // The helper places the counts at this byte offset. The expected counts only come back if the
    // parser's CountBase matches that offset for the board and mode.
    fields.base = c.base;
    // For FEC/SER records, bit 5 of the flags (0x20) is the lock.
    fields.flags = 0x20;
    fields.countA = 0xA1A2A3A4;
    fields.countB = 2;
    fields.countC = 0x0102030405060708ull;
    fields.countD = 4;
    // The rates are compared with exact equality, so each double has to be decoded bit for bit.
    fields.rateA = 1.25e-5;
    fields.rateB = -3.5;
    fields.rateC = 6.02e23;
    fields.countE = 5;
    fields.countF = 6;
    fields.codewords = 7;
    fields.firstBin = 50;
    const Bytes frame = Concat({zttest::FecSerRecord(fields), zttest::FecSerRecord(fields)});

    FEC_SER_MeasurementParser parser(c.board, c.mode);
    EXPECT_EQ(parser.CountBase(), static_cast<size_t>(c.base));
    const ParsedMeasurement parsed = parser.parse(frame, {0, 1});
    const FecSymbolSection& fec = parsed.data.fecSymbolSection;
    for (int e : {0, 1}) {
        EXPECT_TRUE(fec.present[e]);
        EXPECT_TRUE(fec.locked[e]);
        EXPECT_EQ(fec.countA[e], 0xA1A2A3A4u);
        EXPECT_EQ(fec.countB[e], 2u);
        EXPECT_EQ(fec.countC[e], 0x0102030405060708ull);
        EXPECT_EQ(fec.countD[e], 4u);
        EXPECT_EQ(fec.rateA[e], 1.25e-5);
        EXPECT_EQ(fec.rateB[e], -3.5);
        EXPECT_EQ(fec.rateC[e], 6.02e23);
        EXPECT_EQ(fec.countE[e], 5u);
        EXPECT_EQ(fec.countF[e], 6u);
        EXPECT_EQ(fec.codewords[e], 7u);
        EXPECT_EQ(fec.histogram[e].binCount, 15);
        // The bins count up from firstBin 50, so bins[14] is 64.
        EXPECT_EQ(fec.histogram[e].bins[14], 64u);
    }
    // Channel groups 0 and 1 only.
    for (int e = 2; e < kMeasurementEntries; ++e) {
        EXPECT_FALSE(fec.present[e]);
    }
}

// In these cases, boards 8121 and 8122 with the KP2-to-KP1 or KP1-to-KP1 modes give a base of 4.
// Board 8122 with KR2-to-KR1, board 8121 with 400G KP8-to-KP4, and boards 8116 and 8105 with the
// same modes all give 20.
INSTANTIATE_TEST_SUITE_P(Parsers, FecSerCountBase,
                         ::testing::Values(CountBaseCase{8121, FEC_100G_KP2_TO_KP1, 4},
                                           CountBaseCase{8121, FEC_50G_KP1_TO_KP1, 4},
                                           CountBaseCase{8122, FEC_100G_KP2_TO_KP1, 4},
                                           CountBaseCase{8122, FEC_50G_KP1_TO_KP1, 4},
                                           CountBaseCase{8122, FEC_50G_KR2_TO_KR1, 20},
                                           CountBaseCase{8121, FEC_400G_KP8_TO_KP4, 20},
                                           CountBaseCase{8116, FEC_100G_KP2_TO_KP1, 20},
                                           CountBaseCase{8105, FEC_50G_KP1_TO_KP1, 20}));

TEST(FecSerRecords, LockIsFlagBitFiveAndShortRecordsAreSkipped) {
    zttest::FecSerRecordFields locked;
    locked.flags = 0x20;
    locked.codewords = 9;
    zttest::FecSerRecordFields unlocked = locked;
    // 0xDF sets every flag bit except bit 5. The record is still decoded and marked present, only
    // unlocked.
    unlocked.flags = 0xDF;
    const Bytes frame = Concat({zttest::FecSerRecord(locked), zttest::FecSerRecord(unlocked)});
    const FecSymbolSection fec = FEC_SER_MeasurementParser(0, FEC_100G_KP4_TO_KP4).parse(frame, {0, 1}).data.fecSymbolSection;
    EXPECT_TRUE(fec.locked[0]);
    EXPECT_FALSE(fec.locked[1]);
    EXPECT_TRUE(fec.present[1]);

    // A 139-byte stride cannot hold a record whose counts start at byte 20.
    const Bytes shortFrame(139 * 2, 0x20);
    const ParsedMeasurement parsed = FEC_SER_MeasurementParser(0, FEC_100G_KP4_TO_KP4).parse(shortFrame, {0, 1});
    EXPECT_TRUE(parsed.ok);
    EXPECT_FALSE(parsed.data.fecSymbolSection.present[0]);
    EXPECT_FALSE(parsed.data.fecSymbolSection.present[1]);
}

TEST(TalonRecords, DecodeLockCountsAndBins) {
    // Arguments are flags, countE, countF, codewords and the first bin. Talon uses bit 5 as the
    // lock, so 0x01 reads as unlocked.
    const Bytes frame = Concat({zttest::TalonRecord(0x20, 1, 2, 3, 10), zttest::TalonRecord(0x01, 4, 5, 6, 20)});
    const TalonFecSection talon = Talon_FEC_SER_MeasurementParser().parse(frame, {0, 2}).data.talonFecSection;
    EXPECT_TRUE(talon.locked[0]);
    EXPECT_EQ(talon.countE[0], 1u);
    EXPECT_EQ(talon.countF[0], 2u);
    EXPECT_EQ(talon.codewords[0], 3u);
    EXPECT_EQ(talon.histogram[0].binCount, 15);
    EXPECT_EQ(talon.histogram[0].bins[0], 10u);
    EXPECT_FALSE(talon.locked[2]);
    EXPECT_EQ(talon.codewords[2], 6u);
    EXPECT_EQ(talon.histogram[2].bins[14], 34u);
    // Entry 1 is not in the list, so its histogram keeps the snapshot's starting bin count of 0.
    EXPECT_EQ(talon.histogram[1].binCount, 0);
}

// The parser for a capture, from capability word 23, the FEC mode and the board.
struct ChoiceCase {
    uint64_t word23;
    IBERT_FECMODE mode;
    unsigned short board;
    std::string parser;
    size_t countBase;
};

// In these cases, capability word 2 picks the extended parser whatever the FEC mode. Otherwise a
// disabled FEC picks the plain BER parser; 25G FC and 200G KP4 pick Talon; and the 400G and
// KP1/KP2 modes pick FEC/SER, whose count base follows the board. Word 3 with a FEC/SER mode does
// not pick the extended parser.
TEST(MeasurementParserChoice, FollowsFormatThenFecMode) {
    const std::vector<ChoiceCase> cases = {
        {2, FEC_DISABLED, 8100, "Extended", 0},
        {2, FEC_50G_KR4, 8100, "Extended", 0},
        {1, FEC_DISABLED, 8100, "Ber", 0},
        {0, FEC_DISABLED, 8122, "Ber", 0},
        {1, FEC_25G_FC, 8100, "Talon", 0},
        {1, FEC_200G_KP4, 8100, "Talon", 0},
        {1, FEC_400G_KP, 8122, "FecSer", 20},
        {0, FEC_50G_KP1_TO_KP1, 8122, "FecSer", 4},
        {3, FEC_100G_KP2_TO_KP1, 8121, "FecSer", 4},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.parser + " for mode " + std::to_string(c.mode));
        const std::unique_ptr<IBERMeasurementParser> parser = CreateMeasurementParser(c.word23, c.mode, c.board);
        ASSERT_NE(parser, nullptr);
        if (c.parser == "Extended") {
            // The concrete parser type is recovered through dynamic_cast on the returned base
            // pointer.
            EXPECT_NE(dynamic_cast<ExtendedFEC_MeasurementParser*>(parser.get()), nullptr);
        } else if (c.parser == "Ber") {
            EXPECT_NE(dynamic_cast<BERMeasurementParser*>(parser.get()), nullptr);
        } else if (c.parser == "Talon") {
            EXPECT_NE(dynamic_cast<Talon_FEC_SER_MeasurementParser*>(parser.get()), nullptr);
        } else {
            auto* fecSer = dynamic_cast<FEC_SER_MeasurementParser*>(parser.get());
            ASSERT_NE(fecSer, nullptr);
            // For FEC/SER the choice also covers the count base: board 8122 with 400G KP gives 20,
            // while board 8121 or 8122 with a KP1 mode gives 4.
            EXPECT_EQ(fecSer->CountBase(), c.countBase);
        }
    }
}

// Whole packets of each record format, split and parsed as a capture does.
TEST(PacketsToSnapshots, EachRecordFormatEndToEnd) {
    using Settings = IPacketFramesParsing::ParsingSettings;
    // One settings object serves the three packets below, each built with BuildPacket(s, true, 7).
    const Settings checksum{true, true, 7};

    {
        SCOPED_TRACE("plain BER, marker form");
        zttest::PacketFields s;
        s.frameCount = 2;
        s.bytesPerChannel = 25;
        // Mask bits 1 and 4 give channels 1 and 4. Two frames of two 25-byte records each fill the
        // 100-byte frame area.
        s.mask = 0x0012;
        s.frameArea = Concat({zttest::BerRecord(1, 1, 2, 3000, 4), zttest::BerRecord(0, 5, 6, 7000, 8),
                              zttest::BerRecord(1, 9, 10, 11000, 12), zttest::BerRecord(1, 13, 14, 15000, 16)});
        zttest::Packet p = zttest::BuildPacket(s, false, 0);
        const PacketContent content = PacketFramesParsing().ParsePacket(p.data(), 1024, Settings{false, false, 0}, 2);
        ASSERT_EQ(content.status, 0);
        ASSERT_EQ(content.frames.size(), 2u);
        // The second frame holds the third and fourth records, so channel 1 gets bits 11000 and
        // channel 4 gets bits 15000.
        const BerSection second = BERMeasurementParser().parse(content.frames[1], content.channels).data.berSection;
        EXPECT_EQ(second.bits[1], 11000u);
        EXPECT_EQ(second.bits[4], 15000u);
        EXPECT_TRUE(second.locked[4]);
    }
    {
        SCOPED_TRACE("extended FEC");
        zttest::ExtendedRecordFields fields;
        fields.linkWord1 = 1;
        fields.linkWord2 = 1;
        fields.withLink = true;
        fields.linkB = 99;
        zttest::PacketFields s;
        s.frameCount = 1;
        s.bytesPerChannel = 101;
        // Mask bits 8 and 9 give channels 8 and 9. With both records carrying a link in use, link
        // slots 0 and 1 get channels 8 and 9 in frame order.
        s.mask = 0x0300;
        s.frameArea = Concat({zttest::ExtendedRecord(fields), zttest::ExtendedRecord(fields)});
        zttest::Packet p = zttest::BuildPacket(s, true, 7);
        const PacketContent content = PacketFramesParsing().ParsePacket(p.data(), 1024, checksum, 2);
        ASSERT_EQ(content.status, 0);
        const ExtendedFecSection links =
            ExtendedFEC_MeasurementParser().parse(content.frames[0], content.channels).data.extendedFecSection;
        EXPECT_EQ(links.linkChannel[0], 8);
        EXPECT_EQ(links.linkChannel[1], 9);
        EXPECT_EQ(links.linkCountB[1], 99u);
    }
    {
        SCOPED_TRACE("FEC/SER in two channel groups");
        zttest::FecSerRecordFields fields;
        fields.codewords = 1600;
        zttest::PacketFields s;
        s.frameCount = 3;
        s.bytesPerChannel = 140;
        s.mask = 0x00F3;
        // Three frames of two 140-byte records each. The FEC/SER splitter turns mask 0x00F3 into
        // the two channel groups 0 and 1, and each frame carries one record per group.
        s.frameArea = Concat({zttest::FecSerRecord(fields), zttest::FecSerRecord(fields), zttest::FecSerRecord(fields),
                              zttest::FecSerRecord(fields), zttest::FecSerRecord(fields), zttest::FecSerRecord(fields)});
        zttest::Packet p = zttest::BuildPacket(s, true, 7);
        const PacketContent content = FEC_SERPacketFramesParsing().ParsePacket(p.data(), 1024, checksum, 2);
        ASSERT_EQ(content.status, 0);
        EXPECT_EQ(content.channels, (std::vector<int32_t>{0, 1}));
        ASSERT_EQ(content.frames.size(), 3u);
        const FecSymbolSection fec =
            FEC_SER_MeasurementParser(8100, FEC_100G_KP4_TO_KP4).parse(content.frames[2], content.channels).data.fecSymbolSection;
        EXPECT_TRUE(fec.present[0]);
        EXPECT_TRUE(fec.present[1]);
        EXPECT_FALSE(fec.present[2]);
        EXPECT_EQ(fec.codewords[1], 1600u);
    }
    {
        SCOPED_TRACE("Talon FEC in eight channel groups");
        zttest::PacketFields s;
        s.frameCount = 1;
        s.bytesPerChannel = 76;
        s.mask = 0x0081;
        // One frame of two 76-byte Talon records. The splitter, given 8 rather than 2, yields
        // channels 0 and 7, so the second record's codewords land at index 7.
        s.frameArea = Concat({zttest::TalonRecord(0x20, 1, 2, 3, 0), zttest::TalonRecord(0x20, 4, 5, 6, 0)});
        zttest::Packet p = zttest::BuildPacket(s, true, 7);
        const PacketContent content = FEC_SERPacketFramesParsing().ParsePacket(p.data(), 1024, checksum, 8);
        ASSERT_EQ(content.status, 0);
        EXPECT_EQ(content.channels, (std::vector<int32_t>{0, 7}));
        const TalonFecSection talon =
            Talon_FEC_SER_MeasurementParser().parse(content.frames[0], content.channels).data.talonFecSection;
        EXPECT_EQ(talon.codewords[7], 6u);
    }
}

} // namespace
