// GuildInvites.h: the frames of the incoming guild invitations: the invitations page (the guest
// invitations, and for a player without a guild also the member invitations under a title), the invitation
// list (header, rows, accept and decline buttons) and the invitation row (guild, inviter and date, time left
// of a guest invitation). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The invitations page's children.
enum : uint32_t {
    GUILD_INVITES_CHILD_CREATE_TITLE = 0,
    GUILD_INVITES_CHILD_CREATE = 1,
    GUILD_INVITES_CHILD_MEMBER = 2, // the member invitations (without a guild)
    GUILD_INVITES_CHILD_GUEST = 3,
};
// The invitation list's children (create parameter: the list type, 0 alliance, 1 guest, 2 member); the
// list's rows have the invitation's slot as code.
enum : uint32_t {
    GUILD_INVITE_LIST_CHILD_HEADER = 0,
    GUILD_INVITE_LIST_CHILD_ROWS = 1,
    GUILD_INVITE_LIST_CHILD_ACCEPT = 2,
    GUILD_INVITE_LIST_CHILD_DECLINE = 3,
};
// The invitation row's children.
enum : uint32_t {
    GUILD_INVITE_ROW_CHILD_GUILD = 0,
    GUILD_INVITE_ROW_CHILD_INVITER = 1,
    GUILD_INVITE_ROW_CHILD_TIME = 2,
};
constexpr uint32_t GUILD_INVITE_ROW_TIMER = 0;
constexpr float GUILD_INVITE_ROW_TIMER_SECONDS = 30;
// The row's selection state, from its list.
constexpr unsigned GUILD_INVITE_ROW_MSG_SELECTED = 85; // 0 or 1

int32_t GuildInvitesPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildInvitationListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildInvitationRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The invite edit (create parameter: the invite type, 0 alliance, 1 guest, 2 member; an unknown type makes
// an empty frame): the invite button, the name's edit, the gold display of a kind with a cost, and the
// short-of-gold box and the confirmation while shown.
enum : uint32_t {
    GUILD_INVITE_EDIT_CHILD_BUTTON = 0,
    GUILD_INVITE_EDIT_CHILD_EDIT = 1,
    GUILD_INVITE_EDIT_CHILD_GOLD = 2,
    GUILD_INVITE_EDIT_CHILD_BOX = 3,
    GUILD_INVITE_EDIT_CHILD_CONFIRM = 4,
};
int32_t GuildInviteEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
