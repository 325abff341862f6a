/*
 * Gives each test its own simulated instrument on a claimed loopback address, plus a lazily opened
 * connection to it. ReservedAddress caches one address per test name, so repeated Restart calls
 * reuse it. SetUp goes through Restart, which drops any open connection before replacing the
 * simulator; TearDown closes the connection, stops the simulator, then reports its violations.
 */
#include "tests/support/SimFixture.h"

#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

namespace zttest {

std::string ReservedAddress() {
    static std::map<std::string, std::string> reserved;
    const std::string name = CurrentTestName();
    auto known = reserved.find(name);
    if (known != reserved.end()) {
        return known->second;
    }
    // If all 256 candidates are locked or unopenable, the unclaimed first candidate is returned.
    for (int attempt = 0; attempt < 256; ++attempt) {
        const std::string address = ztsim::LoopbackAddressFor(name, attempt);
        const std::string path = "/tmp/ztsim-" + address + ".lock";
        const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0) {
            continue;
        }
        // With LOCK_NB a lock held by another process fails at once, so the loop moves to the next
        // candidate instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            reserved[name] = address; // the descriptor stays open: the claim lasts the process
            return address;
        }
        ::close(fd);
    }
    return ztsim::LoopbackAddressFor(name, 0);
}

std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) {
        return "no-test";
    }
    return std::string(info->test_suite_name()) + "." + info->name();
}

void SimTest::SetUp() {
    Restart(InitialProfile());
}

void SimTest::Restart(const ztsim::Profile& profile) {
    // Connection() only creates a handle when none is held, so a handle left open here would keep
    // pointing at the old simulator.
    CloseConnection();
    simulator_.reset();
    simulator_ = std::make_unique<ztsim::Simulator>(profile);
    const std::string address = ReservedAddress();
    if (!simulator_->Start(address)) {
        ASSERT_TRUE(simulator_->StartOnFreeAddress(CurrentTestName())) << "no free loopback address";
    }
}

ztconnection* SimTest::Connection() {
    if (connection_ == nullptr) {
        connection_ = ztconnection_createInstance(Address().c_str());
        // EXPECT rather than ASSERT: the test carries on and gets null.
        EXPECT_NE(connection_, nullptr) << "no instrument at " << Address();
        if (connection_ != nullptr) {
            EXPECT_TRUE(ztconnection_openConnection(connection_));
        }
    }
    return connection_;
}

void SimTest::CloseConnection() {
    if (connection_ != nullptr) {
        ztconnection_closeConnection(connection_);
        ztconnection_destroyInstance(connection_);
        connection_ = nullptr;
    }
}

void SimTest::TearDown() {
    CloseConnection();
    if (!simulator_) {
        return;
    }
    // Stopped first so no more violations are added while they are read.
    simulator_->Stop();
    if (!expectViolations_) {
        for (const auto& violation : simulator_->Instrument().Violations()) {
            ADD_FAILURE() << "simulated instrument saw a protocol violation: " << violation;
        }
    }
}

} // namespace zttest
