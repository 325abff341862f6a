// Captures alongside other threads: two instances at once, a consumer blocked while another
// thread stops and closes, and host calls made during a capture.
#include "api/CallFrame.h"
#include "api/Capture.h"
#include "core/Pacing.h"
#include "sim/SimBerGenerator.h"
#include "tests/support/Eventually.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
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

// ---- A capture started around a connect ------------------------------------------------------

// Where a capture request lies in the instrument's log: the channel mask, a start and the packet
// reads. The stop write is not one.
bool IsCaptureRequest(const ztsim::Request& request) {
    for (const auto& block : request.blocks) {
        const bool write = request.kind == ztsim::RequestKind::StreamWrite;
        if ((write && block.address == 0x13000) || (!write && block.address == 0x13A00) ||
            (write && block.address == 0x13004 && !block.data.empty() && block.data[0] == 1)) {
            return true;
        }
    }
    return false;
}

// Holds the connect in its first readiness pause until the test lets it go; other pauses pass.
class ReadinessGate : public ZT::PauseHandler {
public:
    ReadinessGate() { previous_ = ZT::SetPauseHandler(this); }
    ~ReadinessGate() override {
        Release();
        ZT::SetPauseHandler(previous_);
    }
    void OnPause(std::chrono::microseconds) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (entered_) return;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    bool Entered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    ZT::PauseHandler* previous_ = nullptr;
};

// Holds a launched capture thread before its first step until the record holds an instrument
// object, or for a bounded time when that never happens while the thread is held.
void HoldUntilADeviceExists(ztbertmgr* instance) {
    Eventually([instance] { return instance->device.get() != nullptr; }, std::chrono::milliseconds(300));
}

enum class StartAround {
    BeforeTheOpenHeldUntilADeviceExists,
    DuringASlowReadinessPoll,
    BeforeTheOpenThenStop,
};

class CaptureAroundOpen : public zttest::InstanceTest, public ::testing::WithParamInterface<StartAround> {
protected:
    static constexpr uint16_t kBoard = 8116; // a model that polls for readiness after connecting

    // Nothing here waits out a time-out: a loaded host must not turn a slow reply into one.
    zttest::ShortTimeouts patient_{std::chrono::milliseconds(400)};

    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.boardId = kBoard;
        profile.readyAfterReads = 2;
        return profile;
    }
    void SetUp() override {
        InstanceTest::SetUp();
        models_.Use<zttest::ReadyModel>(kBoard);
        generator_ = std::make_unique<ztsim::SimBerGenerator>(Sim(), ztsim::SimBerGenerator::Settings{});
    }
    int CaptureRequests() {
        int count = 0;
        for (const auto& request : Sim().Log()) count += IsCaptureRequest(request) ? 1 : 0;
        return count;
    }
    // No capture request comes before the last request of the open (its last readiness read).
    void ExpectNoCaptureDuringTheOpen() {
        const auto log = Sim().Log();
        ptrdiff_t lastReadiness = -1;
        ptrdiff_t firstCapture = -1;
        for (size_t i = 0; i < log.size(); ++i) {
            for (const auto& block : log[i].blocks) {
                if (log[i].kind == ztsim::RequestKind::StreamRead && block.address == 0xC8) {
                    lastReadiness = static_cast<ptrdiff_t>(i);
                }
            }
            if (firstCapture < 0 && IsCaptureRequest(log[i])) firstCapture = static_cast<ptrdiff_t>(i);
        }
        ASSERT_GE(lastReadiness, 0);
        if (firstCapture >= 0) {
            EXPECT_GT(firstCapture, lastReadiness) << "a capture request went out while the open ran";
        }
    }
    std::unique_ptr<ztsim::SimBerGenerator> generator_;
};

