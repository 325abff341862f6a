#ifndef ZT_TESTS_INSTANCEFIXTURE_H
#define ZT_TESTS_INSTANCEFIXTURE_H

#include "BertAcquisitionManagerLib.h"
#include "api/Instance.h"
#include "api/ModelTable.h"
#include "link/CommonBlock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProbeBert.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace zttest {

// A model of the tests' own: the generic instrument plus the readiness byte at 0xC8, which the
// real models with a readiness poll read the same way.
class ReadyModel : public ProbeBert {
public:
    using ProbeBert::ProbeBert;
    bool GetNimbusState() override {
        ZT::BertAcquisitionManager::CommonBlock block(GetConnection());
        unsigned char reply[1] = {};
        int length = 0;
        return block.AddReadBlock(0xC8, 1, 0) && block.GetResponse(reply, length) && reply[0] == 1;
    }
};

// Removes the test models registered by a test.
class ModelOverrides {
public:
    ~ModelOverrides() {
        for (uint16_t board : boards_) ZT::api::SetModelOverride(board, nullptr);
    }
    template <typename Model>
    void Use(uint16_t board) {
        boards_.push_back(board);
        ZT::api::SetModelOverride(board, [](ztconnection* c) { return new Model(c); });
    }

private:
    std::vector<uint16_t> boards_;
};

// A simulated instrument and an instance record, created fresh for every test and destroyed
// (closing whatever is open) at its end; log records are captured throughout.
class InstanceTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        instance_ = ztbertmgr_createInstance();
        ASSERT_NE(instance_, nullptr);
    }
    void TearDown() override {
        ztbertmgr_destroyInstance(instance_);
        SimTest::TearDown();
    }

    BERTMGR_STATUS Open() { return ztbertmgr_openConnection(instance_, Address().c_str()); }

    // A fresh simulator playing `profile`, the record connected to it and initialised as a host
    // starts (call under ASSERT_NO_FATAL_FAILURE).
    void OpenInitialised(const ztsim::Profile& profile) {
        Restart(profile);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        ASSERT_EQ(ztbertmgr_initializeInstance(instance_, InstanceParams{}), BERTMGR_SUCCESS);
    }
    // The same on a board with `channels` and the simulator's other defaults.
    void OpenInitialised(uint16_t board, int channels) {
        ztsim::Profile profile;
        profile.boardId = board;
        profile.channelCount = channels;
        OpenInitialised(profile);
    }
    ztbertmgr& Record() { return *instance_; }

    ztbertmgr* instance_ = nullptr;
    LogCapture logs_;
    ModelOverrides models_;
};

} // namespace zttest

#endif
