// The calculator as a host sees it: the three functions resolved by name from the shared library.
#include "BertAcquisitionManagerLib.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

namespace {

using Create = ZTBERT::SI5346* (*)();
using Calculate = void (*)(ZTBERT::SI5346*, double*, double*, double*, double*, uint16_t*, uint16_t*, int32_t*,
                           int32_t, int32_t);
using Destroy = void (*)(ZTBERT::SI5346*);

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every undefined symbol at load time, so a library with unresolved
        // dependencies fails here with dlerror's text instead of at a later call. RTLD_LOCAL keeps
        // its symbols out of the global scope.
        library_ = dlopen(ZT_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    void TearDown() override {
        // If SetUp's assertion failed, library_ is still null and there is nothing to close.
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    template <typename F>
    F Resolve(const char* name) {
        // dlsym returns null for a name the library does not export. The assertions below rely on
        // that, and so does the check that the calculator's own members stay hidden.
        return reinterpret_cast<F>(dlsym(library_, name));
    }

    void* library_ = nullptr;
};

TEST_F(SharedLibrary, ExportsTheCalculatorFunctions) {
    const auto create = Resolve<Create>("ztpll_CreateInstance");
    const auto calculate = Resolve<Calculate>("ztpll_Calculate");
    const auto destroy = Resolve<Destroy>("ztpll_DestroyInstance");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(calculate, nullptr);
    ASSERT_NE(destroy, nullptr);
    // The calculator's own members stay hidden.
    EXPECT_EQ(dlsym(library_, "_ZN6ZTBERT6SI53469CalculateEPNS_7DecimalES2_S2_S2_"
                              "RSt6vectorItSaItEES6_NS_10Si5436ModeEbiiNS_13SiPLLsToResetE"),
              nullptr);

    ZTBERT::SI5346* calculator = create();
    ASSERT_NE(calculator, nullptr);
    std::vector<uint16_t> addresses(ZTPLL_MAX_PROGRAM_ENTRIES), values(ZTPLL_MAX_PROGRAM_ENTRIES);
    int32_t count = 0;
    double refA = 156.25, outA = 212.5, refB = 156.25, outB = 156.25;
    // Board 8130, with 156.25 MHz references and 212.5 and 156.25 MHz outputs, is expected to give
    // a 478-entry program. It opens with 0x0B24 = 0xD8 and closes with 0x0B25 = 0x02.
    calculate(calculator, &refA, &outA, &refB, &outB, addresses.data(), values.data(), &count, 8130, -1);
    ASSERT_EQ(count, 478);
    EXPECT_EQ(addresses[0], 0x0B24);
    EXPECT_EQ(values[0], 0xD8);
    EXPECT_EQ(addresses[count - 1], 0x0B25);
    EXPECT_EQ(values[count - 1], 0x02);

    // A generic board fixes reference A at 50 MHz and writes it back.
    refA = 100;
    calculate(calculator, &refA, &outA, &refB, &outB, addresses.data(), values.data(), &count, 8117, -1);
    EXPECT_EQ(count, 378);
    EXPECT_EQ(refA, 50.0);

    // A null instance must set count to 0 rather than leave the 378 from the previous call.
    calculate(nullptr, &refA, &outA, &refB, &outB, addresses.data(), values.data(), &count, 8130, -1);
    EXPECT_EQ(count, 0);
    destroy(calculator);
    // Destroying a null instance is expected to do nothing.
    destroy(nullptr);
}

} // namespace
