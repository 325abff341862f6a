/*
 * Converts doubles and 64-bit patterns to and from 16-bit register words or eight received bytes.
 * Doubles are bit-copied with memcpy and never value-converted; a double puts its least
 * significant word first, a pattern its most significant word first.
 */
#include "models/WireCodec.h"

#include "link/Bytes.h"

#include <cstring>

namespace ZT {
namespace BertAcquisitionManager {

Words4 DoubleToWords(double value) {
    uint64_t image = 0;
    // The binary64 bits pass unchanged: 1.0, image 0x3FF0000000000000, gives {0, 0, 0, 0x3FF0}.
    std::memcpy(&image, &value, sizeof image);
    Words4 words{};
    for (int i = 0; i < 4; ++i) {
        words[i] = static_cast<unsigned short>(image >> (16 * i));
    }
    return words;
}

double WordsToDouble(const Words4& words) {
    uint64_t image = 0;
    for (int i = 0; i < 4; ++i) {
        image |= static_cast<uint64_t>(words[i]) << (16 * i);
    }
    double value = 0.0;
    std::memcpy(&value, &image, sizeof value);
    return value;
}

double DoubleFromBytes(const unsigned char* bytes) {
    Words4 words{};
    for (int i = 0; i < 4; ++i) {
        // Bytes 0 and 1 form word 0, the least significant word.
        words[i] = ReadU16BE(bytes + 2 * i);
    }
    return WordsToDouble(words);
}

Words4 PatternToWords(uint64_t pattern) {
    Words4 words{};
    for (int i = 0; i < 4; ++i) {
        // Word 0 takes bits 63..48, so 0x0123456789ABCDEF gives {0x0123, 0x4567, 0x89AB, 0xCDEF}.
        words[i] = static_cast<unsigned short>(pattern >> (16 * (3 - i)));
    }
    return words;
}

uint64_t PatternFromBytes(const unsigned char* bytes) {
    uint64_t pattern = 0;
    for (int i = 0; i < 8; ++i) {
        pattern = (pattern << 8) | bytes[i];
    }
    return pattern;
}

} // namespace BertAcquisitionManager
} // namespace ZT
