// The capture thread and the hand-off, through the exported functions against the simulated
// instrument: exact counts and totals, keep-backlog, stop, failures, and the public record.
#include "api/Capture.h"
#include "core/BERAccumulator.h"
#include "core/FECAccumulator.h"
#include "core/FECEmulatorAccumulator.h"
#include "core/FWOptions.h"
#include "core/Talon_FECAccumulator.h"
#include "sim/SimBerGenerator.h"
#include "tests/support/Eventually.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the host's record of that name
using Snapshot = ZT::BertAcquisitionManager::MeasurementsData;
using Lines = std::vector<std::string>;

// A model whose active configuration a test sets: 26.5625 Gb/s PAM4, FEC off.
class ConfiguredModel : public zttest::ProbeBert {
public:
    explicit ConfiguredModel(ztconnection* connection) : ProbeBert(connection) {
        activeConfig.lineRate = 26.5625;
        activeConfig.eyeMode = eyeMode;
    }
    bool GetActiveConfig(ConfigurationSettings& config, bool) override {
        config = activeConfig;
        return true;
    }
    static inline IBERT_EYEMODE_POPLAR eyeMode = PAM4;
};

using zttest::Eventually;

class Capture : public zttest::InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        ConfiguredModel::eyeMode = PAM4;
        models_.Use<ConfiguredModel>(Sim().GetProfile().boardId);
    }
    void Generate(ztsim::SimBerGenerator::Settings settings) {
        generator_ = std::make_unique<ztsim::SimBerGenerator>(Sim(), settings);
    }
    // Collects records until `snapshots` have arrived or the capture ends.
    std::vector<::MeasurementsData> Collect(size_t snapshots) {
        std::vector<::MeasurementsData> all;
        std::vector<::MeasurementsData> buffer(1024);
        while (all.size() < snapshots) {
            int count = 0;
            const BERTMGR_STATUS status = ztbertmgr_getAvailableBERData(instance_, buffer.data(), count);
            if (status != BERTMGR_SUCCESS) break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + count);
        }
        return all;
    }
    std::unique_ptr<ztsim::SimBerGenerator> generator_;
};

TEST_F(Capture, WholeRoadWithExactTotals) {
    ztsim::SimBerGenerator::Settings settings;
    settings.channels[0].bits = 1000;
    settings.channels[0].errors = 2;
    settings.channels[1].bits = 4000;
    settings.channels[1].errors = 0;
    settings.packetDelayMs = 2;
    Generate(settings);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0003, true);
    const auto records = Collect(5);
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
    EXPECT_EQ(generator_->Mask(), 0x0003);
    for (size_t i = 0; i < 5; ++i) {
        const auto& ber = records[i].berSection;
        ASSERT_TRUE(ber.berValid);
        EXPECT_TRUE(ber.present[0] && ber.present[1]);
        EXPECT_FALSE(ber.present[2]);
        EXPECT_EQ(ber.bits[0], 1000u * (i + 1)) << i; // running totals
        EXPECT_EQ(ber.displayBits[0], 2000u * (i + 1));
        EXPECT_EQ(ber.cumErrors[0], 2u * (i + 1));
        EXPECT_DOUBLE_EQ(ber.cumBer[0], 0.002 / 2); // halved in PAM4
        EXPECT_EQ(ber.cumErrors[1], 0u);
        EXPECT_EQ(ber.bits[1], 4000u * (i + 1));
    }
    // After the stop the consumer hears that the capture ended.
    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, buffer.data(), count), BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    EXPECT_FALSE(generator_->Running());
}

TEST_F(Capture, NrzKeepsTheRatios) {
    ConfiguredModel::eyeMode = NRZ;
    ztsim::SimBerGenerator::Settings settings;
    settings.channels[0].bits = 1000;
    settings.channels[0].errors = 4;
    Generate(settings);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0001, true);
    const auto records = Collect(1);
    ASSERT_GE(records.size(), 1u);
    ztbertmgr_stopBER(instance_);
    const auto& ber = records[0].berSection;
    EXPECT_EQ(ber.displayBits[0], ber.bits[0]);
    // NRZ on an instrument without the Nimbus or ELN front end counts errors twice: halved.
    EXPECT_EQ(ber.cumErrors[0], 2u);
    EXPECT_DOUBLE_EQ(ber.cumBer[0], 0.002);
}

