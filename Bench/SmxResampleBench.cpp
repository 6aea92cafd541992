// The mixer's interpolation kernels beside a standard sample-rate converter doing the same conversion:
// 1 and 10 kHz sines from 22.05 and 44.1 kHz to 48 kHz, mono and stereo. Each reports frames per second and
// the signal-to-noise ratio of its output against the best-fitting exact sine (so a converter's delay
// does not count as noise). None and linear stand beside zero-order hold and linear; cubic and spline
// beside the fastest windowed-sinc converter.
#include "BenchRatio.h"

#include "Smx/src/SmxResample.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Smx;

namespace {

constexpr int OUTPUT_RATE = 48000;
constexpr int MARGIN = 4;
constexpr double PI = 3.14159265358979323846;

// 0.25 s of a sine at amplitude 0.5; channel c has a phase of c × 0.3 radians. MARGIN frames of the same
// sine stand before frame 0, as the resampler's ring keeps them.
std::vector<float> Sine(int rate, double tone, int channels, int frames) {
    std::vector<float> data(size_t(frames + 2 * MARGIN) * channels);
    for (int f = -MARGIN; f < frames + MARGIN; ++f)
        for (int c = 0; c < channels; ++c)
            data[size_t(f + MARGIN) * channels + c] =
                float(0.5 * std::sin(2 * PI * tone * f / rate + 0.3 * c));
    return data;
}

// The SNR (dB) of channel 0 of out against the least-squares sine of the tone at the output rate; the
// first and last 64 frames are left out for converters that ramp in and out.
double Snr(const float* out, int frames, int channels, double tone) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    const int from = 64, to = frames - 64;
    for (int k = from; k < to; ++k) {
        const double w = 2 * PI * tone * k / OUTPUT_RATE, s = std::sin(w), c = std::cos(w),
                     y = out[size_t(k) * channels];
        ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = 0, noise = 0;
    for (int k = from; k < to; ++k) {
        const double w = 2 * PI * tone * k / OUTPUT_RATE;
        const double fit = a * std::sin(w) + b * std::cos(w), y = out[size_t(k) * channels];
        signal += fit * fit, noise += (y - fit) * (y - fit);
    }
    return 10 * std::log10(signal / (noise > 1e-30 ? noise : 1e-30));
}

// Arguments: kernel method, source rate, tone (Hz), channels.
void BM_SmxResample(benchmark::State& state) {
    const int method = int(state.range(0)), rate = int(state.range(1)), channels = int(state.range(3));
    const double tone = double(state.range(2));
    const int frames = rate / 4;
    const std::vector<float> source = Sine(rate, tone, channels, frames);
    const uint64_t speed = resampleSpeed(float(rate), OUTPUT_RATE);
    const int outFrames = int((uint64_t(frames - 4) << 32) / speed);
    std::vector<float> out(size_t(outFrames) * channels);
    const ResampleKernel kernel = resampleKernel(method);
    for (auto _ : state) {
        uint64_t position = 0;
        kernel(out.data(), unsigned(outFrames), source.data() + MARGIN * channels, SAMPLEFORMAT_FLOAT32,
               position, speed, channels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * outFrames);
    state.counters["snr_db"] = Snr(out.data(), outFrames, channels, tone);
}

// Arguments: converter type, source rate, tone (Hz), channels.
void BM_SrcResample(benchmark::State& state) {
    const int type = int(state.range(0)), rate = int(state.range(1)), channels = int(state.range(3));
    const double tone = double(state.range(2));
    const int frames = rate / 4;
    const std::vector<float> source = Sine(rate, tone, channels, frames);
    const int outFrames = int(int64_t(frames) * OUTPUT_RATE / rate) + 256;
    std::vector<float> out(size_t(outFrames) * channels);
    int error = 0;
    SRC_STATE* converter = src_new(type, channels, &error);
    if (!converter) {
        state.SkipWithError("the converter could not be made");
        return;
    }
    long produced = 0;
    for (auto _ : state) {
        src_reset(converter);
        SRC_DATA d = {};
        d.data_in = source.data() + MARGIN * channels;
        d.input_frames = frames;
        d.data_out = out.data();
        d.output_frames = outFrames;
        d.end_of_input = 1;
        d.src_ratio = double(OUTPUT_RATE) / rate;
        src_process(converter, &d);
        produced = d.output_frames_gen;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    src_delete(converter);
    state.SetItemsProcessed(int64_t(state.iterations()) * produced);
    state.counters["snr_db"] = Snr(out.data(), int(produced), channels, tone);
}

const int RATES[] = {22050, 44100};
const int TONES[] = {1000, 10000};
const int LAYOUTS[] = {1, 2};
// Each kernel and the converter it stands beside.
const struct {
    int method, peer;
} KINDS[] = {{RESAMPLE_NONE, SRC_ZERO_ORDER_HOLD},
             {RESAMPLE_LINEAR, SRC_LINEAR},
             {RESAMPLE_CUBIC, SRC_SINC_FASTEST},
             {RESAMPLE_SPLINE, SRC_SINC_FASTEST}};

void Arguments(benchmark::internal::Benchmark* b, bool peers) {
    for (size_t i = 0; i < sizeof KINDS / sizeof KINDS[0]; ++i) {
        if (peers && i > 0 && KINDS[i].peer == KINDS[i - 1].peer)
            continue; // a peer shared by two kernels runs once
        for (int rate : RATES)
            for (int tone : TONES)
                for (int channels : LAYOUTS)
                    b->Args({peers ? KINDS[i].peer : KINDS[i].method, rate, tone, channels});
    }
}

BENCHMARK(BM_SmxResample)->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, false); });
BENCHMARK(BM_SrcResample)->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, true); });

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    for (const auto& k : KINDS)
        for (int rate : RATES)
            for (int tone : TONES)
                for (int channels : LAYOUTS) {
                    const std::string args = "/" + std::to_string(rate) + "/" + std::to_string(tone) + "/" +
                                             std::to_string(channels);
                    names.push_back("BM_SmxResample/" + std::to_string(k.method) + args);
                    names.push_back("BM_SrcResample/" + std::to_string(k.peer) + args);
                }
    std::vector<BenchPair> pairs;
    for (size_t i = 0; i < names.size(); i += 2) pairs.push_back({names[i].c_str(), names[i + 1].c_str()});
    return BenchMainWithRatios(argc, argv, pairs.data(), unsigned(pairs.size()));
}
