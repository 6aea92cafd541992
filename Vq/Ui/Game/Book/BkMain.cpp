// BkMain.cpp: the book window, the book context and the page routines every book frame uses.
#include "Vq/Ui/Game/Book/Bk.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <bit>

namespace {

// Runs the book window: it owns the single book context, opens and toggles books, and turns
// notifications from the content frame into calls on the BkCalls table. BkMainOpen checks the
// book's data, copies it into the context, then creates or reuses the content frame for the book's
// type and tells it to read the context again. The BkUtil routines answer the page frames from
// that same context, so they need the window to exist. Page indices count from 1 for the page
// records, while masks and item calls count from 0.
BkContext* s_context;

constexpr uint32_t BK_CONTENT_STYLE = 0x200;
constexpr uint32_t BK_KEY_CLOSE = 9;
constexpr uint32_t BK_PREF_CLOSE_KEYS = 69;
constexpr uint32_t BK_REMOVE_NO_BAG = (uint32_t)-1; // the item module chooses where the page goes
constexpr uint8_t BK_REMOVE_NO_SLOT = 0xFF;

// Indexed by bookType, so the order must follow the type numbers: 1 is the cipher book and 3 the
// letter. BkMainReadBook refuses types past the end before the lookup.
constexpr FrameProc s_bookProc[BK_TYPES] = {BkBookProc, BkCipherBookProc, BkTrayProc, BkLetterProc};

const uint32_t* BkWords(uintptr_t msg) {
    return (const uint32_t*)msg;
}

class BkMain : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The context must exist before a message arrives, since the handlers below reach it
        // through BkContextGet, which asserts without one. BkContextCreate asserts on a second
        // context, so only one book window can exist at a time.
        BkContextCreate();
        // Each id subscribed here has its case in AnswerMsg; a new one needs both.
        for (unsigned id : {UI_MSG_ITEM_0EE, UI_MSG_ITEM_0F1, UI_MSG_ITEM_0F3, UI_MSG_ITEM_106, UI_MSG_PREF_FLAG_CHANGED})
            FrameSubscribeMsg(frameId, id);
        BkCallsGet().registerCloseKeys(frameId);
        // Why: only the content takes the mouse.
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }
    void OnDestroy() override {
        BkArtFree();
        BkContextDestroy();
    }
    void OnKeyDown(uintptr_t record) override {
        if (record && ((const FrameMsgKey*)record)->key == BK_KEY_CLOSE) FrameClose(frameId);
    }
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t content = FrameGetChild(frameId, BK_CHILD_CONTENT))
            FrameSetRect(content, {0, 0}, {layout.width, layout.height});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    void ToContent(unsigned msgId) {
        // The window exists before its first book is opened, so there may be no content to tell.
        if (const uint32_t content = FrameGetChild(frameId, BK_CHILD_CONTENT)) FrameSendMsg(content, msgId, 0, nullptr);
    }
};

void BkMain::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
    if (notify.childCode != BK_CHILD_CONTENT) return;
    const BkContext* context = BkContextGet();
    const BkCalls& calls = BkCallsGet();
    const uint32_t page = (uint32_t)notify.wparam;
    // The content frame supplies the page index in wparam; it matters only for taking out and
    // inserting, so it is checked only in those cases.
    switch (notify.notifyId) {
    case BK_NOTIFY_CLOSE: FrameClose(frameId); return;
    case BK_NOTIFY_ACTION: calls.bookAction(context->bookItemId); return;
    case BK_NOTIFY_TAKE_OUT:
    case BK_NOTIFY_INSERT:
        if (page == BK_PAGE_INDEX_TOC) ASSERT_TEXT("pageIndex != PAGE_INDEX_TOC");
        // pageCount includes the contents page: with 5 records it is 6, and page 5 is the last
        // that passes.
        if (page >= context->bookDef.pageCount) ASSERT_TEXT("pageIndex < context->bookDef.pageCount");
        if (notify.notifyId == BK_NOTIFY_TAKE_OUT) {
            // The item call counts pages from 0, so page 3 of the book is sent as 2.
            calls.removePage(context->bookItemId, page - 1, (int32_t)BK_REMOVE_NO_BAG, BK_REMOVE_NO_SLOT);
        } else if (const uint32_t item = BkUtilFindPageItem(page)) {
            // Reached only when a carried item fits the page; otherwise the request is dropped
            // without a call.
            calls.insertPage(context->bookItemId, item, (uint8_t)(page - 1));
        }
        return;
    default: return;
    }
}

