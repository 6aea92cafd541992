// SmxHostRenderBench.cpp: the test host (the engine device's calls through the public functions) playing 64
// looping voices (mono 16-bit at 22,050 and 44,100 Hz, each with its own volume and pan) into the WAV writer
// for 60 s of 48 kHz stereo, beside a plain loop doing the same work: each voice resampled with linear
// interpolation at a 32.32 step, panned by the square-root law, summed in floats, truncated to 16 bits and
// written to a file block by block. The counter x_realtime is 60 s over the time taken (target: 50).
#include "Bench/BenchRatio.h"
#include "Smx/Tests/SmxTestHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Smx;
using namespace SmxTest;

namespace {

// Builds one set of test voices and renders them to disk through two timed paths. Voices supplies
// the same samples, rates, volumes and pans to both benchmarks; BM_HostRender gives them to a
// freshly started host and calls it block by block, while BM_PlainRender mixes them by hand. Both
// run BLOCKS blocks in an iteration and report audio seconds per elapsed second, and s_pairs ties
// their results together.
constexpr int VOICES = 64;
constexpr int OUT_RATE = 48000;
constexpr unsigned SECONDS = 60;
// The division rounds down: 2,880,000 frames that are not a multiple of HOST_BLOCK_LENGTH lose the
// remainder, less than one block.
constexpr unsigned BLOCKS = SECONDS * OUT_RATE / HOST_BLOCK_LENGTH;

struct Voice {
    std::vector<int16_t> pcm;
    int rate;
    float volume, pan;
};

// Each tone has a whole number of cycles in its half second, so the loop point makes no jump:
// voice 3 is 230 Hz, 115 cycles. With amplitude 400 and volume at most 0.9, 64 voices sum to no
// more than 23,040, below the 16-bit limit, so clipping does not enter the result.
std::vector<Voice> Voices() {
    std::vector<Voice> voices;
    for (int v = 0; v < VOICES; ++v) {
        Voice voice;
        voice.rate = v % 2 ? 44100 : 22050;
        voice.pcm.resize(size_t(voice.rate / 2)); // half a second, looping
        for (size_t i = 0; i < voice.pcm.size(); ++i)
            voice.pcm[i] = int16_t(400 * std::sin(2 * M_PI * (200 + 10 * v) * double(i) / voice.rate));
        // Volume cycles through 0.5 to 0.9 and pan through -1 to 1 in steps of 0.25; the periods 5
        // and 9 share no factor, so the pairs repeat only after 45 voices.
        voice.volume = 0.5f + float(v % 5) * 0.1f;
        voice.pan = float(v % 9) / 4.0f - 1.0f;
        voices.push_back(std::move(voice));
    }
    return voices;
}

std::string OutPath(const char* name) {
    const char* dir = getenv("BENCH_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Each iteration needs a new host, so starting it, creating the sounds and stopping it are done
// with the timer paused and the frame loop runs with it on. The voices and the path are built
// outside the loop and outlive each host that is given pointers to them.
void BM_HostRender(benchmark::State& state) {
    const std::vector<Voice> voices = Voices();
    const std::string path = OutPath("smx_host_render.wav");
    for (auto _ : state) {
        state.PauseTiming();
        TestHost host;
        if (host.start(OUTPUT_WAVE_FILE_OFFLINE, (void*)path.c_str(), 4) != RESULT_OK) abort();
        for (const Voice& v : voices) {
            HSmxSound sound = nullptr;
            HSmxChannel channel = 0;
            if (host.createSound(v.pcm.data(), unsigned(v.pcm.size()), 1, v.rate, HOST_SOUND_LOOP, &sound) !=
                    RESULT_OK ||
                host.play(sound, v.volume, v.pan, &channel) != RESULT_OK)
                abort();
        }
        state.ResumeTiming();
        for (unsigned b = 0; b < BLOCKS; ++b) host.frame();
        state.PauseTiming();
        host.stop();
        state.ResumeTiming();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(SECONDS) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["target_x_realtime"] = 50;
}

void BM_PlainRender(benchmark::State& state) {
    const std::vector<Voice> voices = Voices();
    const std::string path = OutPath("plain_render.raw");
    std::vector<float> mix(size_t(HOST_BLOCK_LENGTH) * 2);
    std::vector<int16_t> out(mix.size());
    for (auto _ : state) {
        FILE* file = fopen(path.c_str(), "wb");
        if (!file) abort();
        // Positions restart at zero in each iteration, so each one renders the same audio.
        std::vector<uint64_t> position(voices.size(), 0);
        for (unsigned b = 0; b < BLOCKS; ++b) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (size_t v = 0; v < voices.size(); ++v) {
                const Voice& voice = voices[v];
                // For 22,050 Hz the step is 0.459375 of a sample, stored as 1,973,000,601 after
                // truncation.
                const uint64_t step = uint64_t(double(voice.rate) / OUT_RATE * 4294967296.0);
                const uint64_t length = uint64_t(voice.pcm.size()) << 32;
                // Pan -1 gives side 0 and gains 1 and 0; pan 0 gives about 0.707 on both, so the
                // squares of the gains add up to 1 before volume.
                const float side = (voice.pan + 1) / 2;
                const float left = std::sqrt(1 - side) * voice.volume / 32768,
                            right = std::sqrt(side) * voice.volume / 32768;
                uint64_t p = position[v];
                for (unsigned i = 0; i < HOST_BLOCK_LENGTH; ++i) {
                    // The upper 32 bits index the sample and the lower 32 are the fraction; the
                    // last sample interpolates towards sample 0, which avoids a read past the end.
                    const size_t at = size_t(p >> 32), next = at + 1 == voice.pcm.size() ? 0 : at + 1;
                    const float f = float(uint32_t(p)) * (1.0f / 4294967296.0f);
                    const float a = voice.pcm[at], x = a + (float(voice.pcm[next]) - a) * f;
                    mix[2 * i] += x * left;
                    mix[2 * i + 1] += x * right;
                    p += step;
                    // Subtracting keeps the fractional overshoot, and once is enough because a
                    // step is shorter than one sample.
                    if (p >= length) p -= length;
                }
                position[v] = p;
            }
            for (size_t i = 0; i < mix.size(); ++i) {
                // Clamping comes before the cast because converting an out-of-range float to
                // int16_t is undefined.
                const float s = mix[i] * 32768;
                out[i] = int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
            }
            fwrite(out.data(), sizeof(int16_t), out.size(), file);
        }
        fclose(file);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(SECONDS) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// UseRealTime bases the rate counters on wall time and adds "/real_time" to the benchmark names,
// which the names in s_pairs must include.
BENCHMARK(BM_HostRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRender)->Unit(benchmark::kMillisecond)->UseRealTime();

const BenchPair s_pairs[] = {{"BM_HostRender/real_time", "BM_PlainRender/real_time"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
