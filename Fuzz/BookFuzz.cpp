// BookFuzz.cpp: the book reader fed from outside: book items naming any book (past the tables too) with any
// page mask, table rows of any type, page count, item kinds, flags and pictures, opened, changed, moved and
// closed by the server's broadcasts in any order, with the contents clicked, dragged onto, turned and stepped.
// Nothing may assert; an open book's mask never names a page past the book, and its type is one of the four.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzPrefs.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkBook.h"
#include "Vq/Ui/Game/Book/BkCipher.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/UiMsg/UiMsg.h"

#include <bit>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// The input is kept at file scope so BOOK_FUZZ_CHECK can hand it to FuzzCheckFailed from helpers
// that never receive it. BookFuzzOneInput sets both before anything can check.
const uint8_t* s_bookFuzzInput = nullptr;
size_t s_bookFuzzSize = 0;

#define BOOK_FUZZ_CHECK(ok) ((ok) ? (void)0 : FuzzCheckFailed("BookFuzz", #ok, __LINE__, s_bookFuzzInput, s_bookFuzzSize))

// What the fake item calls answer for one item id. The mask is a raw word from the input, so it
// may name pages the book's row lacks; carried matters only to findItemOfKind.
struct BookFuzzItem {
    uint32_t book, mask, kind;
    bool carried;
};
// Ordered by id, which findItemOfKind relies on to resume its scan. Both maps hold the fake
// server's state for one input.
std::map<uint32_t, BookFuzzItem> s_bookFuzzItems;
std::map<uint32_t, BkBookRecord> s_bookFuzzBooks;
uint32_t s_bookFuzzHost = 0;

const BookFuzzItem* BookFuzzFind(uint32_t item) {
    const auto it = s_bookFuzzItems.find(item);
    return it == s_bookFuzzItems.end() ? nullptr : &it->second;
}

// The lambdas capture nothing, so everything they answer comes from the maps above or from
// constants.
BkCalls BookFuzzCalls() {
    BkCalls c = {};
    c.itemBook = [](uint32_t item) { return BookFuzzFind(item) ? BookFuzzFind(item)->book : BK_BOOK_NONE; };
    c.itemBookPages = [](uint32_t item) { return BookFuzzFind(item) ? BookFuzzFind(item)->mask : 0u; };
    // The kind is written even when the item is unknown, so the caller reads 0 beside a false
    // result.
    c.itemKind = [](uint32_t item, uint32_t* kind) {
        *kind = BookFuzzFind(item) ? BookFuzzFind(item)->kind : 0;
        return BookFuzzFind(item) != nullptr;
    };
    c.findItemOfKind = [](uint32_t kind, uint32_t previous) {
        // A previous of 0 starts the scan; otherwise it resumes at the first id above previous,
        // whether or not previous still exists. With carried items 2 and 5 of one kind, 0 gives 2,
        // 2 gives 5 and 5 gives 0.
        auto it = previous ? s_bookFuzzItems.upper_bound(previous) : s_bookFuzzItems.begin();
        for (; it != s_bookFuzzItems.end(); ++it)
            if (it->second.carried && it->second.kind == kind) return it->first;
        return 0u;
    };
    c.pageTexts = [](uint32_t, uint32_t page, const wchar* texts[BK_PAGE_TEXTS]) {
        static const wchar* const s_texts[] = {nullptr, u"", u"\x0108\x0001"};
        // The starting entry shifts with the page, so each text slot is null on some pages: page 4
        // takes entries 1, 2, 0 and page 5 takes 2, 0, 1.
        for (unsigned i = 0; i < BK_PAGE_TEXTS; ++i) texts[i] = s_texts[(page + i) % 3];
    };
    c.itemName = [](uint32_t item) -> const wchar* { return item & 1 ? nullptr : u"\x0108\x0001"; };
    c.bookRecord = [](uint32_t book, BkBookRecord* out) {
        const auto it = s_bookFuzzBooks.find(book);
        // An item may name a book that has no row yet; the lookup then fails and leaves out
        // untouched.
        if (it == s_bookFuzzBooks.end()) return false;
        *out = it->second;
        return true;
    };
    c.playCharacterSound = [](uint32_t) {};
    c.playUiSound = [](uint32_t) {};
    c.bookAction = [](uint32_t) { return true; };
    c.insertPage = [](uint32_t, uint32_t, uint8_t) { return true; };
    c.removePage = [](uint32_t, uint32_t, int32_t, uint8_t) { return true; };
    c.missionMap = [] { return 0u; };
    c.registerCloseKeys = [](uint32_t) {};
    c.setModel = [](uint32_t, uint32_t) {};
    c.playSequence = [](uint32_t, uint32_t, uint32_t) {};
    return c;
}

void BookFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_bookFuzzHost = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(s_bookFuzzHost, {0, 0}, {1024, 768});
}

// Looked up afresh each time rather than cached, since a message may have closed the window. The
// id 10 must match the one the open operation passes to FrameCreate.
uint32_t BookFuzzWindow() {
    return FrameGetChild(s_bookFuzzHost, 10);
}
uint32_t BookFuzzContent() {
    const uint32_t window = BookFuzzWindow();
    return window ? FrameGetChild(window, BK_CHILD_CONTENT) : 0;
}

// The set is small so that separate operations often hit the same item; an id with no entry in the
// map is a valid draw too.
uint32_t BookFuzzItemId(FuzzReader* in) {
    static const uint32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFF};
    return in->Pick(ids);
}

void BookFuzzRow(FuzzReader* in) {
    static const uint32_t books[] = {0, 1, 2, 5, 32, 33, 34, 0xFFFFFFFF};
    const uint32_t book = in->Pick(books);
    BkBookRecord r = {};
    r.book = book;
    // Values 4 and 5 lie past the four types, yet BookFuzzCheck still demands a type below
    // BK_TYPES once the book is open.
    r.bookType = in->Byte() % 6;
    r.flags = in->Byte();
    r.tocText = in->Byte() & 1 ? BK_NO_TEXT : 5;
    r.coverFileId = in->Byte() & 1 ? 0 : 6000;
    r.pageRecords = in->Byte() % 24;
    // Every slot is filled whatever pageRecords says, so each row takes the same number of input
    // bytes.
    for (uint32_t i = 0; i < BK_PAGE_RECORDS_MAX; ++i) {
        const uint8_t b = in->Byte();
        // One byte packs the record: 0x4D at i = 2 gives kind 1, index 2, third field 3 and, from
        // bit 6, 5002. Bit 7 overrides the kind with BK_PAGE_KIND_NONE.
        r.pages[i] = {b & 0x80 ? BK_PAGE_KIND_NONE : (uint32_t)(b & 3), i, (uint32_t)(b >> 2) & 7, b & 0x40 ? 5000u + i : 0u};
    }
    s_bookFuzzBooks[book] = r;
}

void BookFuzzMouse(FuzzReader* in, uint32_t content) {
    static const unsigned msgs[] = {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_UP};
    FrameMsgMouse mouse = {};
    mouse.button = in->Byte() % 3;
    // The arithmetic is in int, so points left of or above the content occur: 50 gives -50, 699
    // gives 599.
    mouse.x = (float)((int)in->Unit() % 700 - 100);
    mouse.y = (float)((int)in->Unit() % 600 - 60);
    mouse.buttonState = in->Byte() & 7;
    FrameMsgSend(FrameFromId(content), msgs[in->Byte() % 3], (uintptr_t)&mouse, nullptr);
}

void BookFuzzDrop(FuzzReader* in, uint32_t content) {
    const GmDragSource source = {GM_DRAG_SOURCE_ITEM, BookFuzzItemId(in), 0};
    int32_t accept = 0;
    // The drag type is drawn independently of the source, which says item either way. Source and
    // accept are locals, valid only during the send.
    FrameMsgDrag drag = {0, 0, in->Byte() & 1 ? BK_DRAG_ITEM : BK_DRAG_PAGE, &source, 0, &accept, 0, 0};
    FrameMsgSend(FrameFromId(content), in->Byte() & 1 ? FRAME_MSG_DROP : FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag,
                 nullptr);
}

// Notifications a content's own children may send, with page indices inside the open book.
void BookFuzzNotify(FuzzReader* in, uint32_t content) {
    const BkContext* context = BkContextFind();
    // Below two pages the modulo on the next line would be by zero or by a wrapped count. With
    // pageCount 5, a byte of 7 gives page 1 + 7 % 4 = 4; page 0 is never sent.
    if (!context || context->bookDef.pageCount < 2) return;
    const uint32_t page = 1 + in->Byte() % (context->bookDef.pageCount - 1);
    const uint32_t child = FrameGetChild(content, in->Byte() % 4);
    if (!child) return;
    static const unsigned ids[] = {7, 8, 10, 11, 13, 14};
    FrameNotify(child, ids[in->Byte() % 6], page, 0);
}

