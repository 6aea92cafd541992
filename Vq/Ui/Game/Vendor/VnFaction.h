// VnFaction.h: the faction donation page (`VnGuildFactionProc`, service 6): a guild member donates 5000 of
// his character's faction points to his guild's alliance after typing his own name as a confirmation. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_FACTION_CHILD_STATUS = 0,
    VN_FACTION_CHILD_TITLE = 1,
    VN_FACTION_CHILD_DONATE = 2,
    VN_FACTION_CHILD_EXIT = 3,
    VN_FACTION_CHILD_PROMPT = 4,
    VN_FACTION_CHILD_MESSAGE = 5,
};
// The name prompt: its children, messages and notifications.
enum : uint32_t {
    VN_FACTION_PROMPT_CHILD_HEADING = 0,
    VN_FACTION_PROMPT_CHILD_TEXT = 1,
    VN_FACTION_PROMPT_CHILD_EDIT = 2
};
enum : unsigned {
    VN_FACTION_PROMPT_MSG_MATCHES = 85, // result: uint32_t*, 1 when the typed name is the player's
    VN_FACTION_PROMPT_MSG_NAME = 86,    // msg: the player's name (plain text)
};
enum : unsigned {
    VN_FACTION_PROMPT_NOTIFY_MATCH = 7, // wparam: 1 or 0, when it changes
    VN_FACTION_PROMPT_NOTIFY_ENTER = 8, // Enter with the name matching
};
constexpr uint32_t VN_FACTION_NAME_CHARS = 20;

// The status text of faction 0 or 1 for the character's standing (faction points, in a guild, the alliance's
// faction, the character's allegiance).
uint32_t VnFactionStatusText(uint32_t faction, uint32_t allegiance, bool inGuild, uint32_t allianceFaction,
                             uint32_t points);

// The page; its create parameter is the announcement (a VnServiceRecord of kind 6 whose word4 is the
// faction), read during creation only.
int32_t VnGuildFactionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildFactionPromptProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
