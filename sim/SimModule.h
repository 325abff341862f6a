#ifndef ZTSIM_SIMMODULE_H
#define ZTSIM_SIMMODULE_H

#include "sim/SimInstrument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ztsim {

// A pluggable module's CMIS-style memory behind one two-wire mailbox of a simulated instrument.
//
// The mailbox is five big-endian words from its base: byte address, length, page, bank, data.
// A read block at data of 2 x length bytes returns the module bytes from (bank, page, address)
// on, one per word in the low byte; a one-word write to data stores its low byte at the byte
// the address register names. Bytes 0-127 are the lower page, shared by every page; bytes
// 128-255 belong to (bank, page), where pages below 10h have no banks. Unwritten bytes read 0.
//
// Anything a mailbox would not accept (a data read whose length disagrees with the length
// register, a data write that is not one word, a page beyond FFh, a byte beyond 255) is noted
// as a violation of the module's own.
class SimModule {
public:
    static constexpr uint32_t kFirstMailbox = 0x18100;
    static constexpr uint32_t kMailboxStride = 0x250;

    static constexpr uint32_t MailboxOf(int index) {
        return kFirstMailbox + kMailboxStride * static_cast<uint32_t>(index);
    }

    // Attaches the module to `instrument`. The module's state is shared with the instrument's
    // hooks, so the two may be destroyed in either order.
    explicit SimModule(SimInstrument& instrument, uint32_t mailboxBase = kFirstMailbox);

    uint32_t MailboxBase() const { return mailboxBase_; }

    uint8_t Byte(uint16_t bank, uint16_t page, uint16_t address) const;
    void SetByte(uint16_t bank, uint16_t page, uint16_t address, uint8_t value);
    void SetBytes(uint16_t bank, uint16_t page, uint16_t address, const std::vector<uint8_t>& bytes);
    // `count` bytes from `address`, as a read through the mailbox would return them.
    std::vector<uint8_t> Bytes(uint16_t bank, uint16_t page, uint16_t address, size_t count) const;

    // One transfer the mailbox carried out: a read of `length` bytes or a write of one byte.
    struct Transfer {
        bool write = false;
        uint16_t bank = 0;
        uint16_t page = 0;
        uint16_t address = 0;
        uint16_t length = 0;
        uint8_t value = 0;
    };
    std::vector<Transfer> Transfers() const;
    // The byte writes only, as (address, value) in order.
    std::vector<std::pair<uint16_t, uint8_t>> WrittenBytes() const;
    void ClearTransfers();

    std::vector<std::string> Violations() const;

    struct State;

private:
    uint32_t mailboxBase_;
    std::shared_ptr<State> state_;
};

} // namespace ztsim

#endif