void BookFuzzCheck() {
    const BkContext* context = BkContextFind();
    // The context must exist exactly as long as the window does.
    BOOK_FUZZ_CHECK((context != nullptr) == (BookFuzzWindow() != 0));
    if (!context || context->book == BK_BOOK_NONE) return;
    BOOK_FUZZ_CHECK(context->bookDef.bookType < BK_TYPES);
    // Checked before the mask, because a pageCount of 0 would make the shift below out of range.
    BOOK_FUZZ_CHECK(context->bookDef.pageCount >= 1 && context->bookDef.pageCount <= BK_PAGE_RECORDS_MAX + 1);
    // With pageCount 4, bits 0 to 2 are allowed: a mask of 7 passes and 8 fails.
    BOOK_FUZZ_CHECK(context->bookDef.pageMask >> (context->bookDef.pageCount - 1) == 0);
}

} // namespace

int BookFuzzOneInput(const uint8_t* data, size_t size) {
    s_bookFuzzInput = data;
    s_bookFuzzSize = size;
    FuzzReader in = {data, size, 0};
    const BkCalls calls = BookFuzzCalls();
    BkSetCallsForTest(&calls);
    // Cleared so that a result depends on this input alone, not on earlier ones.
    s_bookFuzzItems.clear();
    s_bookFuzzBooks.clear();
    // The art and the pictures come from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("BookFuzz");
    (void)s_archive;
    // The tray's dialog class reads the close-key preference.
    static const bool s_prefs = [] {
        PrefSetSeams(FuzzPrefSeams("BookFuzz"));
        PrInitialize();
        return true;
    }();
    (void)s_prefs;
    FuzzFrameStart(BookFuzzStart);
    while (in.More()) {
        switch (in.Byte() % 10) {
        case 0: BookFuzzRow(&in); break;
        case 1: {
            const uint32_t item = BookFuzzItemId(&in);
            static const uint32_t books[] = {0, 1, 2, 5, 32, 33, 34, 0xFFFFFFFF};
            // Braced initialisers run left to right, so the operands are read in a fixed order. An
            // existing entry is replaced without telling the reader; only a broadcast from
            // operation 3 does that.
            s_bookFuzzItems[item] = {in.Pick(books), in.Word(), in.Byte() & 3u, (in.Byte() & 3) != 0};
            break;
        }
        case 2: {
            // With a window already open, the message goes to it instead, so one book can be
            // opened over another.
            if (!BookFuzzWindow()) FrameCreate(s_bookFuzzHost, 0x20, 10, BkMainProc, 0, u"Book");
            const uint32_t record[2] = {BookFuzzItemId(&in), in.Byte() & 1 ? 0u : 77u};
            FrameSendMsg(BookFuzzWindow(), BK_MSG_OPEN, (uintptr_t)record, nullptr);
            break;
        }
        case 3: {
            static const unsigned msgs[] = {UI_MSG_ITEM_106, UI_MSG_ITEM_0F1, UI_MSG_ITEM_0EE, UI_MSG_ITEM_0F3,
                                            UI_MSG_PREF_FLAG_CHANGED};
            const uint32_t item = BookFuzzItemId(&in);
            const uint32_t record[4] = {item, item, in.Byte(), in.Byte()};
            FrameBroadcastMsg(msgs[in.Byte() % 5], (uintptr_t)record, nullptr);
            break;
        }
        case 4:
            if (BkContextFind() && BkContextFind()->book != BK_BOOK_NONE) {
                BkPageInfo page = {};
                // The modulo needs a nonzero pageCount, which BookFuzzCheck established after the
                // previous operation. The results are dropped; the calls only have to survive.
                BkUtilGetPage(in.Byte() % BkContextFind()->bookDef.pageCount, &page);
                BkUtilPageOfItem(BookFuzzItemId(&in));
                BkUtilGetPageTitle(page);
            }
            break;
        case 5:
            if (const uint32_t content = BookFuzzContent()) BookFuzzMouse(&in, content);
            break;
        case 6:
            if (const uint32_t content = BookFuzzContent()) BookFuzzDrop(&in, content);
            break;
        case 7:
            if (const uint32_t content = BookFuzzContent()) BookFuzzNotify(&in, content);
            break;
        case 8:
            if (const uint32_t content = BookFuzzContent()) {
                const FrameMsgTimeStep step = {in.Byte() / 64.0f, 0};
                FrameMsgSend(FrameFromId(content), FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
            }
            break;
        default: FuzzFramePass(in.Byte()); break;
        }
        BookFuzzCheck();
    }
    FuzzFramePass(16);
    FrameDestroy(s_bookFuzzHost);
    s_bookFuzzHost = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    // Cleared after the frames are gone, so teardown still reaches the fakes, and before calls, a
    // local, goes out of scope.
    BkSetCallsForTest(nullptr);
    return 0;
}
