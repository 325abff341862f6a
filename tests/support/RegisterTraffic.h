#ifndef ZT_TESTS_REGISTERTRAFFIC_H
#define ZT_TESTS_REGISTERTRAFFIC_H

// The request log read as register traffic, the way the configuration tests compare it: write
// requests, the words each block carries, and the channels each request carries.

#include "sim/SimRegisterLog.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zttest {

using RegisterWords = std::vector<std::pair<int, uint16_t>>;

// Which blocks of a request BlockWords takes.
constexpr int kCommonBlocks = -1;
constexpr int kEveryBlock = -2;

inline std::vector<ztsim::RegisterRequest> WriteRequests(const std::vector<ztsim::RegisterRequest>& requests) {
    std::vector<ztsim::RegisterRequest> writes;
    for (const auto& request : requests) {
        if (request.write) writes.push_back(request);
    }
    return writes;
}

// (register or address, first word) of the request's blocks: its common blocks, every block, or
// those of one channel, in order; blocks at `skipRegister` left out.
inline RegisterWords BlockWords(const ztsim::RegisterRequest& request, int channel = kCommonBlocks,
                                int skipRegister = -1) {
    RegisterWords words;
    for (const auto& block : request.blocks) {
        const bool taken = channel == kEveryBlock || (channel == kCommonBlocks && !block.perChannel) ||
                           (block.perChannel && block.channel == channel);
        if (taken && block.registerNumber != skipRegister) words.emplace_back(block.registerNumber, block.Value());
    }
    return words;
}

// The channels a request carries, each once where its blocks start; blocks at `skipRegister` left out.
inline std::vector<int> RequestChannels(const ztsim::RegisterRequest& request, int skipRegister = -1) {
    std::vector<int> seen;
    for (const auto& block : request.blocks) {
        if (block.perChannel && block.registerNumber != skipRegister &&
            (seen.empty() || seen.back() != block.channel)) {
            seen.push_back(block.channel);
        }
    }
    return seen;
}

// The channels of each write request that carries any.
inline std::vector<std::vector<int>> ChannelSends(const std::vector<ztsim::RegisterRequest>& requests,
                                                  int skipRegister = -1) {
    std::vector<std::vector<int>> sends;
    for (const auto& request : WriteRequests(requests)) {
        const std::vector<int> seen = RequestChannels(request, skipRegister);
        if (!seen.empty()) sends.push_back(seen);
    }
    return sends;
}

// The per-channel registers written to `channel`, in the order they went out.
inline std::vector<int> ChannelRegisters(const std::vector<ztsim::RegisterAccess>& accesses, int channel) {
    std::vector<int> registers;
    for (const auto& access : accesses) {
        if (access.write && access.perChannel && access.channel == channel) registers.push_back(access.registerNumber);
    }
    return registers;
}

} // namespace zttest

#endif
