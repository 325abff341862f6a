#include "sim/SimLmx2582.h"

#include <mutex>

namespace ztsim {

std::optional<uint16_t> SimLmx2582Program::Value(uint16_t reg) const {
    for (size_t i = 0; i < registers.size() && i < values.size(); ++i) {
        if (registers[i] == reg) {
            return values[i];
        }
    }
    return std::nullopt;
}

struct SimLmx2582::State {
    mutable std::mutex mutex;
    std::optional<std::vector<uint16_t>> pending[2];
    std::vector<SimLmx2582Program> programs;
    std::vector<std::string> violations;
};

namespace {

std::vector<uint16_t> Words(const RequestBlock& block) {
    std::vector<uint16_t> words;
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
        registers.end = blocks.registers + 1;
        registers.write = [state, accepted, blocks, synthesizer](SimMemory&, const Request& request,
                                                                 const RequestBlock& block) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (accepted(request, block, blocks.registers)) {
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
            state->pending[synthesizer].reset();
            state->programs.push_back(std::move(program));
        };
        instrument.AddWriteHook(std::move(values));
    }
}

std::vector<SimLmx2582Program> SimLmx2582::Programs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->programs;
}

std::vector<std::string> SimLmx2582::Violations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->violations;
}

} // namespace ztsim
