// Host threads racing a close on the same instance: no call may touch an object that closing
// deleted, and nothing may hang.
#include "api/CallFrame.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

class CloseRace : public zttest::InstanceTest {};

TEST_F(CloseRace, CallsDuringCloseSeeTheObjectsOrTheirAbsence) {
    // Five rounds each open a fresh connection, giving the close several chances to land at a
    // different point in the callers' loops.
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        std::atomic<bool> closed{false};
        std::vector<std::thread> callers;
        for (int t = 0; t < 3; ++t) {
            // Each caller keeps calling until the main thread sets closed, so calls arrive both
            // before and after the close. Success means the device was still there;
            // BERTMGR_NOT_CONNECTED means the call saw it gone.
            callers.emplace_back([&] {
                while (!closed) {
                    const BERTMGR_STATUS status = ZT::api::CallDevice(
                        instance_, ZT::api::Frame{{1, "s"}, "ztbertmgr_x"},
                        [](IBert& d) { return d.GetNumberOfChannels() == 4; });
                    EXPECT_TRUE(status == BERTMGR_SUCCESS || status == BERTMGR_NOT_CONNECTED) << status;
                    // The stop result is not checked: the call only has to return without reaching
                    // a deleted object.
                    ztbertmgr_stopBER(instance_);
                }
            });
        }
        // Yielding gives the callers a chance to start before the close begins.
        std::this_thread::yield();
        EXPECT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
        // The flag is set only after the close returns, so each caller's last calls run against
        // the closed instance.
        closed = true;
        for (auto& caller : callers) caller.join();
        // After the close, the instance record's device pointer must be null.
        EXPECT_EQ(Record().device, nullptr);
    }
}

} // namespace
