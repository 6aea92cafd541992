// SndFilter.cpp: the level meter. Each millisecond window of samples moves the level toward 0.9 of its peak
// with a limited rate of change, so the level rises slowly and falls a little faster than it could jump.
#include "Engine/Sound/SndFilter.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Reduces 16-bit samples to one smoothed level per window and queues the levels in a ring for a
// reader that runs apart from the feeder. SndFilterStart sizes the ring and the window, so it
// comes before the first feed. SndFilterFeed closes full windows into the ring, and SndFilterRead
// takes levels out by the step that SndFilterSetStep gave the chain. Indices, window and level are
// shared, so these calls hold the meter's lock.
constexpr uint32_t READ_AHEAD = 200; // entries (ms) the output runs ahead of the playback position
constexpr float RISE_MAX = 0.00009f;
constexpr float FALL_MAX = -0.00004f;
constexpr float LEVEL_MAX = 0.4f;

// The caller holds the lock. The limits apply to the change of rate, not of level: from rest, two
// loud windows give rates 0.00009 and 0.00018, and so a level of 0.00027.
void CloseWindow(SndFilter* f) {
    const float change = std::clamp(float(f->windowPeak) / 32768.0f * 0.9f - f->level - f->rate, FALL_MAX, RISE_MAX);
    f->rate += change;
    f->level += f->rate;
    if (f->level < 0.0f) {
        f->level = 0.0f;
        // Without this the stored rate would keep pushing against the limit after the signal
        // turned.
        f->rate = 0.0f;
    } else if (f->level > LEVEL_MAX) {
        f->level = LEVEL_MAX;
        f->rate = 0.0f;
    }
    if (f->capacity) {
        f->ring[f->writeIndex] = f->level;
        f->writeIndex = (f->writeIndex + 1) % f->capacity;
    }
    f->windowCount = 0;
    f->windowPeak = 0;
}

void ResetRead(SndFilter* f) {
    // A ring of 100 entries starts at 99; the test for 0 keeps capacity - 1 from wrapping.
    f->readIndex = f->capacity ? std::min(READ_AHEAD, f->capacity - 1) : 0;
}

} // namespace

SndFilter* SndFilterCreate(unsigned type) {
    ASSERT(type == 0);
    return new SndFilter;
}

void SndFilterAddRef(SndFilter* filter) {
    filter->refs.fetch_add(1);
}

void SndFilterRelease(SndFilter* filter) {
    if (!filter || filter->refs.fetch_sub(1) != 1)
        return;
    while (filter) {
        SndFilter* next = filter->next;
        delete filter;
        filter = next;
    }
}

void SndFilterStart(SndFilter* filter, const SndWaveFormat* format, uint32_t capacity) {
    std::lock_guard<std::mutex> guard(filter->lock);
    filter->format = *format;
    filter->capacity = capacity;
    filter->ring.assign(capacity, 0.0f);
    filter->samplesPerWindow = std::max<uint32_t>(format->samplesPerSec / 1000, 1);
    filter->writeIndex = 0;
    ResetRead(filter);
}

void SndFilterReset(SndFilter* chain) {
    for (SndFilter* f = chain; f; f = f->next) {
        std::lock_guard<std::mutex> guard(f->lock);
        ResetRead(f);
    }
}

void SndFilterFeed(SndFilter* filter, const int16_t* samples, uint32_t bytes) {
    std::lock_guard<std::mutex> guard(filter->lock);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        // A full window closes only when the next sample arrives, possibly in a later feed.
        if (filter->windowCount >= filter->samplesPerWindow)
            CloseWindow(filter);
        ++filter->windowCount;
        filter->windowPeak = std::max(filter->windowPeak, std::abs(int32_t(samples[i])));
    }
    filter->hasData = true;
}

float SndFilterRead(SndFilter* filter) {
    std::lock_guard<std::mutex> guard(filter->lock);
    // A step of 0 reads the live level and leaves the ring alone.
    if (!filter->step || !filter->hasData)
        return filter->level;
    if (!filter->capacity || filter->readIndex == filter->writeIndex)
        return 0.0f;
    const float result = filter->ring[filter->readIndex];
    for (uint32_t i = 0; i < filter->step && filter->readIndex != filter->writeIndex; ++i)
        filter->readIndex = (filter->readIndex + 1) % filter->capacity;
    return result;
}

void SndFilterSetStep(SndFilter* chain, uint32_t step) {
    for (SndFilter* f = chain; f; f = f->next) {
        std::lock_guard<std::mutex> guard(f->lock);
        f->step = step;
    }
}
