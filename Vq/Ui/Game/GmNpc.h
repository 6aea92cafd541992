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

// ---- Proximity interactions

constexpr uint32_t UI_MSG_PROXIMITY_ADDED = 0x10000144;    // const GmProximityEntry*
constexpr uint32_t UI_MSG_PROXIMITY_REMOVED = 0x10000145;  // const GmProximityEntry*
constexpr uint32_t UI_MSG_PROXIMITY_SELECTED = 0x10000146; // const GmProximityEntry*; {0, 0}: none
struct GmProximityEntry {
    uint32_t agent, action;
};
// Squared radii: an agent enters within 138 units and leaves beyond 156; the scan period in seconds.
constexpr float GM_PROXIMITY_ENTER_SQ = 19044, GM_PROXIMITY_LEAVE_SQ = 24336, GM_PROXIMITY_SCAN = 0.2f;
constexpr uint32_t GM_PROXIMITY_KIND_MASK = 0x301FEB1;
// Nonzero for the world actions that are interactions: 2 talk, 3 pick up, 5 use.
uint32_t GmProximityIsInteraction(uint32_t action);

// The agents near the focus agent whose default world action is an interaction; every entry added and
// removed is broadcast, so windows mirror the list.
class GmProximityTracker {
public:
    // One time step of dt seconds: entries gone or beyond the leave radius go; every 0.2 s a rescan adds the
    // agents within the enter radius (none while observing).
    static void Step(float dt);
    static void Clear(); // removes every entry, last first
    static void Reset(); // Clear, and the scan clock starts again
    static unsigned Count();
    static GmProximityEntry Get(unsigned index); // index < Count(), asserted
};

// The proximity window (HUD child 103): the hint image of key action 312 (child 0), the list (child 2).
// It notifies its parent with code 7, wparam the agent and lparam the action, when the player acts.
int32_t GmProximityProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// One entry of the window's list: create parameter a const GmProximityEntry*.
int32_t GmProximityItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { GM_PROXIMITY_CHILD_HINT = 0, GM_PROXIMITY_CHILD_LIST = 2 };
constexpr uint32_t GM_PROXIMITY_KEY_NEXT = 312, GM_PROXIMITY_KEY_ACT = 311;
constexpr uint32_t GM_PROXIMITY_ITEM_MSG_SELECT = 85; // msg: 0 or 1
// The view's time step of the proximity interactions: while a gamepad is in use, the player does not only
// observe and no cut-scene runs, the window (HUD child 103) exists and the tracker steps; otherwise the
// tracker is reset and the window goes.
void GmViewProximityStep(uint32_t view, float seconds);

// ---- Announcement and blurb panel

// UI message 0x10000028's record: the create parameter of the announcement dialog (floating dialog 7).
struct GmAnnouncementRecord {
    const wchar* codedText; // non-empty
};
// The announcement: its text in a scrolling view (child 0).
int32_t GmAnnouncementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

constexpr uint32_t UI_MSG_BLURB_LINE = 0x1000014c;  // const GmBlurbLineRecord*
constexpr uint32_t UI_MSG_BLURB_CLEAR = 0x1000014d; // no record
struct GmBlurbLineRecord {
    const wchar* codedText;
    uint32_t flags; // GM_BLURB_LINE_*
};
enum : uint32_t { GM_BLURB_LINE_HEADING = 1, GM_BLURB_LINE_NEW = 2 };
// The blurb panel: the one item of the HUD's blurb queue (child 106): a framed list (child 0) of a heading
// and bulleted lines, shown 21 s after each line and then faded out. Create parameter not read.
int32_t GmBlurbProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// One line of the panel: create parameter a const GmBlurbLineRecord*; text child 0, bullet child 1.
int32_t GmBlurbLineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
constexpr uint32_t GM_BLURB_LINE_MSG_BULLET = 85; // msg: shown or not
constexpr float GM_BLURB_SECONDS = 21, GM_BLURB_MAX_WIDTH = 500;
// Enqueues the blurb panel into the view's blurb queue; the panel's id, 0 without a queue.
uint32_t GmViewShowBlurb(uint32_t view);
