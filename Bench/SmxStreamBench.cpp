// 32 looping WAV files streamed from disk and mixed into 1,024-frame blocks at 48 kHz: the sound
// library's streams (its stream pass run by update, the file thread's double buffers reading the disk)
// beside a standard sound-file library reading the same files block by block into a plain mixing loop.
// The counter core_share is the wall time of one block over the block's 21.3 ms of sound.
#include "BenchRatio.h"

#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Smx;

namespace {

constexpr int STREAMS = 32;
constexpr unsigned RATE = 48000, CHANNELS = 2, SECONDS = 3, BLOCK = 1024;
constexpr double BLOCK_SECONDS = double(BLOCK) / RATE;

void Put32(FILE* f, uint32_t v) {
    for (int i = 0; i < 4; ++i) std::fputc(int(uint8_t(v >> (8 * i))), f);
}

// The files, written once per run under the temporary folder: a plain header and noise-like samples.
const std::vector<std::string>& Files() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> names;
        const uint32_t frames = RATE * SECONDS, dataBytes = frames * CHANNELS * 2;
        for (int s = 0; s < STREAMS; ++s) {
            const char* dir = std::getenv("BENCH_DIR");
            const std::string name =
                std::string(dir ? dir : "/tmp") + "/smx_stream_bench_" + std::to_string(s) + ".wav";
            FILE* f = std::fopen(name.c_str(), "wb");
            if (!f) continue;
            std::fwrite("RIFF", 1, 4, f);
            Put32(f, 36 + dataBytes);
            std::fwrite("WAVEfmt ", 1, 8, f);
            Put32(f, 16);
            Put32(f, 1 | CHANNELS << 16);
            Put32(f, RATE);
            Put32(f, RATE * CHANNELS * 2);
            Put32(f, CHANNELS * 2 | 16 << 16);
            std::fwrite("data", 1, 4, f);
            Put32(f, dataBytes);
            uint32_t noise = 12345u + uint32_t(s);
            std::vector<int16_t> samples(size_t(frames) * CHANNELS);
            for (int16_t& v : samples) {
                noise = noise * 1664525u + 1013904223u;
                v = int16_t(noise >> 20); // quiet, so 32 of them never clip
            }
            std::fwrite(samples.data(), 2, samples.size(), f);
            std::fclose(f);
            names.push_back(name);
        }
        return names;
    }();
    return files;
}

void BM_SmxStreams32(benchmark::State& state) {
    const std::vector<std::string>& files = Files();
    SystemI* system = memNew<SystemI>(__FILE__, __LINE__, 0);
    if (files.size() != STREAMS || system->setOutput(OUTPUT_SILENT_OFFLINE) != RESULT_OK ||
        system->setDSPBufferSize(BLOCK, 4) != RESULT_OK ||
        system->init(64, INIT_STREAMS_IN_UPDATE, nullptr) != RESULT_OK) {
        state.SkipWithError("no system");
        memDelete(system, __FILE__, __LINE__);
        return;
    }
    std::vector<SoundI*> sounds;
    for (const std::string& name : files) {
        SoundI* sound = nullptr;
        unsigned handle = 0;
        if (system->createSound(name.c_str(),
                                MODE_STREAMED | MODE_LOOP_FORWARD | MODE_SOFTWARE_MIX | MODE_2D_SOUND,
                                nullptr, &sound) != RESULT_OK ||
            system->playSound(CHANNEL_PICK, sound, false, &handle) != RESULT_OK) {
            state.SkipWithError("stream not playing");
            break;
        }
        sounds.push_back(sound);
    }
    for (auto _ : state)
        if (system->update() != RESULT_OK) state.SkipWithError("update failed");
    state.counters["core_share"] =
        benchmark::Counter(double(state.iterations()) * BLOCK_SECONDS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (SoundI* sound : sounds) sound->release(true);
    system->release();
}
BENCHMARK(BM_SmxStreams32)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SndfileStreams32(benchmark::State& state) {
    const std::vector<std::string>& files = Files();
    std::vector<SNDFILE*> open;
    for (const std::string& name : files) {
        SF_INFO info = {};
        if (SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info)) open.push_back(f);
    }
    if (open.size() != STREAMS) state.SkipWithError("not opened");
    std::vector<float> block(size_t(BLOCK) * CHANNELS), mix(size_t(BLOCK) * CHANNELS);
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (SNDFILE* f : open) {
            sf_count_t got = sf_readf_float(f, block.data(), BLOCK);
            if (got < BLOCK) { // loop: the rest of the block from the start
                sf_seek(f, 0, SEEK_SET);
                got += sf_readf_float(f, block.data() + got * CHANNELS, BLOCK - got);
            }
            for (size_t i = 0; i < size_t(got) * CHANNELS; ++i) mix[i] += block[i];
        }
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["core_share"] =
        benchmark::Counter(double(state.iterations()) * BLOCK_SECONDS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (SNDFILE* f : open) sf_close(f);
}
BENCHMARK(BM_SndfileStreams32)->UseRealTime()->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {{"BM_SmxStreams32/real_time", "BM_SndfileStreams32/real_time"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