TEST_F(Capture, StartingTwiceStopsAndJoinsTheFirst) {
    Generate({});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0001, false);
    logs_.Clear();
    ztbertmgr_startBER(instance_, 0x0001, false);
    // What the second start itself logged (the threads log concurrently under other names).
    Lines fromStart;
    for (const auto& record : logs_.Records()) {
        if (record.function == "void ztbertmgr_startBER(ztbertmgr*, ushort, bool)") {
            fromStart.push_back(record.message);
        }
    }
    EXPECT_EQ(fromStart, (Lines{"ztbertmgr_stopBER started", "ztbertmgr_stopBER finished",
                                "ztbertmgr_startBERCaptureLoopDataManager started",
                                "ztbertmgr_startBERCaptureLoopDataManager finished"}));
    EXPECT_TRUE(Eventually([&] { return generator_->Starts() >= 1 && generator_->Running(); }));
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
}

TEST_F(Capture, KeepBacklogDecidesWhatWaits) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "discard");
        Generate({});
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        ztbertmgr_startBER(instance_, 0x0001, keep);
        ASSERT_TRUE(Eventually([&] { return generator_->PacketReads() >= 6; }));
        ASSERT_TRUE(Eventually([&] { return generator_->PacketReads() >= 8; }));
        const int queued = Record().device->GetQueueSize();
        if (keep) {
            EXPECT_GE(queued, 5);
        } else {
            EXPECT_LE(queued, 1); // at most the batch of a pass that has not finished
        }
        EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    }
}

TEST_F(Capture, StopWakesAWaitingConsumer) {
    Generate({});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0000, true); // no channels: valid packets without frames
    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    BERTMGR_STATUS status = BERTMGR_SUCCESS;
    std::thread consumer([&] { status = ztbertmgr_getAvailableBERData(instance_, buffer.data(), count); });
    ASSERT_TRUE(Eventually([&] { return Record().consumerWaiting.load(); }));
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
    consumer.join();
    EXPECT_EQ(status, BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(Record().consumerWaiting);
}

TEST_F(Capture, ConsumerWithoutACaptureDoesNotBlock) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    std::vector<::MeasurementsData> buffer(1024);
    int count = 5;
    EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, buffer.data(), count), BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(Record().consumerWaiting);
}

TEST_F(Capture, HandleChecks) {
    std::vector<::MeasurementsData> buffer(1);
    int count = 7;
    EXPECT_EQ(ztbertmgr_getAvailableBERData(nullptr, buffer.data(), count), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, buffer.data(), count), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(Record().consumerWaiting);
    EXPECT_EQ(ztbertmgr_stopBER(nullptr), BERTMGR_NULL_INSTANCE);
    logs_.Clear();
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(logs_.Messages(), Lines{"ztbertmgr_stopBER started"});
    EXPECT_EQ(ztbertmgr_startBERCaptureLoopDataManager(nullptr, 1, true), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(ztbertmgr_startBERCaptureLoopDataManager(instance_, 1, true), BERTMGR_NOT_CONNECTED);
    ztbertmgr_startBER(nullptr, 1, true);
    ztbertmgr_startBER(instance_, 1, true); // a thread that ends at once with 3
    ztbertmgr_destroyInstance(instance_);
    instance_ = nullptr;
}

TEST_F(Capture, FailedSetupEndsTheRunWithItsStatus) {
    Generate({});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // The run reads the board identifier and the capability words, then writes the channel
    // mask: that write goes unanswered.
    const int maskWrite = Sim().Log().back().number + 3;
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, maskWrite, 0, 1});
    const BERTMGR_STATUS status = ztbertmgr_startBERCaptureLoopDataManager(instance_, 0x1, true);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(status, BERTMGR_FAILED); // the instrument's status, not success
    EXPECT_TRUE(Record().stopRequested);
    EXPECT_EQ(generator_->Starts(), 0);
}