bool BkMain::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    (void)result;
    *answer = 0;
    const uint32_t* words = BkWords(msg);
    switch (hdr->msgId) {
    case BK_MSG_OPEN:
        // The words are the item id and the sound file. Toggle is set, so a second request for the
        // open book closes it.
        if (words) BkMainOpen(frameId, words[0], true, words[1]);
        return true;
    case UI_MSG_ITEM_0EE:
        ToContent(BK_MSG_ITEMS);
        return true;
    case UI_MSG_ITEM_0F1:
        // Word 1 is the item that was taken. When it is the open book the window closes; any other
        // item may have been a page, so the content only refreshes.
        if (words && words[1] == BkContextGet()->bookItemId) {
            FrameClose(frameId);
            return true;
        }
        ToContent(BK_MSG_ITEMS);
        return true;
    case UI_MSG_ITEM_0F3:
        if (words && words[0]) BkCallsGet().playCharacterSound(words[0]);
        FrameClose(frameId);
        return true;
    case UI_MSG_ITEM_106:
        // The open book itself changed, for example in its page mask. Opening without toggle reads
        // it again, where a toggle would close it.
        if (words && words[0] && words[0] == BkContextGet()->bookItemId) BkMainOpen(frameId, words[0], false, 0);
        return true;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (words && words[0] == BK_PREF_CLOSE_KEYS) BkCallsGet().registerCloseKeys(frameId);
        return true;
    default: return false;
    }
}

// Reads the book of itemId and checks what the server and the tables gave: false with an Error line for a
// book that is none, a row that is no book, or pages past the book's end.
bool BkMainReadBook(uint32_t itemId, uint32_t book, BkBookRecord* record) {
    // This test comes first because bookRecord takes only numbers below BK_BOOK_NONE.
    if (book >= BK_BOOK_NONE) {
        LogMsg(LOG_ERROR, "BkMainOpen: item %u is no book (%u); the book window closes", itemId, book);
        return false;
    }
    if (!BkCallsGet().bookRecord(book, record)) {
        LogMsg(LOG_ERROR, "BkMainOpen: book %u of item %u cannot be read; the book window closes", book, itemId);
        return false;
    }
    // Keeps the lookup in s_bookProc inside the table.
    if (record->bookType >= BK_TYPES) {
        LogMsg(LOG_ERROR, "BkMainOpen: book %u of item %u has type %u; the book window closes", book, itemId,
               record->bookType);
        return false;
    }
    // Later code indexes record.pages up to pageRecords, so a count past the array must stop here.
    if (record->pageRecords > BK_PAGE_RECORDS_MAX) {
        LogMsg(LOG_ERROR, "BkMainOpen: book %u of item %u names %u pages, past %u; the book window closes", book,
               itemId, record->pageRecords, BK_PAGE_RECORDS_MAX);
        return false;
    }
    return true;
}

} // namespace

void BkContextCreate() {
    if (s_context) ASSERT_TEXT("!s_context");
    // The object is built in place in allocated memory, so BkContextDestroy has to run the
    // destructor itself before MemFree.
    s_context = new (MEM_ALLOC(sizeof(BkContext))) BkContext();
    s_context->book = BK_BOOK_NONE;
    s_context->bookDef.bookType = BK_TYPE_NONE;
}

void BkContextDestroy() {
    if (!s_context) return;
    s_context->~BkContext();
    MemFree(s_context);
    s_context = nullptr;
}

BkContext* BkContextGet() {
    if (!s_context) ASSERT_TEXT("s_context");
    return s_context;
}

// Unlike BkContextGet this may answer null; drawing and inset code uses it because a page frame
// can be asked to draw without a context.
BkContext* BkContextFind() {
    return s_context;
}

int32_t BkMainProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const int32_t answer = UiCtlInstance<BkMain>::Proc(hdr, msg, result);
    // Why: the base procedure measures first; the window then takes its content's preferred size.
    if (hdr->msgId == FRAME_MSG_MEASURE && msg) {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        const uint32_t content = FrameGetChild(hdr->frameId, BK_CHILD_CONTENT);
        // Without a content frame the base procedure's size stands.
        if (content && measure.result) FrameMeasure(measure.result, content, {measure.width, measure.height});
    }
    return answer;
}

