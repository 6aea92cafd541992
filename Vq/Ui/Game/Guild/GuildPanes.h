// GuildPanes.h: the frames of the guild status page's panes (the message of the day and the history). The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The message-of-the-day pane's children (0 is the title).
enum : uint32_t {
    GUILD_MOTD_CHILD_AUTHOR = 1,
    GUILD_MOTD_CHILD_EDIT = 2,
    GUILD_MOTD_CHILD_EDIT_BTN = 3,
    GUILD_MOTD_CHILD_CANCEL = 4,
    GUILD_MOTD_CHILD_SUBMIT = 5,
};
// The history pane's event list (0 is the title); its rows have codes 0, 1, ... from the newest.
constexpr uint32_t GUILD_HISTORY_CHILD_EVENTS = 1;

int32_t GuildMotdPaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildHistoryPaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
