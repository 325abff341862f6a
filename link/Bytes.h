/*
 * Reads and writes big-endian integers at a byte pointer; the caller must make sure 2, 4 or 6
 * bytes are there.
 */
#ifndef ZT_LINK_BYTES_H
#define ZT_LINK_BYTES_H

#include <cstdint>

// Instrument data words travel big-endian; replies are taken apart with these.
namespace ZT {
namespace BertAcquisitionManager {

inline uint16_t ReadU16BE(const unsigned char* at) {
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

inline uint32_t ReadU32BE(const unsigned char* at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

// Six bytes fill the low 48 bits: bytes 00 11 22 33 44 55 give 0x001122334455.
inline uint64_t ReadU48BE(const unsigned char* at) {
    uint64_t value = 0;
    for (int i = 0; i < 6; ++i) {
        value = (value << 8) | at[i];
    }
    return value;
}

inline void PutU16BE(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
