// GmNoticeLocal.h: what the labels, notify texts, hints and the input guide ask of the modules around them,
// as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

struct GuildListEntry;

struct GmNoticeCalls {
    // The current map: its mission (MISSIONS: none), the mission's display type as the game view classifies
    // it, the map kind (0 outpost), the mission's name text id and its guild-map word (0: no guild map).
    uint32_t (*mission)();
    uint32_t (*displayType)();
    uint32_t (*mapKind)();
    uint32_t (*missionNameText)(uint32_t mission);
    uint32_t (*missionGuildMap)(uint32_t mission);
    // The guild module: the guild whose hall the map is (0: none), the guild holding the mission's place
    // (null: none; the guild module's record), a guild's name and tag (literal; null when unknown).
    uint32_t (*hallGuild)();
    const GuildListEntry* (*mapGuild)(uint32_t mission);
    const wchar* (*guildName)(uint32_t guild);
    const wchar* (*guildTag)(uint32_t guild);
    // Hints: whether the client runs on a handheld, the skill in the controlled character's skill-bar slot
    // (0..7; 0 none), and the material a picture file is shown with (one new reference; null: none).
    bool (*steamDeck)();
    uint32_t (*skillInSlot)(uint32_t slot);
    HGrMaterial (*pictureMaterial)(uint32_t fileId);
};
GmNoticeCalls GmNoticeDefaultCalls();
// Replaces the table; null restores the real calls.
void GmNoticeSetCallsForTest(const GmNoticeCalls* calls);
const GmNoticeCalls& GmNoticeCallsGet();
