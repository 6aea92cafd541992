// SmxSpectrumBench.cpp: getSpectrum's work at 1,024 and 8,192 points (a Hamming window, the transform and
// the clamped magnitudes) on one channel of a stereo history ring, beside FFTW's single-precision complex
// transform (estimated plan) doing the same work on the same frames with a window computed beforehand; the
// two agree within 1e-4 (checked at set-up).
#include "Bench/BenchRatio.h"
#include "Smx/src/SmxSpectrum.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Smx;

namespace {

constexpr unsigned RING = SPECTRUM_HISTORY_FRAMES;
// Both sides take the points / 2 bins from the frames that end just before this one. At 8,192
// points the run starts 3,192 frames before the ring's end and wraps to frame 0, so the wrap is
// measured as well.
constexpr unsigned POSITION = 5000;

// Interleaved stereo, computed the same way on every call, so both sides analyse equal input. The
// two channels differ, so picking the wrong one would show in CheckAgreement. Channel 1 holds two
// sines; at 1,024 points they fall near bins 11.4 and 309.7 (0.07 and 1.9 times 1,024 / 2 pi).
std::vector<float> Ring() {
    std::vector<float> ring(size_t(RING) * 2);
    for (unsigned f = 0; f < RING; ++f) {
        ring[2 * f] = 0.3f * sinf(float(f) * 0.011f);
        ring[2 * f + 1] = 0.2f * sinf(float(f) * 0.07f) + 0.1f * sinf(float(f) * 1.9f);
    }
    return ring;
}

// The peer: the same frames, window and magnitudes around FFTW's transform.
struct Fftw {
    int n;
    std::vector<float> window;
    fftwf_complex* data;
    fftwf_plan plan;

    explicit Fftw(int points) : n(points), window(size_t(points)) {
        // FFTW does not scale its result, so the division by n is folded into the window here and
        // costs nothing in run.
        for (int i = 0; i < n; ++i)
            window[i] = (0.54f - 0.46f * cosf(2.0f * float(M_PI) * float(i) / float(n))) / float(n);
        data = fftwf_alloc_complex(size_t(n));
        // Input and output are the same array, so the transform runs in place. The plan is tied to
        // that address, which is why run refills data each time instead of passing the ring to
        // FFTW.
        plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    ~Fftw() {
        fftwf_destroy_plan(plan);
        fftwf_free(data);
    }
    void run(const float* ring, float* out) {
        // RING is added before n is taken away so that the unsigned difference cannot drop below
        // zero: 5,000 - 8,192 alone would wrap to a huge number.
        unsigned frame = (POSITION + RING - unsigned(n)) % RING;
        for (int i = 0; i < n; ++i) {
            data[i][0] = ring[2 * frame + 1] * window[i];
            data[i][1] = 0.0f;
            if (++frame == RING) frame = 0;
        }
        fftwf_execute(plan);
        // The input is real, so the upper half of the bins mirrors the lower half and only n / 2
        // are written.
        for (int k = 0; k < n / 2; ++k) {
            const float m = 2.5f * sqrtf(data[k][0] * data[k][0] + data[k][1] * data[k][1]);
            out[k] = m < 1.0f ? m : 1.0f;
        }
    }
};

void CheckAgreement(int points) {
    const std::vector<float> ring = Ring();
    std::vector<float> ours(size_t(points) / 2), theirs(size_t(points) / 2);
    spectrumOfRing(ring.data(), RING, POSITION, 2, 1, points / 2, SPECTRUM_WINDOW_HAMMING, ours.data());
    Fftw peer(points);
    peer.run(ring.data(), theirs.data());
    for (int k = 0; k < points / 2; ++k)
        if (fabsf(ours[k] - theirs[k]) > 1e-4f) {
            fprintf(stderr, "spectra of %d points differ at bin %d: %g and %g\n", points, k, ours[k],
                    theirs[k]);
            exit(1);
        }
}

void BM_SmxSpectrum(benchmark::State& state) {
    const int points = int(state.range(0));
    // Runs before the timed loop; a mismatch ends the whole program, so no ratio is printed for
    // results that differ.
    CheckAgreement(points);
    const std::vector<float> ring = Ring();
    std::vector<float> out(size_t(points) / 2);
    for (auto _ : state) {
        spectrumOfRing(ring.data(), RING, POSITION, 2, 1, points / 2, SPECTRUM_WINDOW_HAMMING, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * points);
}

void BM_FftwSpectrum(benchmark::State& state) {
    const int points = int(state.range(0));
    const std::vector<float> ring = Ring();
    std::vector<float> out(size_t(points) / 2);
    Fftw peer(points);
    for (auto _ : state) {
        peer.run(ring.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * points);
}

BENCHMARK(BM_SmxSpectrum)->Arg(1024)->Arg(8192);
BENCHMARK(BM_FftwSpectrum)->Arg(1024)->Arg(8192);

// The names must match the registered ones, including the "/1024" suffix that Arg adds.
const BenchPair s_pairs[] = {
    {"BM_SmxSpectrum/1024", "BM_FftwSpectrum/1024"},
    {"BM_SmxSpectrum/8192", "BM_FftwSpectrum/8192"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
