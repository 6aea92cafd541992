// SndFilter.h: the level meter a decode can feed with the 16-bit PCM it produces; the engine reads one
// smoothed level per millisecond of audio, 200 ms ahead of the playback position. A stream feeds its meter
// on the decode thread while the game thread reads it, so each meter has its own lock, and the cache entry
// and every decode task feeding the meter hold a reference.
#pragma once

#include "Engine/Sound/SndDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct SndFilter {
    std::atomic<int> refs{1};
    std::mutex lock;
    SndWaveFormat format{};
    uint32_t capacity = 0; // ring entries
    uint32_t step = 0;     // entries per read
    SndFilter* next = nullptr;
    std::vector<float> ring;
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    uint32_t samplesPerWindow = 1;
    uint32_t windowCount = 0;
    int32_t windowPeak = 0;
    float level = 0.0f;
    float rate = 0.0f;
    bool hasData = false;
};

SndFilter* SndFilterCreate(unsigned type); // type 0 is the only kind; one reference
void SndFilterAddRef(SndFilter* filter);
void SndFilterRelease(SndFilter* filter); // null is allowed; the last reference frees the chain behind it too
// The decode opened its source: capacity is the source's byte count. A capacity of 0 leaves a meter that
// reads 0; a rate below 1,000 Hz still closes a window every sample.
void SndFilterStart(SndFilter* filter, const SndWaveFormat* format, uint32_t capacity);
void SndFilterReset(SndFilter* chain);
void SndFilterFeed(SndFilter* filter, const int16_t* samples, uint32_t bytes);
float SndFilterRead(SndFilter* filter);
void SndFilterSetStep(SndFilter* chain, uint32_t step);
