// Captures alongside other threads: two instances at once, a consumer blocked while another
// thread stops and closes, and host calls made during a capture.
#include "api/CallFrame.h"
#include "sim/SimBerGenerator.h"
#include "tests/support/Eventually.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

using zttest::Eventually;

// Collects until `wanted` records arrived; answers the last record's cumulative bit count of
// channel 0.
uint64_t CollectBits(ztbertmgr* instance, size_t wanted) {
    std::vector<::MeasurementsData> buffer(1024);
    size_t collected = 0;
    uint64_t bits = 0;
    while (collected < wanted) {
        int count = 0;
        if (ztbertmgr_getAvailableBERData(instance, buffer.data(), count) != BERTMGR_SUCCESS) break;
        if (count > 0) bits = buffer[static_cast<size_t>(count) - 1].berSection.bits[0];
        collected += static_cast<size_t>(count);
    }
    return collected >= wanted ? bits : 0;
}

class CaptureConcurrency : public zttest::InstanceTest {};

TEST_F(CaptureConcurrency, TwoInstancesCaptureAtOnce) {
    ztsim::SimBerGenerator::Settings first;
    first.channels[0].bits = 100;
    ztsim::SimBerGenerator generatorA(Sim(), first);

    ztsim::Simulator other;
    ASSERT_TRUE(other.StartOnFreeAddress(zttest::CurrentTestName() + "/other"));
    ztsim::SimBerGenerator::Settings second;
    second.channels[0].bits = 300;
    ztsim::SimBerGenerator generatorB(other.Instrument(), second);

    ztbertmgr* b = ztbertmgr_createInstance();
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_EQ(ztbertmgr_openConnection(b, other.Address().c_str()), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0001, true);
    ztbertmgr_startBER(b, 0x0001, true);
    uint64_t bitsA = 0, bitsB = 0;
    std::thread consumerA([&] { bitsA = CollectBits(instance_, 20); });
    std::thread consumerB([&] { bitsB = CollectBits(b, 20); });
    consumerA.join();
    consumerB.join();
    EXPECT_GE(bitsA, 100u * 20);
    EXPECT_EQ(bitsA % 100, 0u);
    EXPECT_GE(bitsB, 300u * 20);
    EXPECT_EQ(bitsB % 300, 0u);
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    ztbertmgr_destroyInstance(b);
    other.Stop();
}

TEST_F(CaptureConcurrency, ConsumerBlockedWhileAnotherThreadStopsAndCloses) {
    ztsim::SimBerGenerator generator(Sim(), {});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0000, true); // packets without frames: nothing to collect
    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    BERTMGR_STATUS status = BERTMGR_SUCCESS;
    std::thread consumer([&] { status = ztbertmgr_getAvailableBERData(instance_, buffer.data(), count); });
    ASSERT_TRUE(Eventually([&] { return Record().consumerWaiting.load(); }));
    std::thread closer([&] { EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS); });
    consumer.join();
    closer.join();
    EXPECT_EQ(status, BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(Record().device, nullptr);
}

TEST_F(CaptureConcurrency, HostCallsDuringACapture) {
    ztsim::SimBerGenerator generator(Sim(), {});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0003, false);
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::thread host([&] {
        while (!done) {
            const BERTMGR_STATUS status =
                ZT::api::CallDevice(instance_, ZT::api::Frame{{1, "s"}, "ztbertmgr_ReadFWOptions"}, [](IBert& d) {
                    unsigned long words[65];
                    return d.ReadFWOptions(words, true);
                });
            EXPECT_TRUE(status == BERTMGR_SUCCESS || status == BERTMGR_NOT_CONNECTED) << status;
            ++calls;
        }
    });
    const uint64_t bits = CollectBits(instance_, 10);
    EXPECT_GT(bits, 0u);
    ASSERT_TRUE(Eventually([&] { return calls >= 10; }));
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
    done = true;
    host.join();
}

TEST_F(CaptureConcurrency, StartAndCloseFromTwoThreads) {
    ztsim::SimBerGenerator generator(Sim(), {});
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        std::thread starter([&] { ztbertmgr_startBER(instance_, 0x0001, false); });
        std::thread closer([&] { ztbertmgr_closeConnection(instance_); });
        starter.join();
        closer.join();
        ztbertmgr_closeConnection(instance_);
        EXPECT_EQ(Record().device, nullptr);
    }
}

} // namespace
