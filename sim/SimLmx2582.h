#ifndef ZTSIM_SIMLMX2582_H
#define ZTSIM_SIMLMX2582_H

#include "sim/SimInstrument.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ztsim {

// One LMX2582 program as the instrument received it: 46 register numbers (big-endian words) and,
// in the request right after, the 46 values to load into them, in the same order.
struct SimLmx2582Program {
    int synthesizer = 0; // 0: the first synthesizer (0x1092 / 0x110C), 1: the second (0x100 / 0x180)
    std::vector<uint16_t> registers;
    std::vector<uint16_t> values;

    // The value loaded into register `reg`, when the program has it.
    std::optional<uint16_t> Value(uint16_t reg) const;

    // The chip's outputs.
    enum class Output { A, B };
    // The frequency in MHz that `output` delivers from a reference of `referenceMHz`, read from the
    // register fields as the chip defines them: the phase-detector frequency from the doubler,
    // multiplier and the two reference dividers; the VCO from the prescaler and the fractional N
    // divider; the output from the VCO directly or through the enabled channel-divider segments.
    // Empty when a register the path needs is missing, or holds a setting the chip does not have
    // (a zero divider, a segment code or output source it does not know, a path the program left
    // powered down).
    std::optional<double> OutputMHz(double referenceMHz, Output output = Output::A) const;
};

// The instrument side of the LMX2582 transfers of both synthesizers: pairs each register-number
// block with the value block that follows it and notes what a real instrument would refuse (values
// without register numbers, tables of another length than 46, a block beside others or in a frame
// of another mode).
class SimLmx2582 {
public:
    static constexpr int kRegisterCount = 46;
    struct Blocks {
        uint32_t registers, values;
    };
    static constexpr Blocks kSynthesizers[2] = {{0x1092, 0x110C}, {0x100, 0x180}};

    explicit SimLmx2582(SimInstrument& instrument);

    std::vector<SimLmx2582Program> Programs() const;
    std::vector<std::string> Violations() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace ztsim

#endif
