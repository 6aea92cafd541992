// GuildDialog.h: the guild dialog of the game view's floating-dialog registry ("Guild"): for a player in a
// guild the navigation pane (guild name, status text, travel button and the roster, status, invitations and
// alliance pages), else the incoming invitations alone; the roster page's member list of categories and rows.
// The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/Guild/GuildMember.h"

#include <cstdint>

// The dialog's one child, rebuilt whenever the membership changes.
constexpr uint32_t GUILD_DIALOG_CHILD_CONTENT = 0;
constexpr uint32_t GUILD_DIALOG_CONTENT_STYLE = 128;
// The navigation pane's children.
enum : uint32_t {
    GUILD_NAV_CHILD_GUILD = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};
// The pages (page code = position).
enum : int32_t { GUILD_PAGE_ROSTER = 0, GUILD_PAGE_STATUS = 1, GUILD_PAGE_INVITES = 2, GUILD_PAGE_ALLIANCE = 3 };
constexpr unsigned GUILD_PAGES = 4;
// The roster page's and the status page's children.
constexpr uint32_t GUILD_ROSTER_CHILD_MEMBERS = 0, GUILD_ROSTER_CHILD_TABARD = 1;
constexpr uint32_t GUILD_STATUS_CHILD_MOTD = 0, GUILD_STATUS_CHILD_HISTORY = 1;
// The member list's children are its categories, code = member type; a category's children: the header
// text and the rows' list, whose rows have the member index as code; a row's children: the name and the
// status text, and the action button (0).
constexpr uint32_t GUILD_CATEGORY_CHILD_HEADER = 0, GUILD_CATEGORY_CHILD_ROWS = 2;
// Categories 1 and 2 also hold the invite edit and the help text.
constexpr uint32_t GUILD_CATEGORY_CHILD_INVITE = 1, GUILD_CATEGORY_CHILD_HELP = 3;
constexpr uint32_t GUILD_ROW_CHILD_ACTION = 0, GUILD_ROW_CHILD_NAME = 1, GUILD_ROW_CHILD_STATUS = 2;
// The member list's messages (the roster page sends them).
enum : unsigned {
    GUILD_MEMBERS_MSG_ADDED = 85,   // const GuildMemberRow*
    GUILD_MEMBERS_MSG_FILL = 86,    // const GuildMemberRow*
    GUILD_MEMBERS_MSG_FILLED = 87,  // none
    GUILD_MEMBERS_MSG_REMOVED = 88, // the member index
    GUILD_MEMBERS_MSG_CHANGED = 89, // const GuildMemberRow*
    GUILD_MEMBERS_MSG_MANAGE = 91,  // 0 or 1
    GUILD_MEMBERS_MSG_REFRESH = 93, // none: the times since last online again
    GUILD_MEMBERS_MSG_GET_LIST = 95, // result: const CGuildMemberList**
    GUILD_MEMBERS_MSG_ACTION = 96,   // const GuildMemberAction*: a member's action menu entry was chosen
};
// A member's action menu entry: the member index and the entry's code (GuildMemberMenu's, 19 whispers).
struct GuildMemberAction {
    uint32_t memberIndex;
    uint32_t code;
};
constexpr uint32_t GUILD_MEMBER_MENU_WHISPER = 19;
// The member list's confirmation box (a child beside the categories, whose codes are member types).
constexpr uint32_t GUILD_MEMBERS_CHILD_CONFIRM = 0x100;
constexpr uint32_t GUILD_ROSTER_TIMER = 0;
constexpr float GUILD_ROSTER_TIMER_SECONDS = 60;

// The member tooltip on every row (children 0 to 5: GuildMemberTipOf's lines, hidden while empty); its create
// record is the member index. It reads its member again every 30 seconds and when the guild module's member
// update (0x100000DA) names its member.
struct GuildMemberTipCreate {
    uint32_t memberIndex;
};
constexpr uint32_t GUILD_TIP_TIMER = 0;
constexpr float GUILD_TIP_TIMER_SECONDS = 30, GUILD_TIP_INSET = 2;
int32_t GuildMemberTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

int32_t GuildDialogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildNavProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildStatusPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildMembersProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The navigation pane's status text of the own guild (coded, scratch): text 31242 with value B, the
// alliance's faction points, value C, the territory's name, value A (text 4) or 537, the faction's name or 537.
const wchar* GuildNavStatusText();
// A member category's header text (coded, scratch): the caption with the online count and the total by the
// category's type, the caption alone for type 5 or an empty category.
const wchar* GuildMemberHeaderText(const GuildMemberCategory& category);
// The member list a "Members" frame shows; null for another frame.
const CGuildMemberList* GuildMembersGetList(uint32_t membersFrame);
