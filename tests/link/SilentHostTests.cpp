// A host that never completes a handshake: detection gives up after one time-out per port.
#include "BertAcquisitionManagerLib.h"
#include "sim/Simulator.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(SilentHost, DetectionGivesUpAfterBothProbes) {
    zttest::ShortTimeouts timeouts(std::chrono::milliseconds(20));
    const std::string address = zttest::ReservedAddress();
    ztsim::SilentListener blockStream;
    ztsim::SilentListener bridge;
    ASSERT_TRUE(blockStream.Start(address, ztsim::kBlockStreamPort));
    ASSERT_TRUE(bridge.Start(address, ztsim::kBridgePort));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ztconnection_createInstance(address.c_str()), nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Both probes waited for their time-out: the handshakes really were left unanswered.
    EXPECT_GE(waited, 2 * zttest::ShortTimeouts::Timeout());
}

} // namespace
