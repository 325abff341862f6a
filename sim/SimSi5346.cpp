/*
 * Rebuilds Si5346 programs from two write hooks on the instrument. A block at 0x200 stores its
 * big-endian register addresses as pending, and the next block at 0xCAA pairs them with one value
 * byte each and appends a program record. Both hooks and the getters share one mutex-guarded State
 * through a shared_ptr. The program accessors work from the recorded sequence and take a
 * register's last written value as its final one.
 */
#include "sim/SimSi5346.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>

namespace ztsim {

namespace {

// Registers of the chip that the decoding reads.
constexpr uint16_t kConfigStart = 0x0B24;
constexpr uint16_t kConfigStart2 = 0x0B25;
constexpr uint16_t kImageSelect = 0x0B4E;
constexpr uint16_t kFinish = 0x001C;
constexpr uint16_t kInputNumerator = 0x0208;
constexpr uint16_t kInputDenominator = 0x020E;
constexpr uint16_t kOutputDividers[4] = {0x0250, 0x0253, 0x025C, 0x025F};

using Entry = std::pair<uint16_t, uint8_t>;

// Compares the entries from `at` with `expected` in order; a run that would pass the end fails
// instead of reading past it.
bool Matches(const SimSi5346Program& p, size_t at, std::initializer_list<Entry> expected) {
    if (at + expected.size() > p.Length()) {
        return false;
    }
    for (const Entry& e : expected) {
        if (p.addresses[at] != e.first || p.values[at] != e.second) {
            return false;
        }
        ++at;
    }
    return true;
}

} // namespace

bool SimSi5346Program::HasPreamble() const {
    return Matches(*this, 0, {{kConfigStart, 0xD8}, {kConfigStart2, 0x00}});
}

bool SimSi5346Program::HasClosingWrites() const {
    // The Length() >= 3 test keeps the unsigned Length() - 3 from wrapping around before Matches
    // sees it.
    return Length() >= 3 &&
           Matches(*this, Length() - 3, {{kFinish, 0x01}, {kConfigStart, 0xDB}, {kConfigStart2, 0x02}});
}

SimSi5346Program::Header SimSi5346Program::Kind() const {
    // Compares from index 2, just after the preamble, without checking that the preamble itself is
    // there.
    if (Matches(*this, 2, {{kConfigStart, 0xD8}, {kConfigStart2, 0x00}, {kImageSelect, 0x1A}})) {
        return Header::OnePllImage;
    }
    if (Matches(*this, 2, {{kImageSelect, 0x1A}})) {
        return Header::TwoPllImage;
    }
    return Header::Searched;
}

int SimSi5346Program::Writes(uint16_t reg) const {
    int writes = 0;
    for (uint16_t a : addresses) {
        writes += a == reg ? 1 : 0;
    }
    return writes;
}

std::optional<uint8_t> SimSi5346Program::Final(uint16_t reg) const {
    // Scanning from the end makes the last write to a register win.
    for (size_t i = addresses.size(); i > 0; --i) {
        if (addresses[i - 1] == reg) {
            return values[i - 1];
        }
    }
    return std::nullopt;
}

uint64_t SimSi5346Program::Field(uint16_t reg, int bytes) const {
    uint64_t value = 0;
    // The highest register is shifted in first. For reg 0x0250 and 3 bytes, the result is
    // value(0x0252) << 16 | value(0x0251) << 8 | value(0x0250), and a register never written
    // counts as 0.
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | Final(static_cast<uint16_t>(reg + i)).value_or(0);
    }
    return value;
}

std::vector<Entry> SimSi5346Program::Slice(size_t first, size_t count) const {
    std::vector<Entry> slice;
    for (size_t i = first; i < first + count && i < Length(); ++i) {
        slice.emplace_back(addresses[i], values[i]);
    }
    return slice;
}

uint64_t SimSi5346Program::OutputDivider(int output) const {
    // `output` indexes kOutputDividers, so only 0 to 3 are valid. Code 4 gives R = 10 and code 0
    // gives 2, so R is never 0.
    return 2 * (Field(kOutputDividers[output], 3) + 1);
}

