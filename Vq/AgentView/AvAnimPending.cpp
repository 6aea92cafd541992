// AvAnimPending.cpp: the stand-in bodies of AvAnimPending.h.
#include "Vq/AgentView/AvAnimPending.h"

#include "Base/Rtl/StandIn.h"

namespace {
MathVec3 AnimPendingAt(const MathVec3* position) {
    return position ? *position : MathVec3{0, 0, 0};
}
} // namespace

void AvMusicAddCue(uint32_t sequenceId, const MathVec3* position) {
    const MathVec3 p = AnimPendingAt(position);
    StandInCall("AvMusicAddCue", "%#x %g,%g,%g", sequenceId, (double)p.x, (double)p.y, (double)p.z);
}

void AvMusicRemoveCue(const MathVec3* position) {
    const MathVec3 p = AnimPendingAt(position);
    StandInCall("AvMusicRemoveCue", "%g,%g,%g", (double)p.x, (double)p.y, (double)p.z);
}

void AvSoundPlayFootstep(HModel model, unsigned foot, uint32_t profession, uint32_t surfaceClass,
                         const MathVec3* position) {
    const MathVec3 p = AnimPendingAt(position);
    StandInCall("AvSoundPlayFootstep", "%s %u %u %u %g,%g,%g", model ? "model" : "null", foot, profession,
                surfaceClass, (double)p.x, (double)p.y, (double)p.z);
}

void AvSoundPlayArmour(uint32_t armourBits, const MathVec3* position) {
    const MathVec3 p = AnimPendingAt(position);
    StandInCall("AvSoundPlayArmour", "%#x %g,%g,%g", armourBits, (double)p.x, (double)p.y, (double)p.z);
}

uint32_t AvSoundClassOfItemType(uint32_t property587) {
    StandInCall("AvSoundClassOfItemType", "%u", property587);
    return 0;
}

void AvFootprintAdd(const MathVec3* position, const float facing[2], float scale, uint32_t printKind) {
    const MathVec3 p = AnimPendingAt(position);
    StandInCall("AvFootprintAdd", "%g,%g,%g %g,%g %g %u", (double)p.x, (double)p.y, (double)p.z,
                (double)facing[0], (double)facing[1], (double)scale, printKind);
}

void AvShadowFadeOut(uint32_t agentId, float seconds) {
    StandInCall("AvShadowFadeOut", "%u %g", agentId, (double)seconds);
}

void AvMusicNoteCombat() {
    StandInCall("AvMusicNoteCombat", "%s", "calm time 0");
}
