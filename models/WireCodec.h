#ifndef ZT_MODELS_WIRECODEC_H
#define ZT_MODELS_WIRECODEC_H

// How the models' wider values lie in 16-bit instrument registers. Every word travels most
// significant byte first; what differs is the order of the words.

#include <array>
#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

using Words4 = std::array<unsigned short, 4>;

// A double as the binary64 image in four words, least significant word first.
Words4 DoubleToWords(double value);
double WordsToDouble(const Words4& words);
// The same from the eight bytes of a register read.
double DoubleFromBytes(const unsigned char* bytes);

// A 64-bit pattern word in four words, most significant word first (plain big-endian).
Words4 PatternToWords(uint64_t pattern);
uint64_t PatternFromBytes(const unsigned char* bytes);

// Signed settings travel as the low 16 bits and read back sign-extended.
inline unsigned short SignedToWord(int32_t value) { return static_cast<unsigned short>(value & 0xFFFF); }
inline int32_t WordToSigned(uint16_t word) { return static_cast<int16_t>(word); }

// All ones in a register means "not set".
constexpr uint16_t kNotSetWord = 0xFFFF;
constexpr uint8_t kNotSetByte = 0xFF;
constexpr uint64_t kNotSetPattern = ~uint64_t{0};
inline bool IsNotSet(uint16_t word) { return word == kNotSetWord; }

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
