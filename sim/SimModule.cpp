/*
 * Simulates a module reached through a mailbox of word registers in instrument memory. The
 * address, length, page and bank registers are plain memory, and only the data register at
 * mailboxBase + 8 is hooked. A data read returns module bytes one per word, in the low byte, and a
 * one-word data write stores one byte. Both are recorded as Transfers, and breaches of the mailbox
 * rules are recorded as violations. Module bytes live in State as a shared lower 128 bytes plus an
 * upper 128-byte half per (bank, page).
 */
#include "sim/SimModule.h"

#include <array>
#include <map>
#include <mutex>

namespace ztsim {

namespace {
constexpr uint32_t kAddressRegister = 0;
constexpr uint32_t kLengthRegister = 2;
constexpr uint32_t kPageRegister = 4;
constexpr uint32_t kBankRegister = 6;
constexpr uint32_t kDataRegister = 8;
constexpr uint16_t kFirstBankedPage = 0x10;
constexpr uint16_t kLastByte = 255;
} // namespace

struct SimModule::State {
    mutable std::mutex mutex;
    std::array<uint8_t, 128> lower{};
    // An upper half is created on its first write, and an unwritten upper half reads 0.
    std::map<std::pair<uint16_t, uint16_t>, std::array<uint8_t, 128>> upper; // (bank, page)
    std::vector<Transfer> transfers;
    std::vector<std::string> violations;

    static std::pair<uint16_t, uint16_t> Key(uint16_t bank, uint16_t page) {
        // Pages below 0x10 share one copy across banks because the bank is folded to 0. For
        // example, (bank 3, page 2) and (bank 0, page 2) are the same key, while page 0x10 keeps
        // its bank.
        return {page < kFirstBankedPage ? uint16_t{0} : bank, page};
    }

    uint8_t Byte(uint16_t bank, uint16_t page, uint32_t address) const {
        if (address < 128) {
            return lower[address];
        }
        // Addresses past 255 read 0, and SetByte drops writes to them.
        if (address > kLastByte) {
            return 0;
        }
        const auto it = upper.find(Key(bank, page));
        return it == upper.end() ? 0 : it->second[address - 128];
    }

    void SetByte(uint16_t bank, uint16_t page, uint32_t address, uint8_t value) {
        if (address < 128) {
            lower[address] = value;
        } else if (address <= kLastByte) {
            upper[Key(bank, page)][address - 128] = value;
        }
    }
};

SimModule::SimModule(SimInstrument& instrument, uint32_t mailboxBase)
    : mailboxBase_(mailboxBase), state_(std::make_shared<State>()) {
    const uint32_t base = mailboxBase;
    const uint32_t data = base + kDataRegister;
    std::shared_ptr<State> state = state_;

    ReadHook read;
    read.begin = data;
    read.end = data + 2;
    read.read = [state, base, data](const SimMemory& memory, const Request&, const RequestBlock& block,
                                    uint8_t* out) {
        std::lock_guard<std::mutex> lock(state->mutex);
        // The mailbox registers are read from instrument memory at each data access, so they hold
        // whatever was last written to them.
        const uint16_t address = memory.Word(base + kAddressRegister);
        const uint16_t length = memory.Word(base + kLengthRegister);
        const uint16_t page = memory.Word(base + kPageRegister);
        const uint16_t bank = memory.Word(base + kBankRegister);
        if (block.address != data) {
            // A long read through a lower mailbox runs over this one's registers: not ours.
            if (block.address >= base) {
                state->violations.push_back("mailbox data read does not start at the data register");
            }
            return;
        }
        // The length register counts words, so a value of 4 expects an 8-byte read. A mismatch is
        // logged, but the read is still served.
        if (block.length != 2u * length) {
            state->violations.push_back("mailbox data read of " + std::to_string(block.length) +
                                        " bytes with the length register at " + std::to_string(length));
        }
        if (page > 0xFF) {
            state->violations.push_back("mailbox page beyond FFh");
        }
        for (uint32_t i = 0; 2 * i + 1 < block.length; ++i) {
            out[2 * i] = 0;
            // Example: address 126 with an 8-byte block returns bytes 126 and 127 from the lower
            // half, then 128 and 129 from the page's upper half.
            out[2 * i + 1] = state->Byte(bank, page, address + i);
        }
        // The recorded count is the number of words actually read, block.length / 2, not the
        // length register.
        state->transfers.push_back(Transfer{false, bank, page, address, static_cast<uint16_t>(block.length / 2), 0});
    };
    instrument.AddReadHook(std::move(read));

    WriteHook write;
    write.begin = data;
    write.end = data + 2;
    write.write = [state, base, data](const SimMemory& memory, const Request&, const RequestBlock& block) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (block.address != data || block.length != 2) {
            if (block.address >= base) {
                state->violations.push_back("mailbox data write is not one word at the data register");
            }
            return;
        }
        const uint16_t address = memory.Word(base + kAddressRegister);
        const uint16_t page = memory.Word(base + kPageRegister);
        const uint16_t bank = memory.Word(base + kBankRegister);
        if (page > 0xFF) {
            state->violations.push_back("mailbox page beyond FFh");
        }
        if (address > kLastByte) {
            state->violations.push_back("mailbox write beyond byte 255");
        }
        // Only the low byte of the written word is stored; the high byte is ignored.
        const uint8_t value = block.data.size() >= 2 ? block.data[1] : 0;
        // An address past 255 was logged above, and SetByte then drops the byte.
        state->SetByte(bank, page, address, value);
        state->transfers.push_back(Transfer{true, bank, page, address, 1, value});
    };
    instrument.AddWriteHook(std::move(write));
}

uint8_t SimModule::Byte(uint16_t bank, uint16_t page, uint16_t address) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->Byte(bank, page, address);
}

void SimModule::SetByte(uint16_t bank, uint16_t page, uint16_t address, uint8_t value) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->SetByte(bank, page, address, value);
}

void SimModule::SetBytes(uint16_t bank, uint16_t page, uint16_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Addresses past 255 are dropped, so a run that crosses the end stores only its first
        // part.
        state_->SetByte(bank, page, static_cast<uint32_t>(address + i), bytes[i]);
    }
}

std::vector<uint8_t> SimModule::Bytes(uint16_t bank, uint16_t page, uint16_t address, size_t count) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = state_->Byte(bank, page, static_cast<uint32_t>(address + i));
    }
    return bytes;
}

std::vector<SimModule::Transfer> SimModule::Transfers() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->transfers;
}

// Only the address and value are kept here; the bank and page of each write remain in Transfers.
std::vector<std::pair<uint16_t, uint8_t>> SimModule::WrittenBytes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::pair<uint16_t, uint8_t>> written;
    for (const auto& transfer : state_->transfers) {
        if (transfer.write) {
            written.emplace_back(transfer.address, transfer.value);
        }
    }
    return written;
}

void SimModule::ClearTransfers() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->transfers.clear();
}

std::vector<std::string> SimModule::Violations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->violations;
}

} // namespace ztsim
