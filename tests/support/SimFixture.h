#ifndef ZT_TESTS_SIMFIXTURE_H
#define ZT_TESTS_SIMFIXTURE_H

#include "BertAcquisitionManagerLib.h"
#include "sim/Simulator.h"
#include "tests/support/PacingRecorder.h"
#include "tests/support/ShortTimeouts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zttest {

// The name of the running test, unique across the suite: seeds its loopback address.
std::string CurrentTestName();

// A loopback address that no other test process uses while this one runs: candidates come from
// the test's name, and each is claimed with a lock file held until the process ends.
std::string ReservedAddress();

// A simulated instrument of its own for every test, on its own loopback address, with short
// transport time-outs and recorded pauses. A test fails if the instrument saw a protocol violation.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The profile the simulator starts with; tests override it or call Restart().
    virtual ztsim::Profile InitialProfile() const { return ztsim::Profile{}; }
    void Restart(const ztsim::Profile& profile);

    ztsim::SimInstrument& Sim() { return simulator_->Instrument(); }
    const std::string& Address() const { return simulator_->Address(); }
    ztsim::Simulator& Server() { return *simulator_; }

    // A connected transport handle to the simulator, owned by the fixture (closed at tear-down
    // or on Restart).
    ztconnection* Connection();

    // Violations are expected by a test that sends malformed frames on purpose.
    void ExpectViolations() { expectViolations_ = true; }

    PacingRecorder pacing_;
    ShortTimeouts timeouts_;

private:
    void CloseConnection();

    std::unique_ptr<ztsim::Simulator> simulator_;
    ztconnection* connection_ = nullptr;
    bool expectViolations_ = false;
};

} // namespace zttest

#endif
