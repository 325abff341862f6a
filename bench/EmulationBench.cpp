// Channel emulation: the taps computation at the instrument operations' fixed sizes beside the
// least-squares selection alone on matrices of the same shape, and the eight-channel S21
// estimate beside a bare 16-point transform on a kept plan, so that planning on every call shows.
#include "emulation/S21Estimate.h"
#include "emulation/TXEmulation.h"
#include "emulation/mldivide.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

namespace zb = ZT::BertAcquisitionManager;

constexpr double kBaud = 26.5625e9;
constexpr double kLoss = 10.0;

void BM_CalculateEmulationTaps(benchmark::State& state) {
    const zb::S21Table table = zb::TXEmulation::GetS21(kLoss, kBaud, 50, 20);
    int taps[7] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(zb::TXEmulation::CalculateEmulationTaps(taps, table, kBaud, true, 100, 8, 1.0, 1.0));
    }
}
BENCHMARK(BM_CalculateEmulationTaps)->Unit(benchmark::kMillisecond);

// The 100 x 7 basis and the 100 x 800 target of the taps computation for the loss model.
void BM_MldivideMByNProd(benchmark::State& state) {
    namespace ml = MLDIVIDE_SCOPE;
    const int n = 800, q = 50, r = 8, taps = 7;
    const double twoPi = 6.283185307179586;
    ml::emxArray_real_T* a = ml::emxCreate_real_T(2 * q, taps);
    ml::emxArray_real_T* b = ml::emxCreate_real_T(2 * q, n);
    ml::emxArray_real_T* x = ml::emxCreate_real_T(taps, 1);
    for (int t = 0; t < taps; ++t) {
        for (int k = 0; k < q; ++k) {
            const double angle = twoPi * k * t * r / n;
            a->data[k + t * 2 * q] = std::cos(angle);
            a->data[q + k + t * 2 * q] = -std::sin(angle);
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < q; ++k) {
            const double h = std::pow(10.0, -kLoss * (k / 50.0) / 20.0);
            const double theta = twoPi * (j + 1) * k / n;
            b->data[k + j * 2 * q] = h * std::cos(theta);
            b->data[q + k + j * 2 * q] = h * std::sin(theta);
        }
    }
    ml::mldivide_M_by_N_prod_initialize();
    for (auto _ : state) {
        ml::mldivide_M_by_N_prod(a, b, x);
        benchmark::DoNotOptimize(x->data[0]);
    }
    ml::emxFree_real_T(&a);
    ml::emxFree_real_T(&b);
    ml::emxFree_real_T(&x);
}
BENCHMARK(BM_MldivideMByNProd)->Unit(benchmark::kMillisecond);

void BM_EstimateS21EightChannels(benchmark::State& state) {
    std::vector<unsigned short> first(8 * 16), second(8 * 16);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<unsigned short>(100 + (i * 37) % 50);
        second[i] = static_cast<unsigned short>(100 + (i * 11) % 70);
    }
    std::vector<double> out(8 * 18);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zb::EstimateS21(8, first.data(), second.data(), out.data(), 16.0));
    }
}
BENCHMARK(BM_EstimateS21EightChannels)->Unit(benchmark::kMicrosecond);

// One 16-point transform on a plan made once.
void BM_BareFftwExecute16(benchmark::State& state) {
    fftwf_complex* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * 16));
    fftwf_complex* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * 16));
    fftwf_plan plan = fftwf_plan_dft_1d(16, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int i = 0; i < 16; ++i) {
        in[i][0] = static_cast<float>(i % 3);
        in[i][1] = 0.0F;
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_BareFftwExecute16)->Unit(benchmark::kMicrosecond);

} // namespace
