// GmUiEntry.h: the plain functions through which code outside the game windows (the UI root, the options
// pages, the state machine, the map windows) reaches them: forwards to the skill icons and the camera, the
// preferences' value lists of the game's mapped rows, the type under which the map windows show a mission,
// and the bit-set test several windows share. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Pref/Pref.h"

#include <cstdint>

// Nonzero when bit is inside the set's words and set; a null set holds no bit.
uint32_t GmBitSetTest(const TArray<uint32_t>* set, uint32_t bit);

// The skill icons' texture cache (forwards).
void GmSkillImagePreloadIcons(unsigned count, const uint32_t* fileIds);
void GmSkillImageReleaseCacheReference();

// The game camera: the field-of-view preference in degrees, the speed preference / 100 (forwards).
void GmSetCameraFov(float degrees);
void GmSetCameraSpeed(float factor);
// The game camera's view of point looking along angle (radians): its eye and target (forwards; a map with
// terrain must be loaded).
void GmPlaceCameraAtPoint(MathVec2 point, float angle, MathVec3* eye, MathVec3* target);

// A title skill's description over its title ranks, any other skill's over the attribute levels; value
// nonzero picks the full wording. skill < SKILLS.
const wchar* GmSkillGetTitleDescription(unsigned skill, uint32_t value);

// The value list of a game preference row ({value, stored code} pairs); rows without one leave *pairs null
// and *count 0.
void GmPrefGetGameValueList(uint32_t list, const PrValuePair** pairs, unsigned* count);

// The bit sets and record the mission display type reads, as one table tests replace.
struct GmUiEntryCalls {
    const TArray<uint32_t>* (*missionBits)();
    const TArray<uint32_t>* (*missionBits2)();
    const TArray<uint32_t>* (*locationTags)();
    uint32_t (*bonusCompletion)(uint32_t mission);
    const ConstMissionClientData& (*mission)(unsigned mission); // mission < MISSIONS
};
void GmUiEntrySetCallsForTest(const GmUiEntryCalls* calls); // null: the real ones

// The type code under which the map windows show mission (< MISSIONS; any other logs an Error line and
// answers 10, the type of a mission not yet open).
uint32_t GmMissionGetDisplayType(uint32_t mission);
