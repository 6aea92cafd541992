// The mixer's interpolation kernels beside peers doing the same interpolation: 1 and 10 kHz sines from
// 22.05 and 44.1 kHz to 48 kHz, mono and stereo. Each reports frames per second and the signal-to-noise
// ratio of its output against the best-fitting exact sine (so a converter's delay does not count as noise).
// None and linear stand beside libsamplerate's zero-order hold and linear converters (their SNRs checked to
// agree within 0.5 dB); cubic (4-point Catmull-Rom) and spline (6-point, 5th-order) beside a plain textbook
// loop of the same polynomial over the same positions (outputs checked within 1e-4), since no standard
// converter offers these two kernels. The ratio is ours / peer in time.
#include "BenchRatio.h"

#include "Smx/src/SmxResample.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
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

// Arguments: kernel method (the converter type for libsamplerate), source rate, tone (Hz), channels.
struct ResampleCase {
    int method, rate, channels;
    double tone;
    int frames;
    std::vector<float> source;
    explicit ResampleCase(const benchmark::State& state)
        : method(int(state.range(0))), rate(int(state.range(1))), channels(int(state.range(3))),
          tone(double(state.range(2))), frames(rate / 4), source(Sine(rate, tone, channels, frames)) {}
    const float* first() const { return source.data() + MARGIN * channels; } // frame 0
    uint64_t speed() const { return resampleSpeed(float(rate), OUTPUT_RATE); }
    int outFrames() const { return int((uint64_t(frames - 4) << 32) / speed()); }
};

void OursResample(const ResampleCase& c, float* out) {
    uint64_t position = 0;
    resampleKernel(c.method)(out, unsigned(c.outFrames()), c.first(), SAMPLEFORMAT_FLOAT32, position,
                             c.speed(), c.channels);
}

// The textbook loops: the source position stepped in double, the polynomial in powers of t (the
// cubic in float, the quintic in double, as the kernels compute them).
struct CatmullRom {
    static float at(const float* p, int n, double td) { // p: frame 0 of one channel, n: floats per frame
        const float t = float(td), a = p[-n], b = p[0], c = p[n], d = p[2 * n];
        return 0.5f * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t +
                       (3 * (b - c) + d - a) * t * t * t);
    }
};
struct Quintic {
    static float at(const float* p, int n, double t) {
        const double a = p[-2 * n], b = p[-n], c = p[0], d = p[n], e = p[2 * n], f = p[3 * n];
        const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
        return float(c + (t * (2 * (a - e) + 16 * (d - b)) + t2 * (16 * (b + d) - a - 30 * c - e) +
                          t3 * (66 * d - 70 * c - 33 * e + 7 * f + 39 * b - 9 * a) +
                          t4 * (126 * c - 124 * d + 61 * e - 64 * b - 12 * f + 13 * a) +
                          t5 * (25 * (b - e) + 50 * (d - c) + 5 * (f - a))) /
                             24);
    }
};

// FixedChannels: 1 for mono (a constant count, as the kernels have it), 0 for the case's count.
template <typename Polynomial, int FixedChannels> void PlainLoop(const ResampleCase& c, float* out) {
    const double step = double(c.rate) / OUTPUT_RATE;
    const int outFrames = c.outFrames(), n = FixedChannels ? FixedChannels : c.channels;
    const float* first = c.first();
    double position = 0;
    for (int k = 0; k < outFrames; ++k, position += step) {
        const int i = int(position);
        const double t = position - i;
        for (int ch = 0; ch < n; ++ch) *out++ = Polynomial::at(first + size_t(i) * n + ch, n, t);
    }
}

void PlainResample(const ResampleCase& c, float* out) {
    const bool mono = c.channels == 1;
    if (c.method == RESAMPLE_CUBIC)
        mono ? PlainLoop<CatmullRom, 1>(c, out) : PlainLoop<CatmullRom, 0>(c, out);
    else
        mono ? PlainLoop<Quintic, 1>(c, out) : PlainLoop<Quintic, 0>(c, out);
}

// libsamplerate converting the whole case in one call, as the kernel does; returns the frames written.
long SrcRun(SRC_STATE* converter, const ResampleCase& c, float* out, int outFrames) {
    src_reset(converter);
    SRC_DATA d = {};
    d.data_in = c.first();
    d.input_frames = c.frames;
    d.data_out = out;
    d.output_frames = outFrames;
    d.end_of_input = 1;
    d.src_ratio = double(OUTPUT_RATE) / c.rate;
    src_process(converter, &d);
    return d.output_frames_gen;
}

int SrcOutFrames(const ResampleCase& c) {
    return int(int64_t(c.frames) * OUTPUT_RATE / c.rate) + 256;
}

