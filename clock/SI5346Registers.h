#ifndef ZTBERT_CLOCK_SI5346REGISTERS_H
#define ZTBERT_CLOCK_SI5346REGISTERS_H

#include <cstdint>

// Si5346 register addresses used by the calculator. A multi-byte field starts at the named
// address, least significant byte first.
namespace ZTBERT {
namespace si5346 {

// Start and end of a configuration: the preamble writes 0xD8, 0x00, the postamble 0xDB, 0x02.
constexpr std::uint16_t kConfigControl = 0x0B24;
constexpr std::uint16_t kConfigControl2 = 0x0B25;
constexpr std::uint8_t kPreambleValue = 0xD8;
constexpr std::uint8_t kPreambleValue2 = 0x00;
constexpr std::uint8_t kPostambleValue = 0xDB;
constexpr std::uint8_t kPostambleValue2 = 0x02;
// First write of the postamble, before the closing config-control pair.
constexpr std::uint16_t kPostambleTrigger = 0x001C;

// Input dividers P (48 bits each).
constexpr std::uint16_t kPDividerA = 0x0208;
constexpr std::uint16_t kPDividerB = 0x021C;
// Written with a fixed value once the dividers are in place.
constexpr std::uint16_t kPDividerLoad = 0x0230;

// Output dividers as R/2 - 1 (24 bits each).
constexpr std::uint16_t kRDividerA = 0x0250;
constexpr std::uint16_t kRDividerB = 0x025C;
constexpr std::uint16_t kRDividerB2 = 0x025F;

// Oscillator dividers N: 44-bit numerators, 32-bit denominators, and a fixed load write.
constexpr std::uint16_t kNNumeratorA = 0x0302;
constexpr std::uint16_t kNDenominatorA = 0x0308;
constexpr std::uint16_t kNNumeratorB = 0x030D;
constexpr std::uint16_t kNDenominatorB = 0x0313;
constexpr std::uint16_t kNDividerLoad = 0x0338;

// Feedback ratios M: 56-bit numerators, 32-bit denominators, each PLL with two fixed load writes.
constexpr std::uint16_t kMDividerLoadA = 0x0414;
constexpr std::uint16_t kMNumeratorA = 0x0415;
constexpr std::uint16_t kMDenominatorA = 0x041C;
constexpr std::uint16_t kMDividerLoadA2 = 0x0420;
constexpr std::uint16_t kMDividerLoadB = 0x0514;
constexpr std::uint16_t kMNumeratorB = 0x0515;
constexpr std::uint16_t kMDenominatorB = 0x051C;
constexpr std::uint16_t kMDividerLoadB2 = 0x0520;


// The divider fields a program loads, by kind. A computed divider that does not fit its field
// would program another frequency, so every one is checked with FitsField before it is written.
enum class DividerField : std::uint8_t {
    InputDivider,       // P, and the numerator of a fractional P: 48 bits
    OutputDividerCode,  // R/2 - 1: 24 bits, 0 meaning R = 2
    NNumerator,         // 44 bits
    MNumerator,         // 56 bits
    Denominator,        // every denominator: 32 bits
};

constexpr unsigned FieldBits(DividerField field) {
    switch (field) {
    case DividerField::InputDivider:
        return 48;
    case DividerField::OutputDividerCode:
        return 24;
    case DividerField::NNumerator:
        return 44;
    case DividerField::MNumerator:
        return 56;
    case DividerField::Denominator:
        return 32;
    }
    return 0;
}

// Whether `value` can be loaded into the field through `registers` consecutive byte registers
// (a plan may give a field fewer registers than the chip has for it). Only an output divider
// code may be 0: a ratio or divider of 0 means the value was lost on the way, for instance a
// ratio above 0 that rounded to a zero numerator.
constexpr bool FitsField(DividerField field, std::uint64_t value, unsigned registers) {
    const unsigned bits = FieldBits(field) < 8 * registers ? FieldBits(field) : 8 * registers;
    const bool zeroAllowed = field == DividerField::OutputDividerCode;
    return (value != 0 || zeroAllowed) && (bits >= 64 || value >> bits == 0);
}

}  // namespace si5346
}  // namespace ZTBERT

#endif
