// BkCalls.cpp: the book frames' real calls into the item, character, mission and sound modules.
#include "Vq/Ui/Game/Book/BkLocal.h"

#include "Engine/Controls/Ctl3dModel.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvSound.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Connects the book frames to the item, character, mission and sound modules through one table of
// function pointers. BkDefaultCalls fills the table with the BkReal functions; those that take an
// item check its id first and turn a failed check into a neutral answer such as 0, null or false.
// BkCallsGet hands out that table unless a test has set its own. The test table is borrowed
// through this pointer, not copied, so it must outlive its use.
const BkCalls* s_bkTestCalls;

constexpr uint32_t BK_CARRIED_MAX = 89;
constexpr uint32_t BK_SOUND_ON_CHARACTER = 4;

// The order matters: zero is refused first, and details are looked up for validated ids alone.
bool BkDetails(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliHasDetails(item);
}

uint32_t BkRealItemBook(uint32_t item) {
    return BkDetails(item) ? ItemCliGetBook(item) : BK_BOOK_NONE;
}
uint32_t BkRealItemBookPages(uint32_t item) {
    return BkDetails(item) ? ItemCliGetProperty648(item) : 0;
}
// Needs a valid item but not its details. The kind is zeroed before the checks, so a refused item
// leaves 0 behind.
bool BkRealItemKind(uint32_t item, uint32_t* kind) {
    *kind = 0;
    return item && ItemCliValidate(item) && ItemCliGetKindKey(item, kind) != 0;
}
// Finds one match per call: previous is the item returned last, and 0 starts from the front. With
// ids 5, 0, 7, 9 and previous 5, the loop skips up to and including 5 and tests 7 next. If
// previous is no longer carried, nothing is tested and the answer is 0, which ends the caller's
// walk.
uint32_t BkRealFindItemOfKind(uint32_t kind, uint32_t previous) {
    if (!ItemCliHasInventory()) return 0;
    uint32_t ids[BK_CARRIED_MAX];
    uint32_t count = 0;
    ItemCliGetCarriedItems(ItemCliGetInventoryId(), BK_CARRIED_MAX, ids, &count);
    bool after = previous == 0;
    // The second bound keeps the loop inside ids should the reported count exceed the array.
    for (uint32_t i = 0; i < count && i < BK_CARRIED_MAX; ++i) {
        if (!ids[i]) continue;
        if (!after) {
            after = ids[i] == previous;
            continue;
        }
        uint32_t itemKind = 0;
        if (BkRealItemKind(ids[i], &itemKind) && itemKind == kind) return ids[i];
    }
    return 0;
}
void BkRealPageTexts(uint32_t bookItem, uint32_t page, const wchar* texts[BK_PAGE_TEXTS]) {
    // Cleared before the checks, so a refused item or page leaves no uninitialised pointers with
    // the caller.
    for (unsigned i = 0; i < BK_PAGE_TEXTS; ++i) texts[i] = nullptr;
    if (!BkDetails(bookItem)) return;
    const wchar* entry[ITEM_BOOK_PAGE_TEXTS] = {};
    static_assert(ITEM_BOOK_PAGE_TEXTS == BK_PAGE_TEXTS);
    if (!ItemCliGetBookPage(bookItem, page, entry)) return;
    for (unsigned i = 0; i < BK_PAGE_TEXTS; ++i) texts[i] = entry[i] && entry[i][0] ? entry[i] : nullptr;
}
const wchar* BkRealItemName(uint32_t item) {
    return BkDetails(item) ? ItemCliGetName(item, 0, 0) : nullptr;
}
// The tables' book rows give the type, the flags, the contents text, the cover and each page's item kind,
// flags and picture.
bool BkRealBookRecord(uint32_t book, BkBookRecord* out) {
    static_assert(ITEM_BOOKS == BK_BOOK_NONE && ITEM_BOOK_PAGES == BK_PAGE_RECORDS_MAX);
    static_assert(ITEM_BOOK_PAGE_KIND_NONE == BK_PAGE_KIND_NONE &&
                  ITEM_BOOK_PAGE_FLAG_REMOVABLE == BK_PAGE_FLAG_REMOVABLE &&
                  ITEM_BOOK_PAGE_FLAG_SMALL == BK_PAGE_FLAG_SMALL_PICTURE &&
                  ITEM_BOOK_PAGE_FLAG_COMPOSITE == BK_PAGE_FLAG_COMPOSITE_PICTURE);
    *out = {};
    // The record is already cleared here, so a failed lookup leaves zeros. BK_BOOK_NONE equals
    // ITEM_BOOKS and is refused too.
    if (book >= ITEM_BOOKS) return false;
    const ConstItemBook* row = ConstItemGetBook(book);
    out->book = row->bookId;
    out->bookType = row->value1;
    out->flags = row->value2;
    out->tocText = row->titleText;
    out->coverFileId = row->fileId;
    // Cut to BK_PAGE_RECORDS_MAX because the loop below writes one entry for each record counted.
    out->pageRecords = row->pageCount < BK_PAGE_RECORDS_MAX ? row->pageCount : BK_PAGE_RECORDS_MAX;
    for (uint32_t i = 0; i < out->pageRecords; ++i)
        out->pages[i] = {row->pageKinds[i], i, row->pageFlags[i], row->pages[i]};
    return true;
}
// Stays silent when there is no controlled agent or its view is not valid, since the sound needs
// the agent's position.
void BkRealPlayCharacterSound(uint32_t fileId) {
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent || !AvValidate(agent)) return;
    const MathVec3 position = AvGetPosition(agent);
    AvSoundPlayFile(fileId, &position, BK_SOUND_ON_CHARACTER);
}
void BkRealPlayUiSound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}
// False means either that the item failed validation, and then no request is made, or that the
// request itself failed.
bool BkRealBookAction(uint32_t bookItem) {
    return ItemCliValidate(bookItem) && ItemCliBookRequest(bookItem);
}
bool BkRealInsertPage(uint32_t bookItem, uint32_t pageItem, uint8_t pageNumber) {
    return ItemCliValidate(bookItem) && ItemCliValidate(pageItem) &&
           ItemCliBookRequestWithItem(bookItem, pageItem, pageNumber);
}
bool BkRealRemovePage(uint32_t bookItem, uint32_t pageNumber, int32_t bagSlot, uint8_t slot) {
    return pageNumber < ITEM_BOOK_PAGES_ASKED && ItemCliValidate(bookItem) &&
           ItemCliBookRequestPage(bookItem, pageNumber, bagSlot, slot);
}
uint32_t BkRealMissionMap() {
    return MissionCliGetMap();
}
void BkRealRegisterCloseKeys(uint32_t frame) {
    UiCtlDlgSetCloseKeys(frame, true, true);
}

