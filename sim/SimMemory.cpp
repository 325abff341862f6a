/*
 * Backs a 24-bit byte address space with 4096-byte pages that are created on first write, so
 * untouched regions use no storage. The word and long accessors build big-endian values from the
 * byte accessors.
 */
#include "sim/SimMemory.h"

namespace ztsim {

uint8_t SimMemory::Byte(uint32_t address) const {
    // Addresses wrap at 24 bits, so 0x1000005 reads the byte at 5.
    address &= kAddressMask;
    auto it = pages_.find(address >> kPageBits);
    return it == pages_.end() ? unwritten_ : (*it->second)[address & (kPageSize - 1)];
}

void SimMemory::SetByte(uint32_t address, uint8_t value) {
    address &= kAddressMask;
    auto& page = pages_[address >> kPageBits];
    if (!page) {
        page = std::make_unique<Page>();
        // A new page starts filled with unwritten_, so after EraseAll a single write leaves its
        // neighbours on the page reading 0xFF rather than 0.
        page->fill(unwritten_);
    }
    (*page)[address & (kPageSize - 1)] = value;
}

void SimMemory::Read(uint32_t address, uint8_t* out, size_t length) const {
    for (size_t i = 0; i < length; ++i) {
        out[i] = Byte(address + static_cast<uint32_t>(i));
    }
}

void SimMemory::Write(uint32_t address, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        SetByte(address + static_cast<uint32_t>(i), data[i]);
    }
}

void SimMemory::Erase(uint32_t address, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        SetByte(address + static_cast<uint32_t>(i), kErased);
    }
}

void SimMemory::EraseAll() {
    // Dropping every page and switching unwritten_ erases the whole space in one step. Clear, by
    // contrast, leaves unwritten_ as it is.
    pages_.clear();
    unwritten_ = kErased;
}

uint16_t SimMemory::Word(uint32_t address) const {
    return static_cast<uint16_t>((Byte(address) << 8) | Byte(address + 1));
}

void SimMemory::SetWord(uint32_t address, uint16_t value) {
    SetByte(address, static_cast<uint8_t>(value >> 8));
    SetByte(address + 1, static_cast<uint8_t>(value));
}

uint32_t SimMemory::Long(uint32_t address) const {
    return (static_cast<uint32_t>(Word(address)) << 16) | Word(address + 2);
}

void SimMemory::SetLong(uint32_t address, uint32_t value) {
    SetWord(address, static_cast<uint16_t>(value >> 16));
    SetWord(address + 2, static_cast<uint16_t>(value));
}

} // namespace ztsim