// No capture request reaches the instrument unless a start follows the open; one that does
// captures as usual.
TEST_P(CaptureAroundOpen, OnlyAStartAfterTheOpenCaptures) {
    switch (GetParam()) {
    case StartAround::BeforeTheOpenHeldUntilADeviceExists: {
        const ZT::api::CaptureThreadHook previous = ZT::api::SetCaptureThreadHook(&HoldUntilADeviceExists);
        ztbertmgr_startBER(instance_, 0x0001, true);
        EXPECT_EQ(Open(), BERTMGR_SUCCESS);
        ZT::api::SetCaptureThreadHook(previous);
        // The thread launched on the empty record captures nothing, whatever appeared since.
        EXPECT_FALSE(Eventually([&] { return CaptureRequests() > 0; }, std::chrono::milliseconds(200)));
        EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
        ZT::api::JoinCaptureThread(Record());
        break;
    }
    case StartAround::DuringASlowReadinessPoll: {
        ReadinessGate gate;
        std::thread opener([&] { EXPECT_EQ(Open(), BERTMGR_SUCCESS); });
        ASSERT_TRUE(Eventually([&] { return gate.Entered(); }));
        std::atomic<bool> started{false};
        std::thread starter([&] {
            ztbertmgr_startBER(instance_, 0x0001, true);
            started = true;
        });
        // Room for a start that does not wait for the open to show itself on the wire.
        Eventually([&] { return started || CaptureRequests() > 0; }, std::chrono::milliseconds(200));
        gate.Release();
        opener.join();
        starter.join();
        // That start returned after the open: its capture runs, after the open's requests.
        ASSERT_TRUE(Eventually([&] { return generator_->PacketReads() > 0; }));
        EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
        ZT::api::JoinCaptureThread(Record());
        ExpectNoCaptureDuringTheOpen();
        EXPECT_EQ(generator_->Starts(), 1);
        return;
    }
    case StartAround::BeforeTheOpenThenStop:
        ztbertmgr_startBER(instance_, 0x0001, true);
        EXPECT_EQ(Open(), BERTMGR_SUCCESS);
        EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
        ZT::api::JoinCaptureThread(Record());
        break;
    }
    EXPECT_EQ(CaptureRequests(), 0);
    EXPECT_EQ(generator_->Starts(), 0);
    EXPECT_FALSE(Record().captureStarted);
    ExpectNoCaptureDuringTheOpen();

    // A start that follows the open captures.
    ztbertmgr_startBER(instance_, 0x0001, true);
    ASSERT_TRUE(Eventually([&] { return generator_->PacketReads() > 0; }));
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
    EXPECT_EQ(generator_->Starts(), 1);
}

std::string StartAroundName(const ::testing::TestParamInfo<StartAround>& info) {
    static const char* const kNames[] = {"BeforeTheOpenHeldUntilADeviceExists", "DuringASlowReadinessPoll",
                                         "BeforeTheOpenThenStop"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, CaptureAroundOpen,
                         ::testing::Values(StartAround::BeforeTheOpenHeldUntilADeviceExists,
                                           StartAround::DuringASlowReadinessPoll, StartAround::BeforeTheOpenThenStop),
                         StartAroundName);

// ---- The consumer's hand-off with a waiting capture thread ------------------------------------

// Whether the capture has stopped making passes: no packet read for a while.
bool Stalled(const ztsim::SimBerGenerator& generator) {
    return Eventually([&] {
        const int reads = generator.PacketReads();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return generator.PacketReads() == reads;
    });
}

// A call without a record array collects nothing: it never stands as a waiting consumer, and
// when the capture thread waits for a consumer that has gone (without a backlog, each pass waits
// for a consumer that stands), the call wakes it.
TEST_F(CaptureConcurrency, NullDataCallLeavesNoCaptureWaiting) {
    zttest::ShortTimeouts patient(std::chrono::milliseconds(400)); // no time-out is waited out here
    ztsim::SimBerGenerator::Settings settings;
    settings.packetDelayMs = 1;
    ztsim::SimBerGenerator generator(Sim(), settings);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0001, false);
    ASSERT_TRUE(Eventually([&] { return generator.PacketReads() > 2; }));

    // Many calls while the capture runs: none announces a consumer, so no pass waits for one.
    std::atomic<bool> calling{true};
    std::atomic<int> announced{0};
    std::thread watcher([&] {
        while (calling) {
            announced += Record().consumerWaiting ? 1 : 0;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300; ++i) {
        int count = 7;
        EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, nullptr, count), BERTMGR_FAILED);
        EXPECT_EQ(count, 0);
    }
    calling = false;
    watcher.join();
    EXPECT_EQ(announced, 0);
    int reads = generator.PacketReads();
    EXPECT_TRUE(Eventually([&] { return generator.PacketReads() > reads; }, std::chrono::seconds(2)));

    // A consumer announced itself and went: the thread waits with its pass queued...
    Record().consumerWaiting = true;
    ASSERT_TRUE(Stalled(generator));
    reads = generator.PacketReads();
    // ...until a call ends the announcement: the next pass comes without another call.
    int count = 7;
    EXPECT_EQ(ztbertmgr_getAvailableBERData(instance_, nullptr, count), BERTMGR_FAILED);
    EXPECT_FALSE(Record().consumerWaiting);
    EXPECT_TRUE(Eventually([&] { return generator.PacketReads() > reads; }, std::chrono::seconds(2)));
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
}

