// PlatEax.h: the two property records that the EAX 3.0 and 4.0 sets share, laid out as drivers read them:
// the listener's reverb (112 bytes) and one source's direct and room paths (72 bytes). Levels are in
// millibels, times in seconds.
#pragma once

#include <cstdint>

#pragma pack(push, 4)
struct PlatEaxReverb {
    uint32_t environment;
    float environmentSize, environmentDiffusion;
    int32_t room, roomHF, roomLF;
    float decayTime, decayHFRatio, decayLFRatio;
    int32_t reflections;
    float reflectionsDelay, reflectionsPan[3];
    int32_t reverb;
    float reverbDelay, reverbPan[3];
    float echoTime, echoDepth, modulationTime, modulationDepth, airAbsorptionHF, hfReference, lfReference;
    float roomRolloffFactor;
    uint32_t flags;
};
struct PlatEaxSource {
    int32_t direct, directHF, room, roomHF, obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio, occlusionRoomRatio, occlusionDirectRatio;
    int32_t exclusion;
    float exclusionLFRatio;
    int32_t outsideVolumeHF;
    float dopplerFactor, rolloffFactor, roomRolloffFactor, airAbsorptionFactor;
    uint32_t flags;
};
#pragma pack(pop)
static_assert(sizeof(PlatEaxReverb) == 112);
static_assert(sizeof(PlatEaxSource) == 72);
