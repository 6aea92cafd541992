// SkillListContext.h: which groups of the skill lists are open, remembered for every skill list user (the
// controlled character and each hero) and every kind of window that shows a skill list, so that a window
// closed and opened again shows the same groups open. It also keeps, per user, which attributes the
// character has, so that the deck builder's attribute groups open when an attribute appears and close when
// it goes. One instance for the whole program; the game thread.
#pragma once

#include <cstdint>

constexpr uint32_t SKILL_LIST_USERS = 39; // the controlled character and heroes 0..37

// 1 when agentId is 0 or prefType is GM_CTL_SKILL_LIST_PREF_TYPES; else the stored flag or the default
// (closed only for the deck builder's attribute groups). Creates nothing.
uint32_t SkillListContextGetExpanded(uint32_t agentId, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode);
// Flips the group's flag and broadcasts UI_MSG_SKILL_LIST_GROUP_EXPANDED (a header click).
void SkillListContextToggleExpanded(uint32_t agentId, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode);
// Re-derives one attribute (< 51) of one user; nothing for an agent that is no user.
void SkillListContextOnAttribute(uint32_t agentId, uint32_t attribute);
// Re-derives every attribute of agentId when playerId is the local player.
void SkillListContextOnAgentRecord(uint32_t agentId, uint32_t playerId);
// Re-derives every attribute of the controlled character and of every hero (a newly entered map).
void SkillListContextSyncAll();
// Forgets every group state and attribute (a change of UI location).
void SkillListContextReset();
