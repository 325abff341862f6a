// The divider registers that follow a divider search, the fixed loads after them and the
// end-of-configuration writes.
#include "clock/SI5346.h"
#include "clock/SI5346Registers.h"

namespace ZTBERT {

namespace {

using namespace si5346;

// One divider field: `bytes` consecutive registers from `address`, least significant byte first;
// bits at or above `bits` are dropped.
struct Field {
    std::uint16_t address;
    unsigned bytes;
    unsigned bits;
    std::uint64_t value;
};

struct FixedWrite {
    std::uint16_t address;
    std::uint8_t value;
};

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

void AppendField(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values, const Field& field) {
    const std::uint64_t kept = field.bits >= 64 ? field.value : field.value & ((1ULL << field.bits) - 1);
    for (unsigned i = 0; i < field.bytes; ++i) {
        Append(addresses, values, static_cast<std::uint16_t>(field.address + i),
               static_cast<std::uint8_t>(kept >> (8 * i)));
    }
}

}  // namespace

void SI5346::addRemainingRegisters(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                                   std::uint64_t pA, std::uint64_t pB, std::uint64_t rCodeA,
                                   std::uint64_t /*rCodeA2*/, std::uint64_t rCodeB, std::uint64_t rCodeB2,
                                   std::uint64_t mNumA, std::uint64_t nNumA, std::uint64_t mDenA,
                                   std::uint64_t nDenA, std::uint64_t mNumB, std::uint64_t nNumB,
                                   std::uint64_t mDenB, std::uint64_t nDenB, std::uint16_t /*outputControlA*/,
                                   std::uint16_t /*outputControlB*/, SiPLLsToReset /*pllsToReset*/,
                                   Si5436Mode mode) const {
    // Modes 2 and 3 program the input dividers with their own plan.
    const bool withInputDividers = mode != 2 && mode != 3;
    if (withInputDividers) {
        AppendField(addresses, values, {kPDividerA, 6, 48, pA});
        AppendField(addresses, values, {kPDividerB, 6, 48, pB});
    }
    const Field dividers[] = {
        {kRDividerA, 3, 24, rCodeA},
        {kRDividerB, 3, 24, rCodeB},
        {kRDividerB2, 3, 24, rCodeB2},
        {kNNumeratorA, 6, 44, nNumA},  // five bytes and the low nibble of a sixth
        {kNDenominatorA, 4, 32, nDenA},
        {kNNumeratorB, 6, 44, nNumB},
        {kNDenominatorB, 4, 32, nDenB},
        {kMNumeratorA, 7, 56, mNumA},
        {kMDenominatorA, 4, 32, mDenA},
        {kMNumeratorB, 7, 56, mNumB},
        {kMDenominatorB, 4, 32, mDenB},
    };
    for (const Field& divider : dividers) {
        AppendField(addresses, values, divider);
    }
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

}  // namespace ZTBERT
