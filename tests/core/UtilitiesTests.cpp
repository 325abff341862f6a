// Number helpers against fixed values, and the mutex helper against a second thread.
#include "core/MemoryLocker.h"
#include "core/NumberUtilities.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct IntCase {
    const char* name;
    // This member points at the helper under test, so one table covers Floor, Ceiling and
    // ConvertToInt32.
    int32_t (*function)(double);
    double x;
    int32_t expected;
};

class ToInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(ToInteger, GivesExpectedValue) {
    const IntCase& c = GetParam();
    EXPECT_EQ(c.function(c.x), c.expected) << c.name << "(" << c.x << ")";
}

// Floor and Ceiling clamp to the int32 range (1e10 gives kMax, -infinity gives kMin) and map NaN
// to 0. ConvertToInt32 rounds halves to even (2.5 to 2, 3.5 to 4, -2.5 to -2) and clamps the same
// way. 0.49999999999999994, the largest double below 0.5, must give 0, which adding 0.5 and
// flooring would not.
INSTANTIATE_TEST_SUITE_P(NumberUtilities, ToInteger, ::testing::Values(
    IntCase{"Floor", NumberUtilities::Floor, -1.5, -2},
    IntCase{"Floor", NumberUtilities::Floor, 2.0, 2},
    IntCase{"Floor", NumberUtilities::Floor, 2.7, 2},
    IntCase{"Floor", NumberUtilities::Floor, -2.0, -2},
    IntCase{"Floor", NumberUtilities::Floor, 1e10, kMax},
    IntCase{"Floor", NumberUtilities::Floor, -1e10, kMin},
    IntCase{"Floor", NumberUtilities::Floor, -kInf, kMin},
    IntCase{"Floor", NumberUtilities::Floor, kNaN, 0},
    IntCase{"Ceiling", NumberUtilities::Ceiling, -1.5, -1},
    IntCase{"Ceiling", NumberUtilities::Ceiling, 2.0, 2},
    IntCase{"Ceiling", NumberUtilities::Ceiling, 2.1, 3},
    IntCase{"Ceiling", NumberUtilities::Ceiling, 1e10, kMax},
    IntCase{"Ceiling", NumberUtilities::Ceiling, kInf, kMax},
    IntCase{"Ceiling", NumberUtilities::Ceiling, kNaN, 0},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, 2.5, 2},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, 3.5, 4},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, 2.6, 3},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, 0.5, 0},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, 0.49999999999999994, 0},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, -2.5, -2},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, -3.5, -4},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, -2.6, -3},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, -0.7, -1},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, 3e9, kMax},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, -3e9, kMin},
    IntCase{"ConvertToInt32", NumberUtilities::ConvertToInt32, kNaN, 0}));

struct RoundCase {
    double x;
    int32_t digits;
    double expected;
};

class Round : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Round, HalvesGoUp) {
    const RoundCase& c = GetParam();
    const double got = NumberUtilities::Round(c.x, c.digits);
    // NaN never compares equal to itself, so a NaN expectation is checked with isnan instead of
    // EXPECT_DOUBLE_EQ.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(got));
    } else {
        EXPECT_DOUBLE_EQ(got, c.expected) << "Round(" << c.x << ", " << c.digits << ")";
    }
}

// Digits count places after the point, and negative ones count places before it (1234.5678 at -2
// gives 1200). Halves go towards +infinity, so 2.5 gives 3 but -2.5 gives -2. 2.345 at one digit
// gives 2.3 because it is not a half at that place.
INSTANTIATE_TEST_SUITE_P(NumberUtilities, Round, ::testing::Values(
    RoundCase{1234.5678, -2, 1200},
    RoundCase{2.345, 1, 2.3},
    RoundCase{2.5, 0, 3},
    RoundCase{-2.5, 0, -2},
    RoundCase{0.125, 2, 0.13},
    RoundCase{2578.125, 15, 2578.125},
    // Steps finer or coarser than a double can express must not turn the value into
    // infinity or not-a-number.
    RoundCase{1e300, 15, 1e300},
    RoundCase{1.5, 400, 1.5},
    RoundCase{123.0, -400, 0},
    RoundCase{kInf, 2, kInf},
    RoundCase{kNaN, 2, kNaN}));

TEST(NumberUtilities, AbsSignAndAttenuation) {
    EXPECT_EQ(NumberUtilities::Abs(-3.25), 3.25);
    EXPECT_EQ(NumberUtilities::Abs(3.25), 3.25);
    EXPECT_EQ(NumberUtilities::Abs(0.0), 0.0);

    EXPECT_EQ(NumberUtilities::GetSign(0), 0);
    EXPECT_EQ(NumberUtilities::GetSign(17), 1);
    EXPECT_EQ(NumberUtilities::GetSign(-17), -1);
    EXPECT_EQ(NumberUtilities::GetSign(kMin), -1);

    // The attenuated value is value × 10^(dB/10): 1 × 10^0.3 ≈ 1.99526, and 2 × 10^-1 = 0.2.
    EXPECT_NEAR(NumberUtilities::GetAttenuatedValue(1.0, 3.0), 1.99526, 1e-5);
    EXPECT_DOUBLE_EQ(NumberUtilities::GetAttenuatedValue(2.0, -10.0), 0.2);
}

TEST(NumberUtilities, ErfFollowsTheFiveTermApproximation) {
    // The five coefficients add up to 0.999999999, so the value at 0 is 1e-9, not 0.
    EXPECT_NEAR(NumberUtilities::Erf(0.0), 1e-9, 1e-15);
    EXPECT_NE(NumberUtilities::Erf(0.0), 0.0);
    for (double x = 0.05; x < 4.0; x += 0.05) {
        // EXPECT_EQ, not NEAR: Erf(-x) must be the exact negation of Erf(x).
        EXPECT_EQ(NumberUtilities::Erf(-x), -NumberUtilities::Erf(x)) << x;
        // The approximation's published error bound.
        EXPECT_NEAR(NumberUtilities::Erf(x), std::erf(x), 1.5e-7) << x;
    }
}

TEST(MemoryLocker, HoldsTheMutexAgainstOtherThreads) {
    std::mutex m;
    MemoryLocker::AcquireLock(&m);
    bool takenElsewhere = true;
    // try_lock runs on a second thread because calling it on a std::mutex the calling thread
    // already owns is undefined behaviour.
    std::thread([&] {
        takenElsewhere = m.try_lock();
        // A lock taken here is released at once so the mutex is never destroyed while locked.
        if (takenElsewhere) {
            m.unlock();
        }
    }).join();
    EXPECT_FALSE(takenElsewhere);

    MemoryLocker::ReleaseLock(&m);
    std::thread([&] {
        takenElsewhere = m.try_lock();
        if (takenElsewhere) {
            m.unlock();
        }
    }).join();
    EXPECT_TRUE(takenElsewhere);
}

TEST(MemoryLocker, SerialisesUpdates) {
    std::mutex m;
    long counter = 0;
    const auto work = [&] {
        // Unguarded increments from two threads can be lost, so the exact total of 40000 shows
        // every increment ran under the lock.
        for (int i = 0; i < 20000; ++i) {
            MemoryLocker::AcquireLock(&m);
            ++counter;
            MemoryLocker::ReleaseLock(&m);
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST(MemoryLocker, RefusesAMissingMutex) {
    try {
        // A null mutex is expected to raise std::system_error carrying EINVAL, while releasing
        // null throws nothing.
        MemoryLocker::AcquireLock(nullptr);
        FAIL() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EINVAL);
    }
    EXPECT_NO_THROW(MemoryLocker::ReleaseLock(nullptr));
}

} // namespace
