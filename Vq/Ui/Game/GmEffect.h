// GmEffect.h: the effects strip: the icons of what affects one agent (its buffs, one icon per skill however
// many casters keep it up, its morale, its count and the mission-status effect), or in upkeep mode the buffs
// the agent maintains on others; the pop-in floater every icon plays and the upkeep icon's tooltip. The
// strip is fed by the character module's UI broadcasts only. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// Child codes of the strip; every child below GM_EFFECT_UPKEEP_TERM is an effect icon.
enum : uint32_t {
    GM_EFFECT_MISSION = 1,
    GM_EFFECT_COUNT = 2,
    GM_EFFECT_MORALE = 3,
    GM_EFFECT_SKILL_FIRST = 4,
    GM_EFFECT_SKILL_TERM = 0x1000004,
    GM_EFFECT_UPKEEP_FIRST = 0x1000004,
    GM_EFFECT_UPKEEP_TERM = 0x2000004,
};
// The largest skill and buff id a strip can hold in its child codes.
constexpr uint32_t GM_EFFECT_ID_TERM = GM_EFFECT_SKILL_TERM - GM_EFFECT_SKILL_FIRST;

// Strip styles.
constexpr uint32_t GM_EFFECT_STYLE_FILL = 0x1000;        // measures the available size
constexpr uint32_t GM_EFFECT_STYLE_UPKEEP = 0x2000;      // shows the buffs the agent maintains
constexpr uint32_t GM_EFFECT_STYLE_SMALL_ICONS = 0x4000; // icons get style 0x1000: small pop, text style 0

// Messages of the strip.
enum : unsigned {
    GM_EFFECT_MSG_SET_AGENT = 85,     // msg: const uint32_t* agent id (0 none)
    GM_EFFECT_MSG_SET_ICON_SIZE = 86, // msg: const float*
    GM_EFFECT_MSG_SET_MODE = 87,      // msg: 0 automatic, 1 and 2 force a direction
    GM_EFFECT_MSG_GET_FLAGS = 88,     // result: uint32_t* placement flags (1 right half, 2 upper, 4 tall)
};
// Messages of every icon: 85 play the floater (unless one runs), 86 {placement flags}.
enum : unsigned {
    GM_EFFECT_ICON_MSG_POP = 85,
    GM_EFFECT_ICON_MSG_PLACEMENT = 86,
    GM_EFFECT_SKILL_MSG_ADD = 87, // msg: const CharBuffTarget* of the icon's skill
    GM_EFFECT_ICON_MSG_GET_STATE = 88, // result: GmEffectIconState*
};
// Notifications of an icon to the strip.
enum : unsigned {
    GM_EFFECT_NOTIFY_ACTIVATE = 7,
    GM_EFFECT_NOTIFY_REMOVE = 8,
};
// The sort group of an icon not assigned yet (its frame user data).
constexpr uint32_t GM_EFFECT_SORT_UNASSIGNED = 14;
// Skill 1912's buffs show as the mission-status icon; skill 2854's call-out is message 35 kind 8.
constexpr uint32_t GM_EFFECT_SKILL_MISSION = 1912;
constexpr uint32_t GM_EFFECT_SKILL_CALL_KIND_8 = 2854;

// What an icon shows, for the strip's owners and the tests.
struct GmEffectIconState {
    uint32_t instances;  // skill icons: buffs listed; others 0
    int32_t shownLevel;  // skill icons
    float elapsed, duration, longest, nextBlink; // skill icons' timer
    bool timing;         // a skill icon subscribed to the time step
    float imageOpacity;  // the picture's opacity (skill and upkeep icons: the skill image's)
    int32_t imageIndex;  // mission, count, morale: the image shown
    bool floating;       // a floater runs
};

// The strip's frame procedure.
int32_t GmEffectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The icon size a new strip starts with, in frame units (the mobile HUD's layout reserves room by it too).
float GmEffectIconSize();
// The sort group of an icon's child code (skill icons by their skill type); GM_EFFECT_SORT_UNASSIGNED for
// a type outside 1..29.
uint32_t GmEffectSortGroup(uint32_t childCode);

// ---- A skill icon's instance list: {buff id, source agent, level word}, sorted ascending by level word.
struct GmEffectInstance {
    uint32_t buffId;
    uint32_t sourceAgent;
    int32_t level;
};
static_assert(sizeof(GmEffectInstance) == 12);
// The first instance whose level word is at least level (halving the range each step).
unsigned GmEffectLowerBound(const TArray<GmEffectInstance>& list, int32_t level);
// Grows the list by one at index (<= count, asserted), stores level into the new instance and returns it;
// the caller fills the other two words.
GmEffectInstance* GmEffectInsertKeyed(TArray<GmEffectInstance>* list, int32_t level, unsigned index);

// ---- Floaters: a key-framed fade and scale of one image model, then notify 7 to itself.
// Curves: 1 linear, 2 cubic ease-in, 3 cube-root ease-out, any other a step.
struct GmEffectScalarKey {
    float time; // the delay after the previous key at creation; the absolute time once loaded
    uint32_t curve;
    float value;
};
struct GmEffectPointKey {
    float time;
    uint32_t curve;
    float x, y;
};
struct GmEffectFloaterCreate {
    HGrModel model; // duplicated by the floater
    float x0, y0, x1, y1;
    float fx, fy;
    const GmEffectScalarKey* opacity;
    unsigned opacityCount;
    const GmEffectPointKey* centre;
    unsigned centreCount;
    const GmEffectScalarKey* scale;
    unsigned scaleCount;
};
constexpr uint32_t GM_EFFECT_FLOATER_STYLE_RELATIVE = 0x1000;
constexpr unsigned GM_EFFECT_FLOATER_NOTIFY_DONE = 7;
constexpr unsigned GM_EFFECT_FLOATER_MSG_GET_STATE = 85; // result: GmEffectFloaterState*
struct GmEffectFloaterState {
    float elapsed, total, opacity, scale, centreX, centreY;
};
int32_t GmEffectFloaterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The value of loaded keys (absolute times, count >= 1) at time.
float GmEffectSampleScalar(const GmEffectScalarKey* keys, unsigned count, float time);
void GmEffectSamplePoint(const GmEffectPointKey* keys, unsigned count, float time, float* x, float* y);
// The effects strip's own pop: opacity and scale keys (large or small pop, as delays).
const GmEffectScalarKey* GmEffectPopOpacityKeys(unsigned* count);
const GmEffectScalarKey* GmEffectPopScaleKeys(bool small, unsigned* count);

// ---- The upkeep icon's tooltip: the skill's name, the target's name (text 704 for a non-character), text 1114.
struct GmUpkeepInfoCreate {
    uint32_t buffId, skillId, targetAgent;
};
int32_t GmUpkeepInfoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
