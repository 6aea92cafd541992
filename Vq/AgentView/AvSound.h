// AvSound.h: the positional sounds the agent views ask for: footsteps by surface, armour rustle, weapon
// impacts with a crowd layer in large fights, a model's own event sounds, sound scripts with their values,
// and single files (the items' drop and pick-up sounds). Everything goes through the sound engine and is fire
// and forget: a sound is started and its handle closed at once. The game thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Sound/Snd.h"

#include <cstdint>

// Play flags: an ordinary positional sound without a handle, the same with priority (the caller's extra flag:
// the focus agent's sounds), and the flags of scripts and impacts, which keep a handle for their values.
constexpr uint32_t AV_SOUND_FLAGS = 0x41, AV_SOUND_FLAGS_EXTRA = 0x2041;
constexpr uint32_t AV_SOUND_SCRIPT_FLAGS = 0x1, AV_SOUND_SCRIPT_FLAGS_EXTRA = 0x2001;

constexpr unsigned SOUND_EFFECTS = 1;
constexpr unsigned AV_SOUND_FOOTSTEP_EVENTS = 240; // 20 per surface type 1..12
constexpr unsigned AV_SOUND_AGENT_EVENTS = 6;      // AvSoundPlayEvent's indexes

// The model events of the footsteps (20 per surface type 1..12: 2 x (profession - 1) + foot), from the
// constant tables; kept until replaced. Null: none (no step sounds).
void AvSoundSetFootstepEvents(const uint32_t events[AV_SOUND_FOOTSTEP_EVENTS]);

// Start-up and shut-down (the agent view's): the impact rate window is reset (periods of 1.5 s).
void AvSoundStartup();
void AvSoundShutdown();

// One of the model's files for event (chosen by RandomUnsigned mod their count when several), or null; a
// pointer into the model's file record, valid while the model is.
const wchar* AvSoundPickModelFile(HModel model, uint32_t event);

// Foot 0/1, the profession (0 is taken as 2), the surface type (1..12; 0 is logged at Error). Index
// foot + 2 x profession + 20 x surface - 22 into the footstep events: nothing from 240 on, or when the model
// has no file for the event. extraFlag not 0: the priority flags (the focus agent's sounds).
void AvSoundPlayFootstep(HModel model, unsigned foot, uint32_t profession, uint32_t surface,
                         const MathVec3* position, uint32_t extraFlag);
// The armour rustle of kind 0 or 1 (another kind plays nothing) for the first of the armour bits 0x20, 0x2,
// 0x200, 0x40 that is set; only at a sound quality above 0, and at least 2 without extraFlag.
void AvSoundPlayArmour(unsigned kind, uint32_t armourBits, const MathVec3* position, uint32_t extraFlag);
// A weapon impact of soundClass against one of the target bits (chosen uniformly; targets 0 is logged at
// Error and plays nothing), at position with value (the engine's distance value): counts the impact in the
// rate window (16 in the last 6 s may add the class's crowd sound, one time in six); class 0 asks the model's
// own impact events first. Script values 0xD2064289 = 1 with critical, 0xD204D98E = 1 with down.
void AvSoundPlayImpact(HModel model, uint32_t soundClass, uint32_t targets, const MathVec3* position,
                       int32_t value, unsigned critical, unsigned down, uint32_t extraFlag);
void AvSoundPlayFile(uint32_t fileId, const MathVec3* position, uint32_t extraFlag);
// effect < SOUND_EFFECTS (asserted).
void AvSoundPlayEffect(unsigned effect, const MathVec3* position, uint32_t extraFlag);
// The model's file for agent event eventIndex (0 to 5; asserted) at position; null model or no file: nothing.
// The sounds play without a handle, so null is returned; a caller closes what it gets with
// HandleCloseIfValid.
HSound AvSoundPlayEvent(HModel model, unsigned eventIndex, const MathVec3* position, uint32_t extraFlag);
// The avoidance script: values a (the weapon's sound class), c (the reason) and the position of the highest
// set bit of b (the armour bits; -1 for 0).
void AvSoundPlayScript(uint32_t a, uint32_t b, uint32_t c, const MathVec3* position, uint32_t extraFlag);
// A projectile's flight sound, nine tenths of the way from a to b, with its length in milliseconds (at least
// 100) as a script value.
void AvSoundPlayBetween(float seconds, const MathVec3* a, const MathVec3* b, uint32_t extraFlag);
// The weapon sound class of an item type (an item's property 587): 3 for a type without its own.
uint32_t AvSoundClassOfItemType(uint32_t itemType);

// Tests: told of every sound started (its file, flags, position and distance value) and of every script value
// set on it, after the sound engine was asked. Null: none.
struct AvSoundObserver {
    void (*play)(const wchar* file, uint32_t flags, const MathVec3& position, float value);
    void (*value)(uint32_t key, int32_t value);
};
void AvSoundSetObserverForTest(const AvSoundObserver* observer);
