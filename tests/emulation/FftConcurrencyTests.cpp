// Forward transforms from several threads at once, of sizes whose plans the library keeps and of
// sizes it plans for each call: every result equals the one computed alone.
#include "emulation/FFTW.h"

#include <gtest/gtest.h>

#include <complex>
#include <thread>
#include <vector>

namespace {

using ZT::BertAcquisitionManager::fft_ifft_Forward;
using Vector = std::vector<std::complex<double>>;

Vector Input(int n) {
    Vector data(n);
    for (int i = 0; i < n; ++i) data[i] = {static_cast<double>((i * 37) % 11) - 5.0, static_cast<double>(i % 3)};
    return data;
}

TEST(ForwardTransformConcurrency, FourThreadsMatchOneAlone) {
    std::vector<int> sizes = {16, 800};
    for (int n = 900; n < 940; ++n) sizes.push_back(n); // beyond the sizes kept
    std::vector<Vector> alone;
    for (int n : sizes) {
        alone.push_back(Input(n));
        ASSERT_TRUE(fft_ifft_Forward(alone.back().data(), n));
    }
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < sizes.size(); ++i) {
                    // Each thread walks the sizes from its own starting point.
                    const size_t s = (i + static_cast<size_t>(t) * 7) % sizes.size();
                    Vector data = Input(sizes[s]);
                    if (!fft_ifft_Forward(data.data(), sizes[s]) || data != alone[s]) ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

} // namespace
