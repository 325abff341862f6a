// The forward transform: closed-form spectra, random vectors against a long-double DFT, many
// sizes, and the arguments it refuses without touching the data.
#include "emulation/FFTW.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using ZT::BertAcquisitionManager::fft_ifft_Forward;
using Vector = std::vector<std::complex<double>>;

// The forward transform is unnormalised and uses exp(-2πijk/n). An impulse at 0 gives all ones. An
// impulse at 1 gives exp(-2πik/4): 1, -i, -1, i. A constant 2 over four samples sums to 8 in bin 0
// and 0 elsewhere.
TEST(ForwardTransform, ClosedFormSpectra) {
    struct Case {
        const char* name;
        Vector in, expected;
    } cases[] = {
            {"impulse at 0", {1, 0, 0, 0}, {1, 1, 1, 1}},
            {"impulse at 1", {0, 1, 0, 0}, {{1, 0}, {0, -1}, {-1, 0}, {0, 1}}},
            {"constant", {2, 2, 2, 2}, {8, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector data = c.in;
        ASSERT_TRUE(fft_ifft_Forward(data.data(), static_cast<int>(data.size())));
        for (size_t k = 0; k < data.size(); ++k) {
            EXPECT_NEAR(data[k].real(), c.expected[k].real(), 1e-7) << k;
            EXPECT_NEAR(data[k].imag(), c.expected[k].imag(), 1e-7) << k;
        }
    }
}

TEST(ForwardTransform, RandomVectorsAgainstALongDoubleDft) {
    // The fixed seed makes the random inputs, and so any reported failing bin, the same on every
    // run.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {16, 800}) {
        SCOPED_TRACE(n);
        Vector data(n);
        for (auto& v : data) v = {uniform(random), uniform(random)};
        const Vector input = data;
        ASSERT_TRUE(fft_ifft_Forward(data.data(), n));
        long double largest = 0;
        std::vector<std::complex<long double>> expected(n);
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int k = 0; k < n; ++k) {
            std::complex<long double> sum = 0;
            for (int j = 0; j < n; ++j) {
                // Reducing j*k modulo n keeps the angle within one turn, so the long double cos
                // and sin stay accurate for large products; for n = 800, j*k reaches 638401.
                const long double angle = -2 * pi * ((static_cast<long long>(j) * k) % n) / n;
                sum += std::complex<long double>(input[j].real(), input[j].imag()) *
                       std::complex<long double>(std::cos(angle), std::sin(angle));
            }
            expected[k] = sum;
            largest = std::max(largest, std::abs(sum));
        }
        for (int k = 0; k < n; ++k) {
            const long double error = std::abs(std::complex<long double>(data[k].real(), data[k].imag()) - expected[k]);
            // The error is scaled by the largest bin rather than by each bin, since near-zero bins
            // would make a per-bin relative error meaningless.
            EXPECT_LT(error / largest, 1e-5L) << k;
        }
    }
}

// More sizes than the library keeps plans for: the later ones plan for each call.
TEST(ForwardTransform, EverySizeOfMany) {
    const double pi = 3.141592653589793;
    for (int round = 0; round < 2; ++round) {
        for (int n = 1; n <= 40; ++n) {
            SCOPED_TRACE(n);
            Vector data(n, 0.0);
            // For n = 1 the only sample is set, and its spectrum is 1. Otherwise an impulse at
            // index 1 gives exp(-2πik/n) in bin k. The second round repeats every size after all
            // 40 have been transformed once.
            data[n > 1 ? 1 : 0] = 1.0;
            ASSERT_TRUE(fft_ifft_Forward(data.data(), n));
            for (int k = 0; k < n; ++k) {
                const double angle = n > 1 ? -2 * pi * k / n : 0.0;
                EXPECT_NEAR(data[k].real(), std::cos(angle), 1e-6) << k;
                EXPECT_NEAR(data[k].imag(), std::sin(angle), 1e-6) << k;
            }
        }
    }
}

TEST(ForwardTransform, RefusedArgumentsChangeNothing) {
    Vector data = {1, 2, 3};
    // The zero and negative lengths are passed the real buffer, so the equality check below shows
    // that a refused call writes nothing.
    EXPECT_FALSE(fft_ifft_Forward(nullptr, 4));
    EXPECT_FALSE(fft_ifft_Forward(data.data(), 0));
    EXPECT_FALSE(fft_ifft_Forward(data.data(), -3));
    EXPECT_EQ(data, (Vector{1, 2, 3}));
    // A transform object built for a non-positive size reports itself invalid, mirroring the
    // refusals of the free function.
    EXPECT_FALSE(ZT::BertAcquisitionManager::ForwardTransform(0).Valid());
    EXPECT_FALSE(ZT::BertAcquisitionManager::ForwardTransform(-16).Valid());
}

} // namespace
