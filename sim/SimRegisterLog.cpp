/*
 * Turns logged stream requests into register accesses. Each block address inside the
 * sixteen-channel space is split into a channel and a register number, and write data is regrouped
 * into big-endian words.
 */
#include "sim/SimRegisterLog.h"

namespace ztsim {

namespace {

constexpr uint32_t kChannelSpaceBegin = 0x2000;
constexpr uint32_t kChannelStride = 0x1000;
// The per-channel space runs from 0x2000 up to, but not including, 0x12000; addresses outside it
// are common.
constexpr uint32_t kChannelSpaceEnd = kChannelSpaceBegin + 16 * kChannelStride;

RegisterAccess Decode(const Request& request, const RequestBlock& block) {
    RegisterAccess access;
    access.write = request.kind == RequestKind::StreamWrite;
    access.address = block.address;
    access.length = block.length;
    access.bytes = block.data;
    if (block.address >= kChannelSpaceBegin && block.address < kChannelSpaceEnd) {
        const uint32_t offset = block.address - kChannelSpaceBegin;
        access.perChannel = true;
        // Address 0x3010 gives offset 0x1010, which is channel 1, register 8; the odd address
        // 0x3011 also maps to register 8.
        access.channel = static_cast<int>(offset / kChannelStride);
        access.registerNumber = static_cast<int>((offset % kChannelStride) / 2);
    } else {
        access.registerNumber = static_cast<int>(block.address);
    }
    // A trailing odd byte gets no word. Read blocks carry no data, so their bytes and words stay
    // empty.
    for (size_t i = 0; i + 1 < access.bytes.size(); i += 2) {
        access.words.push_back(static_cast<uint16_t>((access.bytes[i] << 8) | access.bytes[i + 1]));
    }
    return access;
}

bool Matches(const RegisterAccess& access, int registerNumber, int channel) {
    // A negative channel matches any channel and also common accesses, whose channel stays -1. So
    // Find(8) can return common address 8 as well as register 8 of a channel.
    return access.registerNumber == registerNumber && (channel < 0 ? true : access.channel == channel);
}

} // namespace

bool RegisterRequest::Has(int registerNumber, int channel) const {
    return Find(registerNumber, channel) != nullptr;
}

// Returns the first match; the pointer stays valid only as long as this request's blocks do.
const RegisterAccess* RegisterRequest::Find(int registerNumber, int channel) const {
    for (const RegisterAccess& access : blocks) {
        if (Matches(access, registerNumber, channel)) {
            return &access;
        }
    }
    return nullptr;
}

std::vector<RegisterRequest> RegisterRequests(const std::vector<Request>& log) {
    std::vector<RegisterRequest> requests;
    for (const Request& request : log) {
        if (request.kind != RequestKind::StreamWrite && request.kind != RequestKind::StreamRead) {
            continue;
        }
        RegisterRequest decoded;
        decoded.number = request.number;
        decoded.write = request.kind == RequestKind::StreamWrite;
        for (const RequestBlock& block : request.blocks) {
            decoded.blocks.push_back(Decode(request, block));
        }
        requests.push_back(std::move(decoded));
    }
    return requests;
}

std::vector<RegisterAccess> RegisterAccesses(const std::vector<Request>& log) {
    std::vector<RegisterAccess> accesses;
    for (const RegisterRequest& request : RegisterRequests(log)) {
        accesses.insert(accesses.end(), request.blocks.begin(), request.blocks.end());
    }
    return accesses;
}

} // namespace ztsim
