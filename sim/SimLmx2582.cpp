/*
 * Records the register tables the instrument receives for two synthesizers and computes an output
 * frequency from a recorded table. For each synthesizer, the constructor hooks the register-number
 * address, which parks the decoded words in pending, and the values address, which pairs those
 * words with the value words into a SimLmx2582Program. A values write with nothing pending is
 * logged as a violation instead. OutputMHz walks the reference, feedback and output-divider fields
 * of one program. State is shared with the hooks and guarded by its mutex.
 */
#include "sim/SimLmx2582.h"

#include <mutex>

namespace ztsim {

std::optional<uint16_t> SimLmx2582Program::Value(uint16_t reg) const {
    // Stops at the shorter of the two lists, so a register number without a value is never found.
    // If a number appears twice, the first one wins.
    for (size_t i = 0; i < registers.size() && i < values.size(); ++i) {
        if (registers[i] == reg) {
            return values[i];
        }
    }
    return std::nullopt;
}

namespace {

// Bits `high` to `low` of a register word.
uint32_t Bits(uint16_t word, int high, int low) {
    // Example: Bits(0x0800, 11, 11) shifts right by 11 and masks with 1, giving 1. Bits(w, 12, 1)
    // keeps twelve bits.
    return (static_cast<uint32_t>(word) >> low) & ((1u << (high - low + 1)) - 1u);
}

// Division of a channel-divider segment by its code: the first segment divides by 2 or 3, the
// other two take one-hot codes for 2, 4, 6 and 8. 0 for a code the chip does not have.
uint32_t FirstSegmentDivision(uint32_t code) { return code == 0 ? 2 : 3; }
uint32_t LaterSegmentDivision(uint32_t code) {
    switch (code) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 6;
    case 8: return 8;
    default: return 0;
    }
}

} // namespace

std::optional<double> SimLmx2582Program::OutputMHz(double referenceMHz, Output output) const {
    // Every register the path reads, by its number.
    std::optional<uint16_t> r[71];
    // All seventeen registers must be present even when the chosen path skips some of them; for
    // example, a VCO-direct output still needs 34 to 36. r is sized 71 so each register number
    // indexes it directly.
    for (uint16_t reg : {9, 10, 11, 12, 31, 34, 35, 36, 37, 38, 40, 41, 44, 45, 46, 47, 48}) {
        r[reg] = Value(reg);
        if (!r[reg]) {
            return std::nullopt;
        }
    }
    // Reference path: doubler, multiplier (1 bypasses it; 2 is not a setting), pre- and post-divider.
    const uint32_t doubler = Bits(*r[9], 11, 11) + 1;
    const uint32_t multiplier = Bits(*r[10], 11, 7);
    const uint32_t preDivider = Bits(*r[12], 11, 0);
    const uint32_t postDivider = Bits(*r[11], 11, 4);
    if (multiplier == 0 || multiplier == 2 || multiplier > 7 || preDivider == 0 || postDivider == 0) {
        return std::nullopt;
    }
    // Example: a 100 MHz reference with the doubler off (factor 1), multiplier 1 and both dividers
    // at 1 gives 100 MHz. With the doubler on and the pre-divider at 2 it is still 100 MHz.
    const double phaseDetector = referenceMHz * doubler * multiplier / (preDivider * postDivider);

    // Feedback: prescaler 2 or 4, then N + NUM / DEN.
    const uint32_t prescaler = Bits(*r[37], 12, 12) == 0 ? 2 : 4;
    const uint32_t n = Bits(*r[38], 12, 1);
    // Each 32-bit value is split high word first across two registers.
    const uint64_t denominator = (static_cast<uint64_t>(*r[40]) << 16) | *r[41];
    const uint64_t numerator = (static_cast<uint64_t>(*r[44]) << 16) | *r[45];
    // The numerator must stay below the denominator so the fraction lies in [0, 1). Example: N 30,
    // NUM 1, DEN 2, prescaler 2 and a 100 MHz phase detector give 100 × 2 × 30.5 = 6100 MHz.
    if (denominator == 0 || numerator >= denominator) {
        return std::nullopt;
    }
    const double vco = phaseDetector * prescaler *
                       (static_cast<double>(n) + static_cast<double>(numerator) / static_cast<double>(denominator));

    const bool a = output == Output::A;
    // Bit 6 of register 46 powers down A and bit 7 powers down B; a set bit means the output is
    // off.
    if (Bits(*r[46], a ? 6 : 7, a ? 6 : 7) != 0) {
        return std::nullopt; // the output is powered down
    }
    // A takes its source from register 47 bits 12..11 and B from register 48 bits 1..0. 0 selects
    // the channel divider, 1 selects the VCO, and any other code is rejected below.
    const uint32_t source = a ? Bits(*r[47], 12, 11) : Bits(*r[48], 1, 0);
    if (source == 1) {
        // Straight from the VCO, whose path to the output must be powered.
        return Bits(*r[31], a ? 9 : 10, a ? 9 : 10) == 0 ? std::optional<double>(vco) : std::nullopt;
    }
    if (source != 0) {
        return std::nullopt;
    }
    // Through the channel divider: enabled, distributed, and routed to this output.
    if (Bits(*r[34], 5, 5) == 0 || Bits(*r[31], 7, 7) != 0 || Bits(*r[36], a ? 10 : 11, a ? 10 : 11) == 0) {
        return std::nullopt;
    }
    // The segment count must be 1, 2 or 4 and must match the enable bits in register 35 exactly.
    // Example: 2 segments, first code 1 (divide by 3) and later code 4 (divide by 6) give 18, so a
    // 6100 MHz VCO yields about 338.9 MHz.
    const uint32_t segments = Bits(*r[36], 6, 4);
    const bool firstOn = Bits(*r[35], 1, 1) != 0;
    const bool secondOn = Bits(*r[35], 7, 7) != 0;
    const bool thirdOn = Bits(*r[35], 8, 8) != 0;
    uint32_t division = FirstSegmentDivision(Bits(*r[35], 2, 2));
    switch (segments) {
    case 1:
        if (!firstOn || secondOn || thirdOn) return std::nullopt;
        break;
    case 2:
        if (!firstOn || !secondOn || thirdOn) return std::nullopt;
        division *= LaterSegmentDivision(Bits(*r[35], 12, 9));
        break;
    case 4:
        if (!firstOn || !secondOn || !thirdOn) return std::nullopt;
        division *= LaterSegmentDivision(Bits(*r[35], 12, 9)) * LaterSegmentDivision(Bits(*r[36], 3, 0));
        break;
    default:
        return std::nullopt;
    }
    // Reached when a later segment code is not one-hot: LaterSegmentDivision returns 0 and the
    // product becomes 0.
    if (division == 0) {
        return std::nullopt;
    }
    return vco / division;
}

