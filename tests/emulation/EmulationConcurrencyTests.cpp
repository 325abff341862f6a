// Two instances computing S21 estimates and emulation taps at the same time: the transforms are
// serialised inside the library, and every result matches the one computed alone.
#include "tests/emulation/EmulationModels.h"
#include "tests/emulation/TempFiles.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using zttest::InstanceTest;
using zttest::ReadBackModel;

// Each status starts as BERTMGR_FAILED until Run overwrites it. The estimate buffer holds 36
// doubles, although GetS21 is given 16.0 as its last argument. Each taps array holds the 7 taps
// that the model's default 7-tap mode asks for.
struct Results {
    BERTMGR_STATUS s21 = BERTMGR_FAILED, loss = BERTMGR_FAILED, file = BERTMGR_FAILED;
    std::vector<double> estimate = std::vector<double>(36, 0.0);
    int lossTaps[7] = {};
    int fileTaps[7] = {};

    // The comparison is exact: the vector == and std::equal compare every double and tap bit for
    // bit. So a threaded run passes only if it reproduces the single-threaded numbers to the last
    // bit, not within a tolerance.
    bool operator==(const Results& other) const {
        return s21 == other.s21 && loss == other.loss && file == other.file && estimate == other.estimate &&
               std::equal(lossTaps, lossTaps + 7, other.lossTaps) && std::equal(fileTaps, fileTaps + 7, other.fileTaps);
    }
};

class EmulationConcurrency : public InstanceTest {
protected:
    // Run builds the two 32-word inputs to GetS21. The first half of `first` is i % 5
    // (0,1,2,3,4,0,...) and the first half of `second` counts down 16..1. In the second halves,
    // `first` is 4 then zeros and `second` is three ones then zeros. The three library calls are
    // then made in a fixed order on the given instance.
    Results Run(ztbertmgr* instance) {
        std::vector<ushort> first(32, 0), second(32, 0);
        for (int i = 0; i < 16; ++i) {
            first[i] = static_cast<ushort>(i % 5);
            second[i] = static_cast<ushort>(16 - i);
            first[16 + i] = static_cast<ushort>(i == 0 ? 4 : 0);
            second[16 + i] = static_cast<ushort>(i < 3 ? 1 : 0);
        }
        Results r;
        r.s21 = ztbertmgr_GetS21(instance, 2, first.data(), second.data(), r.estimate.data(), 16.0);
        r.loss = ztbertmgr_getTxEmulationTapsFromLossAtNyquist(instance, r.lossTaps, 10.0);
        r.file = ztbertmgr_getTxEmulationTapsFromSParams(instance, r.fileTaps, const_cast<char*>(path_.c_str()));
        return r;
    }

    // files_ must be declared before path_, because members are built in declaration order and
    // path_'s initialiser writes the three-tap channel file through files_.
    zttest::TempFiles files_;
    std::string path_ = files_.Write(zttest::ThreeTapChannel());
};

TEST_F(EmulationConcurrency, TwoInstancesMatchTheSingleThreadedResults) {
    // The read-back model is chosen for the simulated board before either instance opens its
    // connection, so that both instances share it.
    models_.Use<ReadBackModel>(Sim().GetProfile().boardId);
    ztbertmgr* other = ztbertmgr_createInstance();
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_EQ(ztbertmgr_openConnection(other, Address().c_str()), BERTMGR_SUCCESS);

    // The reference is computed before any thread starts. All three statuses must succeed, or the
    // comparisons below could pass on matching failures.
    const Results alone = Run(instance_);
    ASSERT_EQ(alone.s21, BERTMGR_SUCCESS);
    ASSERT_EQ(alone.loss, BERTMGR_SUCCESS);
    ASSERT_EQ(alone.file, BERTMGR_SUCCESS);

    // Each thread owns its own vector of results, so the two threads never write the same Results
    // object while running concurrently.
    constexpr int kRounds = 3;
    std::vector<Results> a(kRounds), b(kRounds);
    std::thread first([&] {
        for (auto& r : a) r = Run(instance_);
    });
    std::thread second([&] {
        for (auto& r : b) r = Run(other);
    });
    first.join();
    second.join();
    // Every round of both threads must equal the lone result; streaming i reports which round
    // differed.
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(a[i] == alone) << i;
        EXPECT_TRUE(b[i] == alone) << i;
    }
    ztbertmgr_destroyInstance(other);
}

} // namespace
