// AvPending.h: the agent view's calls into its modules still to come: the sounds of its models and the
// streaks. Their bodies (AvPending.cpp) report each call to the stand-in log (Base/Rtl/StandIn.h) and do
// nothing else until those modules give them their own.
#pragma once

#include "Engine/Model/ModelApi.h"
#include "Engine/Sound/Snd.h"

#include <cstdint>

HANDLE_DECLARE(HStreak);

constexpr unsigned STREAK_CLASSES = 22;

// Plays the model's sound file of agent event index (0 to 5) at position; null model: nothing.
HSound AvSoundPlayEvent(HModel model, unsigned eventIndex, const MathVec3* position, uint32_t extraFlag);
// A streak of streakClass behind the emitter's streak points for duration seconds; with noHandle it runs by
// itself and null is returned.
HStreak AvStreakCreate(unsigned streakClass, HModel emitter, float duration, unsigned noHandle,
                       unsigned allowFallback);
