// AvProj.h: projectiles, the arrows, spells and thrown objects shown between two points: a model that flies
// in a given time along a parabolic arc that clears the terrain under its path, turns along its velocity,
// may leave a streak and plays its model's impact sound on arrival. Pure presentation: it ends by itself.
// Records are reused through a free list and freed only by AvProjShutdown. z grows downward. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

struct AvProjectile;

enum : uint32_t {
    AV_PROJ_FLAG_BACKWARDS = 0x1, // the model faces against its velocity
};
constexpr uint32_t AV_PROJ_FLIGHT_ANIMATION = 0xF60D3909;
constexpr float AV_PROJ_MIN_DISTANCE = 12, AV_PROJ_MAX_DISTANCE = 5000;
constexpr float AV_PROJ_CURVATURE = 720, AV_PROJ_MAX_CURVATURE = 7200, AV_PROJ_MAX_VZ = 5000;
constexpr float AV_PROJ_FIT_MIN_TIME = 0.25f; // flights this short or shorter are not fitted to the terrain

// Null, creating nothing, for a flight time of 0 or one that is negative or not finite; a model file not
// loaded yet; a start or end that is not finite; a horizontal distance below 12 or above 5,000; or no arc
// within the limits. Otherwise the projectile flies at once; the record is for AvProjSetStreak only.
AvProjectile* AvProjCreate(const wchar* modelFile, const MathVec3* start, const MathVec3* end, float flightTime,
                           uint32_t flags);
// The streak of streakClass (< STREAK_CLASSES) starts on the projectile's first update, for the rest of the
// flight.
void AvProjSetStreak(AvProjectile* projectile, int32_t streakClass);
// Moves, animates and ends every flying projectile; models appended as ModelAnimate does. True.
bool AvProjUpdateAll(float elapsedSeconds, TArray<HGrModel>* drawList);
unsigned AvProjFlyingCount();
// Closes the flying models and frees every record and the terrain points.
void AvProjShutdown();

// The arc a projectile flies: z(t) = start.z + t (vz + g t), horizontally start + t (vx, vy).
struct AvProjArc {
    float vx, vy, vz, g;
};
// Solves the arc from start to end in flightTime over the terrain the map answers (fitted only for flights
// longer than 0.25 s); false when the map has no terrain line or no arc lies within the limits.
bool AvProjSolveArc(const MathVec3& start, const MathVec3& end, float flightTime, AvProjArc* arc);