TEST_F(Capture, StopAndCloseDoNotWaitOutASilentInstrument) {
    ztsim::SimBerGenerator::Settings settings;
    Generate(settings);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0001, false);
    ASSERT_TRUE(Eventually([&] { return generator_->PacketReads() >= 3; }));
    // From now on the instrument answers nothing.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 0});
    ASSERT_TRUE(Eventually([&] { return Sim().FaultFired(rule) >= 1; }));
    const int before = Sim().FaultFired(rule);
    ztbertmgr_stopBER(instance_);
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    // At most the read in flight, the stop write and the stop write of the close went unanswered
    // after the stop: the capture did not keep reading into the silence.
    EXPECT_LE(Sim().FaultFired(rule) - before, 3);
}

TEST_F(Capture, AccumulatorChoice) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    IBert& device = *Record().device;
    struct Case {
        IBERT_FECMODE mode;
        uint64_t word23;
        uint16_t board;
        int kind; // 0 BER, 1 emulator, 2 FEC, 3 Talon
    };
    const Case cases[] = {
        {FEC_DISABLED, 1, 0, 0},   {FEC_DISABLED, 0, 0, 0}, {FEC_50G_KP1_TO_KP1, 1, 8122, 2},
        {FEC_50G_KP1_TO_KP1, 1, 0, 2}, {FEC_50G_KR4, 1, 0, 3}, {FEC_50G_KR4, 2, 0, 1}, {FEC_400G_KP, 3, 0, 2},
        {FEC_400G_KP8_TO_KP4, 0, 0, 1},
    };
    for (const auto& c : cases) {
        ConfigurationSettings config;
        config.fecMode = c.mode;
        FWOptionWords words{};
        words[FWOPT_FEC_DATA_FORMAT] = c.word23;
        auto accumulator = ZT::api::ChooseAccumulator(device, config, words, c.board);
        IMeasurementAccumulator* raw = accumulator.get();
        const int kind = dynamic_cast<BERAccumulator*>(raw)           ? 0
                         : dynamic_cast<FECEmulatorAccumulator*>(raw) ? 1
                         : dynamic_cast<FECAccumulator*>(raw)         ? 2
                         : dynamic_cast<Talon_FECAccumulator*>(raw)   ? 3
                                                                      : -1;
        EXPECT_EQ(kind, c.kind) << "mode " << c.mode << " word " << c.word23;
    }
}

TEST_F(Capture, DestroyJoinsACaptureThatEndedByItself) {
    Generate({});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0001, false);
    ASSERT_TRUE(Eventually([&] { return generator_->PacketReads() >= 1; }));
    // The instrument stops by itself: the run sees no acquisition and ends.
    zttest::ProbeBert& device = static_cast<zttest::ProbeBert&>(*Record().device);
    {
        std::lock_guard<std::mutex> lock(Record().apiMutex);
        device.StopBER();
    }
    ASSERT_TRUE(Eventually([&] { return Record().stopRequested.load(); }));
    ztbertmgr_destroyInstance(instance_);
    instance_ = nullptr;
}

// A host may run the capture loop on a thread of its own: the consumer on another thread gets
// every snapshot in order, and hears of the end after the stop.
TEST_F(Capture, DirectRunOnAHostThreadHandsOverEverySnapshot) {
    ztsim::SimBerGenerator::Settings settings;
    settings.channels[0].bits = 1000;
    settings.channels[0].errors = 1;
    settings.packetDelayMs = 1;
    Generate(settings);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    BERTMGR_STATUS runStatus = BERTMGR_FAILED;
    std::thread host([&] { runStatus = ztbertmgr_startBERCaptureLoopDataManager(instance_, 0x0001, true); });
    // A direct run clears the stop request as it begins: the consumer and the stop wait for it to
    // have started.
    ASSERT_TRUE(Eventually([&] { return generator_->Running(); }));
    const auto records = Collect(8);
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
    host.join();
    EXPECT_EQ(runStatus, BERTMGR_SUCCESS);
    ASSERT_GE(records.size(), 8u);
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].berSection.bits[0], 1000u * (i + 1)) << i; // none lost, none twice
        EXPECT_EQ(records[i].berSection.cumErrors[0], i + 1) << i;
    }
    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, buffer.data(), count), BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(generator_->Starts(), 1);
}

