// The divider registers that follow a divider search, the fixed loads after them and the
// end-of-configuration writes.
#include "clock/SI5346.h"
#include "clock/SI5346Registers.h"

#include <cstddef>

namespace ZTBERT {

namespace {

using namespace si5346;

// One divider field: `bytes` consecutive registers from `address`, least significant byte first.
struct Field {
    std::uint16_t address;
    unsigned bytes;
    DividerField kind;
    std::uint64_t value;
};

// The divider fields in the order they are written. Modes 2 and 3 program the input dividers
// with their own plan, so the list then leaves them out.
struct DividerFields {
    // All thirteen entries are always filled; the mode only moves the starting index, so the write
    // order of the remaining fields never changes.
    Field fields[13];
    // This is 0 or 2, and 2 skips exactly the two input-divider entries at the front of the list.
    std::size_t first;  // index of the first field written

    // begin() and end() let a range-for walk only the written fields, so the writer and
    // DividersFit see the same list.
    const Field* begin() const { return fields + first; }
    const Field* end() const { return fields + 13; }
};

// Lays the fields out in write order: P A and B, the three R codes, then N numerator and
// denominator for A and for B, then M numerator and denominator for A and for B. For example, mode
// 2 iterates eleven fields, starting at kRDividerA.
DividerFields FieldsOf(std::uint64_t pA, std::uint64_t pB, std::uint64_t rCodeA, std::uint64_t rCodeB,
                       std::uint64_t rCodeB2, std::uint64_t mNumA, std::uint64_t nNumA, std::uint64_t mDenA,
                       std::uint64_t nDenA, std::uint64_t mNumB, std::uint64_t nNumB, std::uint64_t mDenB,
                       std::uint64_t nDenB, Si5436Mode mode) {
    const bool withInputDividers = mode != 2 && mode != 3;
    return DividerFields{
        {
            {kPDividerA, 6, DividerField::InputDivider, pA},
            {kPDividerB, 6, DividerField::InputDivider, pB},
            {kRDividerA, 3, DividerField::OutputDividerCode, rCodeA},
            {kRDividerB, 3, DividerField::OutputDividerCode, rCodeB},
            {kRDividerB2, 3, DividerField::OutputDividerCode, rCodeB2},
            {kNNumeratorA, 6, DividerField::NNumerator, nNumA},  // five bytes and the low nibble of a sixth
            {kNDenominatorA, 4, DividerField::Denominator, nDenA},
            {kNNumeratorB, 6, DividerField::NNumerator, nNumB},
            {kNDenominatorB, 4, DividerField::Denominator, nDenB},
            {kMNumeratorA, 7, DividerField::MNumerator, mNumA},
            {kMDenominatorA, 4, DividerField::Denominator, mDenA},
            {kMNumeratorB, 7, DividerField::MNumerator, mNumB},
            {kMDenominatorB, 4, DividerField::Denominator, mDenB},
        },
        withInputDividers ? 0u : 2u,
    };
}

// Unpacks the set for the checker. rCodeA2 and the output controls are not part of the field list.
DividerFields FieldsOf(const SiDividerSet& d, Si5436Mode mode) {
    return FieldsOf(d.pA, d.pB, d.rCodeA, d.rCodeB, d.rCodeB2, d.mNumA, d.nNumA, d.mDenA, d.nDenA, d.mNumB, d.nNumB,
                    d.mDenB, d.nDenB, mode);
}

struct FixedWrite {
    std::uint16_t address;
    std::uint8_t value;
};

// Appended after every divider byte, in this order: the divider loads, then the postamble trigger,
// then the two configuration-control writes.
constexpr FixedWrite kLoadWrites[] = {
    {kNDividerLoad, 0x01},  {kMDividerLoadA, 0x01},  {kMDividerLoadB, 0x01},
    {kPDividerLoad, 0x0F},  {kMDividerLoadA2, 0x01}, {kMDividerLoadB2, 0x01},
    {kPostambleTrigger, 0x01}, {kConfigControl, kPostambleValue}, {kConfigControl2, kPostambleValue2},
};

void Append(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values, std::uint16_t address,
            std::uint8_t value) {
    addresses.push_back(address);
    values.push_back(value);
}

// Bits above the field's width are dropped.
void AppendField(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values, const Field& field) {
    // The check on 64 bits or more avoids a shift by the full width of the integer. Otherwise the
    // mask keeps only the field's width: if FieldBits gave 12, the value 0x1234 would be kept as
    // 0x234.
    const unsigned bits = FieldBits(field.kind);
    const std::uint64_t kept = bits >= 64 ? field.value : field.value & ((1ULL << bits) - 1);
    // Writes bytes from the lowest address up: the value 0x0123456789 in a 6-byte field sends
    // 0x89, 0x67, 0x45, 0x23, 0x01, 0x00 to address through address + 5.
    for (unsigned i = 0; i < field.bytes; ++i) {
        Append(addresses, values, static_cast<std::uint16_t>(field.address + i),
               static_cast<std::uint8_t>(kept >> (8 * i)));
    }
}

}  // namespace

// Appends onto whatever the vectors already hold and keeps them the same length. rCodeA2, both
// output controls and pllsToReset are accepted but not used.
void SI5346::addRemainingRegisters(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                                   std::uint64_t pA, std::uint64_t pB, std::uint64_t rCodeA,
                                   std::uint64_t /*rCodeA2*/, std::uint64_t rCodeB, std::uint64_t rCodeB2,
                                   std::uint64_t mNumA, std::uint64_t nNumA, std::uint64_t mDenA,
                                   std::uint64_t nDenA, std::uint64_t mNumB, std::uint64_t nNumB,
                                   std::uint64_t mDenB, std::uint64_t nDenB, std::uint16_t /*outputControlA*/,
                                   std::uint16_t /*outputControlB*/, SiPLLsToReset /*pllsToReset*/,
                                   Si5436Mode mode) const {
    for (const Field& field : FieldsOf(pA, pB, rCodeA, rCodeB, rCodeB2, mNumA, nNumA, mDenA, nDenA, mNumB, nNumB,
                                       mDenB, nDenB, mode)) {
        AppendField(addresses, values, field);
    }
    // The loads come only after all divider bytes have been queued.
    for (const FixedWrite& write : kLoadWrites) {
        Append(addresses, values, write.address, write.value);
    }
}

void SI5346::addRemainingRegisters(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                                   const SiDividerSet& d, SiPLLsToReset pllsToReset, Si5436Mode mode) const {
    addRemainingRegisters(addresses, values, d.pA, d.pB, d.rCodeA, d.rCodeA2, d.rCodeB, d.rCodeB2, d.mNumA, d.nNumA,
                          d.mDenA, d.nDenA, d.mNumB, d.nNumB, d.mDenB, d.nDenB, d.outputControlA, d.outputControlB,
                          pllsToReset, mode);
}

// Uses the same mode-dependent field list as addRemainingRegisters. It is false at the first field
// whose value FitsField rejects for its byte count, which matters because AppendField would
// otherwise drop the extra bits without notice.
bool DividersFit(const SiDividerSet& dividers, Si5436Mode mode) {
    for (const Field& field : FieldsOf(dividers, mode)) {
        if (!FitsField(field.kind, field.value, field.bytes)) {
            return false;
        }
    }
    return true;
}

}  // namespace ZTBERT
