#ifndef ZTSIM_SIMREGISTERLOG_H
#define ZTSIM_SIMREGISTERLOG_H

// The request log read the way the instrument's register map names things: each block of a
// stream request as a common address or as register N of channel c. Decoded from the frames the
// simulator received, with its own arithmetic.

#include "sim/SimProtocol.h"

#include <cstdint>
#include <vector>

namespace ztsim {

struct RegisterAccess {
    bool write = false;
    bool perChannel = false;       // the per-channel space 0x2000 + 2N + 0x1000c
    uint32_t address = 0;
    int registerNumber = 0;        // per-channel: N; common: the byte address
    int channel = -1;              // per-channel only
    uint16_t length = 0;           // the block's length field
    std::vector<uint8_t> bytes;    // write data (without a configuration header)
    std::vector<uint16_t> words;   // the write data as big-endian words (a lone byte: none)

    // The first data word, or the lone byte.
    uint16_t Value() const { return words.empty() ? (bytes.empty() ? 0 : bytes[0]) : words[0]; }
};

struct RegisterRequest {
    int number = 0;                // the simulator's request number
    bool write = false;
    std::vector<RegisterAccess> blocks;

    bool Has(int registerNumber, int channel = -1) const;
    const RegisterAccess* Find(int registerNumber, int channel = -1) const;
};

// Stream requests of the log in arrival order; register frames and bridge requests are left out.
std::vector<RegisterRequest> RegisterRequests(const std::vector<Request>& log);

// Every block of every stream request, in order.
std::vector<RegisterAccess> RegisterAccesses(const std::vector<Request>& log);

} // namespace ztsim

#endif
