// A BER acquisition on the instrument object: channel configuration, packet reads with their
// retries, chained packets, FEC completion and the snapshot queue.
#include "core/FWOptions.h"
#include "sim/SimBerGenerator.h"
#include "tests/support/MeasurementPackets.h"
#include "tests/support/ProbeBert.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::MeasurementsData;
using zttest::ProbeBert;

// Opens up the protected FEC completion and the running flag, so tests can call the completion
// directly and set the flag without starting a capture.
class AcquisitionBert : public ProbeBert {
public:
    using ProbeBert::ProbeBert;
    using ProbeBert::CompleteFecSections;
    using IBert::acquisitionRunning;
};

// Serves scripted packets at 0x13A00, one per read (answering each read's own sequence
// number), then empty ones.
class ScriptedPackets {
public:
    // The hook answers reads at 0x13A00 with the oldest scripted packet, or an empty one when none
    // is left. Each packet carries the request's own sequence number, so the acknowledge matches.
    // The mutex guards the deque between Add and the hook.
    explicit ScriptedPackets(ztsim::SimInstrument& sim) {
        sim.AddReadHook({0x13A00, 0x13A01, [this](ztsim::SimMemory&, const ztsim::Request& request,
                                                  const ztsim::RequestBlock&, uint8_t* out) {
                             std::lock_guard<std::mutex> lock(mutex_);
                             zttest::Packet packet{};
                             if (!packets_.empty()) {
                                 packet = zttest::BuildPacket(packets_.front().first, true, request.sequence);
                                 // Flipping byte 11 corrupts the checksum, which makes the packet
                                 // a damaged read.
                                 if (packets_.front().second) packet[11] ^= 0xFF; // breaks the checksum
                                 packets_.pop_front();
                             } else {
                                 packet = zttest::BuildPacket({}, true, request.sequence);
                             }
                             std::copy(packet.begin(), packet.end(), out);
                         }});
    }
    void Add(const zttest::PacketFields& packet, bool damaged = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        packets_.emplace_back(packet, damaged);
    }

private:
    std::mutex mutex_;
    std::deque<std::pair<zttest::PacketFields, bool>> packets_;
};

// A packet of plain BER records, one frame per record list.
zttest::PacketFields BerPacket(uint16_t mask, const std::vector<std::vector<zttest::Bytes>>& frames, uint16_t more) {
    zttest::PacketFields fields;
    fields.frameCount = static_cast<uint8_t>(frames.size());
    fields.mask = mask;
    fields.bytesPerChannel = 25;
    fields.moreData = more;
    std::vector<zttest::Bytes> records;
    for (const auto& frame : frames) records.insert(records.end(), frame.begin(), frame.end());
    fields.frameArea = zttest::Concat(records);
    return fields;
}

class Acquisition : public zttest::SimTest {
protected:
    std::unique_ptr<AcquisitionBert> Bert() {
        auto bert = std::make_unique<AcquisitionBert>(Connection());
        // Each instrument reads its capability words first, since the configuration and FEC tests
        // depend on them.
        unsigned long words[65];
        EXPECT_TRUE(bert->ReadFWOptions(words, false));
        return bert;
    }
};

TEST_F(Acquisition, ChannelConfigurationFollowsTheFecFormat) {
    for (uint64_t format : {1, 2}) {
        ztsim::Profile profile;
        profile.capabilityWords[FWOPT_FEC_DATA_FORMAT] = format;
        Restart(profile);
        auto bert = Bert();
        bert->activeConfig.fecEnabled = true;
        EXPECT_TRUE(bert->ConfigureBERChannels(0x00FF));
        // Only FEC data format 2 writes the channel mask to 0x13000; format 1 writes nothing
        // there.
        EXPECT_EQ(Sim().CountWrites(0x13000), format == 2 ? 1 : 0);
        EXPECT_EQ(Sim().Word(0x13000), format == 2 ? 0x00FF : 0);
    }
}

