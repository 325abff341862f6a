#ifndef ZT_CORE_IPACKETFRAMESPARSING_H
#define ZT_CORE_IPACKETFRAMESPARSING_H

#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Splits one 1024-byte BER packet into its channel list and frames, after validating it by
// checksum and acknowledge or by the no-data marker.
class IPacketFramesParsing {
public:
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

    virtual PacketContent ParsePacket(unsigned char* packet, int length, ParsingSettings settings, int groupCount);
    virtual int ValidateData(unsigned char* packet, int length, ParsingSettings settings);
};

using PacketContent = IPacketFramesParsing::PacketContent;
using ParsingResult = IPacketFramesParsing::ParsingResult;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
