// GmEffectLocal.h: what the effects strip, its icons and the bundle button call outside the frame toolkit
// (the character, mission and preference modules, the agent view, the constant tables, the help guide and
// the skill tooltip), as one table that tests replace. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Char/Cli/ChCliBuff.h"

#include <cstdint>

struct GmEffectCalls {
    // The character module's buffs (iterator from 0; null at the end), count, morale, names, requests.
    const CharBuffSource* (*buffSourceNext)(uint32_t agent, unsigned* iterator);
    const CharBuffTarget* (*buffTargetNext)(uint32_t agent, unsigned* iterator);
    uint32_t (*agentCount)(uint32_t agent);
    uint32_t (*agentMorale)(uint32_t agent); // 0 when never reported
    uint32_t (*controlledAgent)();
    const wchar* (*agentName)(uint32_t agent); // a coded string, or null
    void (*sendMsg33)(uint32_t agent, uint32_t buffId);
    void (*sendMsg34)(uint32_t agent, uint32_t skill);
    void (*sendMsg35)(uint8_t kind, uint32_t agent);
    void (*sendMsg41)(uint32_t buffId);
    uint32_t (*agentBundle)(uint32_t agent);
    void (*dropBundle)();
    // The mission counter (progress, remainder) and the current mission's completion state.
    uint32_t (*counterProgress)();
    uint32_t (*counterRemainder)();
    uint32_t (*missionFlags)();
    void (*missionCompletion)(bool* canComplete, bool* usesMedals, bool* complete);
    // The agent view and the selection.
    bool (*avValidate)(uint32_t agent);
    uint32_t (*avGetType)(uint32_t agent); // 219 a character
    void (*selectSetManual)(uint32_t agent);
    // The constant tables: a skill's type (0 for an id past the table) and its name's text id (0 none).
    uint32_t (*skillType)(uint32_t skill);
    uint32_t (*skillNameText)(uint32_t skill);
    // Flag preferences, key action 148, the clock (TimeGetMs), the help guide's note of a met skill.
    uint32_t (*prefFlag)(uint32_t pref);
    bool (*keyAction148Held)();
    uint32_t (*nowMs)();
    void (*helpGuideNoteSkill)(uint32_t skill);
    // The skill tooltip of an icon: skill at a level (mode 2 of the skill tooltip).
    void (*setSkillTooltip)(uint32_t frameId, uint32_t skill, int32_t level);
};
GmEffectCalls GmEffectDefaultCalls();
// Replaces the table; null restores the real calls.
void GmEffectSetCallsForTest(const GmEffectCalls* calls);
const GmEffectCalls& GmEffectCallsGet();
