// ItCliFiles.cpp: the item module's file table (the content files of items asked of the downloader once
// between two resets, with the notice that they arrived), the book pages the server fills, and the market
// lists. The state lives in the item state of slot 16.
#include "Vq/Item/Cli/ItCliFiles.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Download/Download.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/ItemCode.h"

#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t ITCLI_FILES_QUEUE_FLAGS = 0x14; // high priority, the ids alone
constexpr unsigned ITCLI_FILES_PAGE_CHARS = 8;      // a page text holds fewer characters
constexpr unsigned ITCLI_FILES_MARKET_LISTS = 6;
constexpr unsigned ITCLI_FILES_UI_MARKET = 0x100000F5;

struct ItCliMarketEntry {
    uint32_t a, b, c, time;
};
struct ItCliMarketList {
    std::vector<ItCliMarketEntry> entries;
    uint32_t value = 0;
};
struct ItCliBookPage {
    wchar texts[ITEM_BOOK_PAGE_TEXTS][ITCLI_FILES_PAGE_CHARS] = {};
};

} // namespace

struct ItCliFileState {
    std::unordered_map<uint32_t, uint32_t> files; // file id -> done
    std::vector<uint32_t> pending;                // item ids waiting for the completion notice
    uint32_t notify = 0;
    uint32_t registered = 0;
    std::vector<std::vector<ItCliBookPage*>> books; // by book, by page; null where none came
    std::vector<ItCliMarketEntry> staging;
    ItCliMarketList* lists[ITCLI_FILES_MARKET_LISTS] = {};
};

ItCliFileDownload g_itCliFileDownload = {DownloadQueueFiles, DownloadWhenIdle, DownloadRemoveCallback};

namespace {

ItCliFileState* ItCliFilesGet() {
    ItCliContext* context = ItCliGetContext();
    ASSERT(context && context->files);
    return context->files;
}

void ItCliFilesBroadcast(unsigned msgId, uint32_t value) {
    const ItemUiWord record = {value};
    FrameBroadcastMsg(msgId, (uintptr_t)&record, nullptr);
}

// Run by the downloader once it is idle: every item waiting hears that its files are there, in order.
void ItCliFilesCompleted() {
    ItCliContext* context = ItCliGetContext();
    if (!context || !context->files) return;
    ItCliFileState* state = context->files;
    // Why: a window may ask for more files while it hears of these; it starts a new pending list.
    std::vector<uint32_t> pending;
    pending.swap(state->pending);
    state->registered = 0;
    for (auto& [fileId, done] : state->files) done = 1;
    if (state->notify)
        for (uint32_t itemId : pending) ItCliFilesBroadcast(ITEM_UI_FILES_READY, itemId);
}

void ItCliFilesFreeBooks(ItCliFileState* state) {
    for (std::vector<ItCliBookPage*>& pages : state->books)
        for (ItCliBookPage* page : pages) delete page;
    state->books.clear();
}

} // namespace

ItCliFileState* ItCliFilesCreate() {
    return new ItCliFileState;
}

void ItCliFilesDestroy(ItCliFileState* state) {
    if (!state) return;
    if (state->registered) g_itCliFileDownload.removeCallback(ItCliFilesCompleted);
    ItCliFilesFreeBooks(state);
    for (ItCliMarketList*& list : state->lists) delete list;
    delete state;
}

// ---- The file table

void ItemCliFileTableAdd(uint32_t itemId, unsigned count, const uint32_t* fileIds) {
    ItCliFileState* state = ItCliFilesGet();
    bool added = false;
    for (unsigned i = 0; i < count; ++i) added |= state->files.emplace(fileIds[i], 0).second;
    if (!added) return;
    g_itCliFileDownload.queueFiles(count, fileIds, ITCLI_FILES_QUEUE_FLAGS);
    if (!state->notify) return;
    // Why: the downloader calls an idle procedure at once when nothing is under way; the item must be
    // waiting and the procedure counted as registered before it can run.
    state->pending.push_back(itemId);
    if (state->registered) return;
    state->registered = 1;
    g_itCliFileDownload.whenIdle(ItCliFilesCompleted, 1);
}

void ItemCliFileTableClear() {
    ItCliFilesClearTable(ItCliFilesGet());
}

void ItCliFilesClearTable(ItCliFileState* state) {
    if (state->registered) g_itCliFileDownload.removeCallback(ItCliFilesCompleted);
    state->registered = 0;
    state->notify = 0;
    state->files.clear();
    state->pending.clear();
}

void ItemCliEnableFileNotify() {
    ItCliFilesGet()->notify = 1;
}

