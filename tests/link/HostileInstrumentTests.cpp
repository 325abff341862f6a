// An instrument that answers late, short, with too much or in pieces: a request either gets its
// own bytes or fails, and the request after it gets its own reply.
#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "link/connectionapi.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProbeBert.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMarkerAddress = 0x0300; // two bytes no operation below reads
const Bytes kMarker{0x5A, 0xC3};

enum class Operation { BoardInformation, CapabilityBlock, BerPacket };

struct HostileCase {
    const char* name;
    ztsim::Fault fault;
    bool mayFail;       // the request itself may fail; otherwise it must get its own bytes
    bool mustFail;      // a reply that cannot be whole by the deadline
};

class HostileInstrument : public zttest::SimTest,
                          public ::testing::WithParamInterface<std::tuple<HostileCase, Operation>> {
protected:
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.boardId = 0x1F3C;
        profile.hardwareRevision = 0x0A0B;
        profile.firmwareVersion = 0x020304;
        for (size_t i = 0; i < profile.capabilityWords.size(); ++i) {
            profile.capabilityWords[i] = 0x0101010101010101ull * (i % 7 + 1);
        }
        return profile;
    }
    void SetUp() override {
        SimTest::SetUp();
        Sim().WriteMemory(kMarkerAddress, kMarker);
        packet_.resize(1024);
        for (size_t i = 0; i < packet_.size(); ++i) packet_[i] = static_cast<uint8_t>(i * 13 + 5);
        Sim().WriteMemory(0x13A00, packet_);
    }

    // Runs the operation once: what it read, or nothing when it failed.
    std::optional<std::vector<uint64_t>> Run(Operation operation) {
        switch (operation) {
        case Operation::BoardInformation: {
            BoardInfo info;
            if (!CommonBlock(Connection()).GetInfo(info)) return std::nullopt;
            return std::vector<uint64_t>{info.boardId, info.hardwareRevision, info.firmwareVersion};
        }
        case Operation::CapabilityBlock: {
            zttest::ProbeBert bert(Connection());
            unsigned long words[kFWOptionWordCount] = {};
            if (!bert.ReadFWOptions(words, true)) return std::nullopt;
            return std::vector<uint64_t>(words, words + kFWOptionWordCount);
        }
        case Operation::BerPacket: {
            unsigned char packet[1024] = {};
            int sequence = -1;
            if (CommonBlock(Connection()).ReadBERPacket(packet, sequence) != 1024) return std::nullopt;
            return std::vector<uint64_t>(packet, packet + 1024);
        }
        }
        return std::nullopt;
    }

    Bytes ReadMarker() {
        CommonBlock block(Connection());
        unsigned char reply[2] = {};
        int length = 0;
        if (!block.AddReadBlock(kMarkerAddress, 2, 0) || !block.GetResponse(reply, length)) return {};
        return Bytes(reply, reply + 2);
    }

    Bytes packet_;
};

TEST_P(HostileInstrument, OwnBytesOrFailureThenTheNextRequestGetsItsOwn) {
    const HostileCase& c = std::get<0>(GetParam());
    const Operation operation = std::get<1>(GetParam());
    const int timeoutMs = static_cast<int>(zttest::ShortTimeouts::Timeout().count());
    ztsim::FaultRule rule;
    rule.fault = c.fault;
    rule.onRequest = 0; // the operation's first request
    rule.times = 1;
    rule.delayMs = c.fault == ztsim::Fault::LateReply ? timeoutMs + 100 : timeoutMs / 4;
    rule.shortBytes = 1;
    rule.surplusBytes = 700;
    rule.splitAt = 1;
    // What the operation reads from a well-behaved instrument.
    const auto clean = Run(operation);
    ASSERT_TRUE(clean);
    const std::vector<uint64_t> baseline = *clean;
    if (operation == Operation::BoardInformation) {
        EXPECT_EQ(baseline, (std::vector<uint64_t>{0x1F3C, 0x0A0B, 0x020304}));
    }
    const int repliesBefore = Sim().RepliesSent();
    const int id = Sim().AddFault(rule);

    const auto own = Run(operation);
    EXPECT_EQ(Sim().FaultFired(id), 1);
    if (own) {
        EXPECT_EQ(*own, baseline) << "success with bytes that are not the request's own";
    }
    EXPECT_TRUE(own || c.mayFail);
    EXPECT_FALSE(own && c.mustFail);
    // A request that got its reply may leave surplus bytes behind, all sent with the reply, which
    // the next request drops. One that failed leaves its socket out of step: the next request
    // goes out on a fresh socket, however late the rest of the reply comes.
    if (own) {
        ASSERT_TRUE(zttest::Eventually([&] { return Sim().RepliesSent() > repliesBefore; }));
    }
    EXPECT_EQ(Connection()->connectionObject->outOfStepSocket(), !own);
    EXPECT_EQ(ReadMarker(), kMarker);
    EXPECT_EQ(Run(operation), baseline);
}

const HostileCase kCases[] = {
    {"LateByMoreThanTheTimeout", ztsim::Fault::LateReply, true, false}, // a stalled host may still see it in time
    {"SurplusBytes", ztsim::Fault::SurplusReply, false, false},
    {"CutShort", ztsim::Fault::ShortReply, true, true},
    {"SplitInTwoSegments", ztsim::Fault::SplitReply, false, false},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<HostileCase, Operation>>& info) {
    static const char* const kOperations[] = {"BoardInformation", "CapabilityBlock", "BerPacket"};
    return std::string(std::get<0>(info.param).name) + "_" + kOperations[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HostileInstrument,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(Operation::BoardInformation, Operation::CapabilityBlock, Operation::BerPacket)),
    CaseName);

} // namespace
