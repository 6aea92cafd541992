// SndEnvelope.h: a sound's key-framed envelopes (volume in millibels, frequency factor, pan) and the request
// record that carries them beside the SndInfo the devices read (engine-internal).
#pragma once

#include "Engine/Sound/SndDevice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SndEnvelopeKey {
    float value; // millibels (whole numbers) for the volume envelope
    uint32_t timeMs;
};

struct SndEnvelope {
    std::vector<SndEnvelopeKey> keys;
    size_t index = 0;       // the current key
    uint32_t elapsedMs = 0; // since the envelope began
};

// Flags of the running envelopes.
constexpr uint32_t SND_FLAG_VOLUME_ENVELOPE = 0x80000;
constexpr uint32_t SND_FLAG_FREQUENCY_ENVELOPE = 0x100000;
constexpr uint32_t SND_FLAG_PAN_ENVELOPE = 0x200000;

// A sound request with its envelopes, as sound scripts build it and music streams keep it.
struct SndPlayInfo {
    SndInfo info{};
    SndEnvelope volume;
    SndEnvelope frequency;
    SndEnvelope pan;
};

// Adds a key; false (nothing added) when its time lies below the last key's. A first key after time 0 is
// preceded by the same value at time 0.
bool SndEnvelopeAddKey(SndEnvelope* envelope, float value, uint32_t timeMs);
// Moves the envelope on by ms and returns its value: the line between the current key and the next, the
// last key's value past the end. The envelope must hold a key.
float SndEnvelopeAdvance(SndEnvelope* envelope, uint32_t ms);
bool SndEnvelopeAtEnd(const SndEnvelope& envelope); // the current key is the last
void SndEnvelopeClear(SndEnvelope* envelope);
