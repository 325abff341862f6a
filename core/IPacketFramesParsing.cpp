#include "core/IPacketFramesParsing.h"

#include <algorithm>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr unsigned char kMarkerHigh = 0xBA;
constexpr unsigned char kMarkerLow = 0xDA;
// The checksum byte never sits later than this, so the acknowledge after it stays in the packet.
constexpr int kLastChecksumPosition = IPacketFramesParsing::kPacketSize - 2;

bool IsMarker(const unsigned char* packet, int at) {
    return at + 1 < IPacketFramesParsing::kPacketSize && packet[at] == kMarkerHigh && packet[at + 1] == kMarkerLow;
}

int ValidateByChecksum(const unsigned char* packet, int length, const IPacketFramesParsing::ParsingSettings& settings) {
    const int position = std::clamp(length, 0, kLastChecksumPosition);
    // A reply to another request is reported as such whatever its checksum, so the caller
    // reads on instead of asking again.
    if (settings.useRequestAck && packet[position + 1] != settings.requestSequence) {
        return IPacketFramesParsing::kAcknowledgeMismatch;
    }
    unsigned sum = 0;
    for (int i = 0; i < position; ++i) {
        sum += packet[i];
    }
    return (sum & 0xFF) == packet[position] ? IPacketFramesParsing::kValid : IPacketFramesParsing::kInvalid;
}

// Without a checksum the instrument marks an unusable frame area with BA DA BA DA. A single
// BA DA is stepped over as a four-byte unit; one that cannot be a whole unit inside the tested
// area carries the scan past its end and so fails the packet too.
int ValidateByMarker(const unsigned char* packet, int length) {
    const int n = std::clamp(length, 0, IPacketFramesParsing::kPacketSize);
    int i = 0;
    while (i < n) {
        if (!IsMarker(packet, i)) {
            ++i;
            continue;
        }
        if (i + 3 < n && packet[i + 2] == kMarkerHigh && packet[i + 3] == kMarkerLow) {
            break;
        }
        i += (i + 2 < n) ? 4 : 3;
    }
    return i == n ? IPacketFramesParsing::kValid : IPacketFramesParsing::kInvalid;
}

} // namespace

PacketContent IPacketFramesParsing::ParsePacket(unsigned char*, int, ParsingSettings, int) {
    return PacketContent{};
}

int IPacketFramesParsing::ValidateData(unsigned char* packet, int length, ParsingSettings settings) {
    return settings.useCheckSum ? ValidateByChecksum(packet, length, settings) : ValidateByMarker(packet, length);
}

PacketContent IPacketFramesParsing::Split(unsigned char* packet, ParsingSettings settings, int groupCount,
                                          ChannelListBuilder listChannels) {
    PacketContent result;
    const int markerAt = settings.useCheckSum ? 1 : 0;
    const int frameCount = packet[0];
    if (frameCount == 0 || IsMarker(packet, markerAt)) {
        result.status = kValid;
        return result;
    }
    if (packet[6] & 0x01) {
        result.status = kInstrumentError;
        return result;
    }

    const uint16_t mask = static_cast<uint16_t>((packet[3] << 8) | packet[4]);
    result.channels = listChannels(mask, groupCount);

    const int frameLength = packet[2] * static_cast<int>(result.channels.size());
    const int testedLength = kHeaderSize + frameCount * frameLength;
    // The header is not trusted: frames that would reach past the packet make it unreadable.
    if (testedLength > kPacketSize) {
        result.status = kInvalid;
        return result;
    }
    result.status = ValidateData(packet, testedLength, settings);
    if (result.status != kValid) {
        return result;
    }

    result.moreData = packet[7] | (packet[8] << 8);
    result.frames.reserve(frameCount);
    for (int f = 0; f < frameCount; ++f) {
        const unsigned char* begin = packet + kHeaderSize + f * frameLength;
        result.frames.emplace_back(begin, begin + frameLength);
    }
    return result;
}

} // namespace BertAcquisitionManager
} // namespace ZT
