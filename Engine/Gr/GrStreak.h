// GrStreak.h: streaks, the trails that moving edges leave: each emitter follows an edge (points A and B),
// drops copies of it at a fixed period that fly on and fade over their lifetime, and is drawn as one textured
// ribbon from its oldest drop to the current edge. The handle is a dynaset's, so GrModelCreate takes it in
// place of a geoset. An interactive context; the game thread.
#pragma once

#include "Engine/Gr/GrCloud.h"

HANDLE_DECLARE(HGrStreak);

enum EGrStreakFlag : uint32_t {
    GR_STREAK_OPAQUE = 0x1,        // alpha 255 instead of the faded colour alpha
    GR_STREAK_FIXED_TEXTURE = 0x2, // the texture stays on the drops instead of sliding from the edge
    GR_STREAK_BY_DISTANCE = 0x4,   // time runs on the distance point A moved
};

HGrStreak GrStreakCreate(unsigned transformIndex);
// An emitter dropping every period seconds drops that live lifeTime seconds, the texture repeating
// textureRepeat times along a trail of full age. Its index, or -1 with an Error line (nothing added) when
// period or lifeTime is not above 0 or the drops alive at once would pass 32,766.
int GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureRepeat, uint32_t flags);
// Advances emitter by dt seconds to the edge a-b moving at the given velocities (the streak's space).
void GrStreakUpdate(HGrStreak streak, unsigned emitter, float dt, const MathVec3* a,
                    const MathVec3* velocityA, const MathVec3* b, const MathVec3* velocityB);
void GrStreakSetEmitterColor(HGrStreak streak, unsigned emitter, const uint32_t* color);
// The same colour given as bytes in memory order: blue, green, red, alpha.
void GrStreakSetColor(HGrStreak streak, unsigned emitter, const uint8_t* bgra);
// The bound around every emitter's drops; cleared when there is no emitter.
void GrStreakUpdateBound(HGrStreak streak);
// Ends a frame's updates once every emitter has moved: the bound takes in the new drops.
void GrStreakFinish(HGrStreak streak);
