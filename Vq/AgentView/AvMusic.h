// AvMusic.h: battle music: the danger around the player, measured once a second from the character views,
// drives the sound engine's music keys between calm and battle; and the short-lived music cues of the
// characters' animations. Module globals from AvMusicStartup to AvMusicShutdown; the game thread.
#pragma once

#include "Engine/Model/ModelApi.h"

#include <cstdint>

// Sound-engine values the music reads and sets.
enum : uint32_t {
    AV_MUSIC_KEY_GLOW = 0xCCBDD8BD,   // a glowing foe counted at the change to calm
    AV_MUSIC_KEY_DANGER = 0x44F40CE5, // the danger was 1.5 or more at the change to calm
    AV_MUSIC_KEY_BATTLE = 0x8F249BB0, // the battle flag, every frame
    AV_MUSIC_CALLBACK_KEY = 0x4F262824,
};
constexpr unsigned AV_MUSIC_CUES = 28, AV_MUSIC_CUE_CLASSES = 7, AV_MUSIC_CUES_PER_CLASS = 4;
constexpr float AV_MUSIC_CUE_SECONDS = 12, AV_MUSIC_CUE_RANGE = 1800;

// Calm time 30 s, no battle, danger 0, every cue free, the engine's callback registered; the reverse.
void AvMusicStartup();
void AvMusicShutdown();
// The frame's step (the agent view's update): the danger reading, the battle flag, the music keys and the
// cues' expiry.
void AvMusicUpdate(float elapsed);
// A fight between an ally and a stranger: the calm time starts again.
void AvMusicNoteCombat();
// A cue of key (the character's agent id) for the animation's sequence id eventHash at position; only while
// the music state is 1 or 3, for the seven cue sequences and within 1,800 units of the camera. A class holds
// four cues (the oldest goes), a key one (the earlier goes); a cue lives 12 s on the cue clock.
void AvMusicAddCue(uint32_t key, const MathVec3* position, uint32_t eventHash);
void AvMusicRemoveCue(uint32_t key);
// The sound engine's callback: the battle ends when the music plays battle (state 2) and the danger has
// fallen to 0.2.
void AvMusicCallback(void* param);

// Tests: the danger of the last reading, the battle flag, the cues of class (up to AV_MUSIC_CUES_PER_CLASS
// keys, oldest first; returns their count).
float AvMusicGetDanger();
bool AvMusicInBattle();
unsigned AvMusicGetCues(unsigned cueClass, uint32_t keys[AV_MUSIC_CUES_PER_CLASS]);
