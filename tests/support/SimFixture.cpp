#include "tests/support/SimFixture.h"

namespace zttest {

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
    CloseConnection();
    simulator_.reset();
    simulator_ = std::make_unique<ztsim::Simulator>(profile);
    ASSERT_TRUE(simulator_->StartOnFreeAddress(CurrentTestName())) << "no free loopback address";
}

ztconnection* SimTest::Connection() {
    if (connection_ == nullptr) {
        connection_ = ztconnection_createInstance(Address().c_str());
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
    simulator_->Stop();
    if (!expectViolations_) {
        for (const auto& violation : simulator_->Instrument().Violations()) {
            ADD_FAILURE() << "simulated instrument saw a protocol violation: " << violation;
        }
    }
}

} // namespace zttest
