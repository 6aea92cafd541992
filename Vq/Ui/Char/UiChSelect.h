// UiChSelect.h: the character select screen: the panel of buttons over the pregame scene that lists the
// account's characters in numbered slots, keeps the selected one and runs Play, Create, Delete, Rename and
// Logout, telling its parent (the pregame scene) of every change. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

class UiChModel; // Vq/Ui/Char/UiChModel.h

// The frame procedure. The parent creates the screen as its child UI_CH_SELECT_CHILD_CODE with style
// UI_CH_SELECT_STYLE and no create parameter.
int32_t UiCharSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

constexpr uint32_t UI_CH_SELECT_CHILD_CODE = 1;
constexpr uint32_t UI_CH_SELECT_STYLE = 0x80;

// Messages the screen answers.
enum : uint32_t {
    CHAR_SELECT_MSG_GET_SLOT = 85,         // result: int32_t*, the selected slot
    CHAR_SELECT_MSG_PLAY_CHARACTER = 86,   // msg: const wchar* name or null; selects it, then plays
    CHAR_SELECT_MSG_SELECT_CHARACTER = 87, // msg: const wchar* name or null (none); no notification 16
    CHAR_SELECT_MSG_REFRESH = 88,          // none: slots and paid renames again, as on an unlock update
};

// Notifications to the parent (FrameNotify from the screen; wparam as listed).
enum : uint32_t {
    CHAR_SELECT_NOTIFY_EDIT_ACCOUNT = 7,  // none
    CHAR_SELECT_NOTIFY_SLOT_ADDED = 8,    // const UiChSelectSlotAdded*, in slot order
    CHAR_SELECT_NOTIFY_CREATE = 9,        // the slot index to create a character in
    CHAR_SELECT_NOTIFY_LIST_RESET = 10,   // none: every slot is about to be added anew
    CHAR_SELECT_NOTIFY_DELETED = 11,      // const wchar* name
    CHAR_SELECT_NOTIFY_LOGOUT = 12,       // none
    CHAR_SELECT_NOTIFY_NAME_CHANGED = 14, // const UiChSelectRename*
    CHAR_SELECT_NOTIFY_PLAY = 15,         // const UiChSelectPlay*: the server accepted the character
    CHAR_SELECT_NOTIFY_SELECTED = 16,     // const wchar* name or null
};

// Child codes.
enum : uint32_t {
    UI_CH_SELECT_CHILD_LOGOUT = 6,
    UI_CH_SELECT_CHILD_PLAY = 7,
    UI_CH_SELECT_CHILD_PLAY_NO_CHAR = 8,
    UI_CH_SELECT_CHILD_CREATE = 10,
    UI_CH_SELECT_CHILD_CREATE_NO_CHAR = 11,
    UI_CH_SELECT_CHILD_DELETE = 12,
    UI_CH_SELECT_CHILD_EDIT_ACCOUNT = 13,
    UI_CH_SELECT_CHILD_INFO = 14,
    UI_CH_SELECT_CHILD_DELETE_DLG = 15,
    UI_CH_SELECT_CHILD_RENAME = 16,
    UI_CH_SELECT_CHILD_STATUS = 17,
    UI_CH_SELECT_CHILD_PAID_RENAME_DLG = 18,
    UI_CH_SELECT_CHILD_RENAME_DLG = 19,
    UI_CH_SELECT_CHILD_SELECTOR = 20,
    UI_CH_SELECT_CHILD_SLOT_COUNT = 21,
    UI_CH_SELECT_CHILD_SORT = 22,
    UI_CH_SELECT_CHILD_DELETE_WAIT = 23,
    UI_CH_SELECT_CHILD_PLAY_WAIT = 24,
    UI_CH_SELECT_CHILD_ERROR = 25,
};

// Messages the screen sends its selector (child 20).
enum : uint32_t {
    UI_CH_SELECTOR_MSG_ADD = 85,      // const UiChSelectSlotAdded*
    UI_CH_SELECTOR_MSG_CLEAR = 86,    // none
    UI_CH_SELECTOR_MSG_SELECT = 87,   // const wchar* name or null (none)
    UI_CH_SELECTOR_MSG_GET_SLOT = 88, // result: int32_t*, -1 when none
    UI_CH_SELECTOR_MSG_REMOVE = 89,   // const wchar* name
    UI_CH_SELECTOR_MSG_RENAME = 90,   // const UiChSelectRename*
};
// The selector's notification: the player chose a card (wparam: const UiChSelectorChoice*).
constexpr uint32_t UI_CH_SELECTOR_NOTIFY_CHOSEN = 8;
// The sort box passes its drop list's choice on with this notification (wparam: the sort mode's index).
constexpr uint32_t UI_CH_SELECT_SORT_NOTIFY_CHOSEN = 7;
// The delete and rename dialogs' answer: 7 with the name (delete) or a UiChSelectRename (renames); 8 cancel.
constexpr uint32_t UI_CH_SELECT_DLG_NOTIFY_DONE = 7;
constexpr uint32_t UI_CH_SELECT_DLG_NOTIFY_CANCEL = 8;

// A slot as the parent and the selector receive it: a character's entry and its model (both null for an
// empty slot); a receiver that keeps the model takes a reference of its own.
struct UiChSelectSlotAdded {
    const GcCharacterEntry* entry;
    UiChModel* model;
};

struct UiChSelectRename {
    wchar oldName[20];
    wchar newName[20];
};

struct UiChSelectorChoice {
    const wchar* name;  // null: an empty slot
    uint32_t activated; // nonzero: a double click
    int32_t slot;       // -1: none
};

// What notification 15 carries: the character to enter the game with.
struct UiChSelectPlay {
    uint8_t id[16];
    wchar name[20];
    uint32_t summaryBytes;
    uint8_t summary[64];   // summaryBytes of them count
    uint32_t friendStatus; // the status override chosen, below FRIEND_STATUSES
};
static_assert(sizeof(UiChSelectPlay) == 128, "the play record is 128 bytes");

// Account-server records (FRAME_MSG_POSTED types) the screen handles.
enum : uint32_t {
    UI_CH_SELECT_REC_ACCOUNT_UPDATE = 20,
    UI_CH_SELECT_REC_UNLOCKS_CHANGED = 26,
    UI_CH_SELECT_REC_DELETE = 33,
    UI_CH_SELECT_REC_SELECT = 35,
    UI_CH_SELECT_REC_CHARACTER_UPDATE = 36,
};
// Account unlocks the screen reads (GcGetFeatureCount).
constexpr uint32_t UI_CH_SELECT_UNLOCK_SLOTS = 1;
constexpr uint32_t UI_CH_SELECT_UNLOCK_PAID_RENAMES = 89;
// Operation codes of its requests, for GcCancel.
constexpr uint32_t UI_CH_SELECT_OP_DELETE = 12;
constexpr uint32_t UI_CH_SELECT_OP_SELECT = 17;
// A character status that asks for a new name before the character may play.
constexpr uint32_t UI_CH_SELECT_STATUS_RENAME = 107;
