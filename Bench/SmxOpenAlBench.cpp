// SmxOpenAlBench.cpp: the OpenAL output's refill after a mixed block (three of its six voices, each
// rendering a mono sample into 16-bit blocks and queuing them on its source) beside the same buffer calls of
// the system's OpenAL library made directly on blocks converted by a plain loop. Both sides start from
// sources that have played everything, so each queues its full ring. The library plays into its silent
// device, chosen by a configuration file written at start-up.
#include "Bench/BenchRatio.h"
#include "Smx/src/SmxOutputOpenAlVoice.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSampleOpenAl.h"
#include "Smx/src/SmxSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

using namespace Smx;

namespace {

constexpr int BLOCK = 1024;
constexpr int BLOCKS = 4;
constexpr int VOICES = 6;
constexpr unsigned FRAMES = 44100;

[[noreturn]] void Die(const char* what) {
    fprintf(stderr, "SmxOpenAlBench: %s\n", what);
    abort();
}

struct Rig {
    SystemI system;
    PluginFactory factory;
    Output* output = nullptr;
    std::vector<SoundI*> samples;
    std::vector<float> tone; // the block the peer converts
    std::vector<int16_t> pcm;

    Rig() : tone(BLOCK), pcm(BLOCK) {
        const std::string config = "/tmp/smx-openal-bench.conf";
        std::ofstream(config) << "[general]\ndrivers = null\nfrequency = 44100\nchannels = stereo\n";
        setenv("ALSOFT_CONF", config.c_str(), 1);
        system.outputRate = 44100;
        system.dspBufferLength = BLOCK;
        system.dspBufferCount = BLOCKS;
        system.outputChannels = 2;
        system.maxInputChannels = 8;
        system.outputFormat = SAMPLEFORMAT_INT16;
        system.softwareChannelCount = 8;
        if (system.initDSP() != RESULT_OK) Die("no mixer");
        factory.setSystem(&system);
        if (factory.createOutput(outputOpenAlDescriptor(), &output) != RESULT_OK) Die("no output");
        output->system = &system;
        int rate = 44100, format = SAMPLEFORMAT_INT16;
        if (output->descriptor.init(&output->state, 0, 0, &rate, 2, &format, BLOCK, BLOCKS, nullptr) !=
            RESULT_OK)
            Die("the library's device did not start");
        OutputOpenAL& al = openAlOf(output);
        if (al.voiceCount != VOICES) Die("not six voices");
        for (int v = 0; v < VOICES; ++v) {
            WaveFormat w = {};
            w.format = SAMPLEFORMAT_INT16;
            w.channels = 1;
            w.frequency = 44100;
            w.lengthPcm = FRAMES;
            SoundI* made = nullptr;
            if (output->descriptor.createSample(&output->state, MODE_2D_SOUND | MODE_LOOP_FORWARD, &w,
                                                &made) != RESULT_OK)
                Die("no sample");
            int16_t* data = reinterpret_cast<int16_t*>(made->softwareSample()->data);
            for (unsigned i = 0; i < FRAMES; ++i) data[i] = int16_t(8000.0 * std::sin(double(i) * 0.0855));
            made->defaultFrequency = 44100.0f;
            made->loopStart = 0;
            made->loopLength = FRAMES;
            samples.push_back(made);
            ChannelOpenAL& voice = al.voices[v];
            voice.sound = made;
            voice.mode = made->mode;
            voice.length = FRAMES;
            if (voice.allocForSound() != RESULT_OK || voice.start() != RESULT_OK || voice.sourceCount != 1)
                Die("a voice did not start");
        }
        for (int i = 0; i < BLOCK; ++i)
            tone[size_t(i)] = float(8000.0 * std::sin(double(i) * 0.0855) / 32768.0);
    }
    ~Rig() {
        output->descriptor.close(&output->state);
        for (SoundI* s : samples) s->release(true);
        output->release();
        system.closeDSP();
    }
    // The sources of the voices the next refill serves, stopped with nothing queued, as a source that
    // played every buffer has nothing left to play.
    void drain(int first, bool refillAgain) {
        OutputOpenAL& al = openAlOf(output);
        for (int v = first; v < first + VOICES / 2; ++v) {
            ChannelOpenAL& voice = al.voices[v];
            for (int j = 0; j < voice.sourceCount; ++j) {
                al.al.alSourceStop(voice.sources[j]->source);
                al.al.alSourcei(voice.sources[j]->source, AL_BUFFER, 0);
            }
            voice.firstFill = refillAgain;
        }
    }
};

void BM_SmxOpenAlPostMix(benchmark::State& state) {
    Rig rig;
    OutputOpenAL& al = openAlOf(rig.output);
    for (auto _ : state) {
        rig.drain(al.refillIndex % VOICES, true);
        if (rig.output->descriptor.postMix(&rig.output->state) != RESULT_OK) Die("refill failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK * BLOCKS * (VOICES / 2));
}

// The library's calls of the same refill, on blocks of the same tone converted frame by frame.
void BM_OpenAlDirect(benchmark::State& state) {
    Rig rig;
    OutputOpenAL& al = openAlOf(rig.output);
    int first = 0;
    for (auto _ : state) {
        rig.drain(first, false);
        for (int v = first; v < first + VOICES / 2; ++v) {
            ChannelOpenAL& voice = al.voices[v];
            for (int b = 0; b < BLOCKS; ++b)
                for (int j = 0; j < voice.sourceCount; ++j) {
                    for (int i = 0; i < BLOCK; ++i) {
                        const float x = rig.tone[size_t(i)] * 32768.0f;
                        rig.pcm[size_t(i)] = int16_t(x > 32767.0f ? 32767.0f : x < -32768.0f ? -32768.0f : x);
                    }
                    const ALuint buffer = voice.sources[j]->buffers[b];
                    al.al.alBufferData(buffer, AL_MONO16, rig.pcm.data(), BLOCK * 2, OPENAL_RATE);
                    al.al.alSourceQueueBuffers(voice.sources[j]->source, 1, &buffer);
                }
            const ALuint name = voice.sources[0]->source;
            al.al.alSourcePlayv(1, &name);
        }
        first = (first + VOICES / 2) % VOICES;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK * BLOCKS * (VOICES / 2));
}

BENCHMARK(BM_SmxOpenAlPostMix);
BENCHMARK(BM_OpenAlDirect);

const BenchPair s_pairs[] = {{"BM_SmxOpenAlPostMix", "BM_OpenAlDirect"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
