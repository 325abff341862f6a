// Splitting one 1024-byte BER packet, parsing its frames and accumulating the snapshots, per
// record format: the work the capture thread does for every packet. One iteration is one packet.
#include "core/BERAccumulator.h"
#include "core/BERMeasurementParser.h"
#include "core/ExtendedFEC_MeasurementParser.h"
#include "core/FECAccumulator.h"
#include "core/FECEmulatorAccumulator.h"
#include "core/FEC_SERPacketFramesParsing.h"
#include "core/FEC_SER_MeasurementParser.h"
#include "core/PacketFramesParsing.h"
#include "core/Talon_FECAccumulator.h"
#include "core/Talon_FEC_SER_MeasurementParser.h"
#include "tests/support/MeasurementPackets.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the public records of these names
using ZT::BertAcquisitionManager::MeasurementsData;
using Settings = IPacketFramesParsing::ParsingSettings;

// The same settings build each packet and are handed to the splitter, so the request sequence
// written into the packet is the one the parse is told to expect.
constexpr Settings kSettings{true, true, 5};

ConfigurationSettings Config() {
    ConfigurationSettings config;
    config.lineRate = 53.125;
    config.eyeMode = PAM4;
    return config;
}

// Builds one packet whose frame area is `record` repeated `records` times. For example, 32 copies
// with `frames` 2 give 16 records per frame.
zttest::Packet Packet(uint8_t frames, uint8_t bytesPerChannel, uint16_t mask, const zttest::Bytes& record, int records) {
    zttest::PacketFields s;
    s.frameCount = frames;
    s.bytesPerChannel = bytesPerChannel;
    s.mask = mask;
    for (int i = 0; i < records; ++i) {
        s.frameArea.insert(s.frameArea.end(), record.begin(), record.end());
    }
    return zttest::BuildPacket(s, true, kSettings.requestSequence);
}

// Parses the same packet on every iteration. The accumulator lives across iterations, so each
// update adds onto the totals from every earlier packet.
void Run(benchmark::State& state, IPacketFramesParsing& splitter, int groups, IBERMeasurementParser& parser,
         IMeasurementAccumulator& accumulator, zttest::Packet packet) {
    for (auto _ : state) {
        // The splitter is given the fixed packet length of 1024, whatever the record format.
        const PacketContent content = splitter.ParsePacket(packet.data(), 1024, kSettings, groups);
        // Any non-zero status stops the run as an error, so a packet the splitter rejects shows up
        // as a failure rather than as a falsely fast time.
        if (content.status != 0) {
            state.SkipWithError("packet rejected");
            break;
        }
        for (const auto& frame : content.frames) {
            MeasurementsData snapshot = accumulator.update(parser.parse(frame, content.channels).data);
            benchmark::DoNotOptimize(snapshot);
        }
    }
    // One item per iteration, so the reported rate is packets per second.
    state.SetItemsProcessed(state.iterations());
}

// Two frames of 16 plain BER records (810 bytes).
void BM_PlainBerPacket(benchmark::State& state) {
    PacketFramesParsing splitter;
    BERMeasurementParser parser;
    // Both the unlock and reset tables have one entry per channel. Sixteen entries match the
    // 0xFFFF mask.
    std::vector<bool> unlock(16, false);
    bool reset[16] = {};
    BERAccumulator accumulator(Config(), false, false, unlock, reset);
    // Two frames, 25 bytes per channel and 32 records: 16 records per frame, one for each bit set
    // in 0xFFFF.
    Run(state, splitter, 2, parser, accumulator,
        Packet(2, 25, 0xFFFF, zttest::BerRecord(1, 1, 2, 53'125'000, 3), 32));
}
BENCHMARK(BM_PlainBerPacket);

// One frame of 8 extended FEC records, each carrying a link (818 bytes).
void BM_ExtendedFecPacket(benchmark::State& state) {
    zttest::ExtendedRecordFields fields;
    fields.linkWord1 = 1;
    fields.linkWord2 = 1;
    fields.bits = 53'125'000;
    fields.withLink = true;
    PacketFramesParsing splitter;
    ExtendedFEC_MeasurementParser parser;
    FECEmulatorAccumulator accumulator(Config());
    // The 0x00FF mask sets 8 channel bits, matching the 8 records in the single frame.
    Run(state, splitter, 2, parser, accumulator, Packet(1, 101, 0x00FF, zttest::ExtendedRecord(fields), 8));
}
BENCHMARK(BM_ExtendedFecPacket);

// Three frames of two channel-group FEC/SER records (850 bytes).
void BM_FecSerPacket(benchmark::State& state) {
    zttest::FecSerRecordFields fields;
    fields.codewords = 1600;
    fields.rateA = 1e-5;
    FEC_SERPacketFramesParsing splitter;
    FEC_SER_MeasurementParser parser(8100, FEC_100G_KP4_TO_KP4);
    FECAccumulator accumulator(Config(), false);
    // Three frames and 6 records give two records per frame. That is one record for each of the
    // two bits set in the 0x0011 mask.
    Run(state, splitter, 2, parser, accumulator, Packet(3, 140, 0x0011, zttest::FecSerRecord(fields), 6));
}
BENCHMARK(BM_FecSerPacket);

// One frame of 8 Talon FEC records (618 bytes).
void BM_TalonFecPacket(benchmark::State& state) {
    FEC_SERPacketFramesParsing splitter;
    Talon_FEC_SER_MeasurementParser parser;
    Talon_FECAccumulator accumulator(Config());
    // This splitter is the same one used for the FEC/SER packet, but here it is given 8 groups
    // where that benchmark gave 2.
    Run(state, splitter, 8, parser, accumulator, Packet(1, 76, 0x00FF, zttest::TalonRecord(0x20, 1, 2, 100, 0), 8));
}
BENCHMARK(BM_TalonFecPacket);

} // namespace