TEST_F(Acquisition, StartStopAndTheRunningFlag) {
    ztsim::SimBerGenerator generator(Sim(), {});
    auto bert = Bert();
    EXPECT_FALSE(bert->getDataAcquireStatus());
    ASSERT_TRUE(bert->StartBERCapture());
    EXPECT_TRUE(generator.Running());
    EXPECT_TRUE(bert->getDataAcquireStatus());
    bert->QueueAcquisitionData(std::vector<MeasurementsData>(5));
    ASSERT_TRUE(bert->StopBER());
    EXPECT_FALSE(generator.Running());
    EXPECT_FALSE(bert->getDataAcquireStatus());
    EXPECT_EQ(bert->GetQueueSize(), 0);

    // A stop write that fails drains once and leaves the flag set.
    ASSERT_TRUE(bert->StartBERCapture());
    bert->QueueAcquisitionData(std::vector<MeasurementsData>(2));
    // The fault makes exactly one request go unanswered: the stop write.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    EXPECT_FALSE(bert->StopBER());
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_TRUE(bert->acquisitionRunning);
    // The queue is drained even though the stop failed.
    EXPECT_EQ(bert->GetQueueSize(), 0);
    EXPECT_EQ(bert->GetErrorStatus(), kStatusFailed);
}

TEST_F(Acquisition, DamagedPacketsAreReadThreeTimesWithOneSequenceNumber) {
    ztsim::SimBerGenerator::Settings settings;
    ztsim::SimBerGenerator generator(Sim(), settings);
    generator.CorruptChecksumOnRead(1);
    generator.CorruptChecksumOnRead(2);
    generator.CorruptChecksumOnRead(3);
    auto bert = Bert();
    ASSERT_TRUE(bert->ConfigureBERChannels(0x1));
    ASSERT_TRUE(bert->StartBERCapture());
    Sim().ClearLog();
    const PacketContent packet = bert->GetBERPacket();
    EXPECT_EQ(packet.status, IPacketFramesParsing::kInvalid);
    // A damaged packet is read three times in all before the call reports kInvalid.
    EXPECT_EQ(generator.PacketReads(), 3);
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 3u);
    // The first read takes a fresh sequence number; the two retries pass the same one back as the
    // caller's.
    EXPECT_FALSE(log[0].callerSequence);
    EXPECT_TRUE(log[1].callerSequence);
    EXPECT_EQ(log[1].sequence, log[0].sequence);
    EXPECT_EQ(log[2].sequence, log[0].sequence);

    // The fourth read is sound: the next call gets its packet at once.
    const PacketContent good = bert->GetBERPacket();
    EXPECT_EQ(good.status, IPacketFramesParsing::kValid);
    EXPECT_EQ(good.channels, std::vector<int32_t>{0});
    EXPECT_EQ(good.frames.size(), 1u);
}

