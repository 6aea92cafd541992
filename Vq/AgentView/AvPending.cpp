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
