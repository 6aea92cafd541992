// ChCliEntry.h: the character client's entry points to the states kept in its context (attributes, buffs,
// professions, morale, the observer, scores) for the windows and the game view, and the one decision made
// here: whether an agent is a valid target of a skill target type. Every call: the game thread, with the
// character state's property context current (slot 11). The arguments come from the program itself, so a
// wrong one asserts.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMorale.h"

#include <cstdint>

// Skill target types 0 to 19 (17 is no target type).
constexpr uint32_t CHAR_SKILL_TARGET_TYPES = 20;

// 1 when targetAgent (not 0) is a valid target of targetType for the controlled character (which must
// exist): 0 for an agent that is no character in the world or a type no target can take.
uint32_t CharCliSkillTargetTest(uint32_t targetType, uint32_t targetAgent);

// ---- Attributes (nothing, null or 0 for an agent without an attribute state)

void CharCliAttribDecrease(uint32_t agent, uint32_t attribute); // applied at once, then message 14
void CharCliAttribIncrease(uint32_t agent, uint32_t attribute); // applied at once, then message 15
// attribute < CHAR_ATTRIBS.
const ChCliAttribRecord* CharCliAttribGetRecord(uint32_t agent, uint32_t attribute);
int32_t CharCliAttribGetPoints(uint32_t agent);
int32_t CharCliAttribGetTotal(uint32_t agent);
// Message 16 with count attributes and their values (count <= 16).
void CharCliAttribSetAll(uint32_t agent, unsigned count, const uint32_t* attributes, const uint32_t* values);
// The next record of the agent's attribute list from *iterator (start it at 0); null at the end.
const ChCliAttribRecord* CharCliAttribEnum(uint32_t agent, unsigned* iterator);

// ---- Professions (CHAR_PROFESSION_NONE, or bits 0, for an agent without an entry)

uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent);
uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent);
uint32_t CharCliAgentGetSecondaryBits(uint32_t agent);

// ---- Observer and scores

// The observer's ranking of teams now (the observed-parties display asks for it).
void CharCliObserverRefresh();
// The first score series number from *iterator upward whose series has entries; *iterator moves past it.
// 0 when none is left (series 0 answers 0 as well).
uint32_t CharCliEnumScores(unsigned* iterator);
// Appends value column (< CHAR_SCORE_VALUES) of every entry of series (< CHAR_SCORE_SERIES) to out.
void CharCliScoreGet(uint32_t series, uint32_t column, TArray<uint32_t>* out);

// ---- Skills (the skill state, ChCliSkill.h)

void CharCliSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target); // message 28, in a game map only
void CharCliSkillCancel(uint32_t agent, uint32_t hotKey);               // message 29, in a game map only
// Milliseconds until the hot key's recharge ends: 0 when ready or without a bar, 1 once the end has passed.
uint32_t CharCliSkillGetRechargeRemaining(uint32_t agent, uint32_t hotKey);
// The first known skill at or after *bit with its copies (*bit then skill + 1): 1; 0 with both outs 0 at the
// end.
uint32_t CharCliEnumKnownSkills(unsigned* bit, uint32_t* skill, uint32_t* copies);
uint32_t CharCliSkillGetCopyCount(uint32_t skill); // 0 when not known

// ---- Heroes and pets (the hero state, ChCliHero.h); iterators start at 0

const CharCliHeroActive* CharCliHeroEnumActivated(unsigned* iterator); // null at the end
const CharCliHeroRecord* CharCliEnumHeroEntries(unsigned* iterator);   // null at the end
uint32_t CharCliHeroCount();                                           // activated heroes
uint32_t CharCliHeroEntryCount();                                      // heroes of the pool
const CharCliHeroRecord* CharCliHeroGetById(uint32_t hero);            // null when not in the pool
const CharCliHeroActive* CharCliHeroGetByAgent(uint32_t agent);        // null when no activated hero
// The agent of the next pet; 0 at the end, where the iterator stays as it was.
uint32_t CharCliEnumPets(unsigned* iterator);
uint32_t CharCliPetGetInfo(uint32_t agent, CharCliPetRecord* out); // 1 with a copy, 0 when no pet
