// AvPending.h: the agent view's calls into its modules still to come: the sounds of its models and the
// streaks. Their bodies (AvPending.cpp) report each call to the stand-in log (Base/Rtl/StandIn.h) and do
// nothing else until those modules give them their own.
#pragma once

#include "Engine/Model/ModelApi.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AvSelect.h" // the selection calls its callers reached here before

#include <cstdint>

HANDLE_DECLARE(HStreak);

constexpr unsigned STREAK_CLASSES = 22;

// Plays the model's sound file of agent event index (0 to 5) at position; null model: nothing.
HSound AvSoundPlayEvent(HModel model, unsigned eventIndex, const MathVec3* position, uint32_t extraFlag);
// A streak of streakClass behind the emitter's streak points for duration seconds; with noHandle it runs by
// itself and null is returned.
HStreak AvStreakCreate(unsigned streakClass, HModel emitter, float duration, unsigned noHandle,
                       unsigned allowFallback);
// Plays sound file fileId at position (the item views' drop and pick-up sounds).
void AvSoundPlayFile(uint32_t fileId, const MathVec3* position);

// The fight's sounds (model sounds and sound scripts still to come). The hit of weaponSound against
// armourSound at position with value, the critical, down and focus flags.
void AvSoundPlayImpact(uint32_t weaponSound, uint32_t armourSound, const MathVec3* position, int32_t value,
                       unsigned critical, unsigned down, unsigned focus);
// The avoidance script of weaponSound against armourSound at position with the reason and focus flag.
void AvSoundPlayScript(uint32_t weaponSound, uint32_t armourSound, const MathVec3* position, uint32_t reason,
                       unsigned focus);
void AvSoundPlayEffect(unsigned effect, const MathVec3* position);
// The flight sound of a projectile from start to end over seconds.
void AvSoundPlayBetween(const MathVec3* start, const MathVec3* end, float seconds);
