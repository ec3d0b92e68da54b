// Times Mld6600CalcFft (decoding, window, transform and scaling of a real record of N
// sample words) against FFTW's complex double transform of the same N, planned with
// FFTW_ESTIMATE and with FFTW_MEASURE, in the same run. Each figure is the median of
// repeated timings; the ratios are ours / FFTW.
#include "mld6600fft.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 41;

// Microseconds per call of one timing sample of `reps` calls.
template <typename F> double TimeOnce(F &&call, int reps) {
    const auto start = Clock::now();
    for (int i = 0; i < reps; ++i)
        call();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / reps;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    std::printf("%8s %12s %14s %8s %14s %8s\n", "N", "ours us", "ESTIMATE us", "ratio", "MEASURE us",
                "ratio");
    for (int32_t n : {8192, 65536, 524288}) {
        const int32_t m = std::countr_zero(static_cast<uint32_t>(n));
        if (Mld6600InitFft(n, m, n / 2) != 1) {
            std::fprintf(stderr, "Mld6600InitFft(%d) failed\n", n);
            return 1;
        }
        std::mt19937 rng(1);
        std::uniform_int_distribution<uint32_t> code(0, 1023);
        std::vector<uint32_t> words(static_cast<std::size_t>(n));
        for (auto &w : words)
            w = code(rng) | (code(rng) << 16);
        const Mld6600FftParams params{0, 2, 4000.0, 0.0}; // CH1, Hann
        std::vector<double> re(words.size()), im(words.size());

        fftw_complex *in = fftw_alloc_complex(static_cast<std::size_t>(n));
        fftw_complex *out = fftw_alloc_complex(static_cast<std::size_t>(n));
        fftw_plan estimate = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_plan measure = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
        for (int32_t i = 0; i < n; ++i) { // planning with FFTW_MEASURE overwrites the input
            in[i][0] = static_cast<double>(words[static_cast<std::size_t>(i)] & 0x3FFu);
            in[i][1] = 0.0;
        }

        const int reps = std::max(1, (1 << 20) / n);
        auto ours = [&] { Mld6600CalcFft(&params, words.data(), re.data(), im.data()); };
        auto withEstimate = [&] { fftw_execute(estimate); };
        auto withMeasure = [&] { fftw_execute(measure); };
        TimeOnce(ours, reps); // warm caches and tables
        TimeOnce(withEstimate, reps);
        TimeOnce(withMeasure, reps);
        std::vector<double> tOurs, tEstimate, tMeasure;
        for (int s = 0; s < kSamples; ++s) { // interleaved so that all three see the same machine
            tOurs.push_back(TimeOnce(ours, reps));
            tEstimate.push_back(TimeOnce(withEstimate, reps));
            tMeasure.push_back(TimeOnce(withMeasure, reps));
        }
        const double a = Median(tOurs), e = Median(tEstimate), me = Median(tMeasure);
        std::printf("%8d %12.1f %14.1f %8.3f %14.1f %8.3f\n", n, a, e, a / e, me, a / me);

        fftw_destroy_plan(estimate);
        fftw_destroy_plan(measure);
        fftw_free(in);
        fftw_free(out);
    }
    return 0;
}
