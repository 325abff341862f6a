// Resampling of a sampled transfer function: log-linear interpolation, the line fits that extend
// it towards 0 Hz and past the last sample, linear interpolation itself, phase unwrapping and
// powers of ten, on curves whose values are known in closed form.
#include "emulation/interp_Sparam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace is = INTERP_SPARAM_SCOPE;
using is::creal_T;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

class Interpolation : public ::testing::Test {
protected:
    // The library's Inf and NaN constants are established before each test, since the cases below
    // compare against them and feed them in.
    void SetUp() override { is::rt_InitInfAndNaN(sizeof(double)); }

    static std::vector<creal_T> Resample(const std::vector<double>& s, const std::vector<double>& f,
                                         const std::vector<double>& fq) {
        // Outputs are pre-filled with -1 so that an entry the function never writes shows up,
        // rather than passing as a default zero.
        std::vector<creal_T> out(fq.size(), creal_T{-1.0, -1.0});
        is::interp_Sparam_std(s.data(), f.data(), static_cast<int>(s.size()), fq.data(), static_cast<int>(fq.size()),
                              out.data());
        return out;
    }
};

// Least-squares line through (x, y) from the normal equations in long double.
void NormalEquationsLine(const std::vector<double>& x, const std::vector<double>& y, double& slope, double& intercept) {
    // The sums are kept in long double to give a reference more precise than the library's double
    // fit. The line comes from Cramer's rule on the 2x2 normal equations. For x = {3,4,5,6}: n =
    // 4, sx = 18, sxx = 86, so d = 4·86 − 18² = 20.
    long double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const long double n = x.size();
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += static_cast<long double>(x[i]) * x[i];
        sxy += static_cast<long double>(x[i]) * y[i];
    }
    const long double d = n * sxx - sx * sx;
    slope = static_cast<double>((n * sxy - sx * sy) / d);
    intercept = static_cast<double>((sy * sxx - sx * sxy) / d);
}

// The curve is a straight line in log10, so log-linear interpolation and the line extension below
// the first sample are both exact. Queries 0 and 0.2 lie below the first sample at 0.5, and 6.0 is
// the last sample.
TEST_F(Interpolation, ExponentialCurveFromAboveZeroHz) {
    const double a = -0.3, b = 0.2;
    auto curve = [&](double f) { return std::pow(10.0, a * f + b); };
    std::vector<double> f, s;
    for (int i = 1; i <= 12; ++i) {
        f.push_back(0.5 * i);
        s.push_back(curve(0.5 * i));
    }
    const std::vector<double> fq = {0.0, 0.2, 0.5, 1.3, 2.75, 6.0};
    const auto out = Resample(s, f, fq);
    for (size_t i = 0; i < fq.size(); ++i) {
        SCOPED_TRACE(fq[i]);
        EXPECT_NEAR(out[i].re / curve(fq[i]), 1.0, 1e-12);
        // A real-valued input must come back with an imaginary part of exactly zero.
        EXPECT_EQ(out[i].im, 0.0);
    }
    // At 0 Hz the extended line gives its intercept, 10^b = 10^0.2.
    EXPECT_NEAR(out[0].re, std::pow(10.0, b), 1e-12);
}

