#ifndef ZTSIM_SIMPACKETS_H
#define ZTSIM_SIMPACKETS_H

// Crafts BER packets and channel records byte by byte, independently of the library's
// decoders, for the packet, parser and accumulator tests and the benchmarks.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ztsim {

using Bytes = std::vector<uint8_t>;
using Packet = std::array<unsigned char, 1024>;

inline void PutBE(Bytes& out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline void PutDoubleLE(Bytes& out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

inline void PutBins(Bytes& out, uint32_t first) {
    for (uint32_t j = 0; j < 15; ++j) {
        PutBE(out, first + j, 4);
    }
}

// Plain BER record, 25 bytes.
inline Bytes BerRecord(uint8_t lock, uint32_t counterB, uint32_t counterA, uint64_t bits, uint64_t errors) {
    Bytes r{lock};
    PutBE(r, counterB, 4);
    PutBE(r, counterA, 4);
    PutBE(r, bits, 8);
    PutBE(r, errors, 8);
    return r;
}

// Extended FEC record: 29 bytes, or 101 with the link block (counts and bins 0-14 from
// `firstBin` upwards) when `withLink` is set.
struct ExtendedRecordFields {
    uint8_t flags = 1;
    uint16_t linkWord1 = 0;
    uint16_t linkWord2 = 0;
    uint32_t counterB = 0;
    uint32_t counterA = 0;
    uint64_t bits = 0;
    uint64_t errors = 0;
    bool withLink = false;
    uint32_t linkA = 0;
    uint32_t linkB = 0;
    uint32_t linkC = 0;
    uint32_t firstBin = 0;
};

inline Bytes ExtendedRecord(const ExtendedRecordFields& s) {
    Bytes r{s.flags};
    PutBE(r, s.linkWord1, 2);
    PutBE(r, s.linkWord2, 2);
    PutBE(r, s.counterB, 4);
    PutBE(r, s.counterA, 4);
    PutBE(r, s.bits, 8);
    PutBE(r, s.errors, 8);
    if (s.withLink) {
        PutBE(r, s.linkA, 4);
        PutBE(r, s.linkB, 4);
        PutBE(r, s.linkC, 4);
        PutBins(r, s.firstBin);
    }
    return r;
}

// FEC/SER record with its counts at `base` (4 or 20): base + 120 bytes.
struct FecSerRecordFields {
    int base = 20;
    uint8_t flags = 0x20;
    uint32_t countA = 0;
    uint32_t countB = 0;
    uint64_t countC = 0;
    uint32_t countD = 0;
    double rateA = 0.0;
    double rateB = 0.0;
    double rateC = 0.0;
    uint32_t countE = 0;
    uint32_t countF = 0;
    uint32_t codewords = 0;
    uint32_t firstBin = 0;
};

inline Bytes FecSerRecord(const FecSerRecordFields& s) {
    Bytes r{s.flags};
    // Filler the decoder must skip: a different value before the counts and in the gap.
    r.resize(static_cast<size_t>(s.base), 0xEE);
    PutBE(r, s.countA, 4);
    PutBE(r, s.countB, 4);
    PutBE(r, s.countC, 8);
    PutBE(r, 0xEEEEEEEE, 4);
    PutBE(r, s.countD, 4);
    PutDoubleLE(r, s.rateA);
    PutDoubleLE(r, s.rateB);
    PutDoubleLE(r, s.rateC);
    PutBE(r, s.countE, 4);
    PutBE(r, s.countF, 4);
    PutBE(r, s.codewords, 4);
    PutBins(r, s.firstBin);
    return r;
}

// Talon FEC record, 76 bytes.
inline Bytes TalonRecord(uint8_t flags, uint32_t countE, uint32_t countF, uint32_t codewords, uint32_t firstBin) {
    Bytes r{flags, 0xEE, 0xEE, 0xEE};
    PutBE(r, countE, 4);
    PutBE(r, countF, 4);
    PutBE(r, codewords, 4);
    PutBins(r, firstBin);
    return r;
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// One packet: header fields, the frame area, then the checksum form (checksum at
// min(10 + frame area, 1022), acknowledge after it) or the marker form (nothing after it).
struct PacketFields {
    uint8_t frameCount = 0;
    uint8_t bytesPerChannel = 0;
    uint16_t mask = 0;
    uint8_t flags = 0;
    uint16_t moreData = 0;
    Bytes frameArea;       // all frames back to back
    int frameAreaLength = -1; // the length the checksum covers; -1: frameArea's size
};

inline Packet BuildPacket(const PacketFields& s, bool checksum, int acknowledge) {
    Packet p{};
    p[0] = s.frameCount;
    p[2] = s.bytesPerChannel;
    p[3] = static_cast<uint8_t>(s.mask >> 8);
    p[4] = static_cast<uint8_t>(s.mask);
    p[6] = s.flags;
    p[7] = static_cast<uint8_t>(s.moreData);
    p[8] = static_cast<uint8_t>(s.moreData >> 8);
    for (size_t i = 0; i < s.frameArea.size() && 10 + i < p.size(); ++i) {
        p[10 + i] = s.frameArea[i];
    }
    if (checksum) {
        const int area = s.frameAreaLength >= 0 ? s.frameAreaLength : static_cast<int>(s.frameArea.size());
        const int at = 10 + area < 1022 ? 10 + area : 1022;
        unsigned sum = 0;
        for (int i = 0; i < at; ++i) {
            sum += p[i];
        }
        p[at] = static_cast<uint8_t>(sum);
        p[at + 1] = static_cast<uint8_t>(acknowledge);
    }
    return p;
}

} // namespace ztsim

#endif
