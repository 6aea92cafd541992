// SndDecode.cpp: the decoder the cache uses until the compressed-audio decoder and its thread exist: a
// source is a wave format record followed by 16-bit PCM samples, made into one device sound at once.
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndFilter.h"
#include "Engine/Sound/SndSound.h"

#include <cstring>

CDeviceSound* SndDecodeSource(const void* data, uint32_t bytes, uint32_t flags, SndFilter* meter,
                              SndWaveFormat* format, uint32_t* bufferBytes) {
    *bufferBytes = 0;
    if (bytes < sizeof(SndWaveFormat))
        return nullptr;
    std::memcpy(format, data, sizeof(SndWaveFormat));
    const bool pcm16 = format->formatTag == 1 && format->bitsPerSample == 16 &&
                       (format->channels == 1 || format->channels == 2) &&
                       format->blockAlign == format->channels * 2 && format->samplesPerSec &&
                       format->avgBytesPerSec == format->samplesPerSec * format->blockAlign;
    if (!pcm16) {
        *format = {};
        return nullptr;
    }
    const auto* samples = static_cast<const uint8_t*>(data) + sizeof(SndWaveFormat);
    const uint32_t sampleBytes = (bytes - uint32_t(sizeof(SndWaveFormat))) & ~1u;
    if (meter) {
        SndFilterStart(meter, format, sampleBytes);
        SndFilterFeed(meter, reinterpret_cast<const int16_t*>(samples), sampleBytes);
    }
    CDeviceSound* sound = SndGetDevice()->CreateSound(flags, format, sampleBytes, samples);
    if (sound)
        *bufferBytes = sampleBytes;
    return sound;
}
