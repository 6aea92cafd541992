// PlatDsoundMixBench.cpp: the DirectSound layer mixing 32 playing buffers (16-bit stereo at 44.1 kHz, each at
// its own volume and pan) into its float mix, beside SDL_MixAudioFormat mixing the same 32 buffers into a
// 16-bit stream at a volume each.
#include "Bench/BenchRatio.h"
#include "Platform/Audio/PlatDsoundFake.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each voice's gain derives from its index, so this count has a ceiling: the SDL volume of 128 -
// 2v would reach 0 at voice 64.
constexpr unsigned VOICES = 32;
constexpr unsigned FRAMES = 1024; // one mix block
constexpr unsigned DATA_FRAMES = 44100;

std::vector<int16_t> Tone(unsigned voice) {
    std::vector<int16_t> samples(DATA_FRAMES * 2);
    // i / 2 is the frame index, so left and right carry the same value; voice v advances (v + 1) *
    // 0.01 radians a frame.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(3000 * std::sin(double(i / 2) * 0.01 * (voice + 1)));
    return samples;
}

const std::vector<std::vector<int16_t>>& Tones() {
    static const std::vector<std::vector<int16_t>> s_tones = [] {
        std::vector<std::vector<int16_t>> tones;
        for (unsigned v = 0; v < VOICES; ++v) tones.push_back(Tone(v));
        return tones;
    }();
    return s_tones;
}

void BM_DirectSoundLayerMix(benchmark::State& state) {
    PlatDsFakeInstall({});
    auto create = reinterpret_cast<FPlatDirectSoundCreate>(PlatDsEntry("DirectSoundCreate8"));
    CPlatDirectSound* ds = nullptr;
    static int s_window;
    if (create(nullptr, &ds, nullptr) != PLAT_DS_OK || ds->SetCooperativeLevel(&s_window, 2) != PLAT_DS_OK)
        std::abort();
    // 2 channels of 16 bits make 4 bytes a frame, and 44100 frames of 4 bytes make 176400 bytes a
    // second.
    const PlatDsWaveFormat format = {1, 2, 44100, 176400, 4, 16, 0, 0, 0, {}};
    std::vector<CPlatDsBuffer*> buffers;
    for (unsigned v = 0; v < VOICES; ++v) {
        const PlatDsBufferDesc desc = {36, 0x80C8, DATA_FRAMES * 4, 0, &format, {}};
        CPlatDsBuffer* b = nullptr;
        if (ds->CreateSoundBuffer(desc, &b) != PLAT_DS_OK) std::abort();
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        b->Lock(0, DATA_FRAMES * 4, &p1, &n1, &p2, &n2, 0);
        // The lock starts at offset 0 and spans the whole buffer, so nothing wraps and the first
        // region holds all the data.
        memcpy(p1, Tones()[v].data(), n1);
        b->Unlock(p1, n1, p2, n2);
        // In hundredths of a decibel: voice 31 plays at -1550, or -15.5 dB, and pans run from
        // -3000 to 3200.
        b->SetVolume(-int32_t(v) * 50);
        b->SetPan(int32_t(v) * 200 - 3000);
        // Looping keeps all voices sounding however many blocks are mixed; the data lasts only one
        // second.
        b->Play(0, 0, PLAT_DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    std::vector<float> out(FRAMES * 2);
    for (auto _ : state) {
        PlatDsFakeMix(ds, out.data(), FRAMES);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * VOICES);
    for (CPlatDsBuffer* b : buffers) b->Release();
    ds->Release();
    PlatDsFakeUninstall();
}
BENCHMARK(BM_DirectSoundLayerMix);

void BM_SdlMixAudioFormat(benchmark::State& state) {
    std::vector<int16_t> out(FRAMES * 2);
    size_t position = 0;
    for (auto _ : state) {
        // SDL adds into the destination, so without clearing, each block would pile onto the last
        // and saturate.
        SDL_memset(out.data(), 0, out.size() * 2);
        for (unsigned v = 0; v < VOICES; ++v)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                               reinterpret_cast<const Uint8*>(Tones()[v].data() + position * 2), AUDIO_S16SYS,
                               FRAMES * 4, int(SDL_MIX_MAXVOLUME - v * 2));
        // The modulus keeps position + FRAMES within the tone: 43008 + 1024 = 44032 wraps to 956,
        // and the largest start, 43075, ends at 44099.
        position = (position + FRAMES) % (DATA_FRAMES - FRAMES);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * VOICES);
}
BENCHMARK(BM_SdlMixAudioFormat);

const BenchPair PAIRS[] = {{"BM_DirectSoundLayerMix", "BM_SdlMixAudioFormat"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
