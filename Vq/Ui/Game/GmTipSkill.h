// GmTipSkill.h: the skill tooltip, the pop-up over any skill picture: the skill's name and its cost and
// timing figures (skill stat controls) in a first band, the description below with an optional key hint
// about the hero AI. Owners attach it with FrameSetTooltip (GmTipSkillProc, a TipSkillMsgCreate copied:
// pass its size). It sits on the tooltip frame class UiCtlTipProc. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct TipSkillMsgCreate {
    enum : uint32_t {
        FLAG_SHOW_DISABLE_AI_HINT = 0x1, // hint text 54515
        FLAG_SHOW_ENABLE_AI_HINT = 0x2,  // hint text 56680 (never with the other)
    };
    enum : uint32_t {
        POWER_AGENT = 0, // the level the agent has
        POWER_RANGE = 1, // the range of levels
        POWER_GIVEN = 2, // powerLevel
    };
    uint32_t skillId; // nonzero (asserted); ids past the skill table are logged and show nothing
    uint32_t tipSkillFlags;
    uint32_t powerType;
    uint32_t agentId;    // POWER_AGENT
    uint32_t powerLevel; // POWER_GIVEN
};

// Children: stat controls by their stat type (1, 3, 4, 5, 6, 7, 9), the name and the description.
constexpr uint32_t TIP_SKILL_CHILD_STAT_TERM = 10;
enum : uint32_t {
    TIP_SKILL_CHILD_DESCRIPTION = 11,
    TIP_SKILL_CHILD_NAME = 12,
};
constexpr float TIP_SKILL_MIN_WIDTH = 200;
constexpr float TIP_SKILL_STAT_MIN_WIDTH = 35;
constexpr uint32_t TIP_SKILL_KEY_ACTION_HERO_AI = 208;

int32_t GmTipSkillProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The description the tooltip shows for its record (a scratch coded string).
const wchar* GmTipSkillDescription(const TipSkillMsgCreate& create);
