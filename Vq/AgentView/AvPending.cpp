// AvPending.cpp: the stand-in bodies of AvPending.h.
#include "Vq/AgentView/AvPending.h"

#include "Base/Rtl/StandIn.h"

HSound AvSoundPlayEvent(HModel model, unsigned eventIndex, const MathVec3* position, uint32_t extraFlag) {
    const MathVec3 p = position ? *position : MathVec3{0, 0, 0};
    StandInCall("AvSoundPlayEvent", "%s %u %g,%g,%g %u", model ? "model" : "null", eventIndex, (double)p.x,
                (double)p.y, (double)p.z, extraFlag);
    return nullptr;
}

HStreak AvStreakCreate(unsigned streakClass, HModel emitter, float duration, unsigned noHandle,
                       unsigned allowFallback) {
    StandInCall("AvStreakCreate", "%u %s %g %u %u", streakClass, emitter ? "model" : "null", (double)duration,
                noHandle, allowFallback);
    return nullptr;
}

void AvSoundPlayFile(uint32_t fileId, const MathVec3* position) {
    StandInCall("AvSoundPlayFile", "%u %g,%g,%g", fileId, (double)position->x, (double)position->y,
                (double)position->z);
}

void AvSoundPlayImpact(uint32_t weaponSound, uint32_t armourSound, const MathVec3* position, int32_t value,
                       unsigned critical, unsigned down, unsigned focus) {
    StandInCall("AvSoundPlayImpact", "%u %u %g,%g,%g %d %u %u %u", weaponSound, armourSound, (double)position->x,
                (double)position->y, (double)position->z, value, critical, down, focus);
}

void AvSoundPlayScript(uint32_t weaponSound, uint32_t armourSound, const MathVec3* position, uint32_t reason,
                       unsigned focus) {
    StandInCall("AvSoundPlayScript", "%u %u %g,%g,%g %u %u", weaponSound, armourSound, (double)position->x,
                (double)position->y, (double)position->z, reason, focus);
}

void AvSoundPlayEffect(unsigned effect, const MathVec3* position) {
    StandInCall("AvSoundPlayEffect", "%u %g,%g,%g", effect, (double)position->x, (double)position->y,
                (double)position->z);
}

void AvSoundPlayBetween(const MathVec3* start, const MathVec3* end, float seconds) {
    StandInCall("AvSoundPlayBetween", "%g,%g,%g %g,%g,%g %g", (double)start->x, (double)start->y,
                (double)start->z, (double)end->x, (double)end->y, (double)end->z, (double)seconds);
}