// pending holds each synthesizer's register numbers until its values arrive. programs and
// violations only grow.
struct SimLmx2582::State {
    mutable std::mutex mutex;
    std::optional<std::vector<uint16_t>> pending[2];
    std::vector<SimLmx2582Program> programs;
    std::vector<std::string> violations;
};

namespace {

std::vector<uint16_t> Words(const RequestBlock& block) {
    std::vector<uint16_t> words;
    // Bytes are paired high byte first, and an odd trailing byte is dropped.
    for (size_t i = 0; i + 1 < block.data.size(); i += 2) {
        words.push_back(static_cast<uint16_t>((block.data[i] << 8) | block.data[i + 1]));
    }
    return words;
}

} // namespace

SimLmx2582::SimLmx2582(SimInstrument& instrument) : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    for (int synthesizer = 0; synthesizer < 2; ++synthesizer) {
        const Blocks blocks = kSynthesizers[synthesizer];
        // Checks the frame and the table length; false for a block that only runs over the address.
        auto accepted = [state](const Request& request, const RequestBlock& block, uint32_t address) {
            if (block.address != address) {
                return false;
            }
            if (request.mode != 0x00 || request.blocks.size() != 1) {
                state->violations.push_back("LMX2582 table not alone in a plain frame");
            }
            if (block.data.size() != 2 * kRegisterCount) {
                state->violations.push_back("LMX2582 table of another length than 46 words");
            }
            return true;
        };
        WriteHook registers;
        registers.begin = blocks.registers;
        // The hook range is one byte wide, so it fires for any block that covers the base address.
        // accepted then drops blocks that only run over it.
        registers.end = blocks.registers + 1;
        registers.write = [state, accepted, blocks, synthesizer](SimMemory&, const Request& request,
                                                                 const RequestBlock& block) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (accepted(request, block, blocks.registers)) {
                // A second register block before the values replaces the first without a
                // violation.
                state->pending[synthesizer] = Words(block);
            }
        };
        instrument.AddWriteHook(std::move(registers));

        WriteHook values;
        values.begin = blocks.values;
        values.end = blocks.values + 1;
        values.write = [state, accepted, blocks, synthesizer](SimMemory&, const Request& request,
                                                              const RequestBlock& block) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!accepted(request, block, blocks.values)) {
                return;
            }
            if (!state->pending[synthesizer]) {
                state->violations.push_back("LMX2582 values without register numbers");
                return;
            }
            SimLmx2582Program program;
            program.synthesizer = synthesizer;
            program.registers = std::move(*state->pending[synthesizer]);
            program.values = Words(block);
            // Resetting after the move makes a later values block without fresh register numbers
            // get logged, instead of pairing with a moved-from vector.
            state->pending[synthesizer].reset();
            state->programs.push_back(std::move(program));
        };
        instrument.AddWriteHook(std::move(values));
    }
}

std::vector<SimLmx2582Program> SimLmx2582::Programs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Returns a copy taken under the lock, so callers can inspect it while hooks keep appending.
    return state_->programs;
}

std::vector<std::string> SimLmx2582::Violations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->violations;
}

} // namespace ztsim
