// UiCtlLink.h: small game controls placed by the windows' layouts: the URL button, the web link to a wiki
// page of a game object, the mode icon, the group header with its expand button, the label that fades while
// the mouse is over a sibling, and the animated selection border. Every call: the game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- URL button: a text button that opens one of the game's web pages.
// Create parameter: a row of the URL button table (below UI_CTL_URL_ROWS, asserted).
constexpr unsigned UI_CTL_URL_ROWS = 26;
enum : unsigned {
    UI_CTL_URL_MSG_SET_ROW = 96, // msg: the row; the caption follows it
};
int32_t UiCtlUrlProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Web link: child 0 a text button whose click opens the link's page; its tooltip names the page.
// A link whose address cannot be made (its site not configured, or longer than UI_CTL_WEB_LINK_URL_CHARS - 1
// characters) is refused with an Error line: the link keeps its value but its page is unavailable and a click
// opens nothing. Notifies its parent 7 {1} when a set makes an unavailable page available again.
constexpr unsigned UI_CTL_WEB_LINK_URL_CHARS = 256;
constexpr uint32_t UI_CTL_WEB_LINK_STYLE_TALL = 0x1000; // 8 units taller than its caption
enum : unsigned {
    UI_CTL_WEB_LINK_MSG_SET_URL = 85,        // msg: URL id (URL_ID_NONE < id < URL_IDS)
    UI_CTL_WEB_LINK_MSG_SET_QUEST = 86,      // msg: quest id (< 1453)
    UI_CTL_WEB_LINK_MSG_SET_GUILD = 87,      // msg: const wchar* guild name (not empty)
    UI_CTL_WEB_LINK_MSG_SET_MISSION = 88,    // msg: const UiCtlWebLinkMission*
    UI_CTL_WEB_LINK_MSG_SET_SKILL = 89,      // msg: skill id (< SKILLS)
    UI_CTL_WEB_LINK_MSG_SET_PROFESSION = 90, // msg: profession id (< CHAR_PROFESSIONS)
    UI_CTL_WEB_LINK_MSG_GET_TEXT = 91,       // msg: TArray<wchar>* receiving the caption's decoded text
    UI_CTL_WEB_LINK_MSG_GET_AVAILABLE = 92,  // msg: uint32_t* receiving the page-available flag
    UI_CTL_WEB_LINK_MSG_SET_TEXT = 93,       // msg: const wchar* coded caption
};
// Link types.
enum : uint32_t {
    UI_LINK_TYPE_URL = 0,
    UI_LINK_TYPE_QUEST = 1,
    UI_LINK_TYPE_GUILD = 2,
    UI_LINK_TYPE_MISSION = 3,
    UI_LINK_TYPE_SKILL = 4,
    UI_LINK_TYPE_PROFESSION = 5,
    UI_LINK_TYPES = 6, // none
};
constexpr unsigned UI_CTL_WEB_LINK_CHALLENGES = 1453;
// The mission maps of a mission link.
enum : uint32_t {
    UI_MISSION_MAP_OUTPOST = 0,
    UI_MISSION_MAP_GAME = 1,
    UI_MISSION_MAPS = 2,
};
struct UiCtlWebLinkMission {
    uint32_t missionId;  // < MISSIONS
    uint32_t missionMap; // < UI_MISSION_MAPS
};
int32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Mode icon: one of four 64 x 64 icons drawn centred at the largest size that fits. Create parameter:
// the icon (UI_MODE_ICONS: none).
constexpr uint32_t UI_MODE_ICONS = 4;
enum : unsigned {
    UI_CTL_MODE_ICON_MSG_SET_ICON = 85, // msg: icon (<= UI_MODE_ICONS)
    UI_CTL_MODE_ICON_MSG_TOOLTIP = 86,  // msg: nonzero gives the icon's tooltip, 0 removes it
};
int32_t UiCtlModeIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Group header: child 0 "CheckOpen" an expand button, child 1 "TxtName" the name (create parameter: its
// coded text). Notifies its parent 7 {1 open, 0 closed} when the button turns, 8 when the name is decoded.
constexpr uint32_t UI_CTL_GROUP_HEADER_STYLE_FIXED = 0x1000;    // no expand button, the name disabled
constexpr uint32_t UI_CTL_GROUP_HEADER_STYLE_NO_MOUSE = 0x2000; // the name ignores the mouse
enum : unsigned {
    UI_CTL_GROUP_HEADER_MSG_IS_OPEN = 85,  // msg: uint32_t* receiving 0 or 1
    UI_CTL_GROUP_HEADER_MSG_GET_NAME = 86, // msg: TArray<wchar>* receiving the decoded name
    UI_CTL_GROUP_HEADER_MSG_SET_OPEN = 87, // msg: 0 or 1; no notification
    UI_CTL_GROUP_HEADER_MSG_SET_NAME = 88, // msg: const wchar* coded name
};
constexpr uint32_t UI_CTL_GROUP_HEADER_CHILD_OPEN = 0, UI_CTL_GROUP_HEADER_CHILD_NAME = 1;
int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The expand button of a group header's frame.
uint32_t UiCtlGroupHeaderGetExpandButton(uint32_t frameId);

// ---- Shy label: a text label that fades to 0.2 while the mouse is over a watched sibling (or a frame
// inside it) and back to 1 when it leaves.
enum : unsigned {
    UI_CTL_TEXT_SHY_MSG_WATCH = 93, // msg: the sibling's child code (0xFFFFFFFF: none)
};
int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Animated selection: a border whose texture runs round it, drawn in content layer 9.
constexpr uint32_t UI_CTL_ANIM_SELECTION_STYLE_THIN = 0x1000; // a thinner, slower border
int32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
