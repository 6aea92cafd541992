// ItCliFiles.h: the item module's file table (content files of items asked of the downloader once between two
// resets, and the notice that they arrived), the book pages the server fills, and the market lists. The
// game thread, with the item state's property context current.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned ITEM_BOOK_PAGE_TEXTS = 4;

// Asks for the files of fileIds the table does not know yet (all of them go to the downloader when one is
// new); in notify mode the item hears 0x10000107 (ITEM_UI_FILES_READY) once the downloader is idle, in the
// order of the requests. Known ids ask for nothing. Callers: 315, the general data, a book's details.
void ItemCliFileTableAdd(uint32_t itemId, unsigned count, const uint32_t* fileIds);
void ItemCliFileTableClear();                  // the module's reset: the table and notify mode go
void ItemCliEnableFileNotify();                // notify mode (the mission module) until the next reset
uint32_t ItemCliFileTableIsDone(uint32_t fileId); // 1 once the downloader went idle after the file's request

// 312: the four texts of (book < ITEM_BOOKS, page < ITEM_BOOK_PAGES), each kept to 7 characters, for the
// state's life; other indexes are logged at Error and dropped.
void ItemCliBookPageSet(uint32_t book, uint32_t page, const wchar* const texts[ITEM_BOOK_PAGE_TEXTS]);
// The texts of page of the item's book (the item must be held with details): 1 with entry filled, or 0
// with entry zeroed when no such page came.
uint32_t ItemCliGetBookPage(uint32_t itemId, uint32_t page, const wchar* entry[ITEM_BOOK_PAGE_TEXTS]);

// One market entry: a is an item id; time is seconds since 2001 (TimeGetSeconds) less the message's age.
struct ItemCliMarketEntry {
    uint32_t a, b, c, time;
};
void ItemCliMarketAppend(uint32_t a, uint32_t b, uint32_t c, uint32_t age); // 343: staged
// 344: list (below 6; others logged at Error and dropped) takes the staged entries and value; UI 0x100000F5.
void ItemCliMarketCommit(uint32_t list, uint32_t value);
void ItemCliMarketRemoveItem(uint32_t itemId); // a record recreated by 351 or 354: its first entry per list
void ItemCliMarketClear();                     // the module's reset: UI 0x100000F5 for each list that existed
// The entries of a list (count returned, *entries null when none) and its value; 0 for a list never made.
unsigned ItemCliMarketGetList(uint32_t list, uint32_t* value, const ItemCliMarketEntry** entries);

// ---- Internals of the item state (ItCliContext.cpp) and the tests' seam

struct ItCliFileState;
ItCliFileState* ItCliFilesCreate();
void ItCliFilesDestroy(ItCliFileState* state);
// The module reset's share (ItemCliFileTableClear, ItemCliMarketClear) on a state not yet or no longer current.
void ItCliFilesClearTable(ItCliFileState* state);
void ItCliFilesClearMarket(ItCliFileState* state);

// The downloader calls the file table makes; tests replace them to hold the downloader busy.
struct ItCliFileDownload {
    void (*queueFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    void (*whenIdle)(void (*proc)(), uint32_t afterAllDone);
    void (*removeCallback)(void (*proc)());
};
extern ItCliFileDownload g_itCliFileDownload;
