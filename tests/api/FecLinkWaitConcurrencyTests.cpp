// The FEC-link lock wait leaves the API mutex free between its monitor reads: other host threads'
// calls on the same instance run during it, and a close during it ends the wait cleanly.
#include "tests/api/RecordingBert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zttest::HookedPacing;
using zttest::LinkLockReads;
using Lines = std::vector<std::string>;

// Runs `call` on another thread and waits for it with a deadline; a call that needs the API
// mutex can only finish in time if nobody holds it.
template <typename Call>
bool FinishesOnAnotherThread(Call call, BERTMGR_STATUS& status) {
    auto other = std::async(std::launch::async, call);
    if (other.wait_for(5s) != std::future_status::ready) {
        return false;
    }
    status = other.get();
    return true;
}

class FecLinkWaitConcurrency : public zttest::RecordingTest {};

TEST_F(FecLinkWaitConcurrency, OtherCallsRunDuringEveryPauseOfTheWait) {
    Sim().WriteMemory(zttest::kLinkLockBlock, {1, 0, 0, 0}); // link 1 never locks
    int finished = 0;
    HookedPacing pacing([&](int number, std::chrono::microseconds) {
        BERTMGR_STATUS status = BERTMGR_FAILED;
        const bool done =
                FinishesOnAnotherThread([&] { return ztbertmgr_setMonitorChannel(instance_, number, true); }, status);
        EXPECT_TRUE(done) << "pause " << number;
        EXPECT_EQ(status, BERTMGR_SUCCESS);
        finished += done ? 1 : 0;
    });

    EXPECT_EQ(ztbertmgr_ConfigureFECLinks(instance_, 0x3, false, true), BERTMGR_SUCCESS);
    EXPECT_EQ(finished, 6);
    EXPECT_EQ(LinkLockReads(Sim()), 5);
    EXPECT_EQ(model_->Calls(), (Lines{"ConfigureFECLinks(3,0,1)", "SetMonitorClockChannel(1,1)",
                                      "SetMonitorClockChannel(2,1)", "SetMonitorClockChannel(3,1)",
                                      "SetMonitorClockChannel(4,1)", "SetMonitorClockChannel(5,1)",
                                      "SetMonitorClockChannel(6,1)"}));

    // The other call's pair sits between the configuration and the first read.
    const Lines messages = logs_.Messages();
    ASSERT_GE(messages.size(), 6u);
    EXPECT_EQ(Lines(messages.begin(), messages.begin() + 6),
              (Lines{"ztbertmgr_ConfigureFECLinks started", "ConfigureFECLinks started",
                     "ConfigureFECLinks Finished : 1", "ztbertmgr_setMonitorChannel started",
                     "ztbertmgr_setMonitorChannel Finished : 1", "SingleRead_Monitor started"}));
    EXPECT_EQ(messages.back(), "ztbertmgr_ConfigureFECLinks Finished : 1");
}

TEST_F(FecLinkWaitConcurrency, CloseDuringTheWaitEndsIt) {
    HookedPacing pacing([&](int number, std::chrono::microseconds) {
        if (number != 2) return; // after the first read
        BERTMGR_STATUS status = BERTMGR_FAILED;
        EXPECT_TRUE(FinishesOnAnotherThread([&] { return ztbertmgr_closeConnection(instance_); }, status));
        EXPECT_EQ(status, BERTMGR_SUCCESS);
    });

    // Nothing locks, so only the close can end the wait before its fifth read.
    EXPECT_EQ(ztbertmgr_ConfigureFECLinks(instance_, 0x1, false, true), BERTMGR_SUCCESS);
    EXPECT_EQ(LinkLockReads(Sim()), 1);
    EXPECT_EQ(pacing.Pauses(), (std::vector<std::chrono::microseconds>{1s, 500ms}));
    EXPECT_EQ(Record().device, nullptr);
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_ConfigureFECLinks Finished : 1");
}

} // namespace
