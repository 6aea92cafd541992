// AvAnimPending.h: the calls of the character views' animation and equipment into modules still to come:
// music cues, step and armour sounds, footprints and the shadow's fade.
// Their bodies (AvAnimPending.cpp) report each call to the stand-in log (Base/Rtl/StandIn.h) and do nothing
// else until those modules give them their own.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

void AvMusicAddCue(uint32_t sequenceId, const MathVec3* position);
void AvMusicRemoveCue(const MathVec3* position);
void AvSoundPlayFootstep(HModel model, unsigned foot, uint32_t profession, uint32_t surfaceClass,
                         const MathVec3* position);
void AvSoundPlayArmour(uint32_t armourBits, const MathVec3* position);
// The weapon sound class of an item's property 587.
uint32_t AvSoundClassOfItemType(uint32_t property587);
void AvFootprintAdd(const MathVec3* position, const float facing[2], float scale, uint32_t printKind);
void AvShadowFadeOut(uint32_t agentId, float seconds);
// The music's calm time starts again (a fight between an ally and a stranger).
void AvMusicNoteCombat();