uint32_t ItemCliFileTableIsDone(uint32_t fileId) {
    const ItCliFileState* state = ItCliFilesGet();
    const auto found = state->files.find(fileId);
    return found != state->files.end() && found->second;
}

// ---- Book pages

void ItemCliBookPageSet(uint32_t book, uint32_t page, const wchar* const texts[ITEM_BOOK_PAGE_TEXTS]) {
    // Why: the indexes come from the server; the table grows only as far as the books and pages that exist.
    if (book >= ITEM_BOOKS || page >= ITEM_BOOK_PAGES) {
        LogMsg(LOG_ERROR, "ItemCliBookPageSet: book %u page %u outside %u books of %u pages; dropped", book, page,
               ITEM_BOOKS, ITEM_BOOK_PAGES);
        return;
    }
    ItCliFileState* state = ItCliFilesGet();
    if (state->books.size() <= book) state->books.resize(book + 1);
    std::vector<ItCliBookPage*>& pages = state->books[book];
    if (pages.size() <= page) pages.resize(page + 1, nullptr);
    if (!pages[page]) pages[page] = new ItCliBookPage;
    for (unsigned i = 0; i < ITEM_BOOK_PAGE_TEXTS; ++i) {
        const wchar* text = texts[i] ? texts[i] : u"";
        const unsigned length = StrLen(text) < ITCLI_FILES_PAGE_CHARS - 1 ? StrLen(text) : ITCLI_FILES_PAGE_CHARS - 1;
        for (unsigned c = 0; c < length; ++c) pages[page]->texts[i][c] = text[c];
        pages[page]->texts[i][length] = 0;
    }
}

uint32_t ItemCliGetBookPage(uint32_t itemId, uint32_t page, const wchar* entry[ITEM_BOOK_PAGE_TEXTS]) {
    const uint32_t book = ItemCliGetBook(itemId);
    const ItCliFileState* state = ItCliFilesGet();
    const ItCliBookPage* found = nullptr;
    if (book < state->books.size() && page < state->books[book].size()) found = state->books[book][page];
    for (unsigned i = 0; i < ITEM_BOOK_PAGE_TEXTS; ++i) entry[i] = found ? found->texts[i] : nullptr;
    return found ? 1 : 0;
}

// ---- Market lists

void ItemCliMarketAppend(uint32_t a, uint32_t b, uint32_t c, uint32_t age) {
    ItCliFilesGet()->staging.push_back({a, b, c, TimeGetSeconds() - age});
}

void ItemCliMarketCommit(uint32_t list, uint32_t value) {
    if (list >= ITCLI_FILES_MARKET_LISTS) {
        LogMsg(LOG_ERROR, "ItemCliMarketCommit: list %u outside %u lists; dropped", list, ITCLI_FILES_MARKET_LISTS);
        return;
    }
    ItCliFileState* state = ItCliFilesGet();
    if (!state->lists[list]) state->lists[list] = new ItCliMarketList;
    state->lists[list]->entries.clear();
    state->lists[list]->entries.swap(state->staging);
    state->lists[list]->value = value;
    ItCliFilesBroadcast(ITCLI_FILES_UI_MARKET, list);
}

void ItemCliMarketRemoveItem(uint32_t itemId) {
    ItCliFileState* state = ItCliFilesGet();
    for (unsigned list = 0; list < ITCLI_FILES_MARKET_LISTS; ++list) {
        if (!state->lists[list]) continue;
        std::vector<ItCliMarketEntry>& entries = state->lists[list]->entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].a != itemId) continue;
            entries[i] = entries.back();
            entries.pop_back();
            ItCliFilesBroadcast(ITCLI_FILES_UI_MARKET, list);
            break;
        }
    }
}

void ItemCliMarketClear() {
    ItCliFilesClearMarket(ItCliFilesGet());
}

void ItCliFilesClearMarket(ItCliFileState* state) {
    state->staging.clear();
    for (unsigned list = 0; list < ITCLI_FILES_MARKET_LISTS; ++list) {
        if (!state->lists[list]) continue;
        delete state->lists[list];
        state->lists[list] = nullptr;
        ItCliFilesBroadcast(ITCLI_FILES_UI_MARKET, list);
    }
}

unsigned ItemCliMarketGetList(uint32_t list, uint32_t* value, const ItemCliMarketEntry** entries) {
    const ItCliFileState* state = ItCliFilesGet();
    const ItCliMarketList* found = list < ITCLI_FILES_MARKET_LISTS ? state->lists[list] : nullptr;
    *value = found ? found->value : 0;
    *entries = found && !found->entries.empty() ? (const ItemCliMarketEntry*)found->entries.data() : nullptr;
    return found ? (unsigned)found->entries.size() : 0;
}
