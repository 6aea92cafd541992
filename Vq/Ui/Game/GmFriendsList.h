// GmFriendsList.h: the friends list ("Friends" of the game view's floating-dialog registry): the player's
// own friend-list status and the friend module's entries in five groups (friends online, friends offline,
// ignored, and the two client-only categories), with the add edits, the row actions (whisper, move, remove,
// rename) and the rename dialog. Every change goes through the friend module (Vq/Friend/Friend.h); the
// dialog redraws from its UI messages. While the account connection is down the list gives way to the
// re-authentication prompt. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned GM_FRIENDS_GROUPS = 5;
constexpr uint32_t GM_FRIENDS_FRIEND_LIMIT = 100, GM_FRIENDS_IGNORED_LIMIT = 20;

// Children of the dialog, of the list and items of the list's page.
enum : uint32_t {
    GM_FRIENDS_CHILD_LIST = 0,   // GmFriendsListProc, while the account connection is up
    GM_FRIENDS_CHILD_REAUTH = 1, // the re-authentication prompt otherwise
    GM_FRIENDS_LIST_CHILD_VIEW = 0,
    GM_FRIENDS_ITEM_STATUS = 1,      // the page's item of the own status
    GM_FRIENDS_ITEM_GROUP_FIRST = 2, // items 2 to 6: the groups
};
// Children of a group: the add edit (1 for group 0, 2 for group 2), the header, the rename dialog and the
// list of rows (each row's item code is its entry's id).
enum : uint32_t {
    GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND = 1,
    GM_FRIENDS_GROUP_CHILD_EDIT_IGNORED = 2,
    GM_FRIENDS_GROUP_CHILD_HEADER = 4,
    GM_FRIENDS_GROUP_CHILD_RENAME = 5,
    GM_FRIENDS_GROUP_CHILD_ROWS = 6,
};
// Children of a row and of the rename dialog.
enum : uint32_t {
    GM_FRIENDS_ROW_CHILD_ACTION = 0,
    GM_FRIENDS_ROW_CHILD_NAME = 1,
    GM_FRIENDS_ROW_CHILD_STATUS = 2,
    GM_FRIENDS_RENAME_CHILD_OK = 0,
    GM_FRIENDS_RENAME_CHILD_CANCEL = 1,
    GM_FRIENDS_RENAME_CHILD_NEW = 5,
    GM_FRIENDS_RENAME_CHILD_ERROR = 6,
};
// Children of the own-status item.
enum : uint32_t {
    GM_FRIENDS_STATUS_CHILD_NAME = 0,
    GM_FRIENDS_STATUS_CHILD_LABEL = 1,
    GM_FRIENDS_STATUS_CHILD_LIST = 2,
};
// A group's messages: 85 {const FriendRecord*} adds a row, 86 {on} enables the add edit, 87 {entry id}
// removes the row, 88 {success} finishes a submitted add.
enum : unsigned {
    GM_FRIENDS_GROUP_MSG_ADD = 85,
    GM_FRIENDS_GROUP_MSG_ENABLE = 86,
    GM_FRIENDS_GROUP_MSG_REMOVE = 87,
    GM_FRIENDS_GROUP_MSG_FINISH = 88,
};
constexpr uint32_t GM_FRIENDS_TEXT_RENAME_REFUSED = 715, GM_FRIENDS_TEXT_RENAME_FILTERED = 1275;

// The group of an entry of category and status: category 1 is group 0, or 1 while offline (status 0 or 4);
// categories 2 to 4 are groups 2 to 4. GM_FRIENDS_GROUPS for category 0 or above 4.
uint32_t GmFriendsGroupOf(uint32_t category, uint32_t status);
// The own-status drop list: its item of a status (0..3) and the status of an item (0..3).
uint32_t GmFriendsStatusToItem(uint32_t status);
uint32_t GmFriendsItemToStatus(uint32_t item);

int32_t GmFriendsDialogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmFriendsListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The calls the list makes beyond the friend module; null members: the client's own.
struct GmFriendsCalls {
    int (*accountReady)();                // the account connection is up
    const wchar* (*playerName)();         // the player's own name; null when none
    uint32_t (*territory)();              // the current territory (the rename's text rules)
    uint32_t (*mapNameText)(uint32_t map); // the map's name text; 0 for none or an unknown map
};
void GmFriendsSetCallsForTest(const GmFriendsCalls* calls); // null: the client's own
