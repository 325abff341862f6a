#ifndef ZT_TESTS_MODELFIXTURE_H
#define ZT_TESTS_MODELFIXTURE_H

#include "sim/SimRegisterLog.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace zttest {

// A double as the instrument holds it in four registers: the binary64 image, least significant
// word first, each word high byte first.
inline std::vector<uint8_t> DoubleRegisterBytes(double value) {
    uint64_t image = 0;
    std::memcpy(&image, &value, sizeof image);
    std::vector<uint8_t> bytes;
    for (int word = 0; word < 4; ++word) {
        const auto w = static_cast<uint16_t>(image >> (16 * word));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

// A model object of the test's choice on a connection to its own simulated instrument. The
// simulator plays the board the test names; the request log reads as registers.
class ModelTest : public SimTest {
protected:
    static ztsim::Profile BoardProfile(uint16_t board, int channels, uint32_t firmware = 0x000104) {
        ztsim::Profile profile;
        profile.boardId = board;
        profile.channelCount = channels;
        profile.firmwareVersion = firmware;
        return profile;
    }

    template <typename Model>
    std::unique_ptr<Model> MakeModel() {
        return std::make_unique<Model>(Connection());
    }

    // The stream requests since the last ClearLog, decoded as registers.
    std::vector<ztsim::RegisterRequest> Requests() { return ztsim::RegisterRequests(Sim().Log()); }
    std::vector<ztsim::RegisterAccess> Accesses() { return ztsim::RegisterAccesses(Sim().Log()); }

    // The requests after the last one that carried Si5346 values (the end of a synthesizer
    // program); all of them when none did.
    std::vector<ztsim::RegisterRequest> RequestsAfterProgram() {
        const auto requests = Requests();
        size_t at = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0xCAA)) at = i + 1;
        }
        return std::vector<ztsim::RegisterRequest>(requests.begin() + static_cast<long>(at), requests.end());
    }

    // The address or register of each block of a request, in order.
    static std::vector<int> BlockAddresses(const ztsim::RegisterRequest& request) {
        std::vector<int> addresses;
        for (const auto& block : request.blocks) addresses.push_back(block.registerNumber);
        return addresses;
    }

    // Leaves unanswered the first request that carries a block at `address` (per-channel
    // registers: ztsim::ChannelRegisterAddress); returns the rule, to ask whether it fired.
    int NoReplyAt(int64_t address, ztsim::BlockDirection direction = ztsim::BlockDirection::Any) {
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = address;
        rule.onBlockDirection = direction;
        return Sim().AddFault(rule);
    }
};

} // namespace zttest

#endif