// The generator a slow host watches while it converts.
std::atomic<const ztsim::SimBerGenerator*> gWatched{nullptr};
std::atomic<int> gSlowConversions{0};

// A host that converts slowly: each conversion lasts until the capture has read two more packets
// (or a deadline passed, which the test then reports).
void ConvertSlowly(ztbertmgr*) {
    const ztsim::SimBerGenerator* generator = gWatched.load();
    const int reads = generator->PacketReads();
    if (Eventually([&] { return generator->PacketReads() >= reads + 2; }, std::chrono::seconds(5))) {
        ++gSlowConversions;
    }
}

// While the host converts, the capture thread reads on; the queue keeps every snapshot, and the
// host receives them in order: channel 0's cumulative bits climb by one frame's bits each time.
TEST_F(CaptureConcurrency, SlowConversionLosesNoSnapshot) {
    ztsim::SimBerGenerator::Settings settings;
    settings.channels[0].bits = 100;
    ztsim::SimBerGenerator generator(Sim(), settings);
    gWatched = &generator;
    gSlowConversions = 0;
    const ZT::api::HandOffHook previous = ZT::api::SetHandOffHook(&ConvertSlowly);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztbertmgr_startBER(instance_, 0x0001, true);
    std::vector<::MeasurementsData> buffer(1024);
    std::vector<uint64_t> bits;
    int calls = 0;
    while (bits.size() < 20 && calls < 100) {
        int count = 0;
        ASSERT_EQ(ztbertmgr_getAvailableBERData(instance_, buffer.data(), count), BERTMGR_SUCCESS);
        ++calls;
        for (int i = 0; i < count; ++i) bits.push_back(buffer[static_cast<size_t>(i)].berSection.bits[0]);
    }
    ZT::api::SetHandOffHook(previous);
    EXPECT_EQ(gSlowConversions, calls) << "the capture stopped reading while the host converted";
    EXPECT_LT(calls, static_cast<int>(bits.size())) << "the snapshots read meanwhile came in later calls";
    for (size_t k = 0; k < bits.size(); ++k) {
        ASSERT_EQ(bits[k], 100u * (k + 1)) << "snapshot " << k << " lost or out of order";
    }
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
}

// An instrument object whose capture throws, as an allocation failure would.
class ThrowingCaptureModel : public zttest::ProbeBert {
public:
    using ProbeBert::ProbeBert;
    bool CaptureBERData(std::vector<ZT::BertAcquisitionManager::MeasurementsData>&) override { throw std::runtime_error("capture failed"); }
    bool StopFlagArmed() const { return CaptureAborted(); }
};

