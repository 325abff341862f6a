#ifndef ZTSIM_SIMMEMORY_H
#define ZTSIM_SIMMEMORY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace ztsim {

// The instrument's flat 24-bit byte address space, stored sparsely; unwritten bytes read the
// erased value (0 unless the memory was erased as a whole).
class SimMemory {
public:
    static constexpr uint32_t kAddressMask = 0xFFFFFF;

    uint8_t Byte(uint32_t address) const;
    void SetByte(uint32_t address, uint8_t value);

    void Read(uint32_t address, uint8_t* out, size_t length) const;
    void Write(uint32_t address, const uint8_t* data, size_t length);

    // Big-endian words, as the instrument stores its registers.
    uint16_t Word(uint32_t address) const;
    void SetWord(uint32_t address, uint16_t value);
    uint32_t Long(uint32_t address) const;
    void SetLong(uint32_t address, uint32_t value);

    void Clear() { pages_.clear(); }

    // Sets `length` bytes from `address` to the erased state of flash, 0xFF.
    void Erase(uint32_t address, size_t length);
    // Forgets every byte and makes the whole space read 0xFF until written.
    void EraseAll();

    static constexpr uint8_t kErased = 0xFF;

private:
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    using Page = std::array<uint8_t, kPageSize>;

    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
    uint8_t unwritten_ = 0;
};

} // namespace ztsim

#endif
