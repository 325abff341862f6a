// Programming the instrument's Si5346: the board's identity chooses the plan, the calculator
// computes the program, and two stream writes carry it to the instrument.
#include "clock/SI5346Command.h"

#include "link/CommonBlock.h"
#include "link/RegisterMap.h"

#include <array>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr std::uint16_t kTwoPllBoard = 8113;
constexpr std::uint16_t kTwoPllRevision = 12;
constexpr std::int32_t kTwoPllVariant = 268;
constexpr std::int32_t kNoVariant = -1;

bool WriteBlock(ztconnection* connection, int address, std::vector<unsigned char>& data) {
    Block_Info block{address, static_cast<int32_t>(data.size())};
    int sequence = -1; // the connection assigns its next number
    return ztconnection_streamWrite(connection, 0x00, 1, &block, data.data(), sequence);
}

} // namespace

std::int32_t Si5346VariantFor(const BoardInfo& info) {
    return info.boardId == kTwoPllBoard && info.hardwareRevision == kTwoPllRevision ? kTwoPllVariant : kNoVariant;
}

bool SendSi5346Program(ztconnection* connection, const std::uint16_t* addresses, const std::uint16_t* values,
                       int count) {
    if (count < 0 || count > kSi5346MaxSentEntries || (count > 0 && (addresses == nullptr || values == nullptr))) {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<unsigned char> addressBlock(2 * n);
    std::vector<unsigned char> valueBlock(n);
    for (std::size_t i = 0; i < n; ++i) {
        addressBlock[2 * i] = static_cast<unsigned char>(addresses[i] >> 8);
        addressBlock[2 * i + 1] = static_cast<unsigned char>(addresses[i]);
        valueBlock[i] = static_cast<unsigned char>(values[i]);
    }
    if (!WriteBlock(connection, Reg::kSi5346AddressBlock, addressBlock)) {
        return false; // the values would land without their addresses
    }
    return WriteBlock(connection, Reg::kSi5346ValueBlock, valueBlock);
}

bool CommonBlock::SetSilab(double frequency) {
    BoardInfo info;
    const bool identified = GetInfo(info);
    // The identity reads are done with; the caller gets the builder back empty.
    ClearBlocks();
    if (!identified) {
        return false; // without the board the plan is unknown
    }

    std::array<std::uint16_t, ZTPLL_MAX_PROGRAM_ENTRIES> addresses{};
    std::array<std::uint16_t, ZTPLL_MAX_PROGRAM_ENTRIES> values{};
    int32_t count = 0;
    double referenceA = kSi5346ReferenceMHz;
    double output = frequency;
    double referenceB = kSi5346ReferenceMHz;
    double outputB = kSi5346ReferenceMHz;

    ZTBERT::SI5346* calculator = ztpll_CreateInstance();
    if (calculator == nullptr) {
        return false;
    }
    ztpll_Calculate(calculator, &referenceA, &output, &referenceB, &outputB, addresses.data(), values.data(), &count,
                    static_cast<int32_t>(info.boardId), Si5346VariantFor(info));
    ztpll_DestroyInstance(calculator);

    if (count <= 0) {
        return false; // the frequency is out of the synthesizer's reach: nothing is sent
    }
    return SendSi5346Program(connection, addresses.data(), values.data(), count);
}

} // namespace BertAcquisitionManager
} // namespace ZT