void BkRealSetModel(uint32_t view, uint32_t fileId) {
    Ctl3dModelSetModel(view, UiArtPath(fileId).text);
}
void BkRealPlaySequence(uint32_t view, uint32_t sequence, uint32_t flags) {
    Ctl3dModelPlaySequence(view, sequence, flags);
}

} // namespace

// The table starts zeroed, so a pointer added to BkCalls stays null until it is assigned here.
BkCalls BkDefaultCalls() {
    BkCalls calls = {};
    calls.itemBook = BkRealItemBook;
    calls.itemBookPages = BkRealItemBookPages;
    calls.itemKind = BkRealItemKind;
    calls.findItemOfKind = BkRealFindItemOfKind;
    calls.pageTexts = BkRealPageTexts;
    calls.itemName = BkRealItemName;
    calls.bookRecord = BkRealBookRecord;
    calls.playCharacterSound = BkRealPlayCharacterSound;
    calls.playUiSound = BkRealPlayUiSound;
    calls.bookAction = BkRealBookAction;
    calls.insertPage = BkRealInsertPage;
    calls.removePage = BkRealRemovePage;
    calls.missionMap = BkRealMissionMap;
    calls.registerCloseKeys = BkRealRegisterCloseKeys;
    calls.setModel = BkRealSetModel;
    calls.playSequence = BkRealPlaySequence;
    return calls;
}

void BkSetCallsForTest(const BkCalls* calls) {
    s_bkTestCalls = calls;
}

// The real table is built on first use and kept. The test pointer is read on every call, so a
// change applies from the next call, while a reference fetched earlier still names its old table.
const BkCalls& BkCallsGet() {
    static const BkCalls s_real = BkDefaultCalls();
    return s_bkTestCalls ? *s_bkTestCalls : s_real;
}
