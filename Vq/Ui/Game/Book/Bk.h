// Bk.h: the book reader: the book window the game view opens on a book-open broadcast, the one book context
// every book frame reads, the page records and the page routines the book frames share. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t BK_BOOK_NONE = 33;          // no book (the tables' book count)
constexpr uint32_t BK_TYPE_NONE = 4;           // no content type; 0 turning book, 1 cipher, 2 tray, 3 letter
constexpr uint32_t BK_TYPES = 4;
constexpr uint32_t BK_PAGE_RECORDS_MAX = 18;   // page records of one book
constexpr uint32_t BK_PAGE_INDEX_TOC = 0;      // the table of contents; page index n >= 1 is record n - 1
constexpr uint32_t BK_PAGE_KIND_NONE = 0xFFFFFFFF;
constexpr uint32_t BK_NO_TEXT = 100298;
constexpr uint32_t BK_PAGE_TEXTS = 4;
constexpr uint32_t BK_TEXT_TOC_TITLE = 71972; // "contents"
constexpr uint32_t BK_TEXT_PAGE_NUMBER = 4;    // a page's number: its number parameter

// Page record flags.
constexpr uint32_t BK_PAGE_FLAG_COMPOSITE_PICTURE = 1; // the picture comes through the composite UI loader
constexpr uint32_t BK_PAGE_FLAG_SMALL_PICTURE = 2;     // 64 x 64 instead of 240 x 330
constexpr uint32_t BK_PAGE_FLAG_REMOVABLE = 4;         // the page can be taken out
// Book flags.
constexpr uint32_t BK_BOOK_FLAG_ACTION = 2; // the book has the book-action button

struct BkPageRecord {
    uint32_t itemKind;   // the page item's kind; BK_PAGE_KIND_NONE: no item belongs here
    uint32_t pageNumber; // 0-based, the record's position
    uint32_t flags;      // BK_PAGE_FLAG_...
    uint32_t fileId;     // the page's picture; 0 none
};

// A book as the tables give it.
struct BkBookRecord {
    uint32_t book;     // BK_BOOK_NONE for a row that is no book
    uint32_t bookType; // BK_TYPE_NONE for a row that is no book
    uint32_t flags;
    uint32_t tocText;  // BK_NO_TEXT: none
    uint32_t coverFileId;
    uint32_t pageRecords; // 0..BK_PAGE_RECORDS_MAX
    BkPageRecord pages[BK_PAGE_RECORDS_MAX];
};

struct BkBookDef {
    uint32_t flags;
    uint32_t coverFileId;
    uint32_t tocText;
    uint32_t bookType;
    uint32_t pageCount; // page records + 1 (the table of contents)
    uint32_t pageMask;  // bit n - 1 set: page index n is in the book
};

// The one open book of the client; lives as long as the book window.
struct BkContext {
    uint32_t bookItemId; // 0 before the first book
    uint32_t book;       // BK_BOOK_NONE: none
    BkBookDef bookDef;
    BkBookRecord record; // the book's table row while a book is open
};

// A page as the book frames show it.
struct BkPageInfo {
    uint32_t pageIndex;
    uint32_t carriedItem; // the first carried item of the page's kind; 0 none
    uint32_t present;
    const wchar* title;        // coded texts; null when absent
    const wchar* missingTitle;
    const wchar* body;
    const wchar* caption;
    const BkPageRecord* record; // null for the table of contents
};

// The context: created by the book window (asserts "!s_context"), read by every book frame (asserts
// "s_context"); BkContextFind answers null instead.
void BkContextCreate();
void BkContextDestroy();
BkContext* BkContextGet();
BkContext* BkContextFind();

// Messages of the book window and of its content frame.
constexpr unsigned BK_MSG_OPEN = 85;    // window: const uint32_t[2] {book item id, sound file id}; content: opened
constexpr unsigned BK_MSG_CHANGED = 86; // content: the same book's data changed
constexpr unsigned BK_MSG_ITEMS = 87;   // content: the player's items changed
// Notifications the window takes from its content.
constexpr unsigned BK_NOTIFY_CLOSE = 7;
constexpr unsigned BK_NOTIFY_ACTION = 8;
constexpr unsigned BK_NOTIFY_TAKE_OUT = 9; // wparam: page index
constexpr unsigned BK_NOTIFY_INSERT = 10;  // wparam: page index
constexpr uint32_t BK_CHILD_CONTENT = 0;

// The book window (frame name "Book" under the game view).
int32_t BkMainProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Shows the book of itemId in window; toggle closes the window when the item's book is already shown; a
// nonzero sound plays on the controlled character. A book the tables do not hold closes the window with an
// Error line and returns false.
bool BkMainOpen(uint32_t window, uint32_t itemId, bool toggle, uint32_t soundFileId);

// Page routines over the context (asserts "s_context").
void BkUtilGetPage(uint32_t pageIndex, BkPageInfo* out); // pageIndex < pageCount (asserted)
uint32_t BkUtilFindPageItem(uint32_t pageIndex);         // 0 for the table of contents or none carried
int32_t BkUtilPageOfItem(uint32_t itemId);               // page index of the first record of its kind; -1
const wchar* BkUtilGetBookName();                        // null when the item has none
const wchar* BkUtilGetPageTitle(const BkPageInfo& page); // null when the page has none
uint32_t BkUtilGetPageCount();                           // page records of the book
bool BkUtilPagePresent(uint32_t pageIndex);              // bit pageIndex - 1 of the mask; the TOC: a book open
