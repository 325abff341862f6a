#ifndef ZTSIM_SIMSI5346_H
#define ZTSIM_SIMSI5346_H

#include "sim/SimInstrument.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ztsim {

// One Si5346 program as the instrument received it: the register addresses written to 0x200
// (big-endian words) paired with the values written to 0xCAA (one byte each) right after.
struct SimSi5346Program {
    std::vector<uint16_t> addresses;
    std::vector<uint8_t> values;

    size_t Length() const { return addresses.size(); }
    // Opens with 0x0B24 = D8, 0x0B25 = 00.
    bool HasPreamble() const;
    // Ends with 0x001C = 01, 0x0B24 = DB, 0x0B25 = 02.
    bool HasClosingWrites() const;

    // What follows the preamble: a one-PLL image repeats the preamble and selects 0x0B4E = 1A; a
    // two-PLL image selects 0x0B4E = 1A at once; anything else is a searched program.
    enum class Header { Searched, OnePllImage, TwoPllImage };
    Header Kind() const;

    // How often a register is written, and the value it holds once the whole program has run.
    int Writes(uint16_t reg) const;
    std::optional<uint8_t> Final(uint16_t reg) const;
    // `bytes` consecutive registers from `reg`, least significant first, as they end up.
    uint64_t Field(uint16_t reg, int bytes) const;
    // The entries from `first` on, `count` of them, as (register, value).
    std::vector<std::pair<uint16_t, uint8_t>> Slice(size_t first, size_t count) const;

    // Output divider R of output 0 to 3, from its code R/2 - 1.
    uint64_t OutputDivider(int output) const;
    // What output `output` makes from `referenceMHz` when it runs from the feedback divider M at
    // `mRegister` (a 56-bit numerator, then a 32-bit denominator): the reference divided by the
    // input divider P (48-bit numerator at 0x0208 over the 32-bit denominator at 0x020E), times M,
    // divided by R. 0 when a denominator or divider is 0.
    double OutputMHz(double referenceMHz, uint16_t mRegister, int output) const;
};

// The instrument side of the Si5346 transfer: collects each address block and its value block
// into a program record and notes what a real instrument would refuse (values without
// addresses, a value count that differs from the address count, an odd address block, either
// block in a frame of another mode or beside other blocks). Zero-length blocks are not collected.
class SimSi5346 {
public:
    static constexpr uint32_t kAddressBlock = 0x200;
    static constexpr uint32_t kValueBlock = 0xCAA;

    explicit SimSi5346(SimInstrument& instrument);

    std::vector<SimSi5346Program> Programs() const;
    // An address block still waiting for its values.
    bool AddressesPending() const;
    std::vector<std::string> Violations() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace ztsim

#endif