TEST_F(Acquisition, AcknowledgeMismatchTakesTheNextReplySplitTheSameWay) {
    // FEC mode 3 on board 8122 splits FEC/SER packets in eight groups; the right packet that
    // follows a stale one must be split the same way.
    ztsim::Profile profile;
    profile.boardId = 8122;
    profile.capabilityWords[FWOPT_FEC_DATA_FORMAT] = 1;
    Restart(profile);
    ztsim::SimBerGenerator::Settings settings;
    settings.format = ztsim::SimBerGenerator::Format::FecSer;
    ztsim::SimBerGenerator generator(Sim(), settings);
    generator.MismatchAcknowledgeOnRead(1);
    auto bert = Bert();
    // Reads the board identity, 8122 from the profile, which the grouping of FEC/SER packets
    // depends on.
    bert->GetBoardInformation();
    bert->activeConfig.fecMode = FEC_100G_KP2_TO_KP1;
    // Mask 0x00F0 selects channels 4 to 7, which the reply must list.
    ASSERT_TRUE(bert->ConfigureBERChannels(0x00F0));
    ASSERT_TRUE(bert->StartBERCapture());
    const PacketContent packet = bert->GetBERPacket();
    EXPECT_EQ(packet.status, IPacketFramesParsing::kValid);
    EXPECT_EQ(packet.channels, (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(generator.PacketReads(), 1); // the right packet came without a new request
}

TEST_F(Acquisition, ChainedPacketsMakeOneBatch) {
    ztsim::SimBerGenerator::Settings settings;
    settings.framesPerPacket = 3;
    settings.packetsPerChain = 2;
    settings.channels[1].bits = 500;
    settings.channels[1].errors = 7;
    ztsim::SimBerGenerator generator(Sim(), settings);
    auto bert = Bert();
    ASSERT_TRUE(bert->ConfigureBERChannels(0x2));
    ASSERT_TRUE(bert->StartBERCapture());
    std::vector<MeasurementsData> batch;
    ASSERT_TRUE(bert->CaptureBERData(batch));
    // Two chained packets of three frames each make six snapshots from two reads, each carrying
    // only channel 1.
    ASSERT_EQ(batch.size(), 6u);
    EXPECT_EQ(generator.PacketReads(), 2);
    for (const auto& snapshot : batch) {
        EXPECT_TRUE(snapshot.berSection.berValid);
        EXPECT_TRUE(snapshot.berSection.present[1]);
        EXPECT_FALSE(snapshot.berSection.present[0]);
        EXPECT_EQ(snapshot.berSection.bits[1], 500u);
        EXPECT_EQ(snapshot.berSection.errors[1], 7u);
    }
}

TEST_F(Acquisition, EndlessMoreDataStopsAtACap) {
    ztsim::SimBerGenerator::Settings settings;
    settings.packetsPerChain = 100000;
    ztsim::SimBerGenerator generator(Sim(), settings);
    auto bert = Bert();
    ASSERT_TRUE(bert->ConfigureBERChannels(0x1));
    ASSERT_TRUE(bert->StartBERCapture());
    std::vector<MeasurementsData> batch;
    ASSERT_TRUE(bert->CaptureBERData(batch));
    // The reads stop at 64 packets even though the chain keeps announcing more; here each packet
    // gives one snapshot.
    EXPECT_EQ(generator.PacketReads(), 64);
    EXPECT_EQ(batch.size(), 64u);
}

TEST_F(Acquisition, PacketsKeepTheirOwnChannelLists) {
    ScriptedPackets script(Sim());
    const zttest::Bytes a = zttest::BerRecord(1, 0, 0, 100, 1);
    const zttest::Bytes b = zttest::BerRecord(1, 0, 0, 200, 2);
    auto bert = Bert();
    // The running flag is set directly, with no capture started, so only the scripted packets
    // answer.
    bert->acquisitionRunning = true;
    // First packet lists channel 0 and announces more; the second lists channels 2 and 3.
    script.Add(BerPacket(0x0001, {{a}}, 1));
    // Mask 0x000C lists channels 2 and 3, and the records are matched in order: b (200 bits) to
    // channel 2, a (100 bits) to channel 3.
    script.Add(BerPacket(0x000C, {{b, a}}, 0));
    std::vector<MeasurementsData> batch;
    ASSERT_TRUE(bert->CaptureBERData(batch));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_TRUE(batch[0].berSection.present[0]);
    EXPECT_EQ(batch[0].berSection.bits[0], 100u);
    EXPECT_FALSE(batch[0].berSection.present[2]);
    EXPECT_TRUE(batch[1].berSection.present[2]);
    EXPECT_TRUE(batch[1].berSection.present[3]);
    EXPECT_EQ(batch[1].berSection.bits[2], 200u);
    EXPECT_EQ(batch[1].berSection.bits[3], 100u);
}

TEST_F(Acquisition, DamagedSecondPacketKeepsTheFirstPacketsFrames) {
    ScriptedPackets script(Sim());
    const zttest::Bytes a = zttest::BerRecord(1, 0, 0, 100, 1);
    auto bert = Bert();
    bert->acquisitionRunning = true;
    script.Add(BerPacket(0x0001, {{a}, {a}}, 1));
    // All three attempts at the second packet are damaged; the call still succeeds with the first
    // packet's two frames.
    for (int i = 0; i < 3; ++i) script.Add(BerPacket(0x0001, {{a}}, 0), true);
    std::vector<MeasurementsData> batch;
    ASSERT_TRUE(bert->CaptureBERData(batch));
    EXPECT_EQ(batch.size(), 2u);
}

TEST_F(Acquisition, NothingValidWhileRunningLeavesTheBatch) {
    ScriptedPackets script(Sim());
    auto bert = Bert();
    bert->acquisitionRunning = true;
    for (int i = 0; i < 3; ++i) script.Add(BerPacket(0x0001, {{zttest::BerRecord(1, 0, 0, 1, 1)}}, 0), true);
    std::vector<MeasurementsData> batch(4);
    // With no valid packet, the call fails and leaves the four entries already in the batch as
    // they were.
    EXPECT_FALSE(bert->CaptureBERData(batch));
    EXPECT_EQ(batch.size(), 4u);
}

TEST(AcquisitionQueue, PopSemantics) {
    AcquisitionBert bert;
    struct Case {
        int queued;
        int asked;
        int taken;
    };
    // An ask of 0 or less takes everything, and an ask larger than the queue takes what is there.
    for (const Case c : {Case{3, 0, 3}, Case{3, -1, 3}, Case{3, 5, 3}, Case{5, 2, 2}, Case{0, 4, 0}}) {
        // Popping with 0 empties the queue, so each case starts empty.
        bert.PopAcquisitionData(0);
        std::vector<MeasurementsData> batch(static_cast<size_t>(c.queued));
        for (int i = 0; i < c.queued; ++i) batch[i].berSection.bits[0] = static_cast<uint64_t>(i);
        EXPECT_EQ(bert.QueueAcquisitionData(batch), c.queued);
        const auto popped = bert.PopAcquisitionData(c.asked);
        ASSERT_EQ(static_cast<int>(popped.size()), c.taken);
        for (int i = 0; i < c.taken; ++i) EXPECT_EQ(popped[i].berSection.bits[0], static_cast<uint64_t>(i));
        EXPECT_EQ(bert.GetQueueSize(), c.queued - c.taken);
    }
}

// Batches queued one after the other come out as one sequence, oldest first, whatever the pops
// cut: a pop that ends inside a batch leaves its rest at the front.
TEST(AcquisitionQueue, PopsAcrossBatchesInOrder) {
    AcquisitionBert bert;
    uint64_t next = 0;
    for (const size_t size : {2u, 3u, 1u, 0u, 4u}) {
        std::vector<MeasurementsData> batch(size);
        for (auto& snapshot : batch) snapshot.berSection.bits[0] = next++;
        bert.QueueAcquisitionData(std::move(batch));
    }
    ASSERT_EQ(bert.GetQueueSize(), 10);
    uint64_t expected = 0;
    // Five pops: 4 takes all of the first batch and cuts the second, 1 and 2 cut further, 0 takes
    // the remaining 3, and a pop on the now-empty queue returns nothing. The empty batch adds
    // nothing.
    for (const auto& [asked, taken, left] : {std::tuple{4, 4, 6}, std::tuple{1, 1, 5}, std::tuple{2, 2, 3},
                                             std::tuple{0, 3, 0}, std::tuple{3, 0, 0}}) {
        const auto popped = bert.PopAcquisitionData(asked);
        ASSERT_EQ(static_cast<int>(popped.size()), taken);
        for (const auto& snapshot : popped) EXPECT_EQ(snapshot.berSection.bits[0], expected++);
        EXPECT_EQ(bert.GetQueueSize(), left);
    }
}

// The host's hand-off takes the queued batches in their own storage: a batch taken whole is the
// vector that was queued, not a copy; only a count ending inside a batch cuts it.
TEST(AcquisitionQueue, BatchesLeaveInTheirOwnStorage) {
    AcquisitionBert bert;
    uint64_t next = 0;
    std::vector<const MeasurementsData*> storage;
    for (const size_t size : {3u, 0u, 2u, 4u}) {
        std::vector<MeasurementsData> batch(size);
        for (auto& snapshot : batch) snapshot.berSection.bits[0] = next++;
        storage.push_back(batch.data());
        bert.QueueAcquisitionData(std::move(batch));
    }
    const auto first = bert.PopAcquisitionBatches(7); // 3, (empty), 2, then 2 of the 4
    ASSERT_EQ(first.size(), 3u);
    // Pointer equality shows the whole batches left without copying. The queued empty batch is not
    // handed out, so the second entry is the size-2 batch.
    EXPECT_EQ(first[0].data(), storage[0]);
    EXPECT_EQ(first[1].data(), storage[2]);
    // The size-4 batch was cut after two snapshots; its other two stay at the front.
    EXPECT_EQ(first[2].size(), 2u);
    EXPECT_EQ(bert.GetQueueSize(), 2);
    // A count of 0 hands over everything left: the rest of the cut batch.
    const auto rest = bert.PopAcquisitionBatches(0);
    ASSERT_EQ(rest.size(), 1u);
    uint64_t expected = 0;
    for (const auto* batches : {&first, &rest}) {
        for (const auto& batch : *batches) {
            for (const auto& snapshot : batch) EXPECT_EQ(snapshot.berSection.bits[0], expected++);
        }
    }
    EXPECT_EQ(expected, 9u);
    EXPECT_EQ(bert.GetQueueSize(), 0);
    EXPECT_TRUE(bert.PopAcquisitionBatches(5).empty());
}

// ---- FEC completion --------------------------------------------------------------------------

struct SymbolCase {
    IBERT_FECMODE mode;
    double lineRate;
    uint32_t codewords;
    uint32_t countF;
    uint64_t fecBits;
    uint32_t codewordBits;
};

TEST(FecCompletion, SymbolErrorBits) {
    const SymbolCase cases[] = {
        {FEC_400G_KP8_TO_KP4, 53.125, 1600, 3, 1088000, 3 * 5440},          // 8 lanes
        {FEC_50G_KR2_TO_KR1, 26.5625, 1000, 2, 1000 / 2 * 5280, 2 * 5280},  // 2 lanes
        {FEC_50G_KP, 26.5625, 777, 9, 777, 9},                              // outside the table
        {FEC_25G_FC, 26.5625, 10, 1, 10 * 1280, 1280},
    };
    for (const auto& c : cases) {
        AcquisitionBert bert;
        bert.activeConfig.fecMode = c.mode;
        bert.activeConfig.lineRate = c.lineRate;
        MeasurementsData data;
        data.fecSymbolSection.fecValid = true;
        data.fecSymbolSection.codewords[1] = c.codewords;
        data.fecSymbolSection.countF[1] = c.countF;
        data.fecSymbolSection.countE[1] = 5;
        // Only entry 1 is listed, so only it is completed; codewordRatio is countE / codewords.
        bert.CompleteFecSections(data, {1});
        EXPECT_EQ(data.fecSymbolSection.fecBits[1], c.fecBits) << c.mode;
        EXPECT_EQ(data.fecSymbolSection.codewordBits[1], c.codewordBits) << c.mode;
        EXPECT_DOUBLE_EQ(data.fecSymbolSection.codewordRatio[1], 5.0 / c.codewords);
        EXPECT_EQ(data.fecSymbolSection.fecBits[0], 0u); // entries not listed stay
    }
}

TEST(FecCompletion, TalonLinkStartsAndModesWithoutLinks) {
    AcquisitionBert bert;
    bert.numberOfChannels = 8;
    bert.numberOfFECLinks = 8;
    bert.fwOptionsValid = true; // word 23 is 0: channels are their own links
    bert.activeConfig.fecMode = FEC_200G_KP4;  // four lanes per link
    // Mask 0x0011 enables links 0 and 4, so only entries 0 and 4 get a linkChannel of their own;
    // every other entry gets -1.
    bert.activeConfig.fecLinkMask = 0x0011;
    bert.activeConfig.lineRate = 53.125;
    MeasurementsData data;
    data.talonFecSection.talonFecValid = true;
    data.talonFecSection.codewords[4] = 800;
    bert.CompleteFecSections(data, {});
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(data.talonFecSection.linkChannel[i], (i == 0 || i == 4) ? i : -1) << i;
    }
    // 800 codewords over four lanes, times 5440 bits.
    EXPECT_EQ(data.talonFecSection.fecBits[4], 800u / 4 * 5440);

    // A mode without links: no link starts, no division by a zero lane count.
    bert.activeConfig.fecMode = IBERT_FECMODE(60);
    MeasurementsData other;
    other.talonFecSection.talonFecValid = true;
    bert.CompleteFecSections(other, {});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(other.talonFecSection.linkChannel[i], -1);
}

TEST(FecCompletion, ExtendedLinkLocksAndDoubledCount) {
    AcquisitionBert bert;
    bert.numberOfChannels = 8;
    bert.numberOfFECLinks = 2;
    bert.fwOptionsValid = true;
    bert.fwOptionWords[FWOPT_FEC_DATA_FORMAT] = 2;
    bert.activeConfig.fecMode = FEC_200G_KP; // four lanes per link, link count B doubled
    bert.activeConfig.lineRate = 53.125;
    MeasurementsData data;
    data.berSection.locked[4] = data.berSection.locked[5] = data.berSection.locked[6] = data.berSection.locked[7] = true;
    data.berSection.locked[0] = true;
    auto& s = data.extendedFecSection;
    s.extendedFecValid = true;
    s.linkChannel[0] = 3; // link 0 (lanes 0-3: not all locked)
    s.linkChannel[1] = 7; // link 1 (lanes 4-7: all locked)
    s.linkCountB[0] = 10;
    s.linkCountB[1] = 0x80000001u;
    // A link counts as locked only when all four of its lanes are: link 0 has only lane 0 locked.
    bert.CompleteFecSections(data, {3, 7});
    EXPECT_FALSE(s.locked[0]);
    EXPECT_TRUE(s.locked[1]);
    // This mode doubles link count B: 10 becomes 20, and 0x80000001 x 2 wraps to 2 in 32 bits.
    EXPECT_EQ(s.linkCountB[0], 20u);
    EXPECT_EQ(s.linkCountB[1], 2u); // 32-bit doubling wraps
}

} // namespace
