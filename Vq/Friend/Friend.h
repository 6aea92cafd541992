// Friend.h: the friend list: the client's copy of the account's friends and ignored players, plus two kinds
// of entries that exist only on the client. The account server owns the list: changes are asked for with
// account-server transactions, and results and changes made elsewhere arrive as account records on event
// 36. Each change is broadcast as a UI message. One process global; the game thread only.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Types.h"
#include "Engine/Event/Event.h"

#include <cstdint>

constexpr uint32_t FRIEND_CATEGORIES = 5;
constexpr uint32_t FRIEND_CATEGORY_REMOVE = 0;  // in requests to the server
constexpr uint32_t FRIEND_CATEGORY_FRIEND = 1;  // kept by the account server
constexpr uint32_t FRIEND_CATEGORY_IGNORED = 2; // kept by the account server
constexpr uint32_t FRIEND_CATEGORY_LOCAL = 3;   // client only
constexpr uint32_t FRIEND_CATEGORY_PARTNER = 4; // client only
constexpr uint32_t FRIEND_STATUSES = 4;         // statuses the player sets; FRIEND_STATUSES itself: unknown
constexpr unsigned FRIEND_NAME_CHARS = 20;      // a name's field, terminator included
constexpr unsigned FRIEND_ID_BYTES = 16;

// One record. Pointers stay valid until the record is removed.
struct FriendRecord {
    uint32_t category;
    uint32_t status; // 0 to 4 as the server reports it
    uint8_t userId[FRIEND_ID_BYTES];
    wchar friendName[FRIEND_NAME_CHARS];
    wchar characterName[FRIEND_NAME_CHARS];
    uint32_t id;  // the record's index in the table, from 1
    uint32_t map; // mission id of the friend's map; 0 none
    // The table's links: by friend name, by character name, by user id.
    CHashLink friendLink;
    CHashLink characterLink;
    CHashLink userIdLink;
};

// UI records (valid during the broadcast only); the ids are UI_MSG_FRIEND_... of Vq/UiMsg/UiMsg.h.
struct FriendUiAdded { // UI_MSG_FRIEND_ADDED
    const FriendRecord* record;
};
struct FriendUiRemoved { // UI_MSG_FRIEND_REMOVED: the record is gone
    uint32_t id;
};
struct FriendUiNameResult { // UI_MSG_FRIEND_NAME_RESULT
    const wchar* newName;
    uint32_t result;
};
struct FriendUiChanged { // UI_MSG_FRIEND_CHANGED
    const FriendRecord* record;
    uint32_t categoryBefore;
    uint32_t statusBefore;
};

// ---- Life

// Clears the list and registers FriendOnAccountRecord for event 36 on the active context (priority 0).
void FriendInit();
// Sends player status 0, unregisters the handler and clears the list.
void FriendShutdown();
// Removes every record and sets the player status to FRIEND_STATUSES (unknown).
void FriendClear();
// The event-36 handler: account records 38, 39, 40 and 44; others are left alone. A record too short for
// its type is dropped with an Error line.
void FriendOnAccountRecord(const EventHdr* hdr, const void* data);

// ---- Requests

// Both names non-empty (else it asserts). Categories 0 to 2 ask the account server (null returned);
// categories 3 and 4 return the record of that friend name, adding a local one when there is none. A
// category of FRIEND_CATEGORIES or more asserts.
const FriendRecord* FriendAdd(const wchar* characterName, const wchar* friendName, uint32_t category);
// Local records go at once; server records are asked to be removed. An id without a record asserts.
void FriendRemove(uint32_t id);
// Categories 1 and 2 ask the server for the new name; others do nothing. An id without a record asserts.
void FriendRename(uint32_t id, const wchar* newName);
// Moves the record to category (above 2 is sent as 3); a local record is handed to the server by name and
// removed here. An id without a record asserts.
void FriendSetCategory(uint32_t id, uint32_t category);
// status below FRIEND_STATUSES (else it asserts): stored and sent while the account connection is up.
void FriendSetPlayerStatus(uint32_t status);

// ---- Queries

uint32_t FriendGetPlayerStatus();
// The record of id; an id out of range or without a record asserts.
const FriendRecord* FriendGet(uint32_t id);
// The first record from *id on (skipping freed ids), its id in *id; null at the end.
const FriendRecord* FriendGetNext(uint32_t* id);
const FriendRecord* FriendFindByName(const wchar* friendName); // exact comparison; null when none
const FriendRecord* FriendFindByCharacterName(const wchar* characterName);
const FriendRecord* FriendFindByGuid(const uint8_t userId[FRIEND_ID_BYTES]);
uint32_t FriendGetCategoryCount(uint32_t category); // category below FRIEND_CATEGORIES, else it asserts
// 1 when a record of that character name is in category 2.
uint32_t FriendIsIgnored(const wchar* characterName);

// ---- Test seams

// The account-client calls the list makes (each null: the account client's own).
struct FriendGcCalls {
    void (*updateByName)(const wchar* characterName, const wchar* friendName, uint32_t category);
    void (*updateByGuid)(const uint8_t userId[FRIEND_ID_BYTES], const wchar* friendName, uint32_t category);
    void (*rename)(const uint8_t userId[FRIEND_ID_BYTES], const wchar* newName);
    void (*setPlayerStatus)(uint32_t status);
};
void FriendTestSetGcCalls(const FriendGcCalls* calls); // null: all the account client's own
