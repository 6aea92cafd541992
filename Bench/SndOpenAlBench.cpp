// SndOpenAlBench.cpp: the OpenAL device's Play, SetPosition, SetVolume and a stream's Lock and Unlock on a
// loopback device, beside the same OpenAL calls made directly on a source of the same kind.
#include "Bench/BenchRatio.h"
#include "Engine/Sound/OpenAL/SndOpenAl.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned RATE = 44100;
// Holds 16 chunks of CHUNK_BYTES. Keep it a multiple of the chunk, since the stream benchmarks
// step through it in whole chunks.
constexpr uint32_t STREAM_BYTES = 16384;
constexpr uint32_t CHUNK_BYTES = 1024;
constexpr unsigned RENDER_FRAMES = CHUNK_BYTES / 2; // what a chunk of mono 16-bit holds

// RATE * 2 bytes per second and 2 bytes per frame both follow from mono 16-bit samples; change
// them together, and with AL_FORMAT_MONO16 in the raw calls.
const SndWaveFormat FORMAT = {1, 1, RATE, RATE * 2, 2, 16, 0};

// Opened once on first use and shared by all the benchmarks. The loopback has to be chosen before
// the device is fetched and opened, so that no sound hardware is needed.
CSoundDevice* Device() {
    static CSoundDevice* s_device = [] {
        SndOpenAlUseLoopbackForTest(RATE);
        CSoundDevice* device = SndGetOpenAlDevice();
        if (!device->Open()) std::abort();
        return device;
    }();
    return s_device;
}

// One second, 44,100 samples or 88,200 bytes. A step of 0.0628 radians makes a period of about 100
// samples, near 441 Hz, at roughly a quarter of full scale.
const std::vector<int16_t>& Tone() {
    static const std::vector<int16_t> s_tone = [] {
        std::vector<int16_t> samples(RATE);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(8000 * std::sin(double(i) * 0.0628));
        return samples;
    }();
    return s_tone;
}

// The volume is in hundredths of a decibel: -600 is -6 dB, a gain of about 0.5, the same level
// BM_AlPlay sets.
SndInfo Info() {
    SndInfo info{};
    info.flags = SND_FLAG_LOOPING;
    info.effVolume = -600;
    info.frequency = 1.0f;
    return info;
}

// A raw source on a buffer of the tone, as the device would make it.
struct RawSource {
    ALuint buffer = 0, source = 0;
    RawSource() {
        // OpenAL calls need a current context, and opening the device provides it. Without this a
        // raw benchmark run alone, by a filter, would have none.
        Device();
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, Tone().data(), ALsizei(Tone().size() * 2), RATE);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, ALint(buffer));
    }
    // The source goes first, because OpenAL refuses to delete a buffer that is still attached to
    // one.
    ~RawSource() {
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
    }
};

void BM_DevicePlay(benchmark::State& state) {
    CSoundDevice* device = Device();
    CDeviceSound* sound = device->CreateSound(0, &FORMAT, uint32_t(Tone().size() * 2), Tone().data());
    const SndInfo info = Info();
    // After the first pass the looping sound is already playing, so what is timed is mostly
    // playing it again, as in BM_AlPlay.
    for (auto _ : state) device->Play(&info, &FORMAT, sound);
    device->Release(sound);
}
BENCHMARK(BM_DevicePlay);