// A start on an unconnected record leaves nothing behind: after an open and a stop, a direct run
// configures and starts the capture, and until then no capture counts as started.
TEST_F(Capture, StartWithoutAConnectionLeavesNoMark) {
    Generate({});
    ztbertmgr_startBER(instance_, 0x0001, true); // its thread ends at once with 3
    ZT::api::JoinCaptureThread(Record());
    EXPECT_FALSE(Record().captureStarted);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, buffer.data(), count), BERTMGR_FAILED);
    EXPECT_EQ(count, -1); // nothing started on this connection: no wait
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);

    BERTMGR_STATUS runStatus = BERTMGR_FAILED;
    std::thread host([&] { runStatus = ztbertmgr_startBERCaptureLoopDataManager(instance_, 0x0001, true); });
    ASSERT_TRUE(Eventually([&] { return generator_->Running(); }));
    EXPECT_EQ(generator_->Mask(), 0x0001);
    EXPECT_GE(Collect(1).size(), 1u); // the direct run counts as a started capture
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
    host.join();
    EXPECT_EQ(runStatus, BERTMGR_SUCCESS);
    EXPECT_EQ(generator_->Starts(), 1);
    // A new connection starts without a capture again.
    ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    EXPECT_FALSE(Record().captureStarted);
}

// The instrument goes silent in the middle of a capture: the first packet read that times out
// ends the capture as a lost connection, so a waiting consumer hears of the end within about
// one time-out (not after every retry of every attempt), and stop and close each cost one more.
TEST_F(Capture, SilentInstrumentEndsTheCaptureWithinOneTimeout) {
    using Clock = std::chrono::steady_clock;
    const auto timeout = zttest::ShortTimeouts::Timeout();
    ztsim::SimBerGenerator::Settings settings;
    settings.packetDelayMs = 1;
    Generate(settings);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    BERTMGR_STATUS runStatus = BERTMGR_SUCCESS;
    std::thread host([&] { runStatus = ztbertmgr_startBERCaptureLoopDataManager(instance_, 0x0001, false); });
    ASSERT_TRUE(Eventually([&] { return generator_->Running(); }));
    ASSERT_GE(Collect(1).size(), 1u);

    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 0});
    const auto silent = Clock::now();
    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    BERTMGR_STATUS status = BERTMGR_SUCCESS;
    // Snapshots queued before the silence may still come first.
    while ((status = ztbertmgr_getAvailableBERData(instance_, buffer.data(), count)) == BERTMGR_SUCCESS) {
    }
    const auto ended = Clock::now() - silent;
    EXPECT_EQ(status, BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    host.join();
    EXPECT_EQ(runStatus, BERTMGR_FAILED); // the transport's failure, not success
    // Exactly one request went unanswered, so one time-out was waited: no packet read was
    // repeated into the silence (the retries would wait 60). The clock only bounds it loosely,
    // as a loaded host schedules late.
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_LT(ended, 10 * timeout);

    auto started = Clock::now();
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_FAILED); // the stop write goes unanswered
    EXPECT_EQ(Sim().FaultFired(rule), 2);
    EXPECT_LT(Clock::now() - started, 10 * timeout);
    started = Clock::now();
    ztbertmgr_closeConnection(instance_);
    EXPECT_EQ(Sim().FaultFired(rule), 3); // its own stop write, and nothing else
    EXPECT_LT(Clock::now() - started, 10 * timeout);
    EXPECT_EQ(Record().device, nullptr);
}

// ---- One capture per record format, from the generator to the host's record ----------------