// Returns false only when the book cannot be read. Nothing in the context changes until the checks
// and the toggle test have passed, so a refused or toggled request leaves the old book's data
// whole.
bool BkMainOpen(uint32_t window, uint32_t itemId, bool toggle, uint32_t soundFileId) {
    BkContext* context = BkContextGet();
    const BkCalls& calls = BkCallsGet();
    const uint32_t book = calls.itemBook(itemId);
    BkBookRecord record = {};
    if (!BkMainReadBook(itemId, book, &record)) {
        // Why: the server's book data is checked, not trusted; an unreadable book shows nothing.
        FrameClose(window);
        return false;
    }
    if (toggle && itemId == context->bookItemId) {
        FrameClose(window);
        return true;
    }
    // Played after the toggle test, so closing a book by toggle makes no opening sound.
    if (soundFileId) calls.playCharacterSound(soundFileId);
    uint32_t mask = calls.itemBookPages(itemId);
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. Five records give 0x1F;
    // a mask of 0x27 would then be logged and cut to 0x07.
    const uint32_t pagesMask = record.pageRecords >= 32 ? 0xFFFFFFFF : (1u << record.pageRecords) - 1;
    if (mask & ~pagesMask) {
        LogMsg(LOG_ERROR, "BkMainOpen: item %u marks pages 0x%x past its %u pages; those are dropped", itemId, mask,
               record.pageRecords);
        mask &= pagesMask;
    }
    // The context is filled before the content is created or told, because the content reads it
    // while handling the message.
    context->bookItemId = itemId;
    context->book = book;
    context->record = record;
    context->bookDef = {record.flags, record.coverFileId, record.tocText, record.bookType, record.pageRecords + 1,
                        mask};
    ASSERT((uint32_t)std::popcount(mask) <= context->bookDef.pageCount);
    const FrameProc proc = s_bookProc[record.bookType];
    const unsigned msgId = toggle ? BK_MSG_OPEN : BK_MSG_CHANGED;
    uint32_t content = FrameGetChild(window, BK_CHILD_CONTENT);
    // A book of the same type keeps its frame and only gets the message.
    if (content && FrameHasClass(content, proc)) {
        FrameSendMsg(content, msgId, 0, nullptr);
        return true;
    }
    // The old frame goes first, since the new one takes the same child code.
    if (content) FrameDestroy(content);
    content = FrameCreate(window, BK_CONTENT_STYLE, BK_CHILD_CONTENT, proc, 0, nullptr);
    FrameInvalidateLayout(window);
    if (content) FrameSendMsg(content, msgId, 0, nullptr);
    return true;
}

uint32_t BkUtilGetPageCount() {
    // Leaves out the contents page, unlike bookDef.pageCount, which is one higher.
    return BkContextGet()->record.pageRecords;
}

bool BkUtilPagePresent(uint32_t pageIndex) {
    const BkContext* context = BkContextGet();
    if (pageIndex == BK_PAGE_INDEX_TOC) return context->bookDef.pageCount != 0;
    // Page 1 is bit 0 and page 32 is bit 31, so mask 0x05 means that pages 1 and 3 are present.
    // The limit of 32 keeps the shift within the mask's width.
    return pageIndex <= 32 && (context->bookDef.pageMask >> (pageIndex - 1) & 1) != 0;
}

void BkUtilGetPage(uint32_t pageIndex, BkPageInfo* out) {
    const BkContext* context = BkContextGet();
    *out = {};
    out->pageIndex = pageIndex;
    out->present = BkUtilPagePresent(pageIndex);
    // The contents page has no record, so its record and texts stay empty and callers must test
    // them.
    if (pageIndex == BK_PAGE_INDEX_TOC) return;
    if (pageIndex - 1 >= context->record.pageRecords) ASSERT_TEXT("pageIndexConst + bookDef.pageStart < bookDef.pageTerm");
    const BkCalls& calls = BkCallsGet();
    // Points into the context, so it holds only until another book is opened or the context is
    // destroyed.
    out->record = &context->record.pages[pageIndex - 1];
    out->carriedItem = out->record->itemKind == BK_PAGE_KIND_NONE ? 0 : calls.findItemOfKind(out->record->itemKind, 0);
    const wchar* texts[BK_PAGE_TEXTS] = {};
    calls.pageTexts(context->bookItemId, pageIndex - 1, texts);
    out->title = texts[0];
    out->missingTitle = texts[1];
    out->body = texts[2];
    out->caption = texts[3];
}

uint32_t BkUtilFindPageItem(uint32_t pageIndex) {
    const BkContext* context = BkContextGet();
    // Answers 0 for an index out of range, where BkUtilGetPage asserts.
    if (pageIndex == BK_PAGE_INDEX_TOC || pageIndex - 1 >= context->record.pageRecords) return 0;
    const uint32_t kind = context->record.pages[pageIndex - 1].itemKind;
    return kind == BK_PAGE_KIND_NONE ? 0 : BkCallsGet().findItemOfKind(kind, 0);
}

int32_t BkUtilPageOfItem(uint32_t itemId) {
    const BkContext* context = BkContextGet();
    uint32_t kind = 0;
    // Pages that take no item also have BK_PAGE_KIND_NONE, so an item of that kind must not reach
    // the loop. If several pages share a kind, the first wins; a match at record 2 answers page 3.
    if (!BkCallsGet().itemKind(itemId, &kind) || kind == BK_PAGE_KIND_NONE) return -1;
    for (uint32_t i = 0; i < context->record.pageRecords; ++i)
        if (context->record.pages[i].itemKind == kind) return (int32_t)i + 1;
    return -1;
}

const wchar* BkUtilGetBookName() {
    return BkCallsGet().itemName(BkContextGet()->bookItemId);
}

const wchar* BkUtilGetPageTitle(const BkPageInfo& page) {
    if (page.pageIndex == BK_PAGE_INDEX_TOC) return TextFormat(BK_TEXT_TOC_TITLE);
    // A missing page without a title of its own for that state falls back to the normal title,
    // which may also be null.
    if (!page.present && page.missingTitle) return page.missingTitle;
    return page.title;
}
