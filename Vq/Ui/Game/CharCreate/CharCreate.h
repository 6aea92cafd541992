// CharCreate.h: the character-creation screen (the game frame's child 3): it owns the creation context,
// shows the panes of the current step, moves between the six steps, sends the create request (139), waits
// for the server's answer and starts the play transaction of the new character. It tells its parent by
// notifications: 7 leave the creator, 8 cancel (back to character select), 9 play (a UiGameCharacter*).
// The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure. Create parameter: const CrCreateParam* (CrContext.h); the root's
// UiGameCharCreateParam has the same layout.
int32_t CharCreateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The panes, by child code.
enum : uint32_t {
    CR_PANE_APPEARANCE = 0,
    CR_PANE_BODY_SCALE = 1,
    CR_PANE_CAMERA_HELP = 2,
    CR_PANE_CHAPTER = 3,
    CR_PANE_DOLL = 4,
    CR_PANE_ITEM_COLOR = 5,
    CR_PANE_MODES = 6,
    CR_PANE_NAME = 7,
    CR_PANE_PROFESSION = 8,
    CR_PANE_SEX = 9,
    CR_PANE_STATE = 10,
    CR_PANE_CANCEL = 11,
    CR_PANE_CREATE = 12,
    CR_PANE_NEXT = 13,
    CR_PANE_PREV = 14,
    CR_PANE_TITLE = 15,
    CR_PANES = 16,
    CR_CHILD_WAIT = 17,         // the network wait dialog while the play transaction runs
    CR_CHILD_REFUSED = 18,      // the box of a refused creation: 8 sends again, 7 enables the panes
    CR_CHILD_PLAY_FAILED = 19,  // the box of a failed play transaction
};

// Notifications to the parent.
enum : unsigned {
    CR_NOTIFY_LEAVE = 7,
    CR_NOTIFY_CANCEL = 8,
    CR_NOTIFY_PLAY = 9, // wparam: const UiGameCharacter*
    CR_NOTIFY_NEXT = 7, // from a pane: go one step on
};

// Characters of a name in the create request and the summary (the terminator included).
constexpr unsigned CR_NAME_CHARS = 20;
constexpr unsigned NET_CHARACTER_SUMMARY_MAX = 64;

// The created character as the server reported it (392); the screen passes the values on unread.
struct CrCharacterSummary {
    uint32_t a, b, c, d; // the character's 16-byte id
    wchar name[CR_NAME_CHARS];
    uint32_t e;
    uint32_t summaryBytes;
    uint8_t summary[NET_CHARACTER_SUMMARY_MAX];
};

// Screen flags (answered by UI_MSG_CHAR_CREATE_LEAVE_QUERY and UI_MSG_GAME_CLOSE_QUERY).
enum : uint32_t {
    CR_SCREEN_CANCELLED = 1,
    CR_SCREEN_WAITING_FOR_PLAY = 2,
};

// What the screen asks of the rest of the client, as one table tests replace (null restores the real one).
struct CharCreateCalls {
    void (*iconInit)();
    void (*iconShutdown)();
    void (*flushCache)();
    void (*playSound)(uint32_t fileId);
    void (*selectCharacter)(const wchar* name); // the play transaction; record 35 posted
    bool (*isSteamDeck)();
    uint32_t (*playerAgent)(); // the player's agent; 0 when none
};
void CharCreateSetCallsForTest(const CharCreateCalls* calls);
const CharCreateCalls& CharCreateCallsGet();

// The click sound of the creation screen and its panes.
constexpr uint32_t CR_SOUND_CLICK = 175328;