// The samples start at 0 Hz with value 10^0 = 1, so 0 Hz is exact. The slope of the fit decides
// the result past 9 Hz. Rising (0.1): the result is clamped at 10^0.9. Falling (-0.1): the line is
// followed to 10^(-1.5).
TEST_F(Interpolation, HighEndExtension) {
    std::vector<double> f;
    for (int i = 0; i < 10; ++i) f.push_back(i);
    struct Case {
        const char* name;
        double slope;
        double expectedAt15;
    } cases[] = {
            {"a rising fit is clamped to the last sample", 0.1, std::pow(10.0, 0.9)},
            {"a falling fit extends the line", -0.1, std::pow(10.0, -1.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> s;
        for (double x : f) s.push_back(std::pow(10.0, c.slope * x));
        const auto out = Resample(s, f, {0.0, 4.5, 15.0});
        EXPECT_EQ(out[0].re, 1.0);
        EXPECT_NEAR(out[1].re / std::pow(10.0, c.slope * 4.5), 1.0, 1e-12);
        EXPECT_NEAR(out[2].re / c.expectedAt15, 1.0, 1e-12);
    }
}

// The zero samples are raised to machine epsilon before the logarithm, so 0 Hz and 0.5 Hz, which
// lie between the two floored samples, both come back as epsilon. The log10 and power round trip
// allows a relative error of about 1e-13.
TEST_F(Interpolation, ZeroMagnitudeIsFlooredToEpsilon) {
    const auto out = Resample({0.0, 0.0, 1.0}, {0.0, 1.0, 2.0}, {0.0, 0.5});
    // Back from the logarithm: to the rounding of log10(eps).
    EXPECT_NEAR(out[0].re / 2.220446049250313e-16, 1.0, 1e-13);
    EXPECT_NEAR(out[1].re / 2.220446049250313e-16, 1.0, 1e-13);
}

// Only the upper samples are fitted for the high-end line. Through (3,-0.2), (4,-0.5), (5,-0.4),
// (6,-0.8): sy = -1.9 and sxy = -9.4. That gives slope (4·-9.4 − 18·-1.9)/20 = -0.17 and intercept
// (-1.9·86 − 18·-9.4)/20 = 0.29. So at 10 Hz the expected value is 10^(-1.41) ≈ 0.039.
TEST_F(Interpolation, SevenSamplesFitTheUpperFour) {
    const std::vector<double> f = {0, 1, 2, 3, 4, 5, 6};
    const std::vector<double> logMag = {0.0, -0.1, -0.3, -0.2, -0.5, -0.4, -0.8};
    std::vector<double> s;
    for (double l : logMag) s.push_back(std::pow(10.0, l));
    // round(3.5) = 4: the 1-based samples 4 to 7.
    double slope = 0, intercept = 0;
    NormalEquationsLine({3, 4, 5, 6}, {-0.2, -0.5, -0.4, -0.8}, slope, intercept);
    const double query = 10.0;
    const double expected = std::pow(10.0, slope * query + intercept);
    // 10^(-1.41) lies below the last sample, 10^(-0.8) ≈ 0.158, so the falling-fit branch applies
    // and the line is extended rather than clamped.
    ASSERT_LT(expected, s.back());
    const auto out = Resample(s, f, {0.0, query});
    EXPECT_NEAR(out[1].re / expected, 1.0, 1e-12);
}

// A magnitude of 1 at 0 Hz, with log 0, must come back as exactly 1 with zero phase. The 1 Hz
// query falls on a sample and returns 0.5 to double precision.
TEST_F(Interpolation, MagnitudeOneAtZeroHzIsExact) {
    const auto out = Resample({1.0, 0.5, 0.25}, {0.0, 1.0, 2.0}, {0.0, 1.0});
    EXPECT_EQ(out[0].re, 1.0);
    EXPECT_EQ(out[0].im, 0.0);
    EXPECT_DOUBLE_EQ(out[1].re, 0.5);
}

// Nine samples starting above 0 Hz, a single sample, and no samples are all too few. Every query
// entry becomes NaN, which also proves it was written over the -1 fill.
TEST_F(Interpolation, TooFewSamplesGiveNaNAndNoQueryGivesNothing) {
    const std::vector<double> nine(9, 1.0);
    std::vector<double> f9;
    for (int i = 1; i <= 9; ++i) f9.push_back(i);
    struct Case {
        const char* name;
        std::vector<double> s, f;
    } cases[] = {
            {"nine samples from above 0 Hz", nine, f9},
            {"one sample at 0 Hz", {1.0}, {0.0}},
            {"no samples", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = Resample(c.s, c.f, {0.0, 1.0});
        for (const auto& v : out) {
            EXPECT_TRUE(std::isnan(v.re));
        }
    }
    // An empty query writes nothing at all.
    is::interp_Sparam_std(nine.data(), f9.data(), 9, nullptr, 0, nullptr);
}

// Worked cases: 0.5 lies on (0,0)–(1,2), giving 1. -1 extends that segment to -2. 5 extends
// (1,2)–(3,3), slope 0.5, to 3 + 2·0.5 = 4. A NaN anywhere in x makes every output 0. With one
// sample, only the exact abscissa 2 gives 7; the other queries give 0.
TEST_F(Interpolation, LinearInterpolation) {
    struct Case {
        const char* name;
        std::vector<double> x, y, xq, expected;
    } cases[] = {
            {"inside and at the samples", {0, 1, 3}, {0, 2, 6}, {0.5, 1, 2, 3}, {1, 2, 4, 6}},
            {"extrapolated below and above", {0, 1, 3}, {0, 2, 3}, {-1, 5}, {-2, 4}},
            {"descending data", {3, 1, 0}, {6, 2, 0}, {-1, 0.5, 2, 4}, {-2, 1, 4, 8}},
            {"NaN query", {0, 1}, {0, 1}, {kNaN, 0.5}, {kNaN, 0.5}},
            {"NaN in x gives zeros", {0, kNaN, 2}, {1, 1, 1}, {0.5, 1}, {0, 0}},
            {"equal neighbours", {0, 1, 2}, {4, 4, 5}, {0.25}, {4}},
            {"one sample", {2}, {7}, {1, 2, 3}, {0, 7, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wrappers borrow each vector's storage, which is why the const_cast is needed. They
        // are released with emxDestroyArray, while the output is allocated by emxInit and released
        // with emxFree.
        auto* x = is::emxCreateWrapper_real_T(const_cast<double*>(c.x.data()), 1, static_cast<int>(c.x.size()));
        auto* y = is::emxCreateWrapper_real_T(const_cast<double*>(c.y.data()), 1, static_cast<int>(c.y.size()));
        auto* xq = is::emxCreateWrapper_real_T(const_cast<double*>(c.xq.data()), 1, static_cast<int>(c.xq.size()));
        is::emxArray_real_T* yq = nullptr;
        is::emxInit_real_T(&yq, 2);
        is::interp1(x, y, xq, yq);
        // The output is a 1-by-n row, so size[1] holds the number of values.
        ASSERT_EQ(yq->size[1], static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(yq->data[i]));
            } else {
                EXPECT_DOUBLE_EQ(yq->data[i], c.expected[i]) << i;
            }
        }
        is::emxFree_real_T(&yq);
        is::emxDestroyArray_real_T(x);
        is::emxDestroyArray_real_T(y);
        is::emxDestroyArray_real_T(xq);
    }
}

// The step from 3.0 to -3.0 is -6, more than π in size, so 2π is added. Non-finite entries are
// left as they are and skipped. In the third case the jump is measured from 3.0 across the inner
// NaN.
TEST_F(Interpolation, PhaseUnwrapping) {
    struct Case {
        const char* name;
        std::vector<double> in, expected;
    } cases[] = {
            // -3.0 + 6.283185307179586 is the double 3.2831853071795862.
            {"a jump of more than pi", {0.0, 3.0, -3.0}, {0.0, 3.0, -3.0 + 6.283185307179586}},
            {"small steps stay", {0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 2.0, 3.0}},
            {"leading and inner non-finite entries", {kNaN, kInf, 3.0, kNaN, -3.0},
             {kNaN, kInf, 3.0, kNaN, -3.0 + 6.283185307179586}},
            {"one finite entry", {kNaN, 5.0}, {kNaN, 5.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values = c.in;
        auto* record = is::emxCreateWrapper_real_T(values.data(), 1, static_cast<int>(values.size()));
        is::unwrap(record);
        is::emxDestroyArray_real_T(record);
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(values[i]));
            } else {
                // The comparison is exact, so the expected values must be the same double sums
                // that unwrap computes; the check after the loop confirms the literal.
                EXPECT_EQ(values[i], c.expected[i]) << i;
            }
        }
    }
    EXPECT_EQ(-3.0 + 6.283185307179586, 3.2831853071795862);
}

// Integer powers must be exact. 10^0.5 must be the correctly rounded square root of 10, and 10^-∞
// must be 0.
TEST_F(Interpolation, PowersOfTen) {
    struct Case {
        double y, expected;
    } cases[] = {{0.0, 1.0},   {1.0, 10.0}, {-1.0, 0.1}, {2.0, 100.0}, {0.5, 3.1622776601683795},
                 {kInf, kInf}, {-kInf, 0.0}, {3.0, 1000.0}, {-2.0, 0.01}};
    for (const auto& c : cases) {
        EXPECT_EQ(is::rt_powd_snf(c.y), c.expected) << c.y;
    }
    EXPECT_TRUE(std::isnan(is::rt_powd_snf(kNaN)));
}

// The angle of a real number: negative gives π, zero and positive give 0, and NaN stays NaN. The
// input is allocated by emxCreate and owns its data, so it is freed with emxFree, not destroyed
// like a wrapper.
TEST_F(Interpolation, PhaseOfNegativeSamples) {
    auto* x = is::emxCreate_real_T(1, 4);
    const double values[] = {-2.0, 0.0, 3.0, kNaN};
    std::copy(values, values + 4, x->data);
    is::emxArray_real_T* y = nullptr;
    is::emxInit_real_T(&y, 2);
    is::angle(x, y);
    EXPECT_EQ(y->data[0], 3.141592653589793);
    EXPECT_EQ(y->data[1], 0.0);
    EXPECT_EQ(y->data[2], 0.0);
    EXPECT_TRUE(std::isnan(y->data[3]));
    is::emxFree_real_T(&x);
    is::emxFree_real_T(&y);
}

// polyfit returns the slope in p[0] and the intercept in p[1]. These must agree with the long
// double normal-equations line to 1e-12 on unevenly spaced points.
TEST_F(Interpolation, TenPointLineFitMatchesTheNormalEquations) {
    const double x[10] = {0.1, 0.2, 0.4, 0.5, 0.9, 1.1, 1.3, 1.6, 1.7, 2.0};
    const double y[10] = {1.0, 0.8, 0.9, 0.4, 0.2, 0.3, -0.1, -0.3, -0.2, -0.6};
    double p[2];
    is::polyfit(x, y, p);
    double slope = 0, intercept = 0;
    NormalEquationsLine({x, x + 10}, {y, y + 10}, slope, intercept);
    EXPECT_NEAR(p[0], slope, 1e-12);
    EXPECT_NEAR(p[1], intercept, 1e-12);
}

} // namespace
