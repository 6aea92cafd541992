#include "Smx/src/SmxSample.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>

namespace Smx {

namespace {

// The interleaving unit of a format; false for a format without one.
bool SplitUnits(int format, int channels, unsigned* unit) {
    switch (format) {
    case SAMPLEFORMAT_INT8:
    case SAMPLEFORMAT_PASSTHROUGH_A:
        *unit = 1;
        return true;
    case SAMPLEFORMAT_INT16:
    case SAMPLEFORMAT_BLOCK14:
        *unit = 2;
        return true;
    case SAMPLEFORMAT_INT24:
        *unit = 3;
        return true;
    case SAMPLEFORMAT_INT32:
    case SAMPLEFORMAT_FLOAT32:
        *unit = 4;
        return true;
    case SAMPLEFORMAT_IMA4:
        if (channels == 2) {
            *unit = 4;
            return true;
        }
        [[fallthrough]];
    case SAMPLEFORMAT_BLOCK28:
        // One block of one channel at a time.
        return samplesToBytes(1, unit, 1, format) == RESULT_OK && *unit > 0;
    default:
        return false;
    }
}

// The two regions of a device lock read or written as one run of bytes.
struct Regions {
    uint8_t* r[2];
    unsigned l[2];
    uint8_t* at(unsigned i) {
        return i < l[0] ? r[0] + i : (r[1] && i - l[0] < l[1] ? r[1] + (i - l[0]) : nullptr);
    }
};

} // namespace

Result Sample::lock(unsigned offset, unsigned length, void** region1, void** region2, unsigned* length1,
                    unsigned* length2) {
    if (!region1 || !length1) return RESULT_BAD_ARGUMENT;
    if (sampleCount == 0) return lockBuffer(offset, length, region1, region2, length1, length2);
    if (mode & MODE_KEEP_COMPRESSED) return RESULT_BAD_FORMAT;
    // Why: the interleaved copy lives in the shared 16,384-byte scratch; a longer lock would write past it.
    if (length > SharedScratch::BYTES) return RESULT_BAD_ARGUMENT;
    if (!system || !system->sampleSplitLock) return RESULT_NOT_CREATED;
    if (!lockScratch &&
        !(lockScratch = system->sampleScratch.acquire(SharedScratch::BYTES, __FILE__, __LINE__)))
        return RESULT_OUT_OF_MEMORY;
    osSemaphoreWait(system->sampleSplitLock);
    lockOffset = offset;
    lockLength = length;
    const Result r = copySplit(true);
    if (r != RESULT_OK) {
        osSemaphoreSignal(system->sampleSplitLock);
        return r;
    }
    splitLocked = true;
    *region1 = lockScratch;
    *length1 = length;
    if (region2) *region2 = nullptr;
    if (length2) *length2 = 0;
    return RESULT_OK;
}

Result Sample::unlock(void* region1, void* region2, unsigned length1, unsigned length2) {
    if (!region1 || length1 == 0) return RESULT_BAD_ARGUMENT;
    if (sampleCount == 0) return unlockBuffer(region1, region2, length1, length2);
    // An unlock without its lock would give the split lock a second count and let two copies run at once.
    if (!splitLocked) return RESULT_BAD_ARGUMENT;
    const Result r = copySplit(false);
    splitLocked = false;
    osSemaphoreSignal(system->sampleSplitLock);
    return r;
}

Result Sample::copySplit(bool toScratch) {
    const unsigned n = unsigned(sampleCount);
    unsigned unit = 0;
    if (!SplitUnits(format, channels, &unit)) return RESULT_BAD_FORMAT;
    const unsigned units = lockLength / n / unit;
    uint8_t* scratch = static_cast<uint8_t*>(lockScratch);
    for (unsigned i = 0; i < n; ++i) {
        Sample* channel = samples[i];
        if (!channel || !channel->hasData) continue;
        Regions g = {};
        void* r1 = nullptr;
        void* r2 = nullptr;
        // A channel that cannot be locked is skipped; the caller still sees the others.
        if (channel->lockBuffer(lockOffset / n, lockLength / n, &r1, &r2, &g.l[0], &g.l[1]) != RESULT_OK)
            continue;
        g.r[0] = static_cast<uint8_t*>(r1);
        g.r[1] = static_cast<uint8_t*>(r2);
        for (unsigned j = 0; j < units; ++j) {
            uint8_t* element = g.at(j * unit);
            if (!element || !g.at(j * unit + unit - 1)) break;
            uint8_t* interleaved = scratch + (size_t(j) * n + i) * unit;
            if (toScratch)
                std::memcpy(interleaved, element, unit);
            else
                std::memcpy(element, interleaved, unit);
        }
        channel->unlockBuffer(r1, r2, g.l[0], g.l[1]);
    }
    return RESULT_OK;
}

void Sample::forgetSystem() {
    // The shared scratch is the system's: it takes the hold back while it still exists.
    if (lockScratch && system) system->sampleScratch.release(__FILE__, __LINE__);
    lockScratch = nullptr;
    SoundI::forgetSystem();
    for (int i = 0; i < sampleCount; ++i)
        if (samples[i]) samples[i]->forgetSystem();
}

Result Sample::release(bool freeMemory) {
    asyncForget(this); // a background open of it in progress ends first
    if (const Result refused = releasable(); refused != RESULT_OK) return refused;
    // The channels stop before the per-channel samples they read go.
    if (system) system->stopSound(this);
    if (lockScratch && system) system->sampleScratch.release(__FILE__, __LINE__);
    lockScratch = nullptr;
    for (int i = 0; i < sampleCount; ++i) {
        if (!samples[i]) continue;
        samples[i]->codec = nullptr; // the parent's codec, released once below
        samples[i]->release(true);
        samples[i] = nullptr;
    }
    return SoundI::release(freeMemory);
}

// The setters apply to the sample, then, when it took them, to each channel (whose results do not count).
#define SMX_SAMPLE_FORWARD(call)                                                                             \
    const Result r = SoundI::call;                                                                           \
    if (r != RESULT_OK) return r;                                                                            \
    for (int i = 0; i < sampleCount; ++i)                                                                    \
        if (samples[i]) samples[i]->call;                                                                    \
    return RESULT_OK

Result Sample::setPlaybackDefaults(float frequency, float volume, float pan, int priority) {
    SMX_SAMPLE_FORWARD(setPlaybackDefaults(frequency, volume, pan, priority));
}
Result Sample::setRandomVariation(float frequency, float volume, float pan) {
    SMX_SAMPLE_FORWARD(setRandomVariation(frequency, volume, pan));
}
Result Sample::setDistanceRange(float min, float max) {
    SMX_SAMPLE_FORWARD(setDistanceRange(min, max));
}
Result Sample::setConeShape(float insideAngle, float outsideAngle, float outsideVolume) {
    SMX_SAMPLE_FORWARD(setConeShape(insideAngle, outsideAngle, outsideVolume));
}
Result Sample::setModeBits(unsigned bits) {
    SMX_SAMPLE_FORWARD(setModeBits(bits));
}
Result Sample::setLoopCount(int count) {
    SMX_SAMPLE_FORWARD(setLoopCount(count));
}
Result Sample::setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit) {
    SMX_SAMPLE_FORWARD(setLoopRange(start, startUnit, end, endUnit));
}
#undef SMX_SAMPLE_FORWARD

Result Sample::lockBuffer(unsigned, unsigned, void**, void**, unsigned*, unsigned*) {
    return RESULT_SUBSOUND_PLAY;
}

Result Sample::unlockBuffer(void*, void*, unsigned, unsigned) {
    return RESULT_OK;
}

Result Sample::setDataPointer(void*) {
    return RESULT_NO_SOFTWARE_MIXER;
}

} // namespace Smx