// An exception that ends the capture loop still ends the run: a waiting consumer hears of the
// end, and the instrument object no longer consults the run's stop flag.
TEST_F(CaptureConcurrency, ExceptionInTheCaptureLoopEndsTheRun) {
    zttest::ShortTimeouts patient(std::chrono::milliseconds(400)); // no time-out is waited out here
    models_.Use<ThrowingCaptureModel>(Sim().GetProfile().boardId);
    ztsim::SimBerGenerator generator(Sim(), {});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    std::atomic<bool> returned{false};
    BERTMGR_STATUS status = BERTMGR_SUCCESS;
    ztbertmgr_startBER(instance_, 0x0001, true);
    std::thread consumer([&] {
        status = ztbertmgr_getAvailableBERData(instance_, buffer.data(), count);
        returned = true;
    });
    const bool ended = Eventually([&] { return returned.load(); }, std::chrono::seconds(5));
    EXPECT_TRUE(ended) << "the consumer was left waiting";
    if (!ended) ztbertmgr_stopBER(instance_);
    consumer.join();
    EXPECT_EQ(status, BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(generator.Starts(), 1);
    ZT::api::JoinCaptureThread(Record());
    EXPECT_TRUE(Record().stopRequested);
    std::lock_guard<std::mutex> lock(Record().apiMutex);
    EXPECT_FALSE(static_cast<ThrowingCaptureModel*>(Record().device.get())->StopFlagArmed());
}

// An instrument object whose queue cannot be emptied, as an allocation failure would leave it:
// the run throws right after it marked the capture started, before its set-up.
class ThrowingQueueModel : public zttest::ProbeBert {
public:
    using ProbeBert::ProbeBert;
    std::vector<ZT::BertAcquisitionManager::MeasurementsData> PopAcquisitionData(int count) override {
        if (failing) throw std::runtime_error("queue failed");
        return ProbeBert::PopAcquisitionData(count);
    }
    static inline std::atomic<bool> failing{false};
};

std::thread RefuseThread(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

struct BrokenStart {
    const char* name;
    bool threadRefused; // else the run throws before its set-up
};

class CaptureThatNeverRuns : public CaptureConcurrency, public ::testing::WithParamInterface<BrokenStart> {};

// A capture that cannot get under way leaves the record as a stopped capture does: the
// consumer's next call answers that no snapshots come, without waiting for the host to stop.
TEST_P(CaptureThatNeverRuns, ConsumerHearsOfTheEnd) {
    zttest::ShortTimeouts patient(std::chrono::milliseconds(400)); // no time-out is waited out here
    models_.Use<ThrowingQueueModel>(Sim().GetProfile().boardId);
    ztsim::SimBerGenerator generator(Sim(), {});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ThrowingQueueModel::failing = !GetParam().threadRefused;
    const ZT::api::CaptureThreadStarter previous =
        ZT::api::SetCaptureThreadStarter(GetParam().threadRefused ? RefuseThread : nullptr);
    ztbertmgr_startBER(instance_, 0x0001, true);
    ZT::api::SetCaptureThreadStarter(previous);
    ZT::api::JoinCaptureThread(Record());
    ThrowingQueueModel::failing = false;

    std::vector<::MeasurementsData> buffer(1024);
    int count = 0;
    std::atomic<bool> returned{false};
    BERTMGR_STATUS status = BERTMGR_SUCCESS;
    std::thread consumer([&] {
        status = ztbertmgr_getAvailableBERData(instance_, buffer.data(), count);
        returned = true;
    });
    const bool ended = Eventually([&] { return returned.load(); }, std::chrono::seconds(5));
    EXPECT_TRUE(ended) << "the consumer was left waiting";
    if (!ended) ztbertmgr_stopBER(instance_);
    consumer.join();
    EXPECT_EQ(status, BERTMGR_FAILED);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(generator.Starts(), 0);
    // The record is as usable as after any stop: the next start captures.
    ztbertmgr_startBER(instance_, 0x0001, true);
    EXPECT_TRUE(Eventually([&] { return generator.Starts() == 1; }));
    EXPECT_EQ(ztbertmgr_stopBER(instance_), BERTMGR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureThatNeverRuns,
                         ::testing::Values(BrokenStart{"ThreadRefused", true}, BrokenStart{"RunThrowsFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Records from several threads --------------------------------------------------------

// A capture thread and host threads log at once: each record arrives whole, once, with the call
// site it was written for, and each thread's records in the order it wrote them.
TEST(ConcurrentLogging, EveryRecordArrivesWholeAndInItsThreadsOrder) {
    zttest::LogCapture logs;
    constexpr int kThreads = 4;
    constexpr int kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const ZT::api::CallSite site{100 + t, "void writer()"};
            for (int i = 0; i < kRecords; ++i) {
                ZT::api::LogInfo(site, "writer ", t, " record ", i, " finished : ", i % 2 == 0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::map<int, int> next;
    int seen = 0;
    for (const auto& record : logs.Records()) {
        if (record.function != "void writer()") continue;
        const int t = record.line - 100;
        ASSERT_TRUE(t >= 0 && t < kThreads) << record.line;
        const int i = next[t]++;
        EXPECT_EQ(record.message, ZT::api::Text("writer ", t, " record ", i, " finished : ", i % 2 == 0));
        ++seen;
    }
    EXPECT_EQ(seen, kThreads * kRecords);
}

} // namespace
