// SndCategory.h: sound categories (volume, reverb send, how many sounds may play at once, default type) and
// the reverb preset table, both read from text profiles at start-up.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>
#include <vector>

constexpr uint32_t SND_CATEGORY_DEFAULT = 0xd2fa8d3f;
constexpr uint32_t SND_CATEGORY_MUSIC = 0x300a2b5b;

struct CSndCategory {
    uint32_t id = 0;
    int32_t volume = 0;  // millibels
    int32_t effects = 0; // reverb send, millibels
    int32_t numPlaying = 0;
    int32_t maxSounds = 0;
    int32_t limit = 0; // current limit on playing sounds
    int32_t minSounds = 0;
    int32_t soundType = 0; // 0..4
    int32_t mode3d = 0;    // 0..2
    int32_t solo = 0;
    int32_t mute = 0;
    char name[8] = {};
};

// 23 fields of 32 bits, in the order of the listener reverb record.
struct SndReverbPreset {
    int32_t room, roomHF, roomLF;
    float roomRolloffFactor, decayTime, decayHFRatio, decayLFRatio;
    int32_t reflections;
    float reflectionsDelay, reflectionsPan[3];
    float echoTime, echoDepth, modulationTime, modulationDepth;
    int32_t reverb;
    float reverbDelay, reverbPan[3];
    float environmentDiffusion, airAbsorptionHF;
};
static_assert(sizeof(SndReverbPreset) == 23 * 4);

extern const SndReverbPreset SND_REVERB_DEFAULT;

// The id of a short lower-case name: letters only, the first seven, base 23 above 0x30000000.
uint32_t SndNameToId(const char* name);

CSndCategory* SndCategoryFind(uint32_t id);        // else the default category (made when missing)
CSndCategory* SndCategoryGetOrCreate(uint32_t id); // made with the defaults when missing
inline uint32_t SndGetDefaultCategoryId() {
    return SND_CATEGORY_DEFAULT;
}
inline uint32_t SndGetMusicCategoryId() {
    return SND_CATEGORY_MUSIC;
}
void SndCategoryUpdateLimits();
void SndCategoryDestroyAll();

const std::vector<SndReverbPreset>& SndGetReverbPresets();
void SndReverbFreePresets();