// An 8-channel instrument with four FEC links whose active FEC settings a test chooses.
class FecModel : public zttest::ProbeBert {
public:
    explicit FecModel(ztconnection* connection) : ProbeBert(connection) {
        numberOfChannels = 8;
        numberOfFECLinks = 4;
        activeConfig.lineRate = 26.5625;
        activeConfig.eyeMode = NRZ;
        activeConfig.fecMode = fecMode;
        activeConfig.fecEnabled = fecMode != FEC_DISABLED;
        activeConfig.fecLinkMask = fecLinkMask;
    }
    bool GetActiveConfig(ConfigurationSettings& config, bool) override {
        config = activeConfig;
        return true;
    }
    static inline IBERT_FECMODE fecMode = FEC_DISABLED;
    static inline uint16_t fecLinkMask = 0;
};

// Per host entry: the count it must carry after `reads` locked reads (0: the entry stays absent).
struct FormatCase {
    const char* name;
    ztsim::SimBerGenerator::Format format;
    uint64_t fecFormatWord; // capability word 23
    int fecMode;
    uint16_t fecLinkMask;
    uint16_t channelMask;
    std::vector<int> linkChannels;  // extended FEC: the channels whose records report a link
    std::vector<int> unlocked;      // channels whose records are not locked
    std::map<int, uint32_t> expect; // host entry -> the per-read count it accumulates
};

class CaptureFormat : public Capture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CaptureFormat, LockedCountsReachTheHostEntries) {
    const FormatCase& c = GetParam();
    ztsim::Profile profile = Sim().GetProfile();
    profile.capabilityWords[FWOPT_FEC_DATA_FORMAT] = c.fecFormatWord;
    Restart(profile);
    FecModel::fecMode = static_cast<IBERT_FECMODE>(c.fecMode);
    FecModel::fecLinkMask = c.fecLinkMask;
    models_.Use<FecModel>(profile.boardId);

    ztsim::SimBerGenerator::Settings settings;
    settings.format = c.format;
    for (int channel = 0; channel < 16; ++channel) {
        auto& counts = settings.channels[channel];
        counts.bits = 26'562'500; // 1 ms at the model's rate
        counts.errors = 2; // NRZ without the Nimbus or ELN front end: counted as 1
        counts.countE = 100 + channel; // a different count on every channel shows where it went
        counts.countF = 2;
        counts.codewords = 1000;
        counts.carriesLink = std::find(c.linkChannels.begin(), c.linkChannels.end(), channel) != c.linkChannels.end();
        counts.locked = std::find(c.unlocked.begin(), c.unlocked.end(), channel) == c.unlocked.end();
    }
    Generate(settings);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // With FEC on and the symbol-error formats, the capture leaves the instrument's channel mask
    // as it was set up beforehand.
    unsigned short mask = c.channelMask;
    ZT::BertAcquisitionManager::CommonBlock block(Record().connection);
    ASSERT_TRUE(block.AddWriteBlock(0x13000, &mask, 1, 0) && block.Send());
    ztbertmgr_startBER(instance_, c.channelMask, true);
    const auto records = Collect(3);
    ztbertmgr_stopBER(instance_);
    ASSERT_GE(records.size(), 3u);
    const ::MeasurementsData& third = records[2];
    const uint64_t reads = 3;