double SimSi5346Program::OutputMHz(double referenceMHz, uint16_t mRegister, int output) const {
    const double pNumerator = static_cast<double>(Field(kInputNumerator, 6));
    const double pDenominator = static_cast<double>(Field(kInputDenominator, 4));
    const double mNumerator = static_cast<double>(Field(mRegister, 7));
    const double mDenominator = static_cast<double>(Field(static_cast<uint16_t>(mRegister + 7), 4));
    const double r = static_cast<double>(OutputDivider(output));
    if (pNumerator == 0 || pDenominator == 0 || mDenominator == 0) {
        return 0;
    }
    // For example, with P = 2/1, M = 100/1 and R = 10, a 48 MHz reference gives 48 / 2 * 100 / 10
    // = 240 MHz.
    return referenceMHz * pDenominator / pNumerator * mNumerator / mDenominator / r;
}

// The mutex guards every field; `pending` holds the latest address block until its values arrive.
struct SimSi5346::State {
    mutable std::mutex mutex;
    std::optional<std::vector<uint16_t>> pending;
    std::vector<SimSi5346Program> programs;
    std::vector<std::string> violations;
};

SimSi5346::SimSi5346(SimInstrument& instrument) : state_(std::make_shared<State>()) {
    // The lambdas capture this shared_ptr rather than `this`, so the hooks keep State alive after
    // this object is gone.
    std::shared_ptr<State> state = state_;
    auto plainSingleBlock = [](const Request& request) { return request.mode == 0x00 && request.blocks.size() == 1; };

    WriteHook addresses;
    addresses.begin = kAddressBlock;
    addresses.end = kAddressBlock + 1;
    addresses.write = [state, plainSingleBlock](SimMemory&, const Request& request, const RequestBlock& block) {
        if (block.address != kAddressBlock) {
            return; // a write running over 0x200 from below is not a program
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        // The violation is only noted; the block is still taken as the program's addresses.
        if (!plainSingleBlock(request)) {
            state->violations.push_back("Si5346 address block not alone in a plain frame");
        }
        if (block.data.size() % 2 != 0) {
            state->violations.push_back("Si5346 address block of an odd length");
        }
        std::vector<uint16_t> registers;
        // An odd last byte is dropped. A new address block replaces one still pending, without a
        // violation.
        for (size_t i = 0; i + 1 < block.data.size(); i += 2) {
            registers.push_back(static_cast<uint16_t>((block.data[i] << 8) | block.data[i + 1]));
        }
        state->pending = std::move(registers);
    };
    instrument.AddWriteHook(std::move(addresses));

    WriteHook values;
    values.begin = kValueBlock;
    values.end = kValueBlock + 1;
    values.write = [state, plainSingleBlock](SimMemory&, const Request& request, const RequestBlock& block) {
        if (block.address != kValueBlock) {
            return;
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!plainSingleBlock(request)) {
            state->violations.push_back("Si5346 value block not alone in a plain frame");
        }
        if (!state->pending) {
            state->violations.push_back("Si5346 values without addresses");
            return;
        }
        if (state->pending->size() != block.data.size()) {
            state->violations.push_back("Si5346 value count differs from the address count");
        }
        SimSi5346Program program;
        program.addresses = std::move(*state->pending);
        program.values = block.data;
        // When the counts differ, both lists are cut to the shorter one, so 5 addresses with 3
        // values make a 3-entry program.
        program.addresses.resize(std::min(program.addresses.size(), program.values.size()));
        program.values.resize(program.addresses.size());
        state->programs.push_back(std::move(program));
        // Once `pending` is cleared, the next value block needs a new address block or it is
        // refused.
        state->pending.reset();
    };
    instrument.AddWriteHook(std::move(values));
}

std::vector<SimSi5346Program> SimSi5346::Programs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->programs;
}

bool SimSi5346::AddressesPending() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->pending.has_value();
}

std::vector<std::string> SimSi5346::Violations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->violations;
}

} // namespace ztsim
