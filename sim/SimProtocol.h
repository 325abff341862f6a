#ifndef ZTSIM_SIMPROTOCOL_H
#define ZTSIM_SIMPROTOCOL_H

// The instrument's own decoder of what arrives on its two ports. It is written apart from the
// library's encoders on purpose: a mistake shared by both sides would stay invisible.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ztsim {

enum class RequestKind {
    StreamWrite,   // 0xF1 frame, direction 0
    StreamRead,    // 0xF1 frame, direction 1
    Register,      // 0xF0 frame of 137 bytes
    BridgeDetect,  // "01" on port 7
    BridgeWrite,   // register bridge write
    BridgeRead,    // register bridge read
};

struct RequestBlock {
    uint32_t address = 0;           // 24 bits
    uint16_t length = 0;            // the length field: data bytes without the extra ones
    std::vector<uint8_t> header;    // mode 0x10: the three configuration-header bytes
    std::vector<uint8_t> data;      // write blocks: the data bytes (mode 0x1D: length + 2)
};

struct Request {
    RequestKind kind = RequestKind::StreamWrite;
    int port = 0;
    int connection = 0;            // which accepted connection carried it
    int number = 0;                // 1-based across the simulator's life
    std::vector<uint8_t> raw;      // the frame as received

    // Block stream.
    uint8_t command = 0;
    uint8_t mode = 0;              // 0x00, 0x10 or 0x1D
    std::vector<RequestBlock> blocks;
    uint8_t sequence = 0;
    bool callerSequence = false;   // read frames: the caller supplied the number

    // Register frame and bridge.
    bool write = false;
    uint16_t registerAddress = 0;
    uint16_t deviceSelect = 0;
    uint16_t value = 0;
    bool characterMode = false;    // bridge request sent as hexadecimal text

    size_t DataBytes() const;      // write: sum of data sizes; read: sum of lengths
};

enum class DecodeStatus { Complete, Incomplete, Malformed };

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Incomplete;
    size_t consumed = 0;           // bytes of the buffer the frame took
    std::string problem;           // what was wrong, for Malformed
};

constexpr size_t kMaxFrame = 1024;
constexpr size_t kRegisterFrameLength = 137;

// Port 6653.
DecodeResult DecodeStreamFrame(const uint8_t* bytes, size_t size, Request& out);
// Port 7.
DecodeResult DecodeBridgeRequest(const uint8_t* bytes, size_t size, Request& out);

// Checks a configuration-mode header against its block address: either the common form (the
// byte address halved) or the per-channel form (register N of channel c at 0x2000 + 2N + 0x1000c).
bool ConfigurationHeaderMatches(uint32_t address, const std::vector<uint8_t>& header);

} // namespace ztsim

#endif
