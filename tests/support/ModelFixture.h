#ifndef ZT_TESTS_MODELFIXTURE_H
#define ZT_TESTS_MODELFIXTURE_H

#include "sim/SimRegisterLog.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zttest {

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
