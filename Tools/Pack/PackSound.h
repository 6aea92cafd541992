// PackSound.h: the content's own sounds, made from noise and tones in code: a wind loop, a swell of waves,
// a calm melody, an interface click and a chime, as mono 16-bit PCM before they are encoded for the client.
#pragma once

#include <cstdint>
#include <vector>

constexpr unsigned PACK_SOUND_RATE = 22050; // samples a second, one channel

enum class PackSound : unsigned { Wind, Waves, Theme, Click, Chime, Knock, Farewell };
constexpr unsigned PACK_SOUNDS = 7;

struct PackSoundInfo {
    const char* symbol;  // its name in generated sources
    unsigned samples;    // its length at PACK_SOUND_RATE
    bool loop;           // played over and over: its end leads back into its start without a step
};
const PackSoundInfo& PackSoundGetInfo(PackSound sound);

// The sound's samples, PackSoundGetInfo(sound).samples of them; the same every call.
std::vector<int16_t> PackSoundPcm(PackSound sound);