void BM_AlPlay(benchmark::State& state) {
    RawSource raw;
    for (auto _ : state) {
        // The gain is worked out inside the loop, so the decibel conversion is timed too:
        // 10^(-0.3) is about 0.501.
        alSourcef(raw.source, AL_GAIN, std::pow(10.0f, -600 / 2000.0f));
        // Reading the error also clears it, so the read after alSourcePlay reports only on the
        // calls between the two.
        alGetError();
        alSourcei(raw.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(raw.source, AL_LOOPING, AL_TRUE);
        alSourcePlay(raw.source);
        benchmark::DoNotOptimize(alGetError());
    }
}
BENCHMARK(BM_AlPlay);

void BM_DeviceSetPosition(benchmark::State& state) {
    CSoundDevice* device = Device();
    CDeviceSound* sound = device->CreateSound(0, &FORMAT, uint32_t(Tone().size() * 2), Tone().data());
    float position[3] = {0, 100, 0};
    for (auto _ : state) {
        // The position moves on each pass, so the device is not handed the same value twice
        // running.
        position[0] += 1.0f;
        device->SetPosition(sound, position);
    }
    device->Release(sound);
}
BENCHMARK(BM_DeviceSetPosition);

void BM_AlSetPosition(benchmark::State& state) {
    RawSource raw;
    float position[3] = {0, 100, 0};
    for (auto _ : state) {
        position[0] += 1.0f;
        alSourcefv(raw.source, AL_POSITION, position);
        // The error query is part of the timed work; besides checking the call, it costs time of
        // its own.
        benchmark::DoNotOptimize(alGetError());
    }
}
BENCHMARK(BM_AlSetPosition);

void BM_DeviceSetVolume(benchmark::State& state) {
    CSoundDevice* device = Device();
    CDeviceSound* sound = device->CreateSound(0, &FORMAT, uint32_t(Tone().size() * 2), Tone().data());
    int32_t mb = 0;
    for (auto _ : state) {
        // Sweeps from 0 down to -5005 in steps of 7 and starts again: -4998 is still above the
        // limit, so one more step is taken before the reset.
        mb = mb <= -5000 ? 0 : mb - 7;
        device->SetVolume(sound, mb);
    }
    device->Release(sound);
}
BENCHMARK(BM_DeviceSetVolume);

void BM_AlSetVolume(benchmark::State& state) {
    RawSource raw;
    int32_t mb = 0;
    for (auto _ : state) {
        mb = mb <= -5000 ? 0 : mb - 7;
        // The conversion depends on mb, so it has to be computed anew each pass; the gain runs
        // from 1 down to about 0.003.
        alSourcef(raw.source, AL_GAIN, std::pow(10.0f, float(mb) / 2000.0f));
        benchmark::DoNotOptimize(alGetError());
    }
}
BENCHMARK(BM_AlSetVolume);

// One chunk locked, filled and unlocked per iteration, and as much rendered as the chunk holds, so that
// finished buffers come back.
void BM_DeviceStreamLockUnlock(benchmark::State& state) {
    CSoundDevice* device = Device();
    CDeviceSound* stream = device->CreateSound(SND_FLAG_STREAMING, &FORMAT, STREAM_BYTES, nullptr);
    std::vector<int16_t> rendered(RENDER_FRAMES * 2);
    uint32_t at = 0;
    SndInfo info = Info();
    // Replaces the looping flag from Info; a stream is kept going by new chunks, not by repeating
    // a buffer.
    info.flags = SND_FLAG_STREAMING;
    bool started = false;
    for (auto _ : state) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t b1 = 0, b2 = 0;
        // A lock can come back in two parts when it crosses the end of the ring. Here at is a
        // multiple of 1,024 and the ring holds 16 chunks, so a chunk ends at the latest exactly at
        // the end, and only the first part is filled.
        device->Lock(stream, at, CHUNK_BYTES, &p1, &b1, &p2, &b2);
        std::memcpy(p1, Tone().data(), b1);
        device->Unlock(stream, p1, b1, p2, b2, b1 + b2);
        at = (at + CHUNK_BYTES) % STREAM_BYTES;
        // Started only after the first chunk is unlocked, so the stream has data when it begins to
        // play.
        if (!started) {
            device->Play(&info, &FORMAT, stream);
            started = true;
        }
        // A loopback device moves on only when it is rendered. 512 frames use up what one
        // 1,024-byte chunk holds, which keeps filling and playing in step.
        SndOpenAlRenderForTest(rendered.data(), RENDER_FRAMES);
    }
    device->Release(stream);
}
BENCHMARK(BM_DeviceStreamLockUnlock);

void BM_AlStreamQueue(benchmark::State& state) {
    Device();
    ALuint source = 0;
    alGenSources(1, &source);
    // Names of buffers that have been played and taken off the queue. They are reused, so new ones
    // are generated only while this list is empty.
    std::vector<ALuint> free;
    std::vector<uint8_t> staging(STREAM_BYTES);
    std::vector<int16_t> rendered(RENDER_FRAMES * 2);
    uint32_t at = 0;
    bool started = false;
    for (auto _ : state) {
        // The chunk is copied twice, into the staging ring and then by alBufferData into the
        // buffer, so its place in the ring may be overwritten later while the buffer is still
        // queued.
        std::memcpy(staging.data() + at, Tone().data(), CHUNK_BYTES);
        ALuint buffer = 0;
        if (free.empty()) {
            alGenBuffers(1, &buffer);
        } else {
            buffer = free.back();
            free.pop_back();
        }
        alBufferData(buffer, AL_FORMAT_MONO16, staging.data() + at, CHUNK_BYTES, RATE);
        alSourceQueueBuffers(source, 1, &buffer);
        ALint processed = 0;
        // Only finished buffers may be taken off the queue; asking for more than this count is an
        // OpenAL error.
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint done = 0;
            alSourceUnqueueBuffers(source, 1, &done);
            ALint size = 0;
            alGetBufferi(done, AL_SIZE, &size);
            free.push_back(done);
        }
        at = (at + CHUNK_BYTES) % STREAM_BYTES;
        // As in the device benchmark, playing begins once the first buffer is queued.
        if (!started) {
            alSourcef(source, AL_GAIN, 0.5f);
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcePlay(source);
            started = true;
        }
        SndOpenAlRenderForTest(rendered.data(), RENDER_FRAMES);
        benchmark::DoNotOptimize(alGetError());
    }
    alSourceStop(source);
    alDeleteSources(1, &source);
    for (ALuint buffer : free) alDeleteBuffers(1, &buffer);
}
BENCHMARK(BM_AlStreamQueue);

// Each device benchmark is set against the raw one that makes the corresponding OpenAL calls.
const BenchPair PAIRS[] = {
    {"BM_DevicePlay", "BM_AlPlay"},
    {"BM_DeviceSetPosition", "BM_AlSetPosition"},
    {"BM_DeviceSetVolume", "BM_AlSetVolume"},
    {"BM_DeviceStreamLockUnlock", "BM_AlStreamQueue"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
