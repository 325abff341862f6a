// Establishing the numerics' special values from several threads at once: every caller sees the
// same constants, and the writes never race with a reader that established them first.
#include "emulation/interp_Sparam.h"
#include "emulation/mldivide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(SpecialValuesConcurrency, InitialiseFromTwoThreads) {
    std::vector<int> seen(2, 0);
    auto worker = [&](int index) {
        for (int round = 0; round < 100; ++round) {
            if (index == 0) {
                MLDIVIDE_SCOPE::mldivide_M_by_N_prod_initialize();
            } else {
                INTERP_SPARAM_SCOPE::rt_InitInfAndNaN(sizeof(double));
            }
            const bool ok = MLDIVIDE_SCOPE::rtIsNaN(MLDIVIDE_SCOPE::rtNaN) &&
                            INTERP_SPARAM_SCOPE::rtIsInf(INTERP_SPARAM_SCOPE::rtMinusInf) &&
                            !MLDIVIDE_SCOPE::rtIsInf(0.0) && std::isinf(INTERP_SPARAM_SCOPE::rtInf);
            seen[index] += ok ? 1 : 0;
        }
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], 100);
    EXPECT_EQ(seen[1], 100);
}

} // namespace
