// AvStreak.h: streaks, the fading ribbons that a moving model's two streak points leave behind (a weapon's
// edge, a projectile), built into dynamic geometry every frame and drawn with the agent view's models. The
// game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

HANDLE_DECLARE(HStreak);

constexpr unsigned STREAK_CLASSES = 22;
// The longest streak: a longer duration (from server flight times and attack speeds) is cut to this.
constexpr float STREAK_MAX_DURATION = 59.999996f; // the float just below 60

// A streak of streakClass behind emitter for duration seconds. Null (nothing started) for a null emitter, a
// duration that is not positive, class 0 (it has no segments) or an emitter without two streak points and,
// unless allowFallback, without action point 0 either. A class of STREAK_CLASSES or more is logged at Error
// and makes none; a duration of 60 s or more is logged at Error and cut to STREAK_MAX_DURATION. With noHandle
// the streak runs by itself and null is returned; otherwise an HStreak keeps it alive (closing it does not
// stop the streak).
HStreak AvStreakCreate(unsigned streakClass, HModel emitter, float duration, unsigned noHandle,
                       unsigned allowFallback);
// Advances every streak by elapsedSeconds, drops the finished ones and appends the draw model of each
// running one to drawList (no reference added) with the current camera; true when the list grew.
bool AvStreakUpdateAll(float elapsedSeconds, TArray<HGrModel>* drawList);
// Deletes every streak (the agent view's shut-down); every HStreak must have been closed before.
void AvStreakShutdown();

// Streaks running (tests and benchmarks).
unsigned AvStreakGetCount();
// The index-th running streak in start order (tests): its geometry (null past the last streak), the
// segments it made and the slots its geometry holds.
struct AvStreakInfo {
    HGrDynaset geometry;
    uint32_t count, slots;
};
AvStreakInfo AvStreakGetInfo(unsigned index);

// What a test or a fuzz target reads in place of the emitter's action points: 1 and the two points, or 0
// when the emitter has none. Null restores the model's points.
typedef unsigned (*FAvStreakPoints)(HModel emitter, unsigned allowFallback, MathVec3 points[2]);
void AvStreakSetPointSourceForTest(FAvStreakPoints source);
