// LdCaptureBench.cpp: the loading screen's still: a 1280 x 720 back buffer scaled into its 1024 x 1024
// texture by the graphics core's rescaler (GrImageScale, the factor the screen passes), beside pixman's
// bilinear scaling of the same picture to the same size. Both read the picture as a repeating tile, and
// before timing they are checked to agree on it (a smooth picture, where any two interpolating filters give
// nearly the same pixels).
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrImage.h"

#include <pixman.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t LD_BENCH_WIDTH = 1280, LD_BENCH_HEIGHT = 720;
// The mean difference per channel allowed between the two filters on the smooth picture, in 0..255.
constexpr double LD_BENCH_AGREEMENT = 1.0;

// An opaque picture of slow waves that repeat across its edges (so both filters' tiling sees no seam).
const std::vector<uint32_t>& LdBenchPicture() {
    static const std::vector<uint32_t> s_picture = [] {
        std::vector<uint32_t> picture((size_t)LD_BENCH_WIDTH * LD_BENCH_HEIGHT);
        const double pi2 = 6.283185307179586;
        for (uint32_t y = 0; y < LD_BENCH_HEIGHT; ++y)
            for (uint32_t x = 0; x < LD_BENCH_WIDTH; ++x) {
                const double u = pi2 * x / LD_BENCH_WIDTH, v = pi2 * y / LD_BENCH_HEIGHT;
                const auto channel = [](double value) {
                    return (uint32_t)std::lround(127.5 + 127.0 * value);
                };
                const uint32_t r = channel(std::sin(3 * u) * std::cos(2 * v));
                const uint32_t g = channel(std::cos(5 * u + v));
                const uint32_t b = channel(std::sin(2 * u - 3 * v));
                picture[(size_t)y * LD_BENCH_WIDTH + x] = 0xFF000000 | r << 16 | g << 8 | b;
            }
        return picture;
    }();
    return s_picture;
}

// The still's texture for this back buffer: each side raised to a power of two, at most 1024.
GrImageDims LdBenchTarget() {
    return {1024, 1024};
}

void LdBenchOurs(std::vector<uint32_t>* out) {
    const GrImageDims target = LdBenchTarget();
    GrImageScale(out->data(), nullptr, 0, {target.width, target.height}, LdBenchPicture().data(), nullptr, 0,
                 {LD_BENCH_WIDTH, LD_BENCH_HEIGHT}, 1.0f);
}

// pixman's images over the caller's memory: the source repeating, scaled onto the target by a transform
// from target to source coordinates, filtered bilinearly.
struct LdBenchPixman {
    pixman_image_t* source;
    pixman_image_t* dest;

    explicit LdBenchPixman(std::vector<uint32_t>* out) {
        const GrImageDims target = LdBenchTarget();
        source = pixman_image_create_bits(PIXMAN_a8r8g8b8, LD_BENCH_WIDTH, LD_BENCH_HEIGHT,
                                          const_cast<uint32_t*>(LdBenchPicture().data()), LD_BENCH_WIDTH * 4);
        dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, (int)target.width, (int)target.height, out->data(),
                                        (int)target.width * 4);
        pixman_transform_t transform;
        pixman_transform_init_scale(&transform, pixman_double_to_fixed((double)LD_BENCH_WIDTH / target.width),
                                    pixman_double_to_fixed((double)LD_BENCH_HEIGHT / target.height));
        pixman_image_set_transform(source, &transform);
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
    }
    ~LdBenchPixman() {
        pixman_image_unref(source);
        pixman_image_unref(dest);
    }
    void Run() {
        const GrImageDims target = LdBenchTarget();
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0, (int)target.width,
                                 (int)target.height);
    }
};

// Both give the same picture, give or take the filters' difference; else the figures compare nothing.
void LdBenchCheckAgreement() {
    const GrImageDims target = LdBenchTarget();
    std::vector<uint32_t> ours((size_t)target.width * target.height), peer(ours.size());
    LdBenchOurs(&ours);
    LdBenchPixman(&peer).Run();
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (unsigned shift = 0; shift < 32; shift += 8)
            sum += std::abs((int)(ours[i] >> shift & 0xFF) - (int)(peer[i] >> shift & 0xFF));
    const double mean = sum / ((double)ours.size() * 4);
    std::printf("LdCaptureBench: %u x %u -> %u x %u, mean difference per channel %.3f\n", LD_BENCH_WIDTH,
                LD_BENCH_HEIGHT, target.width, target.height, mean);
    if (!(mean <= LD_BENCH_AGREEMENT)) {
        std::fprintf(stderr, "LdCaptureBench: the two scalings disagree (%.3f > %.3f)\n", mean,
                     LD_BENCH_AGREEMENT);
        std::abort();
    }
}

void BM_LdCaptureScale(benchmark::State& state) {
    static const bool checked = (LdBenchCheckAgreement(), true);
    benchmark::DoNotOptimize(checked);
    const GrImageDims target = LdBenchTarget();
    std::vector<uint32_t> out((size_t)target.width * target.height);
    for (auto _ : state) {
        LdBenchOurs(&out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_PixmanBilinearScale(benchmark::State& state) {
    const GrImageDims target = LdBenchTarget();
    std::vector<uint32_t> out((size_t)target.width * target.height);
    LdBenchPixman pixman(&out);
    for (auto _ : state) {
        pixman.Run();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_LdCaptureScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanBilinearScale)->Unit(benchmark::kMillisecond);

const BenchPair s_ldCaptureBenchPairs[] = {{"BM_LdCaptureScale", "BM_PixmanBilinearScale"}};
BENCH_MAIN_WITH_RATIOS(s_ldCaptureBenchPairs)
