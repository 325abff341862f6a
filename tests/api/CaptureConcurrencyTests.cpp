// Captures alongside other threads: two instances at once, a consumer blocked while another
// thread stops and closes, and host calls made during a capture.
#include "api/CallFrame.h"
#include "api/Capture.h"
#include "sim/SimBerGenerator.h"
#include "tests/support/Eventually.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Holds every capture thread that ztbertmgr_startBER launches before its first step until the
// test opens the gate.
class ThreadGate {
public:
    ThreadGate() {
        open_ = false;
        held_ = 0;
        previous_ = ZT::api::SetCaptureThreadHook(&ThreadGate::Hold);
    }
    ~ThreadGate() {
        Open();
        ZT::api::SetCaptureThreadHook(previous_);
    }
    static void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    static int Held() { return held_.load(); }

private:
    static void Hold(ztbertmgr*) {
        ++held_;
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [] { return open_; });
    }
    static inline std::mutex mutex_;
    static inline std::condition_variable opened_;
    static inline bool open_ = false;
    static inline std::atomic<int> held_{0};
    ZT::api::CaptureThreadHook previous_ = nullptr;
};

// A capture thread that has not taken its first step when another thread closes, and a start
// that arrives while the close tears down: the close waits for the held thread, the late start
// runs only once everything is gone, and neither thread reads a deleted instrument object.
TEST_F(CaptureConcurrency, StartAndCloseWithTheNewThreadHeldBeforeItsFirstStep) {
    ztsim::SimBerGenerator generator(Sim(), {});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ThreadGate gate;
    ztbertmgr_startBER(instance_, 0x0001, true);
    ASSERT_TRUE(Eventually([&] { return ThreadGate::Held() == 1; }));

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
        closed = true;
    });
    // The close has asked the capture to stop and now waits for the held thread.
    ASSERT_TRUE(Eventually([&] { return Record().stopRequested.load(); }));
    std::thread starter([&] { ztbertmgr_startBER(instance_, 0x0001, true); });
    EXPECT_FALSE(closed);
    EXPECT_NE(Record().device, nullptr);
    ThreadGate::Open();
    closer.join();
    starter.join();
    ZT::api::JoinCaptureThread(Record());

    EXPECT_EQ(Record().device, nullptr);
    EXPECT_EQ(Record().connection, nullptr);
    EXPECT_EQ(generator.Starts(), 0); // the stop came first: no capture was started
    EXPECT_FALSE(Record().captureStarted);
    std::vector<::MeasurementsData> buffer(1);
    int count = 5;
    EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, buffer.data(), count), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 0);
}

} // namespace