    using Format = ztsim::SimBerGenerator::Format;
    for (int entry = 0; entry < 16; ++entry) {
        const auto wanted = c.expect.find(entry);
        const bool present = wanted != c.expect.end();
        SCOPED_TRACE(entry);
        switch (c.format) {
        case Format::PlainBer: {
            const auto& ber = third.berSection;
            ASSERT_TRUE(ber.berValid);
            EXPECT_EQ(ber.present[entry], present);
            if (!present) break;
            EXPECT_TRUE(ber.locked[entry]);
            EXPECT_EQ(ber.bits[entry], reads * 26'562'500);
            EXPECT_EQ(ber.cumErrors[entry], reads);
            EXPECT_DOUBLE_EQ(ber.elapsedMs[entry], 3.0);
            break;
        }
        case Format::FecSer: {
            const auto& fec = third.fecSymbolSection;
            ASSERT_TRUE(fec.fecValid);
            EXPECT_EQ(fec.present[entry], present);
            if (!present) break;
            EXPECT_TRUE(fec.locked[entry]);
            EXPECT_EQ(fec.cumCountE[entry], reads * wanted->second);
            EXPECT_EQ(fec.cumCodewords[entry], reads * 1000);
            // 1000 codewords over two lanes of 5280 bits each: 2,640,000 bits, 99.38 us apiece.
            EXPECT_EQ(fec.fecBits[entry], 2'640'000u);
            EXPECT_DOUBLE_EQ(fec.elapsedMs[entry], 3 * 2'640'000 / 26'562.5e3);
            break;
        }
        case Format::ExtendedFec: {
            const auto& links = third.extendedFecSection;
            ASSERT_TRUE(links.extendedFecValid);
            EXPECT_TRUE(third.berSection.berValid);
            EXPECT_EQ(links.present[entry], present);
            if (!present) break;
            const bool locked = wanted->second != 0;
            EXPECT_EQ(links.locked[entry], locked);
            EXPECT_EQ(links.cumLinkCountA[entry], locked ? reads * wanted->second : 0u);
            break;
        }
        case Format::Talon: {
            const auto& talon = third.talonFecSection;
            ASSERT_TRUE(talon.talonFecValid);
            EXPECT_EQ(talon.present[entry], present);
            if (!present) break;
            EXPECT_TRUE(talon.locked[entry]);
            EXPECT_EQ(talon.cumCountE[entry], reads * wanted->second);
            EXPECT_EQ(talon.cumCodewords[entry], reads * 1000);
            // 1000 codewords over four lanes of 5280 bits: 1,320,000 bits.
            EXPECT_EQ(talon.fecBits[entry], 1'320'000u);
            EXPECT_EQ(talon.displayFecBits[entry], 1'320'000u); // NRZ: not doubled
            EXPECT_DOUBLE_EQ(talon.elapsedMs[entry], 3 * 1'320'000 / 26'562.5e3);
            break;
        }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureFormat,
    ::testing::Values(
        // Plain BER: every masked channel, locked counts summed.
        FormatCase{"PlainBer", ztsim::SimBerGenerator::Format::PlainBer, 0, FEC_DISABLED, 0, 0x0005, {}, {},
                   {{0, 1}, {2, 1}}},
        // FEC symbol errors, mode 9 (two lanes of 5280-bit codewords at this rate): group 0 only.
        FormatCase{"FecSymbolErrors", ztsim::SimBerGenerator::Format::FecSer, 1, 9, 0, 0x0001, {}, {},
                   {{0, 100}}},
        // Extended FEC, mode 4 (four lanes a link, two links on eight channels): the links report
        // on their last lanes, 3 and 7; link 1 is unlocked because its lane 5 is.
        FormatCase{"ExtendedFecWithLinks", ztsim::SimBerGenerator::Format::ExtendedFec, 2, 4, 0x0088, 0x00FF,
                   {3, 7}, {5}, {{0, 103}, {1, 0}}},
        // Talon, mode 47 (two lanes a link): links start on channels 2 and 4, host links 1 and 2.
        FormatCase{"Talon", ztsim::SimBerGenerator::Format::Talon, 1, 47, 0x0014, 0x0014, {}, {},
                   {{1, 102}, {2, 104}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The public record --------------------------------------------------------------------

// Natural layout, computed from the field list alone: each field at the next multiple of its
// alignment.
struct Field {
    size_t size;
    size_t align;
    size_t count;
};
std::vector<size_t> NaturalOffsets(const std::vector<Field>& fields, size_t& total) {
    std::vector<size_t> offsets;
    size_t at = 0, maxAlign = 1;
    for (const auto& f : fields) {
        at = (at + f.align - 1) / f.align * f.align;
        offsets.push_back(at);
        at += f.size * f.count;
        maxAlign = std::max(maxAlign, f.align);
    }
    total = (at + maxAlign - 1) / maxAlign * maxAlign;
    return offsets;
}

TEST(PublicRecord, NaturalLayout) {
    const Field b{1, 1, 1}, b16{1, 1, 16}, u32{4, 4, 16}, u64{8, 8, 16}, f64{8, 8, 16};
    size_t binBlock = 0;
    NaturalOffsets({{4, 4, 1}, {4, 4, 31}, {8, 8, 31}}, binBlock);
    EXPECT_EQ(sizeof(::FECBinBlock), binBlock);
    EXPECT_EQ(offsetof(::FECBinBlock, cumBins), 128u);
    const Field bins{binBlock, 8, 16};

    size_t size = 0;
    auto ber = NaturalOffsets({b, b16, b16, f64, u64, u32, u32, u64, u64, f64, f64, u64, f64, f64, u64, f64, f64, u64}, size);
    EXPECT_EQ(sizeof(MeasurementsBerSection), size);
    EXPECT_EQ(offsetof(MeasurementsBerSection, present), ber[1]);
    EXPECT_EQ(offsetof(MeasurementsBerSection, elapsedMs), ber[3]);
    EXPECT_EQ(offsetof(MeasurementsBerSection, counterB), ber[6]);
    EXPECT_EQ(offsetof(MeasurementsBerSection, cumErrors), ber[14]);
    EXPECT_EQ(offsetof(MeasurementsBerSection, displayBits), ber[17]);

    auto fec = NaturalOffsets({b, b16, b16, f64, u64, u32, u32, u32, u64, u32, u32, f64, f64, f64, u32, u32, u32, f64,
                               u64, u64, u64, u64, u64, f64, f64, f64, u64, u64, u64, f64, bins, u64},
                              size);
    EXPECT_EQ(sizeof(MeasurementsFecSymbolSection), size);
    EXPECT_EQ(offsetof(MeasurementsFecSymbolSection, reserved), fec[5]);
    EXPECT_EQ(offsetof(MeasurementsFecSymbolSection, countC), fec[8]);
    EXPECT_EQ(offsetof(MeasurementsFecSymbolSection, codewordRatio), fec[17]);
    EXPECT_EQ(offsetof(MeasurementsFecSymbolSection, histogram), fec[30]);
    EXPECT_EQ(offsetof(MeasurementsFecSymbolSection, displayFecBits), fec[31]);

    auto ext = NaturalOffsets({b, b16, b16, u32, u32, u32, u64, u64, u64, bins}, size);
    EXPECT_EQ(sizeof(MeasurementsExtendedFecSection), size);
    EXPECT_EQ(offsetof(MeasurementsExtendedFecSection, linkCountA), ext[3]);
    EXPECT_EQ(offsetof(MeasurementsExtendedFecSection, histogram), ext[9]);

    auto talon = NaturalOffsets({b, b16, b16, f64, u64, u32, u32, u32, u32, f64, u64, u64, u64, f64, bins, u64}, size);
    EXPECT_EQ(sizeof(MeasurementsTalonFecSection), size);
    EXPECT_EQ(offsetof(MeasurementsTalonFecSection, codewordBits), talon[5]);
    EXPECT_EQ(offsetof(MeasurementsTalonFecSection, displayFecBits), talon[15]);

    auto view1 = NaturalOffsets({b, b16, b16, f64, u64, u64, u64, u64}, size);
    EXPECT_EQ(sizeof(MeasurementsNimbusView1), size);
    EXPECT_EQ(offsetof(MeasurementsNimbusView1, elapsedMs), view1[3]);
    auto view2 = NaturalOffsets({b, b16, b16, f64, u64, u64}, size);
    EXPECT_EQ(sizeof(MeasurementsNimbusView2), size);
    EXPECT_EQ(offsetof(MeasurementsNimbusView2, aux2), view2[5]);

    auto whole = NaturalOffsets({{sizeof(MeasurementsBerSection), 8, 1},
                                 {sizeof(MeasurementsFecSymbolSection), 8, 1},
                                 {sizeof(MeasurementsExtendedFecSection), 8, 1},
                                 {sizeof(MeasurementsTalonFecSection), 8, 1},
                                 {sizeof(MeasurementsNimbusView1), 8, 1},
                                 {sizeof(MeasurementsNimbusView2), 8, 1}},
                                size);
    EXPECT_EQ(sizeof(::MeasurementsData), size);
    EXPECT_EQ(offsetof(::MeasurementsData, talonFecSection), whole[3]);
    EXPECT_EQ(offsetof(::MeasurementsData, nimbusView2), whole[5]);
}

} // namespace
