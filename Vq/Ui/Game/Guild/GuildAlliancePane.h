// GuildAlliancePane.h: the frames of the guild alliance pane (page 3 of the navigation pane): the alliance's
// guilds in categories by alliance state, the incoming alliance invitations while there are any, the five
// buttons and the confirmation. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The pane's children besides the buttons (GUILD_ALLIANCE_BTN_*, 3 to 7): the list, the invitation list and
// the confirmation. The list's children are its categories (code = alliance state), a category's children
// its header (0) and its guilds' rows (code = guild index, 0x10000 and up apart from the header).
enum : uint32_t {
    GUILD_ALLIANCE_CHILD_LIST = 0,
    GUILD_ALLIANCE_CHILD_TABARD = 1, // the alliance leader's tabard behind the list, while it has a cape
    GUILD_ALLIANCE_CHILD_INVITES = 2,
    GUILD_ALLIANCE_CHILD_CONFIRM = 8,
};
constexpr uint32_t GUILD_ALLIANCE_CATEGORY_CHILD_HEADER = 0;
// Category 1 also holds the alliance invite edit and the help text.
constexpr uint32_t GUILD_ALLIANCE_CATEGORY_CHILD_INVITE = 1, GUILD_ALLIANCE_CATEGORY_CHILD_HELP = 3;
constexpr uint32_t GUILD_ALLIANCE_ROW_CODE_BASE = 0x10000; // a row's code: the base plus the guild index
// A guild row's children: the selection highlight, the guild's tabard (hidden without a cape), its faction
// points and its name and tag.
enum : uint32_t {
    GUILD_ALLIANCE_ROW_CHILD_SELECTION = 0,
    GUILD_ALLIANCE_ROW_CHILD_TABARD = 1,
    GUILD_ALLIANCE_ROW_CHILD_FACTION = 2,
    GUILD_ALLIANCE_ROW_CHILD_TITLE = 3,
};

int32_t GuildAlliancePaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
