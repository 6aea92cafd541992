// UiSkillIcons.h: the skill-icon texture cache that the skill windows draw their icons from, as the game
// frame uses it: a reference held while the frame lives, a trim when the game connection closes, and the
// icon lists loaded ahead on request. The game thread.
#pragma once

#include <cstdint>

// One more user of the cache; the first creates it.
void UiSkillIconsAddReference();
// One user fewer; the last frees the cache. Unbalanced with UiSkillIconsAddReference is an assertion.
void UiSkillIconsReleaseReference();
// Drops the least recently used textures down to UI_SKILL_ICONS_TRIM_LIMIT; the cache must exist.
constexpr unsigned UI_SKILL_ICONS_TRIM_LIMIT = 100;
void UiSkillIconsTrim();
// Loads the textures of count icon files (fileIds: count ids, the caller's) into the cache without taking
// a reference (UI_MSG_SKILL_LIST_REQUEST); the cache must exist.
void UiSkillIconsPreload(unsigned count, const uint32_t* fileIds);
