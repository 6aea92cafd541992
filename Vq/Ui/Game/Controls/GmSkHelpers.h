// GmSkHelpers.h: the skill helpers every skill window shares: a skill's kind as a phrase, its description
// with the numbers that scale with an attribute, the power level an agent has in it, whether the current
// mission allows it, its activation time in quarter seconds, and the use of a skill from a hotkey. Texts are
// coded strings (Engine/Text/Text.h); those returned here are scratch strings, valid until the next
// TextReleaseBuffers. The game thread.
//
// A skill id of SKILLS or more (it can come from server data) is logged at Error and answered as no skill:
// text 3, level 0, not available, nothing used.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Const/ConstSkill.h"

#include <cstdint>

constexpr uint32_t GM_SKILL_TEXT_NONE = 1;    // the empty text: no kind phrase, no attribute
constexpr uint32_t GM_SKILL_TEXT_MISSING = 3; // shown where a row has no text of its own
constexpr uint32_t GM_SKILL_PREF_FLAG_FULL_TEXT = 50; // flag preference: full descriptions and kind phrases

// Text id of the skill's kind phrase ("elite touch spell" and the like); GM_SKILL_TEXT_NONE for none. plain
// drops touch, elite and half range. A row with no phrase for its kind or flags logs at Error and answers
// GM_SKILL_TEXT_MISSING.
uint32_t GmSkillGetTypeTextId(unsigned skill, bool plain);
uint32_t GmSkillGetTypeTextIdOf(const ConstSkillData& row, bool plain); // the same for a row of the table's form
// Coded kind phrase of GmSkillGetTypeTextId (skill, plain).
const wchar* GmSkillGetTypeText(unsigned skill);

// Coded description between attribute levels levelA and levelB: kind phrase, body with the three scaled
// parameters (coloured where they scale) and the attribute or title line. full picks the full body text,
// else the concise one.
const wchar* GmSkillGetDescription(unsigned skill, unsigned levelA, unsigned levelB, bool full);
const wchar* GmSkillGetDescriptionOf(const ConstSkillData& row, unsigned levelA, unsigned levelB, bool full);
// Levels 0 .. 12 (0 .. 15 for a title skill), full under flag preference 50.
const wchar* GmSkillGetDescriptionRange(unsigned skill);
// Levels 0 .. 12 (0 .. 15 for a title skill) in the concise (1) or full (0) wording, whatever the preference.
const wchar* GmSkillDescriptionText(uint32_t skill, uint32_t concise);
// One level, full under flag preference 50.
const wchar* GmSkillGetDescriptionAtLevel(unsigned skill, unsigned level);

// The agent's level in the skill's attribute (negative as 0) or, for a title skill, the controlled
// character's title rank scaled to 0..15 (0 for a hero). agent: nonzero; a title skill asks for the
// controlled character or a hero (asserted). Title data the server sent that cannot be read answers 0 with
// an Error line.
unsigned GmSkillGetPowerLevel(unsigned skill, uint32_t agent);
// Coded name of the skill's attribute; text GM_SKILL_TEXT_NONE without one.
const wchar* GmSkillGetAttributeName(unsigned skill);
float GmSkillGetActivationTime(unsigned skill); // seconds; 0 for a skill past the table

// Coded seconds in quarters: whole part, then "¼", "½" or "¾"; 0 is the empty text and a positive value
// never reads empty. A negative or non-finite value logs at Error and reads as 0.
const wchar* GmSkillFormatQuarters(float seconds);

// Whether the current mission lets the player use the skill (skill 0 is available).
bool GmSkillIsAvailable(unsigned skill);

// Uses the skill on hotkey (< CHAR_SKILL_HOTKEYS) of agent (the controlled character), choosing the target
// from the selections; queued while key action 148 is held. Both asserted.
void GmSkillUseHotkey(uint32_t agent, unsigned hotkey);
