// SndReverb.h: the listener's reverb, blended from the presets that sound scripts choose, and the occlusion
// of sounds by the map between them and the listener (engine-internal). Both reach the device as records.
#pragma once

#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDevice.h"
#include "Platform/Audio/PlatEax.h"

#include <cstdint>

// 12 fields of 32 bits, in the order of the device's source record.
struct SndOcclusion {
    int32_t direct, directHF, room, roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float occlusionRoomRatio, obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};
static_assert(sizeof(SndOcclusion) == 12 * 4);

constexpr unsigned SND_REVERB_MAX_SOURCES = 4;
constexpr uint32_t SND_MAP_LINE_FLAGS = 0x1c;

// The map's two answers the occlusion needs; without them no map is loaded.
struct SndMapQueries {
    unsigned (*isCreated)();
    // true on a hit, with the hit's fraction of the way from one point to the other
    bool (*queryLine)(const float from[3], const float to[3], uint32_t flags, float* fraction);
};
void SndSetMapQueries(const SndMapQueries* queries);

extern const SndReverbPreset SND_REVERB_MIN;
extern const SndReverbPreset SND_REVERB_MAX;

void SndReverbClamp(SndReverbPreset* reverb);
// The listener record of the EAX 3.0 and 4.0 sets for a preset: environment 0 of size 7.5, the reference
// frequencies 5,000 and 250 Hz, and the given flags.
PlatEaxReverb SndEaxReverb(const SndReverbPreset& r, uint32_t flags);
void SndOcclusionClamp(SndOcclusion* occlusion);
void SndOcclusionDefault(SndOcclusion* occlusion);

// A reverb source: the preset its script chose and its level in millibels.
struct SndReverbSource {
    int32_t preset;
    int32_t levelMb;
};
// The blend of up to four sources (the first four), clamped; false when nothing is to blend.
bool SndReverbBlend(const SndReverbSource* sources, unsigned count, SndReverbPreset* out);
const SndReverbPreset& SndReverbGetCurrent(); // the record last handed to the device

// A sound's line-of-sight state. The next test is kept on the engine's millisecond tick and compared across
// its wrap: seconds in a float would lose the retest interval's precision after days of uptime.
struct SndOcclusionState {
    float target = 1.0f; // 1.0 clear
    uint32_t nextTestMs = 0;
    bool tested = false;
};

void SndOcclusionBeginFrame();
// Recomputes the record of a sound at position whose category sends roomMb to the reverb.
void SndOcclusionUpdate(const float position[3], int32_t roomMb, SndOcclusion* occlusion,
                        SndOcclusionState* state);
void SndSetOcclusionFade(float level, uint32_t durationMs);