// The SNR of the converter of the given type on the case, or -1000 when it cannot be made.
double SrcSnr(const ResampleCase& c, int type) {
    int error = 0;
    SRC_STATE* converter = src_new(type, c.channels, &error);
    if (!converter) return -1000;
    std::vector<float> out(size_t(SrcOutFrames(c)) * c.channels);
    const long produced = SrcRun(converter, c, out.data(), SrcOutFrames(c));
    src_delete(converter);
    return Snr(out.data(), int(produced), c.channels, c.tone);
}

void BM_SmxResample(benchmark::State& state) {
    const ResampleCase c(state);
    const int outFrames = c.outFrames();
    std::vector<float> out(size_t(outFrames) * c.channels);
    if (c.method == RESAMPLE_CUBIC || c.method == RESAMPLE_SPLINE) {
        std::vector<float> plain(out.size());
        OursResample(c, out.data());
        PlainResample(c, plain.data());
        float worst = 0;
        for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - plain[i]));
        if (worst > 1e-4f) return state.SkipWithError("the kernel differs from the textbook loop");
    } else {
        OursResample(c, out.data());
        const double ours = Snr(out.data(), outFrames, c.channels, c.tone);
        const int type = c.method == RESAMPLE_NONE ? SRC_ZERO_ORDER_HOLD : SRC_LINEAR;
        if (std::abs(ours - SrcSnr(c, type)) > 0.5)
            return state.SkipWithError("the SNR differs from libsamplerate's");
    }
    for (auto _ : state) {
        OursResample(c, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * outFrames);
    state.counters["snr_db"] = Snr(out.data(), outFrames, c.channels, c.tone);
}

void BM_PlainResample(benchmark::State& state) {
    const ResampleCase c(state);
    const int outFrames = c.outFrames();
    std::vector<float> out(size_t(outFrames) * c.channels);
    for (auto _ : state) {
        PlainResample(c, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * outFrames);
    state.counters["snr_db"] = Snr(out.data(), outFrames, c.channels, c.tone);
}

// Arguments: converter type, source rate, tone (Hz), channels.
void BM_SrcResample(benchmark::State& state) {
    const ResampleCase c(state);
    const int outFrames = SrcOutFrames(c);
    std::vector<float> out(size_t(outFrames) * c.channels);
    int error = 0;
    SRC_STATE* converter = src_new(c.method, c.channels, &error);
    if (!converter) return state.SkipWithError("the converter could not be made");
    long produced = 0;
    for (auto _ : state) {
        produced = SrcRun(converter, c, out.data(), outFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    src_delete(converter);
    state.SetItemsProcessed(int64_t(state.iterations()) * produced);
    state.counters["snr_db"] = Snr(out.data(), int(produced), c.channels, c.tone);
}

const int RATES[] = {22050, 44100};
const int TONES[] = {1000, 10000};
const int LAYOUTS[] = {1, 2};
// Each kernel and its peer: a libsamplerate converter type, or the same method for the textbook loop.
const struct {
    int method, peer;
    const char* peerName;
} KINDS[] = {{RESAMPLE_NONE, SRC_ZERO_ORDER_HOLD, "BM_SrcResample/"},
             {RESAMPLE_LINEAR, SRC_LINEAR, "BM_SrcResample/"},
             {RESAMPLE_CUBIC, RESAMPLE_CUBIC, "BM_PlainResample/"},
             {RESAMPLE_SPLINE, RESAMPLE_SPLINE, "BM_PlainResample/"}};

void Arguments(benchmark::internal::Benchmark* b, int first, int last, bool peers) {
    for (int i = first; i <= last; ++i)
        for (int rate : RATES)
            for (int tone : TONES)
                for (int channels : LAYOUTS)
                    b->Args({peers ? KINDS[i].peer : KINDS[i].method, rate, tone, channels});
}

BENCHMARK(BM_SmxResample)->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, 0, 3, false); });
BENCHMARK(BM_SrcResample)->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, 0, 1, true); });
BENCHMARK(BM_PlainResample)->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, 2, 3, true); });

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    for (const auto& k : KINDS)
        for (int rate : RATES)
            for (int tone : TONES)
                for (int channels : LAYOUTS) {
                    const std::string args = '/' + std::to_string(rate) + '/' + std::to_string(tone) + '/' +
                                             std::to_string(channels);
                    names.push_back("BM_SmxResample/" + std::to_string(k.method) + args);
                    names.push_back(k.peerName + std::to_string(k.peer) + args);
                }
    std::vector<BenchPair> pairs;
    for (size_t i = 0; i < names.size(); i += 2) pairs.push_back({names[i].c_str(), names[i + 1].c_str()});
    return BenchMainWithRatios(argc, argv, pairs.data(), unsigned(pairs.size()));
}
