#ifndef ZT_CORE_IPACKETFRAMESPARSING_H
#define ZT_CORE_IPACKETFRAMESPARSING_H

#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Splits one 1024-byte BER packet into its channel list and frames, after validating it by
// checksum and acknowledge or by the no-data marker.
//
// Packet header: byte 0 frame count F, byte 2 bytes per channel record, bytes 3-4 channel mask
// (big-endian), byte 6 bit 0 instrument error, bytes 7-8 more-data word (little-endian); the
// F frames start at byte 10, each holding one record per listed channel.
class IPacketFramesParsing {
public:
    static constexpr int kPacketSize = 1024;
    static constexpr int kHeaderSize = 10;

    struct ParsingSettings {
        bool useCheckSum = true;
        bool useRequestAck = true;
        int32_t requestSequence = 0;
    };

    enum Status : int32_t { kValid = 0, kInvalid = 1, kInstrumentError = 2, kAcknowledgeMismatch = 3 };

    struct PacketContent {
        std::vector<int32_t> channels;
        std::vector<std::vector<unsigned char>> frames;
        int32_t moreData = 0;
        int32_t status = kInvalid;
    };

    // Declared beside PacketContent with the same shape; nothing fills it.
    struct ParsingResult {
        std::vector<int32_t> channels;
        std::vector<std::vector<unsigned char>> frames;
        int32_t moreData = 0;
        int32_t status = kInvalid;
    };

    virtual ~IPacketFramesParsing() = default;

    // `packet` must address a whole 1024-byte packet; the splitters size the frame area from the
    // header and never read past the packet. `length` is not used by the splitters.
    virtual PacketContent ParsePacket(unsigned char* packet, int length, ParsingSettings settings, int groupCount);
    // Tests the first `length` bytes: 0 valid, 1 damaged, 3 the packet answers another request.
    virtual int ValidateData(unsigned char* packet, int length, ParsingSettings settings);

protected:
    using ChannelListBuilder = std::vector<int32_t> (*)(uint16_t mask, int groupCount);

    // The steps every splitter shares: the no-data and instrument-error answers, validation
    // over the frame area, and the copy of the frames; only the channel list differs.
    PacketContent Split(unsigned char* packet, ParsingSettings settings, int groupCount,
                        ChannelListBuilder listChannels);
};

using PacketContent = IPacketFramesParsing::PacketContent;
using ParsingResult = IPacketFramesParsing::ParsingResult;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
