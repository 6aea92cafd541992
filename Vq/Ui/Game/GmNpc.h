// GmNpc.h: the windows through which agents talk to the player: the dialogue bubble of an agent's spoken
// line (an item of the HUD's NPC dialogue queues), the NPC interaction dialog with its page of options, the
// proximity tracker and window of the gamepad's nearby interactions, the announcement dialog and the blurb
// panel. Every call: the game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Dialogue bubble

// The create record of a bubble (read at creation only); the character module's speech record starts with
// these fields.
struct GmAgentDialogueCreate {
    uint32_t agent;
    const wchar* name;         // coded speaker name
    const wchar* text;         // coded line (non-empty)
    uint32_t displayMs;        // 0: from the decoded line's length
};
// A queue item of the NPC dialogue queues (HUD children 104, 105): over the tip backdrop with its close mark.
int32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { GM_DIALOGUE_CHILD_NAME = 0, GM_DIALOGUE_CHILD_TEXT = 1, GM_DIALOGUE_CHILD_DOLL = 2 };
constexpr uint32_t GM_DIALOGUE_CHAT_CHANNEL = 11;
constexpr float GM_DIALOGUE_DOLL_SIZE = 70;

// ---- NPC interaction dialog

// UI message 0x100000a6's record and the create parameter of the dialog and its page.
struct GmNpcInteractMsg {
    uint32_t kind; // 0 gadget, 1 character
    uint32_t agent;
    const wchar* codedText; // the body (non-empty)
};
// An option (UI message 0x100000a3's record, the create parameter of an option line).
struct GmNpcOptionRecord {
    uint32_t type;
    const wchar* codedText;
    uint32_t value;
    uint32_t skillOrUrl; // the skill of type 27, the URL-table id of type 28
};
constexpr uint32_t UI_MSG_NPC_INTERACT = 0x100000a6;
constexpr uint32_t UI_MSG_NPC_INTERACT_OPTION = 0x100000a3;
constexpr uint32_t NPC_OPTION_CLOSE = 128;
enum : uint32_t {
    GM_NPC_KIND_GADGET = 0,
    GM_NPC_KIND_CHAR = 1,
    GM_NPC_TYPE_BUTTON = 12,
    GM_NPC_TYPE_SKILL = 27,
    GM_NPC_TYPE_URL = 28,
};
// The dialog (floating dialog 25): title (child 0), bottom buttons (child code 1), the view (child 2).
int32_t GmNpcInteractProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The page inside the view: the body (child 0), server options (child code 1), anchor lines (child code 2).
int32_t GmNpcPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// One option line: icon (child 1) or skill image (child 2), text (child 0).
int32_t GmNpcOptionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t {
    GM_NPC_CHILD_TITLE = 0,
    GM_NPC_CHILD_BUTTON = 1,
    GM_NPC_CHILD_VIEW = 2,
    GM_NPC_PAGE_CHILD_BODY = 0,
    GM_NPC_PAGE_CHILD_OPTION = 1,
    GM_NPC_PAGE_CHILD_ANCHOR = 2,
    GM_NPC_OPTION_CHILD_TEXT = 0,
    GM_NPC_OPTION_CHILD_ICON = 1,
    GM_NPC_OPTION_CHILD_SKILL = 2,
};
enum : uint32_t {
    GM_NPC_PAGE_MSG_ANSWER = 85, // msg: the answer value
    GM_NPC_PAGE_MSG_LINES = 86,  // result: uint32_t* the number of option lines
};
constexpr float GM_NPC_VIEW_MAX_HEIGHT = 350;
// An option type's icon: list 0 none, 1 the large (32 x 32), 2 the small (16 x 16) icons; index its
// normal image (the next one is the hovered image).
struct GmNpcOptionIcon {
    uint32_t list, index;
};
GmNpcOptionIcon GmNpcOptionGetIcon(uint32_t type);
// The page of the dialog, 0 when none.
uint32_t GmNpcInteractGetPage(uint32_t dialog);
