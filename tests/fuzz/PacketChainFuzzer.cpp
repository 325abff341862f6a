// One BER packet through a splitter, the record parser of a capture and the accumulators.
// Input: four option bytes, then the packet (padded with zeros or cut to 1024 bytes).
#include "core/FEC_SERPacketFramesParsing.h"
#include "core/PacketFramesParsing.h"
#include "tests/fuzz/FuzzChecks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace ZT::BertAcquisitionManager;
using ztfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Four option bytes must come before the packet, so shorter inputs are skipped and nothing is
    // checked.
    if (size < 4) {
        return 0;
    }
    // Bits of the option byte: 0 and 1 set the checksum and acknowledge settings, 2 picks the FEC
    // splitter, 3–4 index groupCounts, 5–6 give the record format, and 7 picks NRZ over PAM4. Bit
    // 6 is shared: it is also passed to the accumulators.
    const uint8_t options = data[0];
    IPacketFramesParsing::ParsingSettings settings;
    settings.useCheckSum = options & 0x01;
    settings.useRequestAck = options & 0x02;
    settings.requestSequence = data[1];
    static const int groupCounts[] = {2, 8, 0, 16};
    // For example, options 0x18 gives (0x18 >> 3) & 3 = 3, so 16 groups; index 2 asks for 0
    // groups.
    const int groups = groupCounts[(options >> 3) & 0x03];
    const IBERT_FECMODE fecMode = ztfuzz::FecModeFrom(data[2]);
    const unsigned short board = ztfuzz::BoardFrom(data[3]);
    const uint64_t fecDataFormat = (options >> 5) & 0x03;

    // The array is zero-initialised, so a short input leaves the rest of the packet zero. The copy
    // never exceeds the array, and size - 4 cannot wrap because size is at least 4 here.
    std::array<unsigned char, IPacketFramesParsing::kPacketSize> packet{};
    std::memcpy(packet.data(), data + 4, std::min(size - 4, packet.size()));

    std::unique_ptr<IPacketFramesParsing> splitter;
    if (options & 0x04) {
        splitter = std::make_unique<FEC_SERPacketFramesParsing>();
    } else {
        splitter = std::make_unique<PacketFramesParsing>();
    }
    const PacketContent content = splitter->ParsePacket(packet.data(), 1024, settings, groups);

    // These checks hold for every packet, rejected or not. Strictly ascending channels in 0..15
    // also rules out duplicates.
    Check(content.status >= 0 && content.status <= 3, "status out of range");
    Check(content.channels.size() <= 16, "more than 16 channels");
    for (size_t i = 0; i < content.channels.size(); ++i) {
        Check(content.channels[i] >= 0 && content.channels[i] < 16, "channel outside 0..15");
        Check(i == 0 || content.channels[i - 1] < content.channels[i], "channels not ascending");
    }
    // A nonzero status must come with no frames and no moreData, and the record parsers are not
    // run on it.
    if (content.status != 0) {
        Check(content.frames.empty() && content.moreData == 0, "frames from a rejected packet");
        return 0;
    }
    // A frame is packet byte 2 times the channel count. For example, 10 with 4 channels gives
    // 40-byte frames: 10 + 25 × 40 = 1010 fits, but a 26th frame would reach 1050.
    const size_t frameLength = static_cast<size_t>(packet[2]) * content.channels.size();
    Check(10 + content.frames.size() * frameLength <= 1024, "frames reach past the packet");
    for (const auto& frame : content.frames) {
        Check(frame.size() == frameLength, "frame of the wrong length");
    }

    const std::unique_ptr<IBERMeasurementParser> parser = CreateMeasurementParser(fecDataFormat, fecMode, board);
    // The parity of packet byte 9 picks the line rate: odd gives 25.78125 and even gives 53.125.
    ztfuzz::AccumulatorSet accumulators(packet[9] % 2 ? 25.78125 : 53.125, options & 0x80 ? NRZ : PAM4,
                                        options & 0x40);
    for (const auto& frame : content.frames) {
        // Every frame is parsed with the same channel list, and any failure aborts the run.
        const ParsedMeasurement parsed = parser->parse(frame, content.channels);
        Check(parsed.ok, "a record parser failed");
        accumulators.Feed(parsed.data);
    }
    return 0;
}
